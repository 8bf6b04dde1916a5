// The program run as a door, each test playing a bulletin board's part: the
// line it hands the program (a pseudo-terminal, pipes or a telnet socket), the
// drop file, the conversion it makes of the output, and the ways it hangs up.
// The screen is read back through libvterm and checked cell for cell against
// the page; the forms' files byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/quelm_e2e.h"
#include "screens/screens.h"

namespace quelm::e2e {
namespace {

namespace fs = std::filesystem;

constexpr Place kMenuPrompt{34, 20};
constexpr int kHangUpExit = 255;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file written before the program starts, for PtyOptions::copy_in.
class StagedFile {
 public:
  StagedFile(const std::string& name, const std::string& bytes) {
    char pattern[] = "/tmp/quelm-drop-XXXXXX";
    folder_ = mkdtemp(pattern);
    WriteFile(folder_ / name, bytes);
  }
  ~StagedFile() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  fs::path Path(const std::string& name) const { return folder_ / name; }

 private:
  fs::path folder_;
};

// DOOR32.SYS as boards write it.
std::string Door32(int comm_type, int handle, const std::string& alias, int minutes, int node) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nTest BBS 1.0\r\n7\r\nReal Name\r\n" + alias + "\r\n50\r\n" +
         std::to_string(minutes) + "\r\n1\r\n" + std::to_string(node) + "\r\n";
}

// DOOR.SYS: the real name on line 10, the alias on line 36.
std::string DoorSys(int node, const std::string& name, const std::string& alias, int rows) {
  std::string text = "COM0:\r\n38400\r\n8\r\n" + std::to_string(node) +
                     "\r\n38400\r\nY\r\nN\r\nY\r\nY\r\n" + name + "\r\n";
  for (int line = 11; line <= 52; ++line) {
    if (line == 19) text += "60";
    if (line == 20) text += "GR";
    if (line == 21) text += std::to_string(rows);
    if (line == 36) text += alias;
    text += "\r\n";
  }
  return text;
}

// The session folders under a data folder.
std::vector<fs::path> SessionFolders(const fs::path& data) {
  std::vector<fs::path> folders;
  if (!fs::is_directory(data)) return folders;
  // Beside them, the sysop's log.
  for (const auto& entry : fs::directory_iterator(data)) {
    if (entry.is_directory()) folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// True when no process of the program's group is left, a zombie included.
bool GroupGone(pid_t group) {
  return kill(-group, 0) != 0 && errno == ESRCH;
}

testing::AssertionResult ShowsMenu(PtySession& quelm) {
  if (!quelm.WaitForCursor(kMenuPrompt)) return testing::AssertionFailure() << quelm.Screen();
  return quelm.WaitUntil([&] { return bool(ShowsImage(quelm, MainMenuScreen)); }, "the menu");
}

// The order form typed whole, its pause and read-me passed, then q at the
// menu: every answer, the screen at each question and the exit.
void TypeOrderAndQuit(PtySession& quelm) {
  quelm.Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, kOrderInputs));
  ASSERT_TRUE(quelm.WaitForText(35, 20, "Press ENTER to continue"));
  quelm.Send(keys::kEnter);
  ASSERT_TRUE(
      quelm.WaitUntil([&] { return bool(ShowsImage(quelm, OrderReadMeScreen)); }, "read-me"));
  quelm.Send("x");
  ASSERT_TRUE(ShowsMenu(quelm));
  quelm.Send("q");
  ASSERT_TRUE(quelm.WaitForText(3, 23, "Exiting..."));
}

struct Board {
  const char* name;
  CallerLine line;
  // The drop file's name and text, put in the working folder; none if empty.
  const char* drop_name;
  std::string drop_text;
  std::vector<std::string> args;
  int cols;
  int rows;
  bool controlling_terminal;
  // The board takes the output as code page 437 and hands the caller UTF-8.
  bool cp437_output;
  const char* folder_pattern;
};

class Boards : public testing::TestWithParam<Board> {};

// Each board's way of running a door, through a whole order: the menu cell
// for cell as the caller sees it, the order file in the session's folder,
// exit 0.
TEST_P(Boards, ACallerOrdersAScreen) {
  const Board& board = GetParam();
  PtyOptions options;
  options.line = board.line;
  options.telnet = board.line == CallerLine::kSocket;
  options.board_cp437 = board.cp437_output;
  options.board_line_ends = true;
  options.cols = board.cols > 0 ? board.cols : kColumns;
  options.rows = board.rows > 0 ? board.rows : kRows;
  options.size_unknown = board.cols == 0;
  options.controlling_terminal = board.controlling_terminal;
  options.args = board.args;
  if (board.line != CallerLine::kTerminal) {
    options.stdin_redirect = Redirect::Null();
    options.stdout_redirect = Redirect::Null();
  }
  StagedFile drop(board.drop_name, board.drop_text);
  if (board.drop_name[0] != '\0') {
    options.args.push_back(std::string("--dropfile=") + board.drop_name);
    options.copy_in = {drop.Path(board.drop_name)};
  }
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm)) << board.name;
  if (options.telnet) {
    // What a telnet client and the board may still send: options, a window
    // size, a no-operation. None of it is a key.
    quelm.Send(std::string_view(
        "\xff\xfb\x18\xff\xfd\x03\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0\xff\xf1", 17));
  }
  ASSERT_NO_FATAL_FAILURE(TypeOrderAndQuit(quelm));
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  const std::vector<fs::path> sessions = SessionFolders(quelm.Folder() / "answers");
  ASSERT_EQ(sessions.size(), 1u);
  const std::string session = sessions[0].filename().string();
  EXPECT_TRUE(std::regex_match(session, std::regex(board.folder_pattern))) << session;
  // The process number tells apart two sessions of the same second and node.
  const std::string pid = std::to_string(quelm.Pid());
  const std::string process = "-" + pid;
  EXPECT_EQ(session.substr(session.size() - std::min(session.size(), process.size())), process);
  EXPECT_EQ(ReadAll(sessions[0] / kOrderFile), Golden("order_form.golden"));
  EXPECT_FALSE(quelm.FileExists(kOrderFile));
  EXPECT_EQ(quelm.TelnetCommandsSent(), 0) << "the program answered what it was not asked";
}

