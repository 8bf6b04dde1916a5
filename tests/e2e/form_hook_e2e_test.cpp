// The sysop's program that hears of each form (--on-form), each test playing a
// board that runs the program as a door: the caller fills in a form, or part
// of one, and leaves as callers do; the sysop's program, a small script, writes
// down what it was started with, what it found in the form file and where it
// stood (its session, its standard input, its descriptors, its signals).
//
// This test process takes in the orphans of its descendants, so that every
// program the door started, and left to the system, becomes its child: once
// the door has ended and those children too, every start has been counted.
// Where it cannot (qemu-user refuses PR_SET_CHILD_SUBREAPER), the starts are
// known by the process numbers that the script writes down first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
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

// Writes down its start in RECORDS/PID, once whole, and the form file as it
// found it in RECORDS/PID.file; says so on its output; then, if asked to,
// sleeps on. The compiled program in front of it (mask_recorder) has written
// the signals it started with, and how many of the call's variables its
// environment has, to RECORDS/PID.mask.
constexpr char kHookScript[] = R"sh(#!/bin/sh
out="$QUELM_TEST_RECORDS/$$"
stdin=$(readlink /proc/$$/fd/0)
stdout=$(readlink /proc/$$/fd/1)
stderr=$(readlink /proc/$$/fd/2)
for fd in /proc/$$/fd/*; do readlink "$fd"; done >"$out.fds"
cp "$1" "$out.file"
{
  printf 'count=%s\n' "$#"
  printf 'file=%s\n' "$1"
  printf 'end=%s\n' "$2"
  printf 'form=%s\n' "$QUELM_FORM"
  printf 'node=%s\n' "$QUELM_NODE"
  printf 'alias=%s\n' "$QUELM_ALIAS"
  printf 'stdin=%s\n' "$stdin"
  printf 'stdout=%s\n' "$stdout"
  printf 'stderr=%s\n' "$stderr"
  printf 'stat=%s\n' "$(cat /proc/$$/stat)"
} >"$out.part"
echo "tell-sysop: $2"
mv "$out.part" "$out"
if [ -n "$QUELM_TEST_SLEEP" ]; then exec sleep 600; fi
)sh";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One start of the sysop's program, as it wrote it down.
struct Record {
  std::map<std::string, std::string> facts;
  std::string form_file;  // what the form file held when it read it
  std::string descriptors;

  const std::string& operator[](const std::string& key) const {
    static const std::string kNone = "(none)";
    const auto found = facts.find(key);
    return found != facts.end() ? found->second : kNone;
  }
  // From /proc/PID/stat: the process group, the session and the terminal.
  long StatField(int index) const {
    std::istringstream fields(operator[]("stat"));
    std::string field;
    for (int i = 0; i <= index && fields >> field;) ++i;
    return std::stol(field);
  }
};

// The sysop's program, the folder it writes into, and the orphans it leaves.
class SysopProgram {
 public:
  SysopProgram() {
    takes_in_orphans_ = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    char pattern[] = "/tmp/quelm-hook-XXXXXX";
    folder_ = mkdtemp(pattern);
    fs::create_directory(Records());
    fs::copy_file(QUELM_MASK_RECORDER, Path());
    std::ofstream(Path().string() + ".sh", std::ios::binary) << kHookScript;
  }
  ~SysopProgram() {
    for (pid_t left : Running()) kill(left, SIGKILL);
    if (takes_in_orphans_) {
      WaitForAll(0);
      prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  SysopProgram(const SysopProgram&) = delete;
  SysopProgram& operator=(const SysopProgram&) = delete;

  fs::path Path() const { return folder_ / "tell-sysop"; }
  fs::path Records() const { return folder_ / "records"; }

  // The programs still running that the door started, each the child of the
  // door's process that watches it or, once that has gone, an orphan; call it
  // once the door has been reaped, when this process has no other child.
  std::vector<pid_t> Running() const {
    if (takes_in_orphans_) {
      std::vector<pid_t> running;
      for (pid_t pid : ChildrenOf(getpid())) {
        const std::string command = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
        if (command.find("--on-form") == std::string::npos) {
          running.push_back(pid);
        } else {
          for (pid_t watched : ChildrenOf(pid)) running.push_back(watched);
        }
      }
      return running;
    }
    std::vector<pid_t> running;
    for (pid_t pid : Started()) {
      const char state = ProcessStateOf(pid);
      if (state != 0 && state != 'Z' && state != 'X') running.push_back(pid);
    }
    return running;
  }

  // Waits until every program the door started has ended, then reads what
  // each wrote down. Without orphans to count, it waits for `starts` of them.
  std::vector<Record> WaitForAll(std::size_t starts) const {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (takes_in_orphans_) {
      const pid_t got = waitpid(-1, nullptr, WNOHANG);
      if (got < 0 && errno == ECHILD) break;
      if (got == 0 && std::chrono::steady_clock::now() > deadline) break;
      if (got == 0) std::this_thread::sleep_for(Millis{5});
    }
    while (!takes_in_orphans_ && (Started().size() < starts || !Running().empty()) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(Millis{5});
    }
    std::vector<Record> records;
    for (const auto& entry : fs::directory_iterator(Records())) {
      if (entry.path().has_extension()) continue;
      Record record;
      std::istringstream lines(ReadAll(entry.path()));
      for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
          record.facts[line.substr(0, equals)] = line.substr(equals + 1);
      }
      std::istringstream mask(ReadAll(entry.path().string() + ".mask"));
      for (std::string line; std::getline(mask, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
          record.facts[line.substr(0, equals)] = line.substr(equals + 1);
      }
      record.form_file = ReadAll(entry.path().string() + ".file");
      record.descriptors = ReadAll(entry.path().string() + ".fds");
      records.push_back(record);
    }
    return records;
  }

 private:
  // The process numbers of the starts so far, from the list of descriptors
  // that each writes first.
  std::vector<pid_t> Started() const {
    std::vector<pid_t> started;
    for (const auto& entry : fs::directory_iterator(Records())) {
      if (entry.path().extension() == ".fds") started.push_back(std::stoi(entry.path().stem()));
    }
    return started;
  }

  fs::path folder_;
  bool takes_in_orphans_ = false;
};

testing::AssertionResult ShowsMenu(PtySession& quelm) {
  if (!quelm.WaitForCursor(kMenuPrompt)) return testing::AssertionFailure() << quelm.Screen();
  return quelm.WaitUntil([&] { return bool(ShowsImage(quelm, MainMenuScreen)); }, "the menu");
}

// How the board hands the door its caller.
enum class Board {
  kAsTheLineIs,  // DOOR32.SYS names the socket, or standard input and output
  // DOOR32.SYS names standard input as the socket (comm type 2, handle 0) of
  // a door on pipes whose standard error is its standard output: the line
  // falls back to standard input and output, which are the caller's.
  kHandleZeroOnPipes,
};

// DOOR32.SYS: the caller on the socket kSocketFd, or on standard input and output.
std::string Door32(CallerLine line, Board board, const std::string& alias, int node) {
  const char* link = board == Board::kHandleZeroOnPipes ? "2\r\n0\r\n"
                     : line == CallerLine::kSocket      ? "2\r\n3\r\n"
                                                        : "0\r\n-1\r\n";
  return link + std::string("38400\r\nTest BBS 1.0\r\n7\r\nReal Name\r\n") + alias +
         "\r\n50\r\n60\r\n1\r\n" + std::to_string(node) + "\r\n";
}

// How the caller leaves.
enum class Leaving {
  kQuits,       // every answer, the closing message, the read-me, then q
  kEndOfInput,  // the board's line ends
  kSigterm,     // the board ends the door
  kSighup,
  kBreakKey,
  kIdle,             // no key until the idle limit
  kSighupAtTheMenu,  // every answer, the read-me, then a hang-up at the menu
  kCrashes,          // the door dies of the case's signal
};

// What becomes of the sysop's program.
enum class Hook {
  kRuns,
  kSleeps,   // and never ends
  kNone,     // no --on-form at all
  kRemoved,  // between the start and the form's end
};

struct Case {
  const char* name;
  // The caller's line; standard error is the board's log file on pipes, the
  // caller's terminal otherwise.
  CallerLine line;
  char form;   // A or O at the menu
  int inputs;  // how many of the form's inputs the caller types
  Leaving leaving;
  std::string alias;
  const char* alias_answer;  // typed for the form's Alias, if given
  Hook hook;
  int exit_code;    // or, for kCrashes, the signal
  const char* end;  // what the program hears; empty: it is never started
  Board board = Board::kAsTheLineIs;
  const char* node_option = nullptr;  // --node, over the drop file's 7
  const char* node_heard = "7";
  const char* alias_heard = nullptr;  // in UTF-8; nullptr: the alias as it is
};

// Waits until the sysop's programs have written down their starts.
testing::AssertionResult WaitForRecords(const SysopProgram& sysop, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    std::size_t found = 0;
    for (const auto& entry : fs::directory_iterator(sysop.Records())) {
      found += entry.path().has_extension() ? 0 : 1;
    }
    if (found >= count) return testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() > deadline) {
      return testing::AssertionFailure() << found << " of " << count << " starts written down";
    }
    std::this_thread::sleep_for(Millis{5});
  }
}

// The signals blocked in a process, from /proc. Under an emulator the test
// leaves it unread, so it may go unused there.
[[maybe_unused]] std::string BlockedSignals(pid_t pid) {
  std::istringstream status(ReadAll("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 7));
  }
  return "(none)";
}

// The sysop's log, each line split at its tabs: time, node, alias, event.
std::vector<std::vector<std::string>> LogLines(const fs::path& path) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream text(ReadAll(path));
  for (std::string line; std::getline(text, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class FormHooks : public testing::TestWithParam<Case> {};

// A door on its line: the form as far as the case has it, then the caller
// leaves. The exit code and the form file are what they would be without the
// hook; the sysop's program starts once for a form with an answer, never for
// one without, reads a copy of the form made for it, and whatever it does
// keeps the door from nothing. The log tells it all.
TEST_P(FormHooks, TheSysopHearsOfEachFormWithAnAnswer) {
  const Case& c = GetParam();
  SysopProgram sysop;
  const fs::path drop_file = sysop.Records().parent_path() / "DOOR32.SYS";
  std::ofstream(drop_file, std::ios::binary) << Door32(c.line, c.board, c.alias, 7);
  const bool board_log = c.line == CallerLine::kPipes && c.board == Board::kAsTheLineIs;
  PtyOptions options;
  options.line = c.line;
  options.telnet = c.line == CallerLine::kSocket;
  options.controlling_terminal = c.line == CallerLine::kTerminal;
  if (c.line == CallerLine::kSocket) {
    options.stdin_redirect = Redirect::Null();
    options.stdout_redirect = Redirect::Null();
  }
  if (board_log) options.stderr_redirect = Redirect::File("board.log");
  if (c.board == Board::kHandleZeroOnPipes) options.stderr_redirect = Redirect::Output();
  options.copy_in = {drop_file};
  options.args = {"--dropfile", "DOOR32.SYS", "--charset", "utf8"};
  if (c.hook != Hook::kNone)
    options.args.insert(options.args.end(), {"--on-form", sysop.Path().string()});
  if (c.leaving == Leaving::kIdle) options.args.insert(options.args.end(), {"--idle", "2s"});
  if (c.node_option != nullptr) options.args.insert(options.args.end(), {"--node", c.node_option});
  // The door's own environment has variables of the names the call sets.
  options.extra_env = {{"QUELM_TEST_RECORDS", sysop.Records().string()},
                       {"QUELM_NODE", "99"},
                       {"QUELM_FORM", "none"},
                       {"QUELM_ALIAS", "the board's"}};
  if (c.hook == Hook::kSleeps) options.extra_env["QUELM_TEST_SLEEP"] = "1";
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm)) << c.name;
  if (c.hook == Hook::kRemoved) fs::remove(sysop.Path());

  const bool application = c.form == 'A';
  const std::span<const FormInput> all =
      application ? std::span<const FormInput>(kApplicationInputs) : kOrderInputs;
  std::vector<FormInput> inputs(all.begin(), all.end());
  const std::string alias_keys =
      std::string(c.alias_answer != nullptr ? c.alias_answer : "") + "\r";
  if (c.alias_answer != nullptr) inputs[0].keys = alias_keys;
  const std::size_t typed = static_cast<std::size_t>(c.inputs);
  quelm.Send(std::string(1, c.form));
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(inputs).first(typed)));
  if (typed < inputs.size()) {
    ASSERT_TRUE(WaitForInput(quelm, inputs[typed]));
  } else {
    ASSERT_TRUE(quelm.WaitForText(35, 20, "Press ENTER to continue"));
  }
  switch (c.leaving) {
    case Leaving::kQuits:
    case Leaving::kSighupAtTheMenu: {
      quelm.Send(keys::kEnter);
      const ScreenImage& read_me = application ? ApplicationReadMeScreen : OrderReadMeScreen;
      ASSERT_TRUE(quelm.WaitUntil([&] { return bool(ShowsImage(quelm, read_me)); }, "read-me"));
      quelm.Send("x");
      ASSERT_TRUE(ShowsMenu(quelm));
      if (c.end[0] != '\0') {
        ASSERT_TRUE(WaitForRecords(sysop, 1));
      }
#ifndef QUELM_EMULATED
      // Its start left the door's signals as they were: resizes, stops and
      // the rest still reach it.
      EXPECT_EQ(BlockedSignals(quelm.Pid()), "0000000000000000");
#endif
      if (c.leaving == Leaving::kSighupAtTheMenu) {
        quelm.Kill(SIGHUP);
      } else {
        quelm.Send("q");
      }
      break;
    }
    case Leaving::kIdle:
      break;
    case Leaving::kEndOfInput:
      quelm.HangUp();
      break;
    case Leaving::kSigterm:
      quelm.Kill(SIGTERM);
      break;
    case Leaving::kSighup:
      quelm.Kill(SIGHUP);
      break;
    case Leaving::kBreakKey:
      quelm.Send(keys::kQuit);
      break;
    case Leaving::kCrashes:
      quelm.Kill(c.exit_code);
      break;
  }
  // A program that never ends must not hold the door: the wait would run out.
  const ExitStatus exit_status = c.leaving == Leaving::kCrashes ? ExitStatus::Signal(c.exit_code)
                                                                : ExitStatus::Code(c.exit_code);
  EXPECT_EQ(quelm.WaitExit(), exit_status);

  // The form file, as it would be without the hook.
  int lines = 0;
  for (std::size_t i = 0; i < typed; ++i) lines += inputs[i].answers;
  std::string expected_file =
      FirstLines(Golden(application ? "application_form.golden" : "order_form.golden"), lines);
  if (c.alias_answer != nullptr) {
    expected_file = "Alias: " + std::string(c.alias_answer) + "\r\n" +
                    expected_file.substr(expected_file.find('\n') + 1);
  }
  std::vector<fs::path> files;
  if (fs::is_directory(quelm.Folder() / "answers")) {
    for (const auto& entry : fs::directory_iterator(quelm.Folder() / "answers")) {
      if (entry.is_directory()) {
        files.push_back(entry.path() / (application ? kApplicationFile : kOrderFile));
      }
    }
  }
  ASSERT_EQ(files.size(), lines > 0 ? 1u : 0u);
  if (lines > 0) {
    EXPECT_EQ(ReadAll(files[0]), expected_file);
  }

  if (c.hook == Hook::kSleeps) {
    ASSERT_TRUE(WaitForRecords(sysop, 1));
    EXPECT_EQ(sysop.Running().size(), 1u) << "the sysop's program went with the door";
    for (pid_t left : sysop.Running()) kill(left, SIGKILL);
  }
  const std::vector<Record> records = sysop.WaitForAll(c.end[0] != '\0' ? 1 : 0);
  std::string log = board_log ? quelm.ReadFile("board.log") : "";
#ifdef QUELM_EMULATED
  // qemu-user says on standard error that the program dumped core.
  if (log.rfind("qemu: uncaught target signal", 0) == 0) log.erase(0, log.find('\n') + 1);
#endif

  // The sysop's log: the session's start and end, the form, the program.
  const std::string alias_heard = c.alias_heard != nullptr ? c.alias_heard : c.alias;
  std::vector<std::string> events;
  for (const auto& line : LogLines(quelm.Folder() / "answers" / "quelm.log")) {
    ASSERT_EQ(line.size(), 4u);
    EXPECT_EQ(line[1], "node " + std::string(c.node_heard));
    EXPECT_EQ(line[2], alias_heard);
    events.push_back(line[3]);
  }
  const auto logged = [&](const std::string& start) {
    return std::count_if(events.begin(), events.end(),
                         [&](const std::string& event) { return event.rfind(start, 0) == 0; });
  };
  EXPECT_EQ(logged("session start: process " + std::to_string(quelm.Pid())), 1)
      << testing::PrintToString(events);
  const std::string status =
      c.leaving == Leaving::kCrashes ? "killed by signal " + std::to_string(c.exit_code)
      : c.exit_code == 255 && c.leaving != Leaving::kBreakKey && c.leaving != Leaving::kEndOfInput
          ? "hung up, exit status 255"
          : "exit status " + std::to_string(c.exit_code);
  EXPECT_EQ(logged("session end: " + status), 1) << testing::PrintToString(events);
  const std::string copy_name = application ? "QUELM_A.001" : "QUELM_O.001";
  if (c.end[0] != '\0') {
    EXPECT_EQ(logged("form stored: " + std::string(application ? "application " : "order ") +
                     c.end + ", " + files[0].string()),
              1)
        << testing::PrintToString(events);
  }

  if (c.hook == Hook::kNone) {
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(log, "");
    EXPECT_EQ(events.size(), 3u) << testing::PrintToString(events);
    EXPECT_FALSE(fs::exists(files[0].parent_path() / copy_name));
    return;
  }
  if (c.hook == Hook::kRemoved) {
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(log,
              "quelm: cannot start " + sysop.Path().string() + ": No such file or directory\n");
    EXPECT_EQ(
        logged("program cannot start: " + sysop.Path().string() + ": No such file or directory"), 1)
        << testing::PrintToString(events);
    return;
  }
  if (c.end[0] == '\0') {
    EXPECT_EQ(records.size(), 0u);
    EXPECT_EQ(log, "");
    EXPECT_EQ(events.size(), 2u) << testing::PrintToString(events);
    return;
  }
  // Its output goes to the board's log, never to the caller's line.
  EXPECT_EQ(log, board_log ? "tell-sysop: " + std::string(c.end) + "\n" : "");
  ASSERT_EQ(records.size(), 1u);
  const Record& record = records[0];
  const fs::path copy = files[0].parent_path() / copy_name;
  EXPECT_EQ(record["count"], "2");
  EXPECT_EQ(record["file"], copy.string());
  EXPECT_EQ(record["end"], c.end);
  EXPECT_EQ(record["form"], application ? "application" : "order");
  EXPECT_EQ(record["node"], c.node_heard);
  EXPECT_EQ(record["alias"], alias_heard);
  EXPECT_EQ(record["variables"], "3") << "each of the call's variables once";
  EXPECT_EQ(record.form_file, expected_file) << "the file was not whole when the program read it";
  // The copy stays as it was for the call.
  EXPECT_EQ(ReadAll(copy), expected_file);
  const std::string pid = std::to_string(record.StatField(0));
  EXPECT_EQ(logged("program started: " + sysop.Path().string() + " " + copy.string() + " " + c.end +
                   " (process " + pid + ")"),
            1)
      << testing::PrintToString(events);
  EXPECT_EQ(logged("program ended: " + sysop.Path().string() + " (process " + pid +
                   "): " + (c.hook == Hook::kSleeps ? "killed by signal 9" : "exit status 0")),
            1)
      << testing::PrintToString(events);
  // Apart from the door: a session and process group of its own, no
  // terminal, nothing to read, nothing of the door's line or files, every
  // signal as a new program has it.
  EXPECT_NE(record.StatField(4), quelm.Pid()) << record["stat"];
  EXPECT_NE(record.StatField(5), quelm.Pid()) << record["stat"];
  EXPECT_EQ(record.StatField(6), 0) << record["stat"];
  EXPECT_EQ(record["stdin"], "/dev/null");
  const std::string output = board_log ? (quelm.Folder() / "board.log").string() : "/dev/null";
  EXPECT_EQ(record["stdout"], output);
  EXPECT_EQ(record["stderr"], output);
  for (const char* kept : {"pipe:", "socket:", "/dev/pts", "QUELM_"}) {
    EXPECT_EQ(record.descriptors.find(kept), std::string::npos) << record.descriptors;
  }
  EXPECT_EQ(record["SigBlk"], "0000000000000000");
#ifdef QUELM_EMULATED
  // Signals 32 and 33 of the host are its C library's in qemu-user, out of
  // the program's reach: ignored by whoever started the tests (GNU make
  // does), they stay ignored.
  constexpr unsigned long long kEmulatorsOwn = 3ULL << 31;
  EXPECT_EQ(std::stoull(record["SigIgn"], nullptr, 16) & ~kEmulatorsOwn, 0u) << record["SigIgn"];
#else
  EXPECT_EQ(record["SigIgn"], "0000000000000000");
#endif
  // Whatever the caller typed stayed text.
  EXPECT_FALSE(fs::exists(quelm.Folder() / "pwned"));
  EXPECT_FALSE(fs::exists(sysop.Records() / "pwned"));
}

INSTANTIATE_TEST_SUITE_P(
    Door, FormHooks,
    testing::Values(
        Case{"CompleteApplication", CallerLine::kPipes, 'A', 22, Leaving::kQuits, "Zed Q", nullptr,
             Hook::kRuns, 0, "complete"},
        Case{"OrderCutByEndOfInput", CallerLine::kSocket, 'O', 3, Leaving::kEndOfInput, "Ray",
             nullptr, Hook::kRuns, 255, "partial"},
        Case{"OrderCutBySigterm", CallerLine::kPipes, 'O', 2, Leaving::kSigterm, "Ray", nullptr,
             Hook::kRuns, 255, "partial"},
        Case{"OrderCutBySighup", CallerLine::kTerminal, 'O', 1, Leaving::kSighup, "Ray", nullptr,
             Hook::kRuns, 255, "partial"},
        Case{"OrderCutByTheBreakKey", CallerLine::kPipes, 'O', 4, Leaving::kBreakKey, "Ray",
             nullptr, Hook::kRuns, 255, "partial"},
        Case{"OrderCutByTheIdleLimit", CallerLine::kPipes, 'O', 1, Leaving::kIdle, "Ray", nullptr,
             Hook::kRuns, 254, "partial"},
        // The closing message was reached: the break after it leaves the form whole.
        Case{"BreakKeyAtTheClosingMessage", CallerLine::kPipes, 'O', 18, Leaving::kBreakKey, "Ray",
             nullptr, Hook::kRuns, 255, "complete"},
        // The hang-up's call went with the form's end: the program hears once.
        Case{"HangUpAtTheMenuAfterAWholeForm", CallerLine::kPipes, 'O', 18,
             Leaving::kSighupAtTheMenu, "Ray", nullptr, Hook::kRuns, 255, "complete"},
        Case{"OrderCutBySigsegv", CallerLine::kPipes, 'O', 2, Leaving::kCrashes, "Ray", nullptr,
             Hook::kRuns, SIGSEGV, "partial"},
        Case{"OrderCutBySigabrt", CallerLine::kSocket, 'O', 2, Leaving::kCrashes, "Ray", nullptr,
             Hook::kRuns, SIGABRT, "partial"},
        Case{"OrderCutBySigxcpu", CallerLine::kTerminal, 'O', 2, Leaving::kCrashes, "Ray", nullptr,
             Hook::kRuns, SIGXCPU, "partial"},
        Case{"OrderWithoutAnAnswer", CallerLine::kPipes, 'O', 0, Leaving::kEndOfInput, "Ray",
             nullptr, Hook::kRuns, 255, ""},
        Case{"HostileAliasAndAnswer", CallerLine::kPipes, 'O', 1, Leaving::kEndOfInput,
             "$(touch pwned);`touch pwned`", "$(touch pwned);id", Hook::kRuns, 255, "partial"},
        Case{"SysopProgramNeverEnds", CallerLine::kPipes, 'O', 18, Leaving::kQuits, "Ray", nullptr,
             Hook::kSleeps, 0, "complete"},
        // Without a program the log hears of the form all the same.
        Case{"NoProgram", CallerLine::kPipes, 'O', 1, Leaving::kEndOfInput, "Ray", nullptr,
             Hook::kNone, 255, "partial"},
        Case{"SysopProgramRemoved", CallerLine::kPipes, 'O', 18, Leaving::kQuits, "Ray", nullptr,
             Hook::kRemoved, 0, ""},
        Case{"SocketHandleZeroFallsBackToPipes", CallerLine::kPipes, 'O', 18, Leaving::kQuits,
             "Ray", nullptr, Hook::kRuns, 0, "complete", Board::kHandleZeroOnPipes},
        // The command line's node wins, as it does for the session's folder.
        Case{"NodeOnTheCommandLine", CallerLine::kPipes, 'O', 1, Leaving::kEndOfInput, "Ray",
             nullptr, Hook::kRuns, 255, "partial", Board::kAsTheLineIs, "3", "3"},
        // ENiGMA½ writes a caller's ë as code page 437's 89h.
        Case{"Cp437Alias", CallerLine::kPipes, 'O', 1, Leaving::kEndOfInput, "Zo\x89 O'Neil",
             nullptr, Hook::kRuns, 255, "partial", Board::kAsTheLineIs, nullptr, "7",
             "Zo\xc3\xab O'Neil"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// What cannot be started is refused at the start, in one line on standard
// error and exit status 1, and the sysop's log says why: a board may clear
// the screen at once, or keep no door's standard error.
TEST(FormHookStart, WhatCannotStartIsRefusedAndLogged) {
  struct Refusal {
    const char* name;
    const char* script;  // the --on-form program's text
    std::vector<std::string> args;
    const char* log;  // where the log is; nullptr: none
    int exit_code;
    const char* why;
  };
  const Refusal refusals[] = {
      {"DosLineEnds",
       "#!/bin/sh\r\necho hi\r\n",
       {"--door"},
       "answers/quelm.log",
       1,
       "cannot run --on-form program ./tell: its \"#!\" line ends in a carriage return (DOS line "
       "ends)"},
      {"NoInterpreterLine",
       "echo hi\n",
       {"--door"},
       "answers/quelm.log",
       1,
       "cannot run --on-form program ./tell: not a program the system can start (no \"#!\" line, "
       "and not a binary)"},
      {"MissingInterpreter",
       "#!/usr/bin/no-such-shell\n",
       {"--door", "--data", "."},
       "quelm.log",
       1,
       "cannot run --on-form program ./tell: its interpreter /usr/bin/no-such-shell: No such file "
       "or directory"},
      {"ElsewhereOffTheDoor",
       "echo hi\n",
       {"--log", "sysop.log"},
       "sysop.log",
       1,
       "cannot run --on-form program ./tell: not a program the system can start (no \"#!\" line, "
       "and not a binary)"},
      {"NoLog",
       "echo hi\n",
       {"--door", "--log", "-"},
       nullptr,
       1,
       "cannot run --on-form program ./tell: not a program the system can start (no \"#!\" line, "
       "and not a binary)"},
      // The line cannot be opened: a socket that the board never handed down.
      {"NoLine",
       "#!/bin/sh\n",
       {"--door", "--socket", "9"},
       "answers/quelm.log",
       1,
       "descriptor 9 is not open"},
      {"Misuse",
       "#!/bin/sh\n",
       {"--door", "--colour"},
       "answers/quelm.log",
       2,
       "unknown option '--colour'"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    char pattern[] = "/tmp/quelm-refusal-XXXXXX";
    const fs::path staged = mkdtemp(pattern);
    std::ofstream(staged / "tell", std::ios::binary) << refusal.script;
    fs::permissions(staged / "tell", fs::perms::owner_all);
    PtyOptions options;
    options.args = refusal.args;
    options.args.insert(options.args.end(), {"--on-form", "./tell"});
    options.stderr_redirect = Redirect::File("err.txt");
    options.copy_in = {staged / "tell"};
    PtySession quelm(options);
    EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(refusal.exit_code));
    const std::string err = quelm.ReadFile("err.txt");
    EXPECT_EQ(err.substr(0, err.find('\n')), "quelm: " + std::string(refusal.why));
    if (refusal.log != nullptr) {
      const auto lines = LogLines(quelm.Folder() / refusal.log);
      ASSERT_EQ(lines.size(), 1u);
      ASSERT_EQ(lines[0].size(), 4u);
      EXPECT_EQ(lines[0][3], "refused at start: " + std::string(refusal.why));
    } else {
      EXPECT_FALSE(fs::exists(quelm.Folder() / "answers"));
    }
    fs::remove_all(staged);
  }
}

// A log that cannot be written never stops a session: a folder that is not
// there, or a named pipe that nobody reads, which would hold each line's
// write for ever.
TEST(FormHookStart, ALogThatCannotBeWrittenStopsNothing) {
  char pattern[] = "/tmp/quelm-fifo-XXXXXX";
  const fs::path staged = mkdtemp(pattern);
  ASSERT_EQ(mkfifo((staged / "quelm.log").c_str(), 0600), 0);
  for (const std::string& log :
       {std::string("nowhere/quelm.log"), (staged / "quelm.log").string()}) {
    SCOPED_TRACE(log);
    PtyOptions options;
    options.args = {"--door", "--charset", "utf8", "--log", log};
    options.line = CallerLine::kPipes;
    options.controlling_terminal = false;
    PtySession quelm(options);
    ASSERT_TRUE(ShowsMenu(quelm));
    quelm.Send("O");
    ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kOrderInputs).first(1)));
    ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[1]));
    quelm.HangUp();
    EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(255));
    EXPECT_FALSE(fs::exists(quelm.Folder() / "nowhere"));
  }
  fs::remove_all(staged);
}

}  // namespace
}  // namespace quelm::e2e
