// The sysop's program: found once at the start, as a shell would find it, and
// told of a form by its arguments and environment, the caller's text as it is.
#include "forms/form_hook.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/detached_program.h"
#include "scratch_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

// PATH as a test sets it, and as it was afterwards.
class SearchPathFor {
 public:
  // Copies the old value into a string before setenv, because the pointer from getenv may no
  // longer hold it once PATH changes.
  explicit SearchPathFor(const std::string& path) {
    const char* previous = std::getenv("PATH");
    // Tells an unset PATH from an empty one, which previous_ alone could not do.
    had_ = previous != nullptr;
    if (had_) previous_ = previous;
    setenv("PATH", path.c_str(), 1);
  }
  ~SearchPathFor() {
    if (had_) {
      setenv("PATH", previous_.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  // A copy would put PATH back a second time, when its own scope ends.
  SearchPathFor(const SearchPathFor&) = delete;
  SearchPathFor& operator=(const SearchPathFor&) = delete;

 private:
  bool had_ = false;
  std::string previous_;
};

void WriteProgram(const fs::path& path, fs::perms permissions,
                  const std::string& text = "#!/bin/sh\n") {
  test::WriteBytes(path, text);
  fs::permissions(path, permissions);
}

TEST(FormHook, TheProgramIsFoundAsAShellWouldFindIt) {
  test::ScratchDir scratch;
  const fs::path folder = scratch.path();
  fs::create_directories(folder / "bin");
  fs::create_directories(folder / "folder");
  WriteProgram(folder / "tell", fs::perms::owner_all);
  WriteProgram(folder / "bin" / "tell-sysop", fs::perms::owner_all);
  WriteProgram(folder / "notes", fs::perms::owner_read | fs::perms::owner_write);
  // What the kernel would refuse at each form's end.
  WriteProgram(folder / "dos-lines", fs::perms::owner_all, "#!/bin/sh\r\necho hi\r\n");
  WriteProgram(folder / "no-line", fs::perms::owner_all, "echo hi\n");
  WriteProgram(folder / "lost", fs::perms::owner_all, "#!/nowhere/sh -e\n");
  WriteProgram(folder / "empty-line", fs::perms::owner_all, "#!\n");
  WriteProgram(folder / "spaced", fs::perms::owner_all, "#! /bin/sh -e\necho hi\r\n");
  // An interpreter named through env, which looks for it in PATH as the
  // script starts, the rest of the line one name: "sh -e" is no program.
  WriteProgram(folder / "env-missing", fs::perms::owner_all, "#!/usr/bin/env no-such-shell\n");
  WriteProgram(folder / "env-spaced", fs::perms::owner_all, "#!/usr/bin/env sh -e \n");
  WriteProgram(folder / "env-sh", fs::perms::owner_all, "#!/usr/bin/env sh\n");
  WriteProgram(folder / "env-split", fs::perms::owner_all, "#!/usr/bin/env -S sh -e\n");
  fs::copy_file("/bin/true", folder / "binary");
  struct Case {
    const char* name;
    std::string search_path;
    std::string found;  // empty: not found
    const char* why;
  };
  const std::string bin = (folder / "bin").string();
  const std::string absolute = (folder / "tell").string();
  const Case cases[] = {
      // A path, from the current folder or the root.
      {"./tell", bin, (folder / "tell").string(), ""},
      {"bin/tell-sysop", "", (folder / "bin" / "tell-sysop").string(), ""},
      {absolute.c_str(), "", absolute, ""},
      {"././/tell", "", absolute, ""},
      // A bare name, in PATH only; an empty entry is the current folder.
      {"tell-sysop", "/nowhere:" + bin, (folder / "bin" / "tell-sysop").string(), ""},
      {"tell", bin, "", "not found in PATH"},
      {"tell", "/nowhere::" + bin, (folder / "tell").string(), ""},
      {"notes", ":", "", "not found in PATH"},
      // What cannot be started.
      {"./notes", bin, "", "Permission denied"},
      {"./folder", bin, "", "not a file"},
      {"./missing", bin, "", "No such file or directory"},
      {"./dos-lines", bin, "", "its \"#!\" line ends in a carriage return (DOS line ends)"},
      {"./no-line", bin, "",
       "not a program the system can start (no \"#!\" line, and not a binary)"},
      {"./lost", bin, "", "its interpreter /nowhere/sh: No such file or directory"},
      {"./empty-line", bin, "", "its \"#!\" line names no interpreter"},
      {"./spaced", bin, (folder / "spaced").string(), ""},
      {"./binary", bin, (folder / "binary").string(), ""},
      {"./env-missing", "/usr/bin:/bin", "",
       "its interpreter no-such-shell, through /usr/bin/env: not found in PATH"},
      {"./env-spaced", "/usr/bin:/bin", "",
       "its interpreter sh -e, through /usr/bin/env: not found in PATH"},
      {"./env-sh", "/usr/bin:/bin", (folder / "env-sh").string(), ""},
      {"./env-split", "/usr/bin:/bin", (folder / "env-split").string(), ""},
  };
  for (const Case& c : cases) {
    SearchPathFor search(c.search_path);
    DetachedProgram program;
    char why[128] = {};
    const bool found = FindDetachedProgram(c.name, Connection{}, program, why, sizeof why);
    EXPECT_EQ(found, !c.found.empty()) << c.name;
    EXPECT_EQ(program.path, c.found) << c.name;
    EXPECT_STREQ(found ? "" : why, c.why) << c.name;
  }
}

// A binary that its user may run but not read is the system's to start: the
// check at the start must not refuse it. Run as root, which reads any file,
// the check runs as nobody.
TEST(FormHook, ABinaryThatCannotBeReadIsNotRefused) {
  test::ScratchDir scratch;
  fs::copy_file("/bin/true", "run-only");
  fs::permissions("run-only",
                  fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(scratch.path(), fs::perms::all);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    DetachedProgram program;
    char why[128] = {};
    const bool found = FindDetachedProgram("./run-only", Connection{}, program, why, sizeof why);
    if (!found) std::fprintf(stderr, "refused: %s\n", why);
    _exit(found ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Without PATH, execvp looks in the system's default folders, and so does the
// search at the start.
TEST(FormHook, WithoutPathTheSystemsFoldersAreSearched) {
  SearchPathFor search("");
  unsetenv("PATH");
  DetachedProgram program;
  char why[128] = {};
  ASSERT_TRUE(FindDetachedProgram("true", Connection{}, program, why, sizeof why)) << why;
  EXPECT_TRUE(std::string(program.path) == "/bin/true" ||
              std::string(program.path) == "/usr/bin/true")
      << program.path;
}

// The program's output goes to standard error only where that is neither a
// terminal nor the caller's line nor closed.
TEST(FormHook, ItsOutputNeverReachesTheCaller) {
  test::ScratchDir scratch;
  WriteProgram(scratch.path() / "tell", fs::perms::owner_all);
  // Keeps the real standard error reachable, since the loop points descriptor 2 elsewhere or
  // closes it.
  const int saved_error = dup(STDERR_FILENO);
  const int log = open("board.log", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  struct Case {
    const char* name;
    bool door;
    // What the connection gets as its output. When it is the log, standard error and the output
    // are one file, which makes the program quiet for a door but not with door false.
    int line_fd;
    bool error_open;
    bool quiet;
  };
  const Case cases[] = {
      {"DoorOnAPipeWithALog", true, line[1], true, false},
      {"DoorWritingToItsLog", true, log, true, true},
      {"TerminalWithALog", false, log, true, false},
      {"ErrorClosed", true, line[1], false, true},
  };
  for (const Case& c : cases) {
    if (c.error_open) {
      dup2(log, STDERR_FILENO);
    } else {
      close(STDERR_FILENO);
    }
    Connection connection;
    connection.door = c.door;
    connection.input_fd = line[0];
    connection.output_fd = c.line_fd;
    DetachedProgram program;
    char why[128] = {};
    const bool found = FindDetachedProgram("./tell", connection, program, why, sizeof why);
    // Put back before the assertion, which leaves the test when it fails and would otherwise leave
    // later tests with the changed descriptor.
    dup2(saved_error, STDERR_FILENO);
    ASSERT_TRUE(found) << c.name << ": " << why;
    EXPECT_EQ(program.quiet, c.quiet) << c.name;
  }
  for (int fd : {saved_error, log, line[0], line[1]}) close(fd);
}

TEST(FormHook, TheCallNamesTheFileTheEndAndTheCaller) {
  test::ScratchDir scratch;
  struct Case {
    const char* file_path;
    const char* kind;
    FormEnd end;
    std::string full_path;  // the form file's, which the call copies
    std::string copy;       // the copy's, before the call numbers it
  };
  const std::string here = fs::current_path().string();
  const std::string session = "/answers/20260101-120000-node7-Zed-42/";
  const Case cases[] = {
      {"answers/20260101-120000-node7-Zed-42/QUELM_A.$$$", "application", FormEnd::kComplete,
       here + session + "QUELM_A.$$$", here + session + "QUELM_A.000"},
      {"/srv/answers/20260101-120000-node7-Zed-42/QUELM_O.$$$", "order", FormEnd::kPartial,
       "/srv" + session + "QUELM_O.$$$", "/srv" + session + "QUELM_O.000"},
      {"QUELM_O.$$$", "order", FormEnd::kPartial, here + "/QUELM_O.$$$", here + "/QUELM_O.000"},
      {"/srv/a.b/FORM", "order", FormEnd::kPartial, "/srv/a.b/FORM", "/srv/a.b/FORM.000"},
  };
  for (const Case& c : cases) {
    FormState form;
    std::snprintf(form.file_path, sizeof form.file_path, "%s", c.file_path);
    form.kind = c.kind;
    form.hook.node = 7;
    std::snprintf(form.hook.alias, sizeof form.hook.alias, "%s", "$(rm -rf ~); reboot");
    DetachedCall call;
    ComposeHookCall(form, c.end, call);
    EXPECT_EQ(call.program, &form.hook.program);
    ASSERT_EQ(call.argument_count, 2);
    EXPECT_EQ(call.copy_from, c.full_path);
    EXPECT_EQ(call.arguments[0], c.copy);
    EXPECT_EQ(std::string(call.arguments[0]).substr(static_cast<std::size_t>(call.copy_number_at)),
              "000");
    EXPECT_EQ(call.note,
              "form stored: " + std::string(c.kind) + " " + call.arguments[1] + ", " + c.full_path);
    EXPECT_STREQ(call.arguments[1], c.end == FormEnd::kComplete ? "complete" : "partial");
    ASSERT_EQ(call.variable_count, 3);
    EXPECT_EQ(call.variables[0], "QUELM_FORM=" + std::string(c.kind));
    EXPECT_STREQ(call.variables[1], "QUELM_NODE=7");
    EXPECT_STREQ(call.variables[2], "QUELM_ALIAS=$(rm -rf ~); reboot");
  }
}

// Each call gets a copy of its own, under the first free number, which stays
// as it was at the call while the form file is taken again and rewritten in
// place, as the next form of its kind does.
TEST(FormHook, EachCallHasACopyOfItsOwn) {
  test::ScratchDir scratch;
  FormState form;
  std::snprintf(form.file_path, sizeof form.file_path, "%s", "QUELM_O.$$$");
  form.kind = "order";
  ASSERT_TRUE(FindDetachedProgram("true", Connection{}, form.hook.program, nullptr, 0));
  test::WriteBytes("QUELM_O.002", "an older file of the name");
  const char* forms[] = {"Alias: Ray\r\n", "Alias: Zed\r\nName: Zed Q\r\n", "Alias: Al\r\n"};
  for (const char* text : forms) {
    {
      // In place, as the form file is emptied and written again.
      std::FILE* file =
          std::fopen("QUELM_O.$$$", std::filesystem::exists("QUELM_O.$$$") ? "r+" : "w");
      ASSERT_NE(file, nullptr);
      ASSERT_EQ(ftruncate(fileno(file), 0), 0);
      std::fputs(text, file);
      std::fclose(file);
    }
    ComposeHookCall(form, FormEnd::kComplete, form.hook_call);
    StartDetached(form.hook_call);
  }
  EXPECT_EQ(test::ReadBytes("QUELM_O.001"), forms[0]);
  EXPECT_EQ(test::ReadBytes("QUELM_O.002"), "an older file of the name");
  EXPECT_EQ(test::ReadBytes("QUELM_O.003"), forms[1]);
  EXPECT_EQ(test::ReadBytes("QUELM_O.004"), forms[2]);
}

// A form file gone before its call has no copy to hand over: the program is
// not started, and the log says why.
TEST(FormHook, WithoutACopyNothingStartsAndTheLogSaysWhy) {
  test::ScratchDir scratch;
  SysopLog log;
  std::snprintf(log.path, sizeof log.path, "%s", "quelm.log");
  FormState form;
  std::snprintf(form.file_path, sizeof form.file_path, "%s", "QUELM_O.$$$");
  form.kind = "order";
  ASSERT_TRUE(FindDetachedProgram("true", Connection{}, form.hook.program, nullptr, 0));
  form.hook.program.log = &log;
  ComposeHookCall(form, FormEnd::kPartial, form.hook_call);
  StartDetached(form.hook_call);
  const std::string file = (scratch.path() / "QUELM_O.$$$").string();
  EXPECT_EQ(test::LoggedEvents("quelm.log"), "form stored: order partial, " + file +
                                                 "\nprogram not started: no copy of " + file +
                                                 " for it: No such file or directory\n");
  EXPECT_FALSE(fs::exists("QUELM_O.001"));
}

// The log hears of the program's start and of its end with its exit status,
// here false's 1.
TEST(FormHook, TheLogHearsOfTheStartAndTheEnd) {
  test::ScratchDir scratch;
  SysopLog log;
  std::snprintf(log.path, sizeof log.path, "%s", "quelm.log");
  DetachedProgram program;
  ASSERT_TRUE(FindDetachedProgram("false", Connection{}, program, nullptr, 0));
  program.log = &log;
  DetachedCall call;
  call.program = &program;
  ASSERT_TRUE(AddArgument(call, "FILE"));
  ASSERT_TRUE(AddArgument(call, "complete"));
  StartDetached(call);
  std::string events;
  for (int i = 0; i < 500 && events.find("program ended") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    events = test::LoggedEvents("quelm.log");
  }
  const std::size_t at = events.find("(process ");
  ASSERT_NE(at, std::string::npos) << events;
  const std::string process = events.substr(at, events.find(')', at) + 1 - at);
  EXPECT_EQ(events, "program started: " + std::string(program.path) + " FILE complete " + process +
                        "\nprogram ended: " + program.path + " " + process + ": exit status 1\n");
}

TEST(FormHook, ACallTakesWhatFitsAndRefusesTheRest) {
  DetachedCall call;
  // The size counts the closing zero, so the longest text that fits is one character shorter.
  const std::string longest(kDetachedArgumentSize - 1, 'a');
  EXPECT_TRUE(AddArgument(call, longest.c_str()));
  EXPECT_FALSE(AddArgument(call, (longest + "a").c_str()));
  // The refused argument took no place, so this one becomes the second, and the next is refused
  // for want of a third.
  EXPECT_TRUE(AddArgument(call, "partial"));
  EXPECT_FALSE(AddArgument(call, "more"));
  EXPECT_EQ(call.argument_count, 2);
  EXPECT_EQ(call.arguments[0], longest);
  // With the name "A", the equals sign and the closing zero this fills the size exactly: 1 + 1 +
  // (size - 3) + 1. The name "AB" is one byte too many.
  const std::string value(kDetachedVariableSize - 3, 'v');
  EXPECT_TRUE(AddVariable(call, "A", value.c_str()));
  EXPECT_FALSE(AddVariable(call, "AB", value.c_str()));
  EXPECT_EQ(call.variables[0], "A=" + value);
  EXPECT_EQ(call.variable_count, 1);
}

}  // namespace
}  // namespace quelm