INSTANTIATE_TEST_SUITE_P(Door, Boards,
                         testing::Values(
                             // Synchronet's socket door: DOOR32.SYS names the socket, standard
                             // input and output lead nowhere, no terminal at all.
                             Board{"SynchronetSocket",
                                   CallerLine::kSocket,
                                   "DOOR32.SYS",
                                   Door32(2, kSocketFd, "Ray", 60, 3),
                                   {},
                                   80,
                                   25,
                                   false,
                                   true,
                                   R"(\d{8}-\d{6}-node3-Ray-\d+)"},
                             // A stdio door on pipes, the size on the command line.
                             Board{"PipesWithSize",
                                   CallerLine::kPipes,
                                   "DOOR32.SYS",
                                   Door32(0, -1, "Zed Q", 60, 2),
                                   {"--cols", "80", "--rows", "25"},
                                   80,
                                   25,
                                   false,
                                   true,
                                   R"(\d{8}-\d{6}-node2-Zed_Q-\d+)"},
                             // ENiGMA's stdio door: a pseudo-terminal of 80 x 24, no handle.
                             Board{"Pty80x24",
                                   CallerLine::kTerminal,
                                   "door32.sys",
                                   Door32(2, -1, "Ann", 60, 5),
                                   {},
                                   80,
                                   24,
                                   true,
                                   true,
                                   R"(\d{8}-\d{6}-node5-Ann-\d+)"},
                             // Mystic: the node's pseudo-terminal may report 0 x 0; handle 0 is
                             // standard input.
                             Board{"Pty0x0",
                                   CallerLine::kTerminal,
                                   "DOOR32.SYS",
                                   Door32(2, 0, "Bo", 60, 1),
                                   {},
                                   0,
                                   0,
                                   true,
                                   true,
                                   R"(\d{8}-\d{6}-node1-Bo-\d+)"},
                             // DOOR.SYS on pipes, a screen length of 24 as most boards write it.
                             Board{"DoorSysPipes",
                                   CallerLine::kPipes,
                                   "DOOR.SYS",
                                   DoorSys(4, "Cy Dee", "Cy*D  ee", 24),
                                   {},
                                   80,
                                   25,
                                   false,
                                   true,
                                   R"(\d{8}-\d{6}-node4-Cy_D_ee-\d+)"},
                             // A board that decodes UTF-8 (x84), the node on the command line.
                             Board{"Utf8Pipes",
                                   CallerLine::kPipes,
                                   "",
                                   "",
                                   {"--door", "--node", "9", "--charset", "utf8"},
                                   80,
                                   25,
                                   false,
                                   false,
                                   R"(\d{8}-\d{6}-node9-caller-\d+)"}),
                         [](const testing::TestParamInfo<Board>& info) {
                           return std::string(info.param.name);
                         });

