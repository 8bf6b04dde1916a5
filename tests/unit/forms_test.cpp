// Whole runs of the program through the forms, in a scratch directory: the
// files' bytes against hand-made reference files, the screen at the waits
// that matter, and the file after each way a form can be stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "recording_port.h"
#include "runtime_error_text.h"
#include "scratch_dir.h"
#include "screens/screens.h"
#include "shell/main_menu.h"

namespace quelm {
namespace {

using test::AttrAt;
using test::FileSizeLimit;
using test::ReadBytes;
using test::RecordingPort;
using test::RowText;
using test::ScratchDir;
using test::WriteBytes;

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kCtrlZ = 26;
constexpr std::uint8_t kEndScan = 79;
constexpr std::uint8_t kPgDnScan = 81;
constexpr std::uint8_t kCheckMark = 251;
constexpr std::uint8_t kWhiteText = 0x0F;
constexpr std::uint8_t kGreyText = 0x08;

constexpr char kApplicationFile[] = "QUELM_A.$$$";
constexpr char kOrderFile[] = "QUELM_O.$$$";
constexpr char kApplicationBackup[] = "QUELM_A.BAK";
constexpr char kOrderBackup[] = "QUELM_O.BAK";

std::string Golden(const char* name) {
  return ReadBytes(std::filesystem::path(QUELM_SOURCE_DIR) / "tests/data" / name);
}

// The first count lines of a form file.
std::string FirstLines(const std::string& file, int count) {
  std::size_t end = 0;
  for (int i = 0; i < count; ++i) end = file.find("\r\n", end) + 2;
  return file.substr(0, end);
}

// The names in the folder, so that a test sees a file appear that should not.
std::set<std::string> FolderNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Whether a lock of the file could be had now, as another program would try it.
bool LockIsFree(const char* name) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

bool ShowsRuntimeError(const TextPage& page, int error) {
  std::string screen;
  // The message wraps at column 80 like any other text.
  for (int row = 1; row <= kRows; ++row) screen += RowText(page, row);
  return test::ContainsRuntimeError(screen, error);
}

class RunScript {
 public:
  explicit RunScript(RecordingPort& port) : port_(port) {}

  void Press(std::uint8_t key) {
    port_.Key(key);
    ++keys_;
  }
  void Answer(std::vector<int>& answers, std::string_view line) {
    port_.Text(line).Key(kEnter);
    keys_ += static_cast<int>(line.size()) + 1;
    answers.push_back(keys_);
  }
  void AnswerKey(std::vector<int>& answers, std::uint8_t key) {
    Press(key);
    answers.push_back(keys_);
  }
  // A key with two codes, which answers as many yes/no questions as follow.
  void AnswerTwoCodeKey(std::vector<int>& answers, std::uint8_t scan, int questions) {
    port_.Extended(scan);
    ++keys_;
    for (int i = 0; i < questions; ++i) answers.push_back(keys_);
  }
  int keys() const { return keys_; }

