// Both forms typed into the real program by a user at a terminal: the screen
// at the waits that matter, the form files byte for byte against the
// reference files of the in-process tests, and the stops a form file can cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "e2e/pty_session.h"
#include "e2e/quelm_e2e.h"
#include "screens/screens.h"

namespace quelm::e2e {
namespace {

constexpr Place kMenuPrompt{34, 20};
constexpr Place kBehindPause{58, 20};
constexpr char kPause[] = "Press ENTER to continue";

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The echo of an answer: a blank at column 18 of the field's row, then the
// answer in grey (a blank's foreground cannot be seen).
void ExpectEcho(const PtySession& quelm, int row, std::string_view answer) {
  int cells = 0;
  for (char c : answer) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  EXPECT_EQ(quelm.Text(18, row, 1 + cells), " " + std::string(answer)) << quelm.Screen();
  for (int col = 18; col <= 18 + cells; ++col) {
    if (quelm.CellChar(col, row) == U' ') continue;
    EXPECT_EQ(quelm.CellFgPc(col, row), kDarkGrey) << "column " << col << ", row " << row;
  }
}

void ExpectCheckMark(const PtySession& quelm, int col, int row) {
  EXPECT_EQ(quelm.CellChar(col, row), kCheckMark) << quelm.Screen();
  EXPECT_EQ(quelm.CellFgPc(col, row), kDarkGrey);
}

// "Press ENTER to continue" in white with the cursor behind it, then any key
// shows the read-me picture, the cursor still where it was.
void FinishForm(PtySession& quelm, const ScreenImage& read_me) {
  ASSERT_TRUE(quelm.WaitForText(35, 20, kPause));
  ASSERT_TRUE(quelm.WaitForCursor(kBehindPause));
  EXPECT_EQ(quelm.CellFgPc(35, 20), kWhite);
  quelm.Send(keys::kEnter);
  ASSERT_TRUE(quelm.WaitUntil([&] { return bool(ShowsImage(quelm, read_me)); }, "the read-me"));
  EXPECT_EQ(quelm.Cursor(), kBehindPause);
}

// O at the menu; A at the order's read-me runs the application at once; Q at
// the application's read-me shows the exit banner and ends the program.
TEST(FormsE2e, AnOrderThenAnApplicationTypedByAUserLeaveTheReferenceFiles) {
  PtySession quelm;
  const std::filesystem::path order_file = quelm.Folder() / kOrderFile;
  const std::string order_golden = Golden("order_form.golden");
  const std::string application_golden = Golden("application_form.golden");
  const std::string older_application(2000, 'x');
  WriteFile(quelm.Folder() / kApplicationFile, older_application);
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  ASSERT_NE(quelm.Output().find("Select:"), std::string::npos)
      << "the menu is not told by its text";

  quelm.Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, kOrderInputs, [&](int answered) {
    // Whenever a question shows, every earlier answer is in the file.
    EXPECT_EQ(std::filesystem::exists(order_file), answered > 0) << answered;
    EXPECT_EQ(quelm.ReadFile(kOrderFile), FirstLines(order_golden, answered)) << answered;
    if (answered == 1) ExpectEcho(quelm, 4, "Ray");
    if (answered == 8) ExpectCheckMark(quelm, 10, 15);
    if (answered == 9) {
      EXPECT_EQ(quelm.CellChar(10, 16), U' ') << "Escape ticks nothing";
    }
  }));
  ASSERT_NO_FATAL_FAILURE(FinishForm(quelm, OrderReadMeScreen));
  EXPECT_EQ(quelm.ReadFile(kOrderFile), order_golden);