// FFh both ways over telnet: typed as IAC IAC it is one character of the
// answer, and its echo goes out doubled. Enter as CR NUL. Then the caller's
// socket closes: exit 255 at once, every answered line kept, no process left.
TEST(DoorSocket, FFhBothWaysThenAClosedSocket) {
  PtyOptions options;
  options.line = CallerLine::kSocket;
  options.telnet = true;
  options.board_cp437 = true;
  options.controlling_terminal = false;
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::Null();
  char pattern[] = "/tmp/quelm-out-XXXXXX";
  const fs::path out = mkdtemp(pattern);
  options.args = {"--socket", std::to_string(kSocketFd), "--data", out.string()};
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm));
  quelm.Send("O");
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[0]));
  quelm.Send(std::string("R\xff\xffy\r\0", 6));
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[1]));
  // The echo: a blank FFh between the two letters, and no telnet command
  // from the program, which a single FFh going out would make.
  EXPECT_EQ(quelm.Text(18, 4, 2), " R") << quelm.Screen();
  EXPECT_EQ(quelm.Text(21, 4, 1), "y") << quelm.Screen();
  EXPECT_EQ(quelm.TelnetCommandsSent(), 0);
  quelm.Send("Ray Sharpe\r");
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[2]));
  quelm.HangUp();
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(kHangUpExit));
  const std::vector<fs::path> sessions = SessionFolders(out);
  ASSERT_EQ(sessions.size(), 1u);
  const std::string golden = Golden("order_form.golden");
  const std::string second_line = FirstLines(golden, 2).substr(FirstLines(golden, 1).size());
  EXPECT_EQ(ReadAll(sessions[0] / kOrderFile), "Alias: R\xffy\r\n" + second_line);
  EXPECT_TRUE(GroupGone(quelm.Pid()));
  std::error_code ignored;
  fs::remove_all(out, ignored);
}

// Synchronet on Unix hands a socket door the caller's bytes with telnet
// already undone: with --telnet off an FFh typed is a character like any
// other, the letter after it kept, and a carriage return goes out without
// the NUL that telnet would add.
TEST(DoorSocket, APlainSocketCarriesTheBytesAsTheyAre) {
  PtyOptions options;
  options.line = CallerLine::kSocket;
  options.board_cp437 = true;
  options.controlling_terminal = false;
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::Null();
  options.args = {"--socket", std::to_string(kSocketFd), "--telnet", "off"};
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm));
  quelm.Send("O");
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[0]));
  quelm.Send("A\xffxB\r");
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[1]));
  quelm.HangUp();
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(kHangUpExit));
  const std::vector<fs::path> sessions = SessionFolders(quelm.Folder() / "answers");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(ReadAll(sessions[0] / kOrderFile), "Alias: A\xffxB\r\n");
  EXPECT_EQ(quelm.Output().find(std::string("\r\0", 2)), std::string::npos);
  EXPECT_EQ(quelm.Output().find("\xff\xff"), std::string::npos);
}

struct HangUp {
  const char* name;
  CallerLine line;
  bool mid_picture;  // else mid-answer, with part of an answer typed
  int signal;        // 0: the board's line ends instead
};

class HangUps : public testing::TestWithParam<HangUp> {};

// However the board hangs up, and whatever the program was doing: exit 255
// at once, every answered line kept, nothing of the picture's child left.
TEST_P(HangUps, EndTheSessionAtOnceKeepingEveryAnswer) {
  const HangUp& hang_up = GetParam();
  PtyOptions options;
  options.line = hang_up.line;
  options.telnet = hang_up.line == CallerLine::kSocket;
  options.board_cp437 = true;
  options.controlling_terminal = hang_up.line == CallerLine::kTerminal;
  if (hang_up.line != CallerLine::kTerminal) {
    options.stdin_redirect = Redirect::Null();
    options.stdout_redirect = Redirect::Null();
  }
  options.args = {"--door"};
  if (hang_up.line == CallerLine::kSocket) options.args = {"--socket", std::to_string(kSocketFd)};
  PtySession quelm(options);
  // A picture that never ends: a FIFO nobody writes to.
  ASSERT_EQ(mkfifo((quelm.Folder() / "pic-01.ans").c_str(), 0600), 0);
  ASSERT_TRUE(ShowsMenu(quelm));
  const std::string golden = Golden("order_form.golden");
  quelm.Send("O");
  int answered = 0;
  if (hang_up.mid_picture) {
    // The whole order, then V at its read-me opens the viewer at once, and A
    // starts the picture that never ends.
    ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, kOrderInputs));
    answered = 19;
    ASSERT_TRUE(quelm.WaitForText(35, 20, "Press ENTER to continue"));
    quelm.Send(keys::kEnter);
    ASSERT_TRUE(
        quelm.WaitUntil([&] { return bool(ShowsImage(quelm, OrderReadMeScreen)); }, "read-me"));
    quelm.Send("V");
    ASSERT_TRUE(
        quelm.WaitUntil([&] { return bool(ShowsImage(quelm, ViewerMenuScreen)); }, "viewer"));
    quelm.Send("A");
    ASSERT_TRUE(
        quelm.WaitUntil([&] { return !ChildrenOf(quelm.Pid()).empty(); }, "the picture under way"));
  } else {
    ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kOrderInputs).first(3)));
    answered = 3;
    ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[3]));
    quelm.Send("(613)55");
    ASSERT_TRUE(
        quelm.WaitForText(35 + static_cast<int>(kOrderInputs[3].question.size()), 16, "(613)55"));
  }
  if (hang_up.signal != 0) {
    quelm.Kill(hang_up.signal);
  } else {
    quelm.HangUp();
  }
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(kHangUpExit));
  const std::vector<fs::path> sessions = SessionFolders(quelm.Folder() / "answers");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(ReadAll(sessions[0] / kOrderFile), FirstLines(golden, answered));
  EXPECT_TRUE(GroupGone(quelm.Pid()));
}