 private:
  RecordingPort& port_;
  int keys_ = 0;
};

int AnsweredBy(const std::vector<int>& answers, int keys_read) {
  int count = 0;
  for (int end : answers) count += end <= keys_read ? 1 : 0;
  return count;
}

// Where, in keys read, a form's later waits fall.
struct FormWaits {
  int first_note = 0;
  int first_comment = 0;
  int pause = 0;
  int read_me = 0;
};

const std::string kLongFax = "(416)555-0101 ext. 4477 after six";
const std::string kLongWords = "I draw ANSI and would like to join a group that does the same.";

// The answers of the application's reference file: empty and over-long ones,
// a code page byte, and at the yes/no questions Y, Ctrl-Z, n, Enter and, last,
// a two-code key whose second code the first note must not take.
FormWaits ScriptApplication(RunScript& script, std::vector<int>& answers) {
  for (std::string_view line :
       {"Zed Quelm", "", "12/31/75", kLongFax.c_str(), "(416)555-0199", "", "12 Elm Street",
        "Montr\x82"
        "al",
        "H2X 1Y4", "QC", "US Robotics Courier HST 16.8"}) {
    script.Answer(answers, line);
  }
  for (std::uint8_t key : {std::uint8_t{'Y'}, kCtrlZ, std::uint8_t{'n'}, kEnter}) {
    script.AnswerKey(answers, key);
  }
  script.AnswerTwoCodeKey(answers, kEndScan, 1);
  FormWaits waits;
  waits.first_note = script.keys();
  for (std::string_view line : {kLongWords.c_str(), "", "References on request."}) {
    script.Answer(answers, line);
  }
  waits.first_comment = script.keys();
  for (std::string_view line : {"none", "", "  two leading blanks kept"})
    script.Answer(answers, line);
  waits.pause = script.keys();
  script.Press(kEnter);
  waits.read_me = script.keys();
  return waits;
}

// The order's: y, Escape, a two-code key answering two questions, Y and a digit.
FormWaits ScriptOrder(RunScript& script, std::vector<int>& answers) {
  for (std::string_view line : {"Ray", "Ray Sharpe", "", "(613)555-0142", "(613)555-0143", "14400",
                                "1:163/555 and 99:9/9 QuelmNet"}) {
    script.Answer(answers, line);
  }
  script.AnswerKey(answers, 'y');
  script.AnswerKey(answers, kEscape);
  script.AnswerTwoCodeKey(answers, kPgDnScan, 2);
  script.AnswerKey(answers, 'Y');
  script.AnswerKey(answers, '7');
  FormWaits waits;
  waits.first_note = script.keys();
  for (std::string_view line :
       {"A dragon over a city skyline, in blues and purples.", "", "Anyone"}) {
    script.Answer(answers, line);
  }
  waits.first_comment = script.keys();
  for (std::string_view line : {"", "Thanks!", ""}) script.Answer(answers, line);
  waits.pause = script.keys();
  script.Press(kEnter);
  waits.read_me = script.keys();
  return waits;
}

class Forms : public ::testing::Test {
 protected:
  ScratchDir dir_;
  RecordingPort port_;
  RunScript script_{port_};
  std::vector<int> application_;
  std::vector<int> order_;
};

// O at the menu; A at the order's read-me runs the application at once; q at
// the application's read-me shows the exit banner and ends the program.
TEST_F(Forms, OrderThenApplicationLeaveTheReferenceFiles) {
  WriteBytes(kApplicationFile, std::string(2000, 'x'));
  script_.Press('O');
  const FormWaits order = ScriptOrder(script_, order_);
  script_.Press('A');
  const FormWaits application = ScriptApplication(script_, application_);
  script_.Press('q');

  const std::string order_golden = Golden("order_form.golden");
  const std::string application_golden = Golden("application_form.golden");
  // Whenever a question is on the screen, every earlier answer is in the file.
  port_.BeforeWait([&](int keys_read) {
    const int orders = AnsweredBy(order_, keys_read);
    const int applications = AnsweredBy(application_, keys_read);
    EXPECT_EQ(ReadBytes(kOrderFile), FirstLines(order_golden, orders)) << keys_read;
    EXPECT_EQ(std::filesystem::exists(kOrderFile), orders > 0) << keys_read;
    if (applications > 0) {
      EXPECT_EQ(ReadBytes(kApplicationFile), FirstLines(application_golden, applications))
          << keys_read;
    } else {
      EXPECT_EQ(ReadBytes(kApplicationFile), std::string(2000, 'x')) << keys_read;
    }
  });

  EXPECT_EQ(RunProgram(port_), 0);
  EXPECT_EQ(port_.KeysLeft(), 0u);
  EXPECT_EQ(ReadBytes(kOrderFile), order_golden);
  EXPECT_EQ(ReadBytes(kApplicationFile), application_golden);
  EXPECT_EQ(RowText(port_.last_presented(), 23, 3, 12), "Exiting...");

  // The order's marks, and no others.
  const TextPage& order_notes = port_.PageAtKey(order.first_note);
  const int order_cells[][2] = {{10, 15}, {10, 16}, {10, 17}, {12, 20}, {12, 21}, {12, 22}};
  const bool order_ticked[] = {true, false, false, false, true, false};
  for (int i = 0; i < 6; ++i) {
    const auto [column, row] = order_cells[i];
    EXPECT_EQ(order_notes.CharAt(column - 1, row - 1) == kCheckMark, order_ticked[i]) << row;
    if (order_ticked[i]) {
      EXPECT_EQ(AttrAt(order_notes, column, row), kGreyText);
    }
  }
  const TextPage& application_notes = port_.PageAtKey(application.first_note);
  EXPECT_EQ(application_notes.CharAt(3, 17), kCheckMark);
  EXPECT_EQ(AttrAt(application_notes, 4, 18), kGreyText);
  for (int row = 19; row <= 22; ++row) EXPECT_NE(application_notes.CharAt(3, row - 1), kCheckMark);
  // The two-code key's second code was dropped, not typed into the first note.
  EXPECT_EQ(RowText(port_.PageAtKey(application.first_note + 1), 3, 40, 40), "I");

  // The comments' prompt lines cover the words' without a stray character:
  // each row is checked as far as the longer of the two lines reaches.
  const TextPage& order_comments = port_.PageAtKey(order.first_comment);
  EXPECT_EQ(RowText(order_comments, 14, 34, 76), "  If you have any comments or suggestions  ");
  EXPECT_EQ(RowText(order_comments, 15, 35, 76), "they would be greatly appreciated.  You   ");
  EXPECT_EQ(RowText(order_comments, 16, 35, 75), "can tell us anything. Note that this EXE ");
  EXPECT_EQ(RowText(order_comments, 17, 35, 75), "is quite new and could use alot of work. ");
  const TextPage& application_comments = port_.PageAtKey(application.first_comment);
  EXPECT_EQ(RowText(application_comments, 14, 34, 76),
            "  If you have any comments or suggestions  ");
  EXPECT_EQ(RowText(application_comments, 15, 35, 75), "they would be greatly appreciated.  You  ");
  EXPECT_EQ(RowText(application_comments, 16, 35, 75), "can tell us anything. Note that this EXE ");
  EXPECT_EQ(RowText(application_comments, 17, 35, 75), "is quite new and could use alot of work. ");
  // The words typed stay where they were typed, past column 80 too.
  EXPECT_EQ(RowText(application_comments, 3, 40, 80), kLongWords.substr(0, 41));
  EXPECT_EQ(RowText(application_comments, 4, 1, 21), kLongWords.substr(41));

  for (const auto& [waits, read_me] :
       {std::pair{order, &OrderReadMeScreen}, std::pair{application, &ApplicationReadMeScreen}}) {
    const TextPage& pause = port_.PageAtKey(waits.pause);
    EXPECT_EQ(RowText(pause, 20, 35, 57), "Press ENTER to continue");
    EXPECT_EQ(AttrAt(pause, 35, 20), kWhiteText);
    const TextPage& shown = port_.PageAtKey(waits.read_me);
    EXPECT_EQ(shown.cells, *read_me);
    EXPECT_EQ(shown.column, 57);
    EXPECT_EQ(shown.row, 19);
  }
}

// Field by field: the echo in grey at column 18 of the field's row, and the
// prompt area blanked behind each answer except what was typed past it.
TEST_F(Forms, FieldsEchoAndClearTheirPromptArea) {
  script_.Press('A');
  ScriptApplication(script_, application_);
  script_.Press('q');
  EXPECT_EQ(RunProgram(port_), 0);

  const TextPage& second = port_.PageAtKey(application_[0]);
  EXPECT_EQ(RowText(second, 4, 18, 27), " Zed Quelm");
  for (int column = 18; column <= 27; ++column) EXPECT_EQ(AttrAt(second, column, 4), kGreyText);
  EXPECT_EQ(RowText(second, 14, 35, 73), "Please enter your Real Name." + std::string(11, ' '));
  EXPECT_EQ(RowText(second, 16, 35, 73), "Real Name: " + std::string(28, ' '));
  EXPECT_EQ(second.column, 45);
  EXPECT_EQ(second.row, 15);

  // A shorter prompt after longer ones: nothing of theirs is left.
  const TextPage& street = port_.PageAtKey(application_[5]);
  EXPECT_EQ(RowText(street, 14, 35, 73), "Enter your Street Address" + std::string(14, ' '));
  EXPECT_EQ(RowText(street, 16, 35, 73), "Street Address: " + std::string(23, ' '));
  EXPECT_EQ(RowText(street, 16, 74, 79), kLongFax.substr(27));
  const std::string fax_kept = kLongFax.substr(0, 20);
  EXPECT_EQ(RowText(street, 7, 18, 38), " " + fax_kept);
  EXPECT_EQ(RowText(street, 6, 18, 18), " ");
  EXPECT_EQ(AttrAt(street, 18, 6), kGreyText);

  // Field 11's echo on row 14 loses its last four characters to the clearing.
  const TextPage& first_talent = port_.PageAtKey(application_[10]);
  EXPECT_EQ(RowText(first_talent, 14, 18, 34), " US Robotics Cour");
  EXPECT_EQ(RowText(first_talent, 14, 35, 73),
            "Select The Talents You Have" + std::string(12, ' '));
  EXPECT_EQ(RowText(first_talent, 16, 35, 73), "Programing Y/N:" + std::string(24, ' '));
}

// After the application, O does nothing: the order's test comes before.
TEST_F(Forms, OAtTheApplicationsReadMeRedrawsTheMenu) {
  script_.Press('a');
  ScriptApplication(script_, application_);
  script_.Press('o');
  const int menu = script_.keys();
  script_.Press('q');
  EXPECT_EQ(RunProgram(port_), 0);
  EXPECT_EQ(port_.PageAtKey(menu).cells, MainMenuScreen);
  EXPECT_FALSE(std::filesystem::exists(kOrderFile));
}

// A failed create touches nothing: the directory of the file's name stays
// empty and nothing else appears.
TEST_F(Forms, ADirectoryOfTheFilesNameIsAccessDenied) {
  ASSERT_EQ(mkdir(kApplicationFile, 0755), 0);
  script_.Press('A');
  ScriptApplication(script_, application_);
  EXPECT_EQ(RunProgram(port_), 5);
  EXPECT_TRUE(ShowsRuntimeError(port_.last_presented(), 5));
  EXPECT_TRUE(std::filesystem::is_directory(kApplicationFile));
  EXPECT_TRUE(std::filesystem::is_empty(kApplicationFile));
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename(), kApplicationFile);
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// A full disk, in the middle of a line or at a line's end: the file is cut
// back to its whole lines and the program stops with 101.
TEST_F(Forms, AFullDiskLeavesOnlyWholeLines) {
  const std::string golden = Golden("application_form.golden");
  struct Case {
    int whole_lines;
    int bytes_more;
  };
  for (const Case c : {Case{0, 0}, Case{0, 5}, Case{3, 0}, Case{3, 7}, Case{13, 1}, Case{21, 12}}) {
    SCOPED_TRACE(testing::Message() << c.whole_lines << " lines and " << c.bytes_more);
    ScratchDir dir;
    RecordingPort port;
    RunScript script(port);
    std::vector<int> answers;
    script.Press('A');
    ScriptApplication(script, answers);
    const std::string expected = FirstLines(golden, c.whole_lines);
    int exit_code;
    {
      FileSizeLimit limit(expected.size() + static_cast<std::size_t>(c.bytes_more));
      exit_code = RunProgram(port);
    }
    EXPECT_EQ(exit_code, 101);
    EXPECT_EQ(ReadBytes(kApplicationFile), expected);
    EXPECT_TRUE(ShowsRuntimeError(port.last_presented(), 101));
  }
}

// The file is opened by name for every line: a removed file is reported, a
// directory in its place is refused, and a file put in its place takes the
// rest of the lines instead of their vanishing with the old one.
TEST_F(Forms, TheFileChangedDuringTheFormIsReopenedByName) {
  const std::string golden = Golden("application_form.golden");
  struct Case {
    const char* change;
    int exit_code;
    std::string file_afterwards;
  };
  const Case cases[] = {
      {"removed", 2, ""},
      {"directory", 5, ""},
      {"replaced", 0, "kept\r\n" + golden.substr(FirstLines(golden, 3).size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    ScratchDir dir;
    RecordingPort port;
    RunScript script(port);
    std::vector<int> answers;
    script.Press('A');
    ScriptApplication(script, answers);
    script.Press('q');
    const std::string change = c.change;
    port.BeforeWait([&](int keys_read) {
      if (keys_read != answers[2]) return;
      if (change != "replaced") std::filesystem::remove(kApplicationFile);
      if (change == "directory") mkdir(kApplicationFile, 0755);
      if (change == "replaced") {
        WriteBytes("other", "kept\r\n");
        std::filesystem::rename("other", kApplicationFile);
      }
    });
    EXPECT_EQ(RunProgram(port), c.exit_code);
    if (c.exit_code != 0) {
      EXPECT_TRUE(ShowsRuntimeError(port.last_presented(), c.exit_code));
    }
    if (change == "directory") {
      EXPECT_TRUE(std::filesystem::is_empty(kApplicationFile));
    } else {
      EXPECT_EQ(ReadBytes(kApplicationFile), c.file_afterwards);
    }
  }
}

// The break key mid-form, while an answer is typed or at a yes/no question,
// ends the program with every answered line on disk.
TEST_F(Forms, BreakInTheMiddleKeepsEveryAnsweredLine) {
  const std::string golden = Golden("order_form.golden");
  struct Case {
    int answers;
    int keys_typed;
  };
  for (const Case c : {Case{3, 3}, Case{8, 0}, Case{17, 3}}) {
    SCOPED_TRACE(c.answers);
    ScratchDir dir;
    RecordingPort port;
    RunScript script(port);
    std::vector<int> answers;
    script.Press('O');
    ScriptOrder(script, answers);
    const int break_at = answers[static_cast<std::size_t>(c.answers) - 1] + c.keys_typed;
    port.BeforeWait([&](int keys_read) {
      if (keys_read == break_at) port.NoteBreak();
    });
    EXPECT_EQ(RunProgram(port), 255);
    EXPECT_EQ(ReadBytes(kOrderFile), FirstLines(golden, c.answers));
  }
}

// Whatever a link of the form file's name leads to, there at the start or
// planted during the form, no answer is written through it: access denied,
// with the link, its target and the backup as they were.
TEST_F(Forms, ALinkOfTheFilesNameIsAccessDenied) {
  struct Case {
    const char* target;
    int planted_after;
  };
  for (const Case c : {Case{"victim", 0}, Case{"absent", 0}, Case{"victim", 3}}) {
    SCOPED_TRACE(testing::Message() << c.target << " after " << c.planted_after);
    ScratchDir dir;
    RecordingPort port;
    RunScript script(port);
    std::vector<int> answers;
    WriteBytes("victim", "kept\r\n");
    WriteBytes(kApplicationBackup, "older backup\r\n");
    script.Press('A');
    ScriptApplication(script, answers);
    const auto plant = [&] {
      std::filesystem::remove(kApplicationFile);
      std::filesystem::create_symlink(c.target, kApplicationFile);
    };
    if (c.planted_after == 0) plant();
    port.BeforeWait([&](int keys_read) {
      if (c.planted_after > 0 && keys_read == answers[c.planted_after - 1]) plant();
    });
    EXPECT_EQ(RunProgram(port), 5);
    EXPECT_TRUE(ShowsRuntimeError(port.last_presented(), 5));
    EXPECT_TRUE(std::filesystem::is_symlink(kApplicationFile));
    EXPECT_EQ(ReadBytes("victim"), "kept\r\n");
    EXPECT_EQ(ReadBytes(kApplicationBackup), "older backup\r\n");
    EXPECT_EQ(FolderNames(dir.path()),
              (std::set<std::string>{"victim", kApplicationFile, kApplicationBackup}));
  }
}

// Another program's form of the same kind holds the file: this one is refused
// at its first answer before it changes the file or its backup, and runs
// once the other has let go.
TEST_F(Forms, AFileInUseByAnotherFormIsRefused) {
  const std::string theirs = "Alias: theirs\r\n";
  WriteBytes(kOrderFile, theirs);
  const int other = open(kOrderFile, O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  script_.Press('O');
  ScriptOrder(script_, order_);
  EXPECT_EQ(RunProgram(port_), 5);
  EXPECT_TRUE(ShowsRuntimeError(port_.last_presented(), 5));
  EXPECT_EQ(ReadBytes(kOrderFile), theirs);
  EXPECT_EQ(FolderNames(dir_.path()), std::set<std::string>{kOrderFile});
  close(other);

  RecordingPort port;
  RunScript script(port);
  std::vector<int> answers;
  script.Press('O');
  ScriptOrder(script, answers);
  script.Press('q');
  EXPECT_EQ(RunProgram(port), 0);
  EXPECT_EQ(ReadBytes(kOrderFile), Golden("order_form.golden"));
  EXPECT_EQ(ReadBytes(kOrderBackup), theirs);
}

// The form holds its file from the first answer, which takes it, until the
// closing message; before and after, another program may have it.
TEST_F(Forms, TheFormHoldsItsFileFromTheFirstAnswerToItsEnd) {
  script_.Press('A');
  const FormWaits waits = ScriptApplication(script_, application_);
  script_.Press('q');
  int waits_seen = 0;
  port_.BeforeWait([&](int keys_read) {
    ++waits_seen;
    const bool held = keys_read >= application_.front() && keys_read < waits.pause;
    EXPECT_EQ(LockIsFree(kApplicationFile), !held) << keys_read;
  });
  EXPECT_EQ(RunProgram(port_), 0);
  EXPECT_GT(waits_seen, waits.read_me);
  EXPECT_TRUE(LockIsFree(kApplicationFile));
}

// The first answer keeps the earlier file as the backup, replacing an older
// one; where there was no earlier file, or an empty one, the older backup
// stays. Nothing else appears in the folder.
TEST_F(Forms, TheFirstAnswerKeepsTheEarlierFileAsTheBackup) {
  const std::string golden = Golden("application_form.golden");
  struct Case {
    const char* what;
    std::optional<std::string> earlier;
    std::optional<std::string> older_backup;
    std::optional<std::string> backup_after;
  };
  const Case cases[] = {
      {"a finished form over an older backup", golden, "older\r\n", golden},
      {"a first backup", std::string(20000, 'x'), std::nullopt, std::string(20000, 'x')},
      {"no earlier file", std::nullopt, "older\r\n", "older\r\n"},
      {"an empty earlier file", "", "older\r\n", "older\r\n"},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    RecordingPort port;
    RunScript script(port);
    std::vector<int> answers;
    if (c.earlier) WriteBytes(kApplicationFile, *c.earlier);
    if (c.older_backup) WriteBytes(kApplicationBackup, *c.older_backup);
    script.Press('A');
    ScriptApplication(script, answers);
    script.Press('q');
    port.BeforeWait([&](int keys_read) {
      if (keys_read != answers.front()) return;
      EXPECT_EQ(ReadBytes(kApplicationFile), FirstLines(golden, 1));
      EXPECT_EQ(std::filesystem::exists(kApplicationBackup), c.backup_after.has_value());
      if (c.backup_after) {
        EXPECT_EQ(ReadBytes(kApplicationBackup), *c.backup_after);
      }
    });
    EXPECT_EQ(RunProgram(port), 0);
    EXPECT_EQ(ReadBytes(kApplicationFile), golden);
    std::set<std::string> names = {kApplicationFile};
    if (c.backup_after) {
      EXPECT_EQ(ReadBytes(kApplicationBackup), *c.backup_after);
      names.insert(kApplicationBackup);
    }
    EXPECT_EQ(FolderNames(dir.path()), names);
  }
}

// A disk that fills while the backup is written stops the program with 101
// before the earlier file is touched: neither it nor the older backup is lost.
TEST_F(Forms, AFullDiskWhileKeepingTheBackupLosesNeither) {
  const std::string earlier(20000, 'e');
  WriteBytes(kOrderFile, earlier);
  WriteBytes(kOrderBackup, "older\r\n");
  script_.Press('O');
  ScriptOrder(script_, order_);
  int exit_code;
  {
    FileSizeLimit limit(10000);
    exit_code = RunProgram(port_);
  }
  EXPECT_EQ(exit_code, 101);
  EXPECT_TRUE(ShowsRuntimeError(port_.last_presented(), 101));
  EXPECT_EQ(ReadBytes(kOrderFile), earlier);
  EXPECT_EQ(ReadBytes(kOrderBackup), "older\r\n");
  EXPECT_EQ(FolderNames(dir_.path()), (std::set<std::string>{kOrderFile, kOrderBackup}));
}

// With a session folder the forms' files go there, byte for byte as in the
// current folder, and the folder is made with the first answer, not before.
TEST_F(Forms, ASessionFolderHoldsBothFormsMadeWithTheFirstAnswer) {
  AnswerFolder answers;
  CallerStamp stamp;
  stamp.node = 2;
  stamp.alias = "Ray";
  NameAnswerFolder("answers", stamp, answers);
  const std::string folder = answers.path;
  script_.Press('O');
  ScriptOrder(script_, order_);
  script_.Press('A');
  ScriptApplication(script_, application_);
  script_.Press('q');
  port_.BeforeWait([&](int keys_read) {
    EXPECT_EQ(std::filesystem::exists(folder), keys_read >= order_[0]) << keys_read;
  });
  EXPECT_EQ(RunProgram(port_, answers), 0);
  EXPECT_EQ(ReadBytes(folder + "/" + kOrderFile), Golden("order_form.golden"));
  EXPECT_EQ(ReadBytes(folder + "/" + kApplicationFile), Golden("application_form.golden"));
  EXPECT_FALSE(std::filesystem::exists(kOrderFile));
  EXPECT_FALSE(std::filesystem::exists(kApplicationFile));
  int sessions = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("answers")) {
    ++sessions;
  }
  EXPECT_EQ(sessions, 1);
}

// A caller who looks and leaves leaves nothing; a data folder that cannot be
// made stops the form as a file that cannot be written does.
TEST_F(Forms, ASessionFolderIsOnlyMadeForAnAnswer) {
  struct Case {
    const char* data_folder;
    bool answer;
    int exit_code;
    bool data_folder_made;
  };
  const Case cases[] = {
      {"answers", false, 255, false},
      {"missing/answers", true, 2, false},
      {"file", true, 5, false},
  };
  WriteBytes("file", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_folder);
    AnswerFolder answers;
    NameAnswerFolder(c.data_folder, CallerStamp{}, answers);
    RecordingPort port;
    port.Key('A');
    if (c.answer) port.Text("Zed").Key(kEnter);
    EXPECT_EQ(RunProgram(port, answers), c.exit_code);
    if (c.exit_code != 255) {
      EXPECT_TRUE(ShowsRuntimeError(port.last_presented(), c.exit_code));
    }
    EXPECT_EQ(std::filesystem::is_directory(c.data_folder), c.data_folder_made);
    EXPECT_FALSE(std::filesystem::exists(kApplicationFile));
  }
}

}  // namespace
}  // namespace quelm
