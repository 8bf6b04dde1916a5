#include "forms/form_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "recording_port.h"
#include "scratch_dir.h"

namespace quelm {
namespace {

using test::AttrAt;
using test::ReadBytes;
using test::RecordingPort;
using test::RowText;
using test::ScratchDir;
using test::WriteBytes;

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kPictureAttr = 0x1B;
constexpr std::uint8_t kWhiteText = 0x0F;
constexpr std::uint8_t kGreyText = 0x08;
constexpr std::uint8_t kCheckMark = 251;
constexpr char kFile[] = "QUELM_T.$$$";
constexpr char kBackup[] = "QUELM_T.BAK";

// A picture with a dot in every cell, so that what the engine leaves alone
// can be told from what it writes, and a phone pattern after a label.
ScreenImage TestPicture() {
  ScreenImage image{};
  for (int i = 0; i < kPageBytes; i += 2) {
    image[i] = '.';
    image[i + 1] = kPictureAttr;
  }
  const std::string row7 = "      Fax Phone:  (   )   -";
  for (std::size_t c = 0; c < row7.size(); ++c) image[CellOffset(static_cast<int>(c), 6)] = row7[c];
  return image;
}

std::string Line(std::string_view label, std::string_view answer) {
  return std::string(label) + std::string(answer) + "\r\n";
}

class FormEngine : public ::testing::Test {
 protected:
  void Begin() { BeginForm(session_, picture_, kFile, kBackup); }
  const TextPage& page() const { return console_.page(); }