INSTANTIATE_TEST_SUITE_P(
    Door, HangUps,
    testing::Values(HangUp{"EndOfInputMidAnswer", CallerLine::kPipes, false, 0},
                    HangUp{"ClosedSocketMidAnswer", CallerLine::kSocket, false, 0},
                    HangUp{"SighupMidAnswer", CallerLine::kTerminal, false, SIGHUP},
                    HangUp{"SigtermMidAnswer", CallerLine::kPipes, false, SIGTERM},
                    HangUp{"EndOfInputMidPicture", CallerLine::kPipes, true, 0},
                    HangUp{"ClosedSocketMidPicture", CallerLine::kSocket, true, 0},
                    HangUp{"SighupMidPicture", CallerLine::kTerminal, true, SIGHUP}),
    [](const testing::TestParamInfo<HangUp>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelm::e2e

namespace quelm::e2e {
namespace {

// Two callers on two nodes fill in the order at once, answer by answer in
// turn, and a third comes after the first on the same node: three folders,
// each with its caller's whole order and nothing of another's.
TEST(DoorCallers, TwoAtOnceAndOneAfterNeverMixTheirAnswers) {
  char pattern[] = "/tmp/quelm-answers-XXXXXX";
  const fs::path data = mkdtemp(pattern);
  auto start = [&](int node) {
    PtyOptions options;
    options.line = CallerLine::kPipes;
    options.stdin_redirect = Redirect::Null();
    options.stdout_redirect = Redirect::Null();
    options.controlling_terminal = false;
    options.args = {"--door", "--charset",  "utf8", "--node", std::to_string(node),
                    "--data", data.string()};
    return std::make_unique<PtySession>(options);
  };
  {
    std::unique_ptr<PtySession> callers[] = {start(1), start(2)};
    for (auto& caller : callers) {
      ASSERT_TRUE(ShowsMenu(*caller));
      caller->Send("O");
    }
    for (const FormInput& input : kOrderInputs) {
      for (auto& caller : callers) {
        ASSERT_NO_FATAL_FAILURE(TypeInputs(*caller, std::span(&input, 1)));
      }
    }
    for (auto& caller : callers) {
      caller->HangUp();
      EXPECT_EQ(caller->WaitExit(), ExitStatus::Code(kHangUpExit));
    }
  }
  std::unique_ptr<PtySession> later = start(1);
  ASSERT_TRUE(ShowsMenu(*later));
  later->Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(*later, std::span(kOrderInputs).first(2)));
  later->HangUp();
  EXPECT_EQ(later->WaitExit(), ExitStatus::Code(kHangUpExit));

  const std::vector<fs::path> sessions = SessionFolders(data);
  ASSERT_EQ(sessions.size(), 3u);
  const std::string golden = Golden("order_form.golden");
  int whole = 0;
  int node1 = 0;
  for (const fs::path& session : sessions) {
    const std::string file = ReadAll(session / kOrderFile);
    EXPECT_TRUE(file == golden || file == FirstLines(golden, 2)) << session << "\n" << file;
    whole += file == golden ? 1 : 0;
    node1 += session.filename().string().find("-node1-") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(whole, 2);
  EXPECT_EQ(node1, 2);
  std::error_code ignored;
  fs::remove_all(data, ignored);
}

struct Typed {
  const char* name;
  std::vector<std::string> args;
  std::string keys;    // the caller's answer, as the caller's terminal sends it
  std::string stored;  // the answer in the form file
};

class TypedCharacters : public testing::TestWithParam<Typed> {};

// A board hands its door the caller's bytes as they come: a UTF-8 caller's
// é is C3 A9, a code page 437 caller's 82h. Either is the one character é,
// 82h in the form file, whichever charset the door speaks; a byte that begins
// no UTF-8 character stays the code page 437 character it is; a character
// that the code page shows at a control code is no editing key, but nothing.
TEST_P(TypedCharacters, AreStoredAsTheCallerMeantThem) {
  const Typed& typed = GetParam();
  PtyOptions options;
  options.line = CallerLine::kPipes;
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::Null();
  options.controlling_terminal = false;
  options.board_cp437 = std::find(typed.args.begin(), typed.args.end(), "utf8") == typed.args.end();
  options.args = typed.args;
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm));
  quelm.Send("O");
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[0]));
  quelm.Send(typed.keys + "\r");
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[1]));
  quelm.HangUp();
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(kHangUpExit));
  const std::vector<fs::path> sessions = SessionFolders(quelm.Folder() / "answers");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(ReadAll(sessions[0] / kOrderFile), "Alias: " + typed.stored + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Door, TypedCharacters,
    testing::Values(
        Typed{"Utf8CallerCp437Door", {"--door"}, "Ren\xc3\xa9", "Ren\x82"},
        Typed{"Cp437CallerCp437Door", {"--door"}, "Ren\x82", "Ren\x82"},
        Typed{"Cp437BoxCornerCp437Door", {"--door"}, "\xc3-a", "\xc3-a"},
        Typed{"Utf8CallerUtf8Door",
              {"--door", "--charset", "utf8"},
              "Ren\xc3\xa9 \xe2\x96\x88",
              "Ren\x82 \xdb"},
        Typed{"Cp437CallerUtf8Door", {"--door", "--charset", "utf8"}, "\x82t\x82", "\x82t\x82"},
        // ← ☺ ◘ ♪: code page 437's glyphs of Esc, Ctrl-A, Backspace and Enter.
        Typed{"GlyphsOfControlCodesCp437Door",
              {"--door"},
              "ab\xe2\x86\x90\xe2\x98\xba"
              "cd\xe2\x97\x98\xe2\x99\xaa"
              "ef",
              "abcdef"},
        Typed{"GlyphsOfControlCodesUtf8Door",
              {"--door", "--charset", "utf8"},
              "ab\xe2\x86\x90\xe2\x98\xba"
              "cd\xe2\x97\x98\xe2\x99\xaa"
              "ef",
              "abcdef"}),
    [](const testing::TestParamInfo<Typed>& info) { return std::string(info.param.name); });

