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
// sleeps on.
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
  grep -E '^Sig(Blk|Ign):' /proc/$$/status | tr -d ' \t' | sed 's/:/=/'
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
    std::ofstream(Path(), std::ios::binary) << kHookScript;
    fs::permissions(Path(), fs::perms::owner_all);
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

  // The programs still running that the door started; call it once the door
  // has been reaped, when this process has no other child.
  std::vector<pid_t> Running() const {
    if (takes_in_orphans_) return ChildrenOf(getpid());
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

// DOOR32.SYS: the caller on the socket kSocketFd, or on standard input and output.
std::string Door32(CallerLine line, const std::string& alias, int node) {
  const char* link = line == CallerLine::kSocket ? "2\r\n3\r\n" : "0\r\n-1\r\n";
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
  kIdle,  // no key until the idle limit
};

// What becomes of the sysop's program.
enum class Hook {
  kRuns,
  kSleeps,   // and never ends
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
  int exit_code;
  const char* end;  // what the program hears; empty: it is never started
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

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class FormHooks : public testing::TestWithParam<Case> {};

// A door on its line: the form as far as the case has it, then the caller
// leaves. The exit code and the form file
// are what they would be without the hook; the sysop's program starts once
// for a form with an answer, never for one without, and whatever it does
// keeps the door from nothing.
TEST_P(FormHooks, TheSysopHearsOfEachFormWithAnAnswer) {
  const Case& c = GetParam();
  SysopProgram sysop;
  const fs::path drop_file = sysop.Records().parent_path() / "DOOR32.SYS";
  std::ofstream(drop_file, std::ios::binary) << Door32(c.line, c.alias, 7);
  const bool board_log = c.line == CallerLine::kPipes;
  PtyOptions options;
  options.line = c.line;
  options.telnet = c.line == CallerLine::kSocket;
  options.controlling_terminal = c.line == CallerLine::kTerminal;
  if (c.line == CallerLine::kSocket) {
    options.stdin_redirect = Redirect::Null();
    options.stdout_redirect = Redirect::Null();
  }
  if (board_log) options.stderr_redirect = Redirect::File("board.log");
  options.copy_in = {drop_file};
  options.args = {"--dropfile", "DOOR32.SYS", "--charset",
                  "utf8",       "--on-form",  sysop.Path().string()};
  if (c.leaving == Leaving::kIdle) options.args.insert(options.args.end(), {"--idle", "2s"});
  options.extra_env = {{"QUELM_TEST_RECORDS", sysop.Records().string()}};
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
    case Leaving::kQuits: {
      quelm.Send(keys::kEnter);
      const ScreenImage& read_me = application ? ApplicationReadMeScreen : OrderReadMeScreen;
      ASSERT_TRUE(quelm.WaitUntil([&] { return bool(ShowsImage(quelm, read_me)); }, "read-me"));
      quelm.Send("x");
      ASSERT_TRUE(ShowsMenu(quelm));
      quelm.Send("q");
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
  }
  // A program that never ends must not hold the door: the wait would run out.
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(c.exit_code));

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
      files.push_back(entry.path() / (application ? kApplicationFile : kOrderFile));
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
  const std::string log = board_log ? quelm.ReadFile("board.log") : "";
  if (c.hook == Hook::kRemoved) {
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(log,
              "quelm: cannot start " + sysop.Path().string() + ": No such file or directory\n");
    return;
  }
  if (c.end[0] == '\0') {
    EXPECT_EQ(records.size(), 0u);
    EXPECT_EQ(log, "");
    return;
  }
  // Its output goes to the board's log, never to the caller's line.
  EXPECT_EQ(log, board_log ? "tell-sysop: " + std::string(c.end) + "\n" : "");
  ASSERT_EQ(records.size(), 1u);
  const Record& record = records[0];
  EXPECT_EQ(record["count"], "2");
  EXPECT_EQ(record["file"], files[0].string());
  EXPECT_EQ(record["end"], c.end);
  EXPECT_EQ(record["form"], application ? "application" : "order");
  EXPECT_EQ(record["node"], "7");
  EXPECT_EQ(record["alias"], c.alias);
  EXPECT_EQ(record.form_file, expected_file) << "the file was not whole when the program read it";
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
    testing::Values(Case{"CompleteApplication", CallerLine::kPipes, 'A', 22, Leaving::kQuits,
                         "Zed Q", nullptr, Hook::kRuns, 0, "complete"},
                    Case{"OrderCutByEndOfInput", CallerLine::kSocket, 'O', 3, Leaving::kEndOfInput,
                         "Ray", nullptr, Hook::kRuns, 255, "partial"},
                    Case{"OrderCutBySigterm", CallerLine::kPipes, 'O', 2, Leaving::kSigterm, "Ray",
                         nullptr, Hook::kRuns, 255, "partial"},
                    Case{"OrderCutBySighup", CallerLine::kTerminal, 'O', 1, Leaving::kSighup, "Ray",
                         nullptr, Hook::kRuns, 255, "partial"},
                    Case{"OrderCutByTheBreakKey", CallerLine::kPipes, 'O', 4, Leaving::kBreakKey,
                         "Ray", nullptr, Hook::kRuns, 255, "partial"},
                    Case{"OrderCutByTheIdleLimit", CallerLine::kPipes, 'O', 1, Leaving::kIdle,
                         "Ray", nullptr, Hook::kRuns, 254, "partial"},
                    // The closing message was reached: the break after it leaves the form whole.
                    Case{"BreakKeyAtTheClosingMessage", CallerLine::kPipes, 'O', 18,
                         Leaving::kBreakKey, "Ray", nullptr, Hook::kRuns, 255, "complete"},
                    Case{"OrderWithoutAnAnswer", CallerLine::kPipes, 'O', 0, Leaving::kEndOfInput,
                         "Ray", nullptr, Hook::kRuns, 255, ""},
                    Case{"HostileAliasAndAnswer", CallerLine::kPipes, 'O', 1, Leaving::kEndOfInput,
                         "$(touch pwned);`touch pwned`", "$(touch pwned);id", Hook::kRuns, 255,
                         "partial"},
                    Case{"SysopProgramNeverEnds", CallerLine::kPipes, 'O', 18, Leaving::kQuits,
                         "Ray", nullptr, Hook::kSleeps, 0, "complete"},
                    Case{"SysopProgramRemoved", CallerLine::kPipes, 'O', 18, Leaving::kQuits, "Ray",
                         nullptr, Hook::kRemoved, 0, ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelm::e2e
