/*
 * Drives the picture viewer with keys queued in a ScriptedPort and checks which pictures it typed,
 * which keys it took and what stayed on the screen. RunViewer builds a console and session over
 * the port, runs the viewer until it returns or throws ProgramStop, then turns the recorded
 * commands back into file names. A script has to supply the menu keys and one key for each pause,
 * in the order they are read. Tests that look at the page install a hook which runs in place of
 * the picture's command.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/screens.h"
#include "scripted_port.h"
#include "session/session.h"
#include "viewer/picture_viewer.h"

namespace quelm {
namespace {

using test::RowText;
using test::ScriptedPort;

constexpr char kTypeOf[] = "c:\\command.com /c type ";

struct ViewerRun {
  std::vector<std::string> shown;  // the files typed, in order
  std::uint8_t last_key;
  std::uint8_t pause_key;
  // Above zero when the viewer left before reading the whole script.
  int keys_left;
  int exit_code;
};

// The session lives outside the try block so that its keys can still be read after a ProgramStop.
// The exit code stays 0 if the viewer simply returns.
ViewerRun RunViewer(ScriptedPort& port) {
  Console console(port);
  Session session(console);
  int exit_code = 0;
  try {
    PictureViewer(session);
  } catch (const ProgramStop& stop) {
    exit_code = stop.exit_code;
  }
  ViewerRun run{
      {}, session.last_key, session.viewer.pause_key, static_cast<int>(port.KeysLeft()), exit_code};
  for (const std::string& command : port.executed()) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(command.rfind(kTypeOf, 0), 0u) << command;
    // sizeof counts the closing NUL, hence the 1 taken off.
    run.shown.push_back(command.substr(sizeof kTypeOf - 1));
  }
  return run;
}

struct KeyCase {
  char key;
  std::vector<std::string> files;
};

class PictureTableTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PictureTableTest, ShowsTheKeysFilesThenLeavesWithZ) {
  const KeyCase& c = GetParam();
  ScriptedPort port;
  port.Key(static_cast<std::uint8_t>(c.key));
  // G queues two Enters before the Q, and K none, so there Q is the very next menu key. For Z, no
  // keys left over means that typing Z did not leave the viewer by itself.
  for (std::size_t i = 0; i < c.files.size(); ++i) port.Text("\r");  // one pause a file
  port.Text("Q");
  const ViewerRun run = RunViewer(port);
  EXPECT_EQ(run.shown, c.files);
  EXPECT_EQ(run.last_key, 'z');
  EXPECT_EQ(run.keys_left, 0);
  EXPECT_EQ(run.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PictureTableTest,
    ::testing::Values(KeyCase{'A', {"pic-01.ans"}}, KeyCase{'b', {"pic-02.ans"}},
                      KeyCase{'C', {"pic-03.ans"}}, KeyCase{'d', {"pic-01.ans"}},
                      KeyCase{'E', {"pic-04.ans"}}, KeyCase{'f', {"pic-05.ans"}},
                      KeyCase{'G', {"pic-06.ans", "pic-07.ans"}},
                      KeyCase{'g', {"pic-06.ans", "pic-07.ans"}}, KeyCase{'H', {"pic-08.ans"}},
                      KeyCase{'i', {"pic-09.ans"}}, KeyCase{'J', {"pic-10.ans"}}, KeyCase{'K', {}},
                      KeyCase{'Z', {}}, KeyCase{'5', {}}, KeyCase{'\r', {}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores and must differ. Enter gets a
      // word of its own; a second key of that sort would clash with it.
      const char k = info.param.key;
      return std::isalnum(static_cast<unsigned char>(k)) ? std::string("key_") + k
                                                         : std::string("enter");
    });

TEST(PictureViewer, LowerQLeavesLikeUpperQ) {
  ScriptedPort port;
  port.Text("q");
  const ViewerRun run = RunViewer(port);
  EXPECT_TRUE(run.shown.empty());
  EXPECT_EQ(run.last_key, 'z');
}

TEST(PictureViewer, ThePauseKeyNeverReachesTheViewer) {
  ScriptedPort port;
  // Had the J reached the menu, pic-10.ans would be in the list.
  port.Text("A").Text("J").Text("A").Text("Q").Text("q");  // J and Q end pauses only
  const ViewerRun run = RunViewer(port);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"pic-01.ans", "pic-01.ans"}));
  EXPECT_EQ(run.pause_key, 'Q');
  EXPECT_EQ(run.last_key, 'z');
}

TEST(PictureViewer, ExtendedKeysArriveAsTwoKeys) {
  ScriptedPort port;
  // Home (71, G) shows both pictures of G; PgDn (81, Q) leaves.
  port.Extended(71).Text("\r\r").Extended(81);
  const ViewerRun run = RunViewer(port);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"pic-06.ans", "pic-07.ans"}));
  EXPECT_EQ(run.last_key, 'z');
  EXPECT_EQ(run.keys_left, 0);
}

TEST(PictureViewer, AnExtendedKeyAtAPauseLeavesItsSecondCodeForTheNextRead) {
  ScriptedPort port;
  // F7 at the first pause of G: 0 ends it, and 65 ends the second pause at once.
  // Then End (79, O) at the menu matches nothing; q leaves.
  port.Text("G").Extended(65).Extended(79).Text("q");
  const ViewerRun run = RunViewer(port);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"pic-06.ans", "pic-07.ans"}));
  // 65 is also the letter A: had it gone to the menu instead of the second pause, pic-01.ans would
  // have followed.
  EXPECT_EQ(run.pause_key, 65);
  EXPECT_EQ(run.keys_left, 0);
}

void DrawMarkAndMoveCursor(const char*, const char*, TextPage& page) {
  page.CharAt(0, 0) = '#';
  page.column = 70;
  // Rows count from 0 here, so 25 is one past the last line. The prompt must be placed without
  // relying on where the picture left the cursor.
  page.row = 25;  // below the screen, as a cursor-down can leave it
}

TEST(DisplayPicture, PausesAtColumn3OfRow25OverWhatThePictureLeft) {
  ScriptedPort port;
  port.OnExecute(DrawMarkAndMoveCursor);
  // No key is queued for the pause, so the script runs out there and the last page presented still
  // carries the prompt.
  port.Text("A");
  Console console(port);
  Session session(console);
  session.console.SetTextColor(15);
  try {
    PictureViewer(session);
  } catch (const ProgramStop&) {
  }
  const TextPage& page = port.last_presented();
  EXPECT_EQ(page.CharAt(0, 0), '#') << "the picture stays under the prompt";
  EXPECT_EQ(RowText(page, 25, 3, 25), "Press ENTER to continue");
  // AttrAt counts from 0 where RowText counts from 1: (2, 24) is column 3 of row 25. 0x0F is the
  // text colour 15 set above, on background 0.
  EXPECT_EQ(page.AttrAt(2, 24), 0x0F);
  // The prompt's 23 characters fill columns 3 to 25, which leaves the cursor at 26.
  EXPECT_EQ(page.column + 1, 26);
  EXPECT_EQ(page.row + 1, 25);
}

// The hook has no context argument, so what it sees is kept in a global that a test must clear
// before its run. It notes row 25 as each picture's command starts, before that picture's own
// pause.
std::vector<std::string> g_rows_25_seen;
void NoteRow25(const char*, const char*, TextPage& page) {
  g_rows_25_seen.push_back(RowText(page, 25, 3, 25));
}

TEST(PictureViewer, KeyGDrawsItsSecondPictureOverTheFirstWithoutARedraw) {
  ScriptedPort port;
  port.OnExecute(NoteRow25);
  port.Text("G\r\rq");
  g_rows_25_seen.clear();
  RunViewer(port);
  ASSERT_EQ(g_rows_25_seen.size(), 2u);
  EXPECT_NE(g_rows_25_seen[0], "Press ENTER to continue");
  EXPECT_EQ(g_rows_25_seen[1], "Press ENTER to continue") << "the first pause's prompt is still up";
}

TEST(DisplayPicture, PassesALongNameWhole) {
  ScriptedPort port;
  port.Text("\r");
  Console console(port);
  Session session(console);
  PictureName name;
  // With the 23 characters of the prefix the command comes to 102, so a name cut short on the way
  // would show.
  name.Assign(std::string(79, 'n'));
  DisplayPicture(session, name);
  ASSERT_EQ(port.executed().size(), 1u);
  EXPECT_EQ(port.executed()[0], std::string(kTypeOf) + std::string(79, 'n'));
}

}  // namespace
}  // namespace quelm