struct Archiving {
  const char* name;
  bool data_folder_made_again;  // mkdir answers after moving it away
};

class ArchivedBetweenForms : public testing::TestWithParam<Archiving> {};

// A sysop's program may archive the answers while a caller is still on:
// `mv answers answers.old` between two forms. The next form's first answer
// makes the session's folder again, under the same name.
TEST_P(ArchivedBetweenForms, TheNextFormMakesTheFolderAgain) {
  PtyOptions options;
  options.line = CallerLine::kPipes;
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::Null();
  options.controlling_terminal = false;
  options.args = {"--door", "--charset", "utf8"};
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm));
  quelm.Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, kOrderInputs));
  ASSERT_TRUE(quelm.WaitForText(35, 20, "Press ENTER to continue"));
  quelm.Send(keys::kEnter);
  ASSERT_TRUE(
      quelm.WaitUntil([&] { return bool(ShowsImage(quelm, OrderReadMeScreen)); }, "read-me"));
  quelm.Send("x");
  ASSERT_TRUE(ShowsMenu(quelm));
  const fs::path answers = quelm.Folder() / "answers";
  const fs::path archive = quelm.Folder() / "answers.old";
  fs::rename(answers, archive);
  if (GetParam().data_folder_made_again) fs::create_directory(answers);
  quelm.Send("A");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kApplicationInputs).first(1)));
  ASSERT_TRUE(WaitForInput(quelm, kApplicationInputs[1])) << quelm.Screen();
  quelm.HangUp();
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(kHangUpExit));
  const std::vector<fs::path> archived = SessionFolders(archive);
  ASSERT_EQ(archived.size(), 1u);
  EXPECT_EQ(ReadAll(archived[0] / kOrderFile), Golden("order_form.golden"));
  const fs::path again = answers / archived[0].filename();
  EXPECT_EQ(ReadAll(again / kApplicationFile), FirstLines(Golden("application_form.golden"), 1));
  EXPECT_EQ(SessionFolders(answers), std::vector{again});
}

INSTANTIATE_TEST_SUITE_P(Door, ArchivedBetweenForms,
                         testing::Values(Archiving{"DataFolderMadeAgain", true},
                                         Archiving{"DataFolderGone", false}),
                         [](const testing::TestParamInfo<Archiving>& info) {
                           return std::string(info.param.name);
                         });