  const std::size_t before_a = quelm.Output().size();
  quelm.Send("A");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, kApplicationInputs, [&](int answered) {
    if (answered == 0) {
      EXPECT_EQ(quelm.Output().find("Select:", before_a), std::string::npos)
          << "the main menu was drawn between the forms";
      EXPECT_EQ(quelm.ReadFile(kApplicationFile), older_application)
          << "the older file goes only with the first answer";
      return;
    }
    EXPECT_EQ(quelm.ReadFile(kApplicationFile), FirstLines(application_golden, answered))
        << answered;
    if (answered == 1) ExpectEcho(quelm, 4, "Zed Quelm");
    if (answered == 8) ExpectEcho(quelm, 11, "Montr\u00e9al");
    if (answered == 12) ExpectCheckMark(quelm, 4, 18);
    if (answered == 17) {
      // The arrow's second code was dropped, not typed into the first note,
      // and the note typed past column 80 went on on the next row.
      EXPECT_EQ(quelm.Text(40, 3, 41), "I draw ANSI and would like to join a grou");
      EXPECT_EQ(quelm.Text(1, 4, 21), "p that does the same.");
    }
  }));
  ASSERT_NO_FATAL_FAILURE(FinishForm(quelm, ApplicationReadMeScreen));

  quelm.Send("Q");
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  EXPECT_TRUE(ShowsImage(quelm, ExitScreen, 1, 22));
  EXPECT_EQ(quelm.Text(3, 23, 10), "Exiting...");
  EXPECT_EQ(quelm.CellFgPc(3, 23), kWhite) << "the forms left white";
  EXPECT_EQ(quelm.Cursor(), (Place{1, 24}));
  EXPECT_EQ(quelm.ReadFile(kOrderFile), order_golden);
  EXPECT_EQ(quelm.ReadFile(kApplicationFile), application_golden);
  // The earlier application was kept by the first answer; there was no earlier order.
  EXPECT_EQ(quelm.ReadFile("QUELM_A.BAK"), older_application);
  EXPECT_FALSE(quelm.FileExists("QUELM_O.BAK"));
  ExpectTerminalRestored(quelm);
}

// The message stands where the answer's line end left the cursor; the form
// stays on the screen under it.
TEST(FormsE2e, ADirectoryOfTheFilesNameStopsWithRuntimeError5) {
  PtySession quelm;
  const std::filesystem::path file = quelm.Folder() / kApplicationFile;
  std::filesystem::create_directory(file);
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Send("A");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kApplicationInputs).first(1)));

  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(5));
  EXPECT_TRUE(ShowsRuntimeError(quelm, 5));
  EXPECT_EQ(quelm.Text(1, 17, 14), "Runtime error ");
  EXPECT_EQ(quelm.Cursor(), (Place{1, 18}));
  EXPECT_EQ(quelm.Text(35, 14, 23), "Please enter you Alias.");
  EXPECT_EQ(quelm.Text(42, 16, 9), "Zed Quelm");
  EXPECT_TRUE(std::filesystem::is_empty(file));
  ExpectTerminalRestored(quelm);
}

// A file-size limit set before the start shows as a full disk: the fourth
// line fits only in part, and the file is cut back to its three whole lines.
TEST(FormsE2e, AFileSizeLimitStopsWith101AndLeavesWholeLines) {
  const std::string golden = Golden("application_form.golden");
  const std::string three_lines = FirstLines(golden, 3);
  PtyOptions options;
  options.limits = {{RLIMIT_FSIZE, three_lines.size() + 7}};
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Send("a");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kApplicationInputs).first(4)));

  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(101));
  EXPECT_TRUE(ShowsRuntimeError(quelm, 101));
  EXPECT_EQ(quelm.ReadFile(kApplicationFile), three_lines);
  ExpectTerminalRestored(quelm);
}