  ScratchDir dir_;
  RecordingPort port_;
  Console console_{port_};
  Session session_{console_};
  ScreenImage picture_ = TestPicture();
};

TEST_F(FormEngine, ClearPromptAreaBlanksExactlyTheTwoPromptLinesInWhite) {
  Begin();
  ClearPromptArea(console_);
  for (int row : {14, 16}) {
    EXPECT_EQ(RowText(page(), row, 34, 74), "." + std::string(39, ' ') + ".");
    for (int column = 35; column <= 73; ++column)
      EXPECT_EQ(AttrAt(page(), column, row), kWhiteText);
  }
  EXPECT_EQ(RowText(page(), 15), std::string(80, '.'));
  EXPECT_EQ(page().column, 73);
  EXPECT_EQ(page().row, 15);
  EXPECT_EQ(console_.attribute(), kWhiteText);
}

// The echo writes a grey blank at column 18 and the answer after it, over the
// picture's pattern only as far as the answer reaches.
TEST_F(FormEngine, FieldEchoCoversThePictureOnlyAsFarAsTheAnswer) {
  struct Case {
    std::string typed;
    std::string kept;
    std::string row_from_17;
  };
  const Case cases[] = {
      {"", "", "  (   )   -.."},
      {"(416)5", "(416)5", "  (416)5  -."},
      {"(416)555-0101 ext. 4477", "(416)555-0101 ext. 4", "  (416)555-0101 ext. 4."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Begin();
    port_.Text(c.typed).Key(kEnter);
    AskField(session_, "Enter your Fax Number.", "Fax Number: ", "Fax_Number: ", 7);
    EXPECT_EQ(ReadBytes(kFile), Line("Fax_Number: ", c.kept));
    EXPECT_EQ(RowText(page(), 7, 17, 16 + static_cast<int>(c.row_from_17.size())), c.row_from_17);
    const int echo_end = 18 + static_cast<int>(c.kept.size());
    for (int column = 18; column <= echo_end; ++column)
      EXPECT_EQ(AttrAt(page(), column, 7), kGreyText);
    EXPECT_EQ(AttrAt(page(), echo_end + 1, 7), kPictureAttr);
    EXPECT_EQ(session_.form.field_text.view(), c.kept);
    EXPECT_EQ(console_.attribute(), kWhiteText);
  }
}

TEST_F(FormEngine, FieldPromptAndTypingShowUntilTheStepClearsTheirArea) {
  Begin();
  const std::string typed = "(416)555-0101 ext. 4477 after six";
  port_.Text(typed).Key(kEnter);
  AskField(session_, "Enter your Fax Number. (NNN)NNN-NNNN", "Fax Number: ", "Fax_Number: ", 7);
  const TextPage& asked = port_.PageAtKey(0);
  EXPECT_EQ(RowText(asked, 14, 35, 70), "Enter your Fax Number. (NNN)NNN-NNNN");
  EXPECT_EQ(RowText(asked, 16, 35, 47), "Fax Number: .");
  EXPECT_EQ(AttrAt(asked, 35, 16), kWhiteText);
  EXPECT_EQ(asked.column, 46);
  EXPECT_EQ(asked.row, 15);
  // Typed from column 47 to 79: what lies beyond column 73 stays visible.
  EXPECT_EQ(RowText(page(), 16, 35, 73), std::string(39, ' '));
  EXPECT_EQ(RowText(page(), 16, 74, 80), typed.substr(27) + ".");
  EXPECT_EQ(RowText(page(), 14, 35, 73), std::string(39, ' '));
}

TEST_F(FormEngine, AnEchoOnTheFirstPromptLineIsPartlyBlankedAgain) {
  Begin();
  port_.Text("US Robotics Courier HST").Key(kEnter);
  AskField(session_, "Enter your Modem Type.", "Modem Type: ", "Modem_Type: ", 14);
  EXPECT_EQ(RowText(page(), 14, 17, 38), ". US Robotics Cour    ");
  EXPECT_EQ(ReadBytes(kFile), Line("Modem_Type: ", "US Robotics Courier "));
}

// Only Y and y tick; every key is written as its raw byte and never shown.
TEST_F(FormEngine, YesNoAnswerIsTheRawKey) {
  const std::uint8_t keys[] = {'Y', 'y', 'n', 'N', '1', kEnter, 27, 26, 3, ' '};
  for (std::uint8_t key : keys) {
    SCOPED_TRACE(int{key});
    Begin();
    port_.Key(key);
    AskYesNo(session_, "Select The Talents You Have", "Programing Y/N:", "PROGRAMING: ", 4, 18);
    const char raw = static_cast<char>(key);
    EXPECT_EQ(ReadBytes(kFile), Line("PROGRAMING: ", std::string_view(&raw, 1)));
    EXPECT_EQ(session_.last_key, key);
    EXPECT_EQ(session_.form.mark_column, 4);
    EXPECT_EQ(session_.form.mark_row, 18);
    const bool ticked = key == 'Y' || key == 'y';
    EXPECT_EQ(page().CharAt(3, 17), ticked ? kCheckMark : '.');
    EXPECT_EQ(AttrAt(page(), 4, 18), ticked ? kGreyText : kPictureAttr);
    EXPECT_EQ(RowText(page(), 16, 35, 73), std::string(39, ' '));
    EXPECT_EQ(RowText(page(), 15), std::string(80, '.'));
    EXPECT_EQ(console_.attribute(), kWhiteText);
  }
}

// A key with two codes answers this question with 0 and the next with its
// scan code, without a wait; the heading is up again for the second.
TEST_F(FormEngine, TwoCodeKeyAnswersTwoQuestions) {
  Begin();
  port_.Extended(72).Key('y');
  AskYesNo(session_, "Select The Talents You Have", "Programing Y/N:", "PROGRAMING: ", 4, 18);
  AskYesNo(session_, "Select The Talents You Have", "Ansi Screens Y/N:", "ANSI_SCREENS: ", 4, 19);
  EXPECT_EQ(port_.KeysLeft(), 1u);
  EXPECT_EQ(ReadBytes(kFile),
            Line("PROGRAMING: ", std::string_view("\0", 1)) + Line("ANSI_SCREENS: ", "H"));
  AskYesNo(session_, "Select The Talents You Have", "R.I.P. Screens Y/N:", "RIP_SCREENS: ", 4, 20);
  const TextPage& third = port_.PageAtKey(1);
  EXPECT_EQ(RowText(third, 14, 35, 62), "Select The Talents You Have ");
  EXPECT_EQ(RowText(third, 16, 35, 54), "R.I.P. Screens Y/N: ");
  EXPECT_EQ(third.column, 53);
  EXPECT_EQ(page().CharAt(3, 17), '.');
  EXPECT_EQ(page().CharAt(3, 18), '.');
  EXPECT_EQ(page().CharAt(3, 19), kCheckMark);
}

// The byte that marks the end of text on DOS is an answer here; the reopen
// for the next line keeps it.
TEST_F(FormEngine, CtrlZAnswerStaysInTheFile) {
  Begin();
  port_.Key(26).Text("Montr\x82").Key(kEnter);
  AskYesNo(session_, "Select The Talents You Have", "Programing Y/N:", "PROGRAMING: ", 4, 18);
  AskField(session_, "Enter your City.", "City: ", "City: ", 11);
  EXPECT_EQ(ReadBytes(kFile), "PROGRAMING: \x1a\r\nCity: Montr\x82\r\n");
}

TEST_F(FormEngine, NotesAreTypedOntoThePictureAndCutTo40InTheFile) {
  Begin();
  const std::string long_note = "I draw ANSI and would like to join a group that does";
  port_.Text(long_note).Key(kEnter).Key(kEnter).Text("Refs").Key(kEnter);
  const NotePromptLine prompt[4] = {
      {34, 14, " first"}, {35, 15, "second"}, {35, 16, "third"}, {35, 17, "fourth"}};
  const std::string_view labels[3] = {"Words1: ", "Words2: ", "Words3: "};
  AskNotes(session_, prompt, 3, labels);
  EXPECT_EQ(ReadBytes(kFile), Line("Words1: ", long_note.substr(0, 40)) + Line("Words2: ", "") +
                                  Line("Words3: ", "Refs"));
  const TextPage& first = port_.PageAtKey(0);
  EXPECT_EQ(RowText(first, 14, 33, 40), ". first.");
  EXPECT_EQ(RowText(first, 17, 34, 41), ".fourth.");
  EXPECT_EQ(first.column, 39);
  EXPECT_EQ(first.row, 2);
  // The whole line stays where it was typed, wrapping past column 80.
  EXPECT_EQ(RowText(page(), 3, 39, 80), "." + long_note.substr(0, 41));
  EXPECT_EQ(RowText(page(), 4, 1, 12), long_note.substr(41) + ".");
  EXPECT_EQ(RowText(page(), 5, 39, 44), ".Refs.");
  EXPECT_EQ(AttrAt(page(), 40, 5), kWhiteText);
}

TEST_F(FormEngine, FinishShowsThePauseThenTheReadMeWithTheCursorLeftThere) {
  ScreenImage read_me{};
  read_me.fill('r');
  Begin();
  port_.Key(kEnter).Key('x');
  FinishForm(session_, read_me);
  const TextPage& pause = port_.PageAtKey(0);
  EXPECT_EQ(RowText(pause, 20, 34, 58), ".Press ENTER to continue.");
  EXPECT_EQ(AttrAt(pause, 35, 20), kWhiteText);
  EXPECT_EQ(pause.column, 57);
  EXPECT_EQ(pause.row, 19);
  const TextPage& shown = port_.PageAtKey(1);
  EXPECT_EQ(shown.cells, read_me);
  EXPECT_EQ(shown.column, 57);
  EXPECT_EQ(shown.row, 19);
  EXPECT_EQ(session_.last_key, 'x');
}

// At the pause a two-code key dismisses it with its 0, and its scan code
// dismisses the read-me at once.
TEST_F(FormEngine, TwoCodeKeyAtThePauseAlsoDismissesTheReadMe) {
  Begin();
  port_.Extended(81);
  FinishForm(session_, picture_);
  EXPECT_EQ(session_.last_key, 81);
  EXPECT_EQ(port_.KeysLeft(), 0u);
}

// An older file stays as it was until the first answer is in.
TEST_F(FormEngine, TheFileIsCreatedOnlyByTheFirstAnswer) {
  WriteBytes(kFile, "an older file\r\n");
  Begin();
  port_.Text("Zed");
  EXPECT_THROW(AskField(session_, "Please enter you Alias.", "Alias: ", "Alias: ", 4), ProgramStop);
  EXPECT_EQ(ReadBytes(kFile), "an older file\r\n");
  Begin();
  port_.Text("Zed").Key(kEnter);
  AskField(session_, "Please enter you Alias.", "Alias: ", "Alias: ", 4);
  EXPECT_EQ(ReadBytes(kFile), "Alias: Zed\r\n");
}

}  // namespace
}  // namespace quelm