// A data folder that is a link to a folder elsewhere, as a sysop puts the
// answers on another disk: followed, and every answer lands there.
TEST(DoorCallers, ALinkedDataFolderTakesTheAnswers) {
  char pattern[] = "/tmp/quelm-disk-XXXXXX";
  const fs::path disk = mkdtemp(pattern);
  fs::create_directory(disk / "answers");
  fs::create_directory_symlink(disk / "answers", disk / "link");
  PtyOptions options;
  options.args = {"--door", "--charset", "utf8", "--data", (disk / "link").string()};
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm));
  quelm.Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kOrderInputs).first(2)));
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[2]));
  quelm.HangUp();
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(kHangUpExit));
  const std::vector<fs::path> sessions = SessionFolders(disk / "answers");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(ReadAll(sessions[0] / kOrderFile), FirstLines(Golden("order_form.golden"), 2));
  std::error_code ignored;
  fs::remove_all(disk, ignored);
}

// The caller's answer and Enter are on the line while the program waits for
// the caller to take its screen; then the line drops. The failed write must
// not lose the keys that came before it.
TEST(DoorCallers, KeysOnTheLineWhenAWriteFailsAreStillTaken) {
  PtyOptions options;
  options.line = CallerLine::kPipes;
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::Null();
  options.controlling_terminal = false;
  options.screen_line_full = true;
  options.args = {"--door", "--charset", "utf8"};
  PtySession quelm(options);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // With the screen pipe full from the start, the program can only be
  // asleep waiting to write its menu.
  while (!quelm.Waiting()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program never waited";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  quelm.Send("O");
  quelm.Send(kOrderInputs[0].keys);
  quelm.HangUp();
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(kHangUpExit));
  const std::vector<fs::path> sessions = SessionFolders(quelm.Folder() / "answers");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(ReadAll(sessions[0] / kOrderFile), FirstLines(Golden("order_form.golden"), 1));
}

struct Screen {
  const char* name;
  int cols;
  int rows;
  bool size_unknown;
  std::vector<std::string> args;
  const char* notice;  // empty: the page shows whole
};

class Screens : public testing::TestWithParam<Screen> {};

// A door's terminal of 0 x 0 is the caller's 80 x 25 screen, one of 80 x 24
// (the caller's own window, or the sysop's word) shows the page's top 24 rows
// at the menu, and `--rows 25` is believed over it; a caller who really is
// smaller than 80 x 24, or whom the sysop says is, gets the notice.
TEST_P(Screens, ADoorBelievesWhatItShould) {
  const Screen& screen = GetParam();
  PtyOptions options;
  options.cols = screen.cols;
  options.rows = screen.rows;
  options.size_unknown = screen.size_unknown;
  options.args = screen.args;
  PtySession quelm(options);
  if (screen.notice[0] == '\0') {
    ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
    EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen, 1, screen.rows < kRows ? screen.rows : kRows));
  } else {
    EXPECT_TRUE(quelm.WaitForText(1, 1, screen.notice));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Door, Screens,
    testing::Values(
        Screen{"Door80x24", 80, 24, false, {"--door", "--charset", "utf8"}, ""},
        Screen{"Door0x0", 80, 25, true, {"--door", "--charset", "utf8"}, ""},
        Screen{
            "Door60x20", 60, 20, false, {"--door", "--charset", "utf8"}, "This window is 60 x 20."},
        Screen{"DoorToldSmaller",
               80,
               25,
               false,
               {"--door", "--charset", "utf8", "--rows", "23"},
               "This window is 80 x 23."},
        Screen{"DoorTold24", 80, 25, false, {"--door", "--charset", "utf8", "--rows", "24"}, ""},
        Screen{
            "DoorToldLarger", 80, 24, false, {"--door", "--charset", "utf8", "--rows", "25"}, ""},
        Screen{"Local80x24", 80, 24, false, {}, "This window is 80 x 24."},
        Screen{"LocalToldLarger", 80, 24, false, {"--rows", "25"}, ""}),
    [](const testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

// No key for the idle limit: one warning on the bottom row, which the next
// key takes away whole; then, without a key, the end with its own exit code
// and nothing written after the warning but the terminal's reset.
TEST(DoorIdle, WarnsOnceThenEndsKeepingTheAnswers) {
  PtyOptions options;
  options.args = {"--door", "--charset", "utf8", "--idle", "4s"};
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm));
  quelm.Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kOrderInputs).first(1)));
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[1]));
  const ScreenShot question = TakeScreenShot(quelm);
  const std::string bottom = quelm.Text(25);
  ASSERT_TRUE(quelm.WaitForText(1, 25, " No key for a while"));
  EXPECT_EQ(quelm.CellBgPc(80, 25), 4) << "the warning fills the row in red";
  EXPECT_EQ(quelm.Cursor(), question.cursor);
  quelm.Send("Ray S");
  ASSERT_TRUE(quelm.WaitForText(46, 16, "Ray S"));
  ASSERT_TRUE(
      quelm.WaitUntil([&] { return quelm.Text(25) == bottom && quelm.CellBgPc(80, 25) != 4; },
                      "the bottom row given back"));
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(254));
  EXPECT_EQ(quelm.ReadFile(kOrderFile), "");
  const std::vector<fs::path> sessions = SessionFolders(quelm.Folder() / "answers");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(ReadAll(sessions[0] / kOrderFile), FirstLines(Golden("order_form.golden"), 1));
  ExpectTerminalRestored(quelm);
}