// The line editor's keys as a terminal sends them: Backspace as 7Fh and as 08h,
// Ctrl-S, Ctrl-A and a lone Esc erase; Ctrl-D and Ctrl-F restore from the
// line typed before.
TEST(FormsE2e, LineEditingKeysShapeTheAnswerThatIsStored) {
  PtySession quelm;
  ASSERT_TRUE(quelm.WaitForCursor({34, 20}));
  quelm.Send("A");
  const auto answer = [&](std::string_view label, std::vector<std::string_view> keys) {
    ASSERT_TRUE(quelm.WaitForText(35, 16, label));
    ASSERT_TRUE(quelm.WaitForCursor({35 + static_cast<int>(label.size()), 16}));
    for (std::string_view key : keys) {
      quelm.Send(key);
      // A lone Esc is told from a sequence by the pause after it.
      if (key == keys::kEsc) {
        ASSERT_TRUE(quelm.WaitQuiet());
      }
    }
  };
  answer("Alias: ", {"Vexz", "\x7f", "q", "\x08", "\x13", "x", keys::kEnter});
  answer("Real Name: ", {"wrong", "\x01", "no", keys::kEsc, "Victor Exley", keys::kEnter});
  answer("D.O.B.: ", {"07", "\x04", "\x06", keys::kEnter});
  ASSERT_TRUE(quelm.WaitForText(35, 16, "Fax Number: "));
  quelm.Send(keys::kQuit);
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(255));
  EXPECT_EQ(quelm.ReadFile(kApplicationFile),
            "Alias: Vex\r\nReal_Name : Victor Exley\r\nDOB: 07ctor Exley\r\n");
  EXPECT_EQ(quelm.Text(18, 4, 4), " Vex");
  ExpectTerminalRestored(quelm);
}

// A link of the form file's name, to a file or to nowhere, is never written
// through: the first answer stops the program with error 5.
TEST(FormsE2e, ALinkOfTheFilesNameStopsWithRuntimeError5) {
  for (const char* target : {"victim", "absent"}) {
    SCOPED_TRACE(target);
    PtySession quelm;
    WriteFile(quelm.Folder() / "victim", "kept\r\n");
    std::filesystem::create_symlink(target, quelm.Folder() / kOrderFile);
    ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
    quelm.Send("O");
    ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kOrderInputs).first(1)));
    ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(5));
    EXPECT_TRUE(ShowsRuntimeError(quelm, 5));
    EXPECT_EQ(quelm.ReadFile("victim"), "kept\r\n");
    EXPECT_FALSE(quelm.FileExists("absent"));
    EXPECT_TRUE(std::filesystem::is_symlink(quelm.Folder() / kOrderFile));
    ExpectTerminalRestored(quelm);
  }
}

// Two programs in one folder: the second one's order is refused at its first
// answer while the first one's is under way, and the first one's file loses
// no line and takes none of the second's.
TEST(FormsE2e, ASecondProgramsFormOfTheSameKindIsRefused) {
  const std::string golden = Golden("order_form.golden");
  PtySession first;
  ASSERT_TRUE(first.WaitForCursor(kMenuPrompt));
  first.Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(first, std::span(kOrderInputs).first(3)));
  ASSERT_TRUE(first.WaitForText(35, 16, kOrderInputs[3].question));

  PtyOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "cd \"$1\" && exec \"$2\"", "sh", first.Folder().string(), QUELM_BINARY};
  PtySession second(options);
  ASSERT_TRUE(second.WaitForCursor(kMenuPrompt));
  second.Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(second, std::span(kOrderInputs).first(1)));
  ASSERT_EQ(second.WaitExit(), ExitStatus::Code(5));
  EXPECT_TRUE(ShowsRuntimeError(second, 5));
  EXPECT_EQ(first.ReadFile(kOrderFile), FirstLines(golden, 3));
  EXPECT_FALSE(first.FileExists("QUELM_O.BAK"));

  ASSERT_NO_FATAL_FAILURE(TypeInputs(first, std::span(kOrderInputs).subspan(3)));
  ASSERT_NO_FATAL_FAILURE(FinishForm(first, OrderReadMeScreen));
  EXPECT_EQ(first.ReadFile(kOrderFile), golden);
}

}  // namespace
}  // namespace quelm::e2e
