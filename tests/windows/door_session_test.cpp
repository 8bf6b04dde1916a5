// quelm.exe run as a Windows board runs a door over standard input and
// output: started with pipes for both, keys written in, what it draws read
// out, and then the form files byte for byte and the exit code.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/form_inputs.h"
#include "scratch_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using e2e::kOrderInputs;
using test::ReadBytes;
using test::WriteBytes;

std::wstring Wide(const std::string& text) {
  return fs::path(text).wstring();
}

// One argument as the C runtime splits the command line again: quoted when
// it holds a blank or a quote, with the backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  int backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(static_cast<std::size_t>(backslashes) * (c == L'"' ? 2 : 1), L'\\');
    backslashes = 0;
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  quoted.append(static_cast<std::size_t>(backslashes) * 2, L'\\');
  return quoted + L"\"";
}

// The board's end of the pipe that the program draws into. A board that
// stops reading its door leaves the pipe full.
struct ScreenPipe {
  DWORD size = 0;  // the pipe's buffer; 0 for the system's own
  bool read = true;
  bool error_too = false;  // standard error is the screen's pipe too
};

// The program in the current folder, its standard input and output pipes of
// the test's, its standard error the NUL device.
class DoorSession {
 public:
  explicit DoorSession(const std::vector<std::string>& arguments, ScreenPipe screen = {}) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE child_in = nullptr;
    HANDLE child_out = nullptr;
    EXPECT_TRUE(CreatePipe(&child_in, &keys_, &inherited, 0));
    EXPECT_TRUE(CreatePipe(&screen_, &child_out, &inherited, screen.size));
    SetHandleInformation(keys_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(screen_, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    std::wstring command = Quoted(Wide(QUELM_BINARY));
    for (const std::string& argument : arguments) command += L" " + Quoted(Wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = screen.error_too ? child_out : nul;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &process))
        << "error " << GetLastError();
    process_ = process.hProcess;
    CloseHandle(process.hThread);
    for (HANDLE handle : {child_in, child_out, nul}) CloseHandle(handle);
    if (screen.read) reader_ = std::thread([this] { ReadScreen(); });
  }
  ~DoorSession() {
    HangUp();
    if (WaitForSingleObject(process_, 30000) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
    if (reader_.joinable()) reader_.join();
    CloseHandle(screen_);
    CloseHandle(process_);
  }

  void Send(std::string_view keys) {
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(keys_, keys.data(), static_cast<DWORD>(keys.size()), &written, nullptr));
  }
  // Waits until the program has drawn what the keys asked for: nothing more
  // for a while.
  void Settle() {
    constexpr auto kQuiet = std::chrono::milliseconds(400);
    std::size_t seen = Output().size();
    auto quiet_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quiet_since < kQuiet) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (const std::size_t now = Output().size(); now != seen) {
        seen = now;
        quiet_since = std::chrono::steady_clock::now();
      }
    }
  }
  void Type(std::string_view keys) {
    Send(keys);
    Settle();
  }
  // The board closes the door's input: the caller is gone.
  void HangUp() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (keys_ != nullptr) CloseHandle(keys_);
    keys_ = nullptr;
  }
  int ExitCode() {
    if (WaitForSingleObject(process_, 30000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
  }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

 private:
  void ReadScreen() {
    char bytes[4096];
    DWORD got = 0;
    while (ReadFile(screen_, bytes, sizeof bytes, &got, nullptr) && got > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(bytes, got);
      AnswerTheSizeQuestion();
    }
  }
  // The caller's terminal answers the door's question for its size, as
  // terminals do, once: 80 x 25.
  void AnswerTheSizeQuestion() {
    if (answered_ || output_.find("\x1b[6n") == std::string::npos || keys_ == nullptr) return;
    answered_ = true;
    DWORD written = 0;
    WriteFile(keys_, "\x1b[25;80R", 8, &written, nullptr);
  }

  HANDLE keys_ = nullptr;
  HANDLE screen_ = nullptr;
  HANDLE process_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
  bool answered_ = false;
};

std::string Golden(const char* name) {
  return ReadBytes(fs::path(QUELM_SOURCE_DIR) / "tests/data" / name);
}

// What the sysop's program wrote down of its call, once it has; empty after
// ten seconds.
std::string Recorded(const fs::path& record) {
  for (int i = 0; i < 500 && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ReadBytes(record);
}

// The one session folder under the data folder.
fs::path SessionFolder(const fs::path& data) {
  std::vector<fs::path> folders;
  if (fs::is_directory(data)) {
    // Beside them, the sysop's log.
    for (const auto& entry : fs::directory_iterator(data)) {
      if (entry.is_directory()) folders.push_back(entry.path());
    }
  }
  EXPECT_EQ(folders.size(), 1u);
  return folders.empty() ? fs::path() : folders.front();
}

// A caller orders a screen, every answer as the reference file has it, and
// quits from the menu.
// The sysop's program hears of it once the form is complete.
TEST(DoorSessions, AWholeOrderIsStoredByteForByte) {
  test::ScratchDir dir;
  fs::create_directory("answers");
  const fs::path record = fs::current_path() / "record.txt";
  SetEnvironmentVariableW(L"QUELM_RECORD", record.wstring().c_str());
  DoorSession quelm({"--door", "--node", "2", "--data", "answers", "--on-form", QUELM_RECORD_CALL});
  quelm.Type("O");
  for (const e2e::FormInput& input : kOrderInputs) quelm.Type(input.keys);
  quelm.Type(e2e::keys::kEnter);  // the closing message
  quelm.Type("x");                // the read-me, back to the menu
  quelm.Type("q");
  EXPECT_EQ(quelm.ExitCode(), 0);
  const fs::path folder = SessionFolder("answers");
  EXPECT_NE(folder.filename().string().find("-node2-caller-"), std::string::npos) << folder;
  EXPECT_EQ(ReadBytes(folder / "QUELM_O.$$$"), Golden("order_form.golden"));
  EXPECT_NE(quelm.Output().find("Exiting..."), std::string::npos);
  // A copy made for the call, never written again.
  EXPECT_EQ(Recorded(record), "argument: " + fs::absolute(folder / "QUELM_O.001").string() +
                                  "\nargument: complete\nQUELM_FORM=order\nQUELM_NODE=2\n"
                                  "QUELM_ALIAS=\nvariables: 3\ninput: empty\nconsole: none\n");
  EXPECT_EQ(ReadBytes(folder / "QUELM_O.001"), Golden("order_form.golden"));
}

// The caller's line ends, by the board's hang-up or by Ctrl-Break (the quit
// key, Ctrl-\): 255 at once, the answer given kept, the one half typed not,
// and the sysop's program hears of a partial form. The drop file names the
// folder and the caller.
TEST(DoorSessions, AHangUpOrABreakKeepsTheAnswersGiven) {
  for (const bool hang_up : {true, false}) {
    SCOPED_TRACE(hang_up ? "hang-up" : "Ctrl-Break");
    test::ScratchDir dir;
    fs::create_directory("answers");
    // The alias in code page 437, as ENiGMA½ writes a caller's ë.
    WriteBytes("DOOR32.SYS",
               "0\r\n0\r\n38400\r\nTest BBS\r\n7\r\nZed Quelm\r\nZo\x89\r\n50\r\n30\r\n1\r\n7\r\n");
    const fs::path record = fs::current_path() / "record.txt";
    SetEnvironmentVariableW(L"QUELM_RECORD", record.wstring().c_str());
    DoorSession quelm(
        {"--dropfile", "DOOR32.SYS", "--data", "answers", "--on-form", QUELM_RECORD_CALL});
    quelm.Type("O");
    quelm.Type("Ray\r");
    quelm.Type("Ray Sh");
    if (hang_up) {
      quelm.HangUp();
    } else {
      quelm.Type(e2e::keys::kQuit);
    }
    EXPECT_EQ(quelm.ExitCode(), 255);
    const fs::path folder = SessionFolder("answers");
    EXPECT_NE(folder.filename().string().find("-node7-Zo-"), std::string::npos) << folder;
    EXPECT_EQ(ReadBytes(folder / "QUELM_O.$$$"), "Alias: Ray\r\n");
    EXPECT_EQ(Recorded(record), "argument: " + fs::absolute(folder / "QUELM_O.001").string() +
                                    "\nargument: partial\nQUELM_FORM=order\nQUELM_NODE=7\n"
                                    "QUELM_ALIAS=Zo\xc3\xab\nvariables: 3\ninput: empty\n"
                                    "console: none\n");
    // The sysop's log, in the data folder beside the session's.
    const std::string log = ReadBytes("answers/quelm.log");
    const std::string events[] = {
        "\tnode 7\tZo\xc3\xab\tsession start: process ",
        "\tform stored: order partial, " + fs::absolute(folder / "QUELM_O.$$$").string() + "\n",
        "\tprogram started: ", "\tsession end: exit status 255\n"};
    for (const std::string& event : events) {
      EXPECT_NE(log.find(event), std::string::npos) << event << "\n" << log;
    }
  }
}

// What Windows could not start is refused before the caller sees a page, and
// the sysop's log says why: a board may clear the screen at once, or keep no
// door's standard error.
TEST(DoorSessions, AProgramThatCannotStartIsRefusedAndLogged) {
  test::ScratchDir dir;
  fs::create_directory("answers");
  WriteBytes("tell.exe", "#!/bin/sh\r\necho hi\r\n");
  DoorSession quelm({"--door", "--node", "4", "--data", "answers", "--on-form", "./tell.exe"});
  EXPECT_EQ(quelm.ExitCode(), 1);
  EXPECT_EQ(quelm.Output(), "");
  const std::string log = ReadBytes("answers/quelm.log");
  const std::string refusal =
      "\tnode 4\t-\trefused at start: cannot run --on-form program ./tell.exe: not a Windows "
      "program (it does not begin with \"MZ\")\n";
  ASSERT_GT(log.size(), refusal.size()) << log;
  EXPECT_EQ(log.substr(log.size() - refusal.size()), refusal) << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line";
}

// A form file that cannot be written stops the program with DOS's error
// number and the place of the failing call in quelm's own image: here a file
// has taken the data folder's name since the start.
TEST(DoorSessions, AFileThatCannotBeWrittenIsARuntimeError) {
  test::ScratchDir dir;
  fs::create_directory("answers");
  DoorSession quelm({"--door", "--data", "answers"});
  quelm.Settle();
  fs::remove_all("answers");
  WriteBytes("answers", "not a folder");
  quelm.Type("O");
  quelm.Type("Ray\r");
  EXPECT_EQ(quelm.ExitCode(), 5);
  const std::string output = quelm.Output();
  const std::size_t at = output.find("Runtime error 005 at ");
  ASSERT_NE(at, std::string::npos) << output;
  const std::string place = output.substr(at + 21, 10);
  EXPECT_TRUE(place.size() == 10 && place[4] == ':' && place[9] == '.' &&
              place.find_first_not_of("0123456789ABCDEF:.") == std::string::npos)
      << place;
  EXPECT_EQ(ReadBytes("answers"), "not a folder");
}

// A board that names handle 0 as the socket of a door that is on pipes, one
// of them its standard output and its standard error: the line falls back to
// standard input and output, and the sysop's program, whose standard error
// would be the caller's screen, is told to be quiet.
TEST(DoorSessions, TheProgramsOutputNeverReachesACallerOnHandleZero) {
  test::ScratchDir dir;
  WriteBytes("DOOR32.SYS",
             "2\r\n0\r\n38400\r\nTest BBS\r\n7\r\nZed Quelm\r\nZed\r\n50\r\n30\r\n1\r\n7\r\n");
  const fs::path record = fs::current_path() / "record.txt";
  SetEnvironmentVariableW(L"QUELM_RECORD", record.wstring().c_str());
  DoorSession quelm({"--dropfile", "DOOR32.SYS", "--on-form", QUELM_RECORD_CALL},
                    {.error_too = true});
  quelm.Type("O");
  quelm.Type("Ray\r");
  quelm.Type(e2e::keys::kQuit);
  EXPECT_EQ(quelm.ExitCode(), 255);
  EXPECT_NE(Recorded(record).find("argument: partial\n"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(quelm.Output().find("tell-sysop:"), std::string::npos);
}

// A board that stops reading its door's output, while the caller's keys still
// come, holds the node no longer than the idle limit: the session ends with
// the page unsent, and the answer whose Enter came is kept.
TEST(DoorSessions, OutputNeverReadEndsAtTheIdleLimitKeepingTheAnswers) {
  test::ScratchDir dir;
  fs::create_directory("answers");
  DoorSession quelm({"--door", "--idle", "3s", "--data", "answers"}, {.size = 512, .read = false});
  quelm.Send("O");
  quelm.Send(kOrderInputs[0].keys);
  EXPECT_EQ(quelm.ExitCode(), 254);
  const fs::path folder = SessionFolder("answers");
  EXPECT_EQ(ReadBytes(folder / "QUELM_O.$$$"), "Alias: Ray\r\n");
  // The sysop's log, without a program of the sysop's, hears of the form and
  // of the limit's end.
  const std::string log = ReadBytes("answers/quelm.log");
  for (const std::string& event :
       {"\tform stored: order partial, " + fs::absolute(folder / "QUELM_O.$$$").string() + "\n",
        std::string("\tsession end: exit status 254\n")}) {
    EXPECT_NE(log.find(event), std::string::npos) << event << "\n" << log;
  }
}

// The viewer draws a picture through the type command's stand-in, from the
// folder named on the command line, and names one that is nowhere.
TEST(DoorSessions, APictureIsDrawnAndAMissingOneNamed) {
  test::ScratchDir dir;
  fs::create_directory("art");
  WriteBytes("art/pic-01.ans", "\x1b[1;33mA picture from the folder given\x1a\x1b[31mSAUCE");
  DoorSession quelm({"--door", "--pictures", "art", "--data", "."});
  quelm.Type("V");
  quelm.Type("A");
  EXPECT_NE(quelm.Output().find("A picture from the folder given"), std::string::npos);
  EXPECT_EQ(quelm.Output().find("SAUCE"), std::string::npos);
  quelm.Type(e2e::keys::kEnter);
  quelm.Type("B");
  EXPECT_NE(quelm.Output().find("File not found - pic-02.ans"), std::string::npos);
  quelm.Type(e2e::keys::kEnter);
  quelm.Type("q");
  quelm.Type("q");
  EXPECT_EQ(quelm.ExitCode(), 0);
}

}  // namespace
}  // namespace quelm