struct NewSize {
  const char* name;
  int cols;
  int rows;
  int bottom_row;  // the caller's bottom row of the page
};

class WarningThroughAResize : public testing::TestWithParam<NewSize> {};

// A new size of the window clears the screen and draws the page again: the
// warning, which still holds, is drawn with it on the bottom row.
TEST_P(WarningThroughAResize, IsDrawnAgainWithThePage) {
  const NewSize& size = GetParam();
  PtyOptions options;
  options.args = {"--door", "--charset", "utf8", "--idle", "6s"};
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm));
  ASSERT_TRUE(quelm.WaitForText(1, 25, " No key for a while"));
  const std::size_t before = quelm.Output().size();
  quelm.Resize(size.cols, size.rows);
  ASSERT_TRUE(quelm.WaitUntil(
      [&] {
        return quelm.Output().find("\x1b[2J", before) != std::string::npos &&
               quelm.Text(1, size.bottom_row, 19) == " No key for a while" &&
               quelm.CellBgPc(80, size.bottom_row) == 4 &&
               ShowsImage(quelm, MainMenuScreen, 1, size.bottom_row - 1);
      },
      "the page drawn again with the warning"))
      << quelm.Screen();
  EXPECT_EQ(quelm.Cursor(), kMenuPrompt);
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(254));
}

INSTANTIATE_TEST_SUITE_P(DoorIdle, WarningThroughAResize,
                         testing::Values(NewSize{"Larger", 100, 30, 25},
                                         NewSize{"To24Rows", 80, 24, 24}),
                         [](const testing::TestParamInfo<NewSize>& info) {
                           return std::string(info.param.name);
                         });

// A warning that fell due while the window was too small for the page shows
// with the page once the window is large enough.
TEST(DoorIdle, AWarningDueInASmallWindowShowsOnceItIsLargeEnough) {
  PtyOptions options;
  options.cols = 60;
  options.rows = 20;
  options.args = {"--door", "--charset", "utf8", "--idle", "8s"};
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForText(1, 1, "This window is 60 x 20."));
  std::this_thread::sleep_for(
      std::chrono::seconds(5));  // past the warning's time, 4 s before the end
  quelm.Resize(80, 25);
  ASSERT_TRUE(quelm.WaitUntil(
      [&] {
        return quelm.Text(1, 25, 19) == " No key for a while" &&
               ShowsImage(quelm, MainMenuScreen, 1, 24);
      },
      "the page with the warning"));
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(254));
}

// A window too small for the page shows its notice; the idle warning, which
// belongs on the page's bottom row, must not be painted over it.
TEST(DoorIdle, TheWarningLeavesTheSmallWindowNoticeAlone) {
  PtyOptions options;
  options.cols = 60;
  options.rows = 20;
  options.args = {"--door", "--charset", "utf8", "--idle", "4s"};
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForText(1, 1, "This window is 60 x 20."));
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(254));
  EXPECT_EQ(quelm.Output().find("No key for a while"), std::string::npos) << quelm.Screen();
  EXPECT_EQ(quelm.Text(1, 1, 23), "This window is 60 x 20.") << quelm.Screen();
}

struct Misuse {
  std::vector<std::string> args;
  int exit_code;
  const char* out;  // the start of standard output
  const char* err;  // standard error's first line
};

class CommandLines : public testing::TestWithParam<Misuse> {};

// Help, version, a wrong option and a bad drop file answer before the screen
// is touched: not a byte on the terminal.
TEST_P(CommandLines, AnswerWithoutTouchingTheScreen) {
  const Misuse& misuse = GetParam();
  PtyOptions options;
  options.args = misuse.args;
  options.stdout_redirect = Redirect::File("out.txt");
  options.stderr_redirect = Redirect::File("err.txt");
  StagedFile drop("DOOR32.SYS", "2\r\n");
  options.copy_in = {drop.Path("DOOR32.SYS")};
  PtySession quelm(options);
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(misuse.exit_code));
  EXPECT_EQ(quelm.Output(), "");
  EXPECT_EQ(quelm.ModeChanges(), "");
  const std::string out = quelm.ReadFile("out.txt");
  const std::string err = quelm.ReadFile("err.txt");
  EXPECT_EQ(out.substr(0, std::string(misuse.out).size()), misuse.out) << out;
  EXPECT_EQ(err.substr(0, err.find('\n')), misuse.err) << err;
  if (misuse.exit_code == 2) {
    EXPECT_NE(err.find("Usage: quelm"), std::string::npos) << "the usage follows the fault";
  }
  if (misuse.args[0] == "--help") {
    for (const char* option : {"--dropfile", "--socket", "--charset", "--rows", "--cols", "--idle",
                               "--data", "--pictures", "--node", "--door", "--on-form"}) {
      EXPECT_NE(out.find(option), std::string::npos) << option;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Door, CommandLines,
    testing::Values(
        Misuse{{"--help"}, 0, "Usage: quelm [OPTION]...\n", ""},
        Misuse{{"--version"}, 0, "quelm ", ""},
        Misuse{{"--colour"}, 2, "", "quelm: unknown option '--colour'"},
        Misuse{
            {"--charset", "ebcdic"}, 2, "", "quelm: invalid value 'ebcdic' for option '--charset'"},
        Misuse{{"--dropfile", "nowhere/DOOR32.SYS"},
               1,
               "",
               "quelm: cannot read drop file nowhere/DOOR32.SYS: No such file or directory"},
        Misuse{{"--dropfile", "DOOR32.SYS"},
               1,
               "",
               "quelm: drop file DOOR32.SYS: DOOR32.SYS needs 11 lines, this has 1"},
        Misuse{{"--socket", "7"}, 1, "", "quelm: descriptor 7 is not open"},
        // A Windows board's SOCKET may go past 2^32; no descriptor does.
        Misuse{{"--socket", "4294967301"}, 1, "", "quelm: descriptor 4294967301 is not open"},
        Misuse{{"--on-form", "tell-the-sysop-nowhere"},
               1,
               "",
               "quelm: cannot run --on-form program tell-the-sysop-nowhere: not found in PATH"},
        Misuse{{"--door", "--on-form", "./DOOR32.SYS"},
               1,
               "",
               "quelm: cannot run --on-form program ./DOOR32.SYS: Permission denied"},
        Misuse{{"--door", "--data", "nowhere"},
               1,
               "",
               "quelm: data folder nowhere: No such file or directory"},
        Misuse{{"--data", "DOOR32.SYS"}, 1, "", "quelm: data folder DOOR32.SYS: Not a directory"}));

// A door's own data folder, when it is there, must take the answers too: a
// file of its name stops the start, before the caller sees a page.
TEST(DoorCallers, AnAnswersFolderThatCannotTakeAnswersStopsTheStart) {
  PtyOptions options;
  options.args = {"--door"};
  options.stderr_redirect = Redirect::File("err.txt");
  StagedFile answers("answers", "not a folder");
  options.copy_in = {answers.Path("answers")};
  PtySession quelm(options);
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(1));
  EXPECT_EQ(quelm.Output(), "");
  EXPECT_EQ(quelm.ReadFile("err.txt"), "quelm: data folder answers: Not a directory\n");
}

// A picture missing from the current folder comes from --pictures; one in
// the current folder still wins.
TEST(DoorPictures, TheCurrentFolderThenThePicturesFolder) {
  StagedFile pictures("pic-01.ans", "\x1b[2J\x1b[5;10Hfrom the pictures folder\x1a");
  StagedFile own("pic-02.ans", "\x1b[2J\x1b[5;10Hfrom the current folder\x1a");
  StagedFile shadowed("pic-02.ans", "\x1b[2J\x1b[5;10Hshadowed\x1a");
  fs::copy_file(shadowed.Path("pic-02.ans"), pictures.Path("pic-02.ans"));
  PtyOptions options;
  options.args = {"--pictures", pictures.Path("").string()};
  options.copy_in = {own.Path("pic-02.ans")};
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm));
  quelm.Send("V");
  ASSERT_TRUE(quelm.WaitUntil([&] { return bool(ShowsImage(quelm, ViewerMenuScreen)); }, "viewer"));
  quelm.Send("A");
  ASSERT_TRUE(quelm.WaitForText(10, 5, "from the pictures folder"));
  quelm.Send(keys::kEnter);
  ASSERT_TRUE(quelm.WaitUntil([&] { return bool(ShowsImage(quelm, ViewerMenuScreen)); }, "viewer"));
  quelm.Send("B");
  ASSERT_TRUE(quelm.WaitForText(10, 5, "from the current folder"));
}

}  // namespace
}  // namespace quelm::e2e
