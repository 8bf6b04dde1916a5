// The sysop's program on Windows: found once at the start, an .exe and
// nothing that a shell would run, and started apart from the session with its
// arguments and variables exactly as given, whatever characters they hold.
#include "platform/detached_program.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "environment.h"
#include "forms/form_hook.h"
#include "scratch_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

// What the recording program wrote down, once it has; empty after ten seconds.
std::string Recorded(const fs::path& record) {
  for (int i = 0; i < 500 && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return test::ReadBytes(record);
}

TEST(WindowsDetachedProgram, IsAnExeFoundAsAShellWouldFindIt) {
  test::ScratchDir scratch;
  const fs::path here = fs::current_path();
  fs::create_directories("bin");
  fs::create_directories("folder.exe");
  fs::copy_file(QUELM_RECORD_CALL, "bin/tell.exe");
  fs::copy_file(QUELM_RECORD_CALL, "tell.exe");
  test::WriteBytes("tell.bat", "@echo %*\r\n");
  // What CreateProcess would refuse at each form's end: a script or nothing
  // under an .exe's name.
  test::WriteBytes("script.exe", "#!/bin/sh\r\necho hi\r\n");
  test::WriteBytes("empty.exe", "");
  test::SetVariable("PATH", (here / "bin").string().c_str());
  struct Case {
    const char* name;
    const char* found;  // nullptr: refused
    const char* why;
  };
  const std::string bin_tell = (here / "bin" / "tell.exe").string();
  const std::string here_tell = (here / "tell.exe").string();
  const Case cases[] = {
      {"tell", bin_tell.c_str(), ""},
      {"tell.exe", bin_tell.c_str(), ""},
      {"./tell.exe", here_tell.c_str(), ""},
      {"tell.bat", nullptr, "not found in PATH"},
      {".\\tell.bat", nullptr,
       "not an .exe or .com (a batch file or a script would run through a shell)"},
      {"./folder.exe", nullptr, "not a file"},
      {"./absent.exe", nullptr, "No such file or directory"},
      {"./script.exe", nullptr, "not a Windows program (it does not begin with \"MZ\")"},
      {"./empty.exe", nullptr, "not a Windows program (it does not begin with \"MZ\")"},
      {"absent", nullptr, "not found in PATH"},
  };
  for (const Case& c : cases) {
    DetachedProgram program;
    char why[160] = {};
    const bool found = FindDetachedProgram(c.name, Connection{}, program, why, sizeof why);
    EXPECT_EQ(found, c.found != nullptr) << c.name;
    if (c.found != nullptr) {
      EXPECT_TRUE(fs::equivalent(program.path, c.found)) << c.name << ": " << program.path;
    } else {
      EXPECT_STREQ(why, c.why) << c.name;
    }
  }
}

// Without PATH, a bare name is looked for in Windows' own folders, as
// CreateProcess would look.
TEST(WindowsDetachedProgram, WithoutPathWindowsOwnFoldersAreSearched) {
  test::ScratchDir scratch;
  test::ClearVariable("PATH");
  DetachedProgram program;
  char why[160] = {};
  const bool found = FindDetachedProgram("cmd", Connection{}, program, why, sizeof why);
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  ASSERT_TRUE(found) << why;
  EXPECT_TRUE(fs::equivalent(program.path, fs::path(system) / "cmd.exe")) << program.path;
}

// The arguments reach the program as they were, quotes, backslashes and
// blanks included, and the caller's alias is only the variable's text. The
// program has no console and reads nothing from standard input.
TEST(WindowsDetachedProgram, StartsWithTheCallsArgumentsAndVariablesAsTheyAre) {
  test::ScratchDir scratch;
  const fs::path record = fs::current_path() / "record.txt";
  test::SetVariable("QUELM_RECORD", record.string().c_str());
  test::SetVariable("QUELM_ALIAS", "the session's own, which the call's replaces");
  // Windows' names ignore case: this is QUELM_NODE too.
  test::SetVariable("Quelm_Node", "99");
  DetachedProgram program;
  char why[160] = {};
  ASSERT_TRUE(FindDetachedProgram(QUELM_RECORD_CALL, Connection{}, program, why, sizeof why))
      << why;
  DetachedCall call;
  call.program = &program;
  // Blanks, quotes, backslashes before a quote and at the end: each needs
  // its own escape for the C runtime to read the argument back whole.
  const char* path = R"(C:\answers with blanks\a "quoted" \"name\\" of\)";
  const char* alias = "$(rm -rf ~); reboot & del /q *.* | \"%PATH%\" ^ !x!";
  ASSERT_TRUE(AddArgument(call, path));
  ASSERT_TRUE(AddArgument(call, "partial"));
  ASSERT_TRUE(AddVariable(call, "QUELM_FORM", "order"));
  ASSERT_TRUE(AddVariable(call, "QUELM_NODE", "3"));
  ASSERT_TRUE(AddVariable(call, "QUELM_ALIAS", alias));
  const auto before = std::chrono::steady_clock::now();
  StartDetached(call);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << "not waited for";
  EXPECT_EQ(Recorded(record), std::string("argument: ") + path +
                                  "\nargument: partial\nQUELM_FORM=order\nQUELM_NODE=3\n"
                                  "QUELM_ALIAS=" +
                                  alias + "\nvariables: 3\ninput: empty\nconsole: none\n");
}

// The log hears of the program's start and, while quelm runs, of its end
// with its exit status: here 1, as it finds no folder to write its record in.
TEST(WindowsDetachedProgram, TheLogHearsOfTheStartAndTheEnd) {
  test::ScratchDir scratch;
  test::SetVariable("QUELM_RECORD",
                    (fs::current_path() / "missing" / "record.txt").string().c_str());
  SysopLog log;
  std::snprintf(log.path, sizeof log.path, "%s", "quelm.log");
  DetachedProgram program;
  char why[160] = {};
  ASSERT_TRUE(FindDetachedProgram(QUELM_RECORD_CALL, Connection{}, program, why, sizeof why))
      << why;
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

// Each call gets a copy of its own under the first free number, never over
// another file, so that the form file taken again and rewritten by the next
// form of its kind leaves every copy as it was at its call. The program here
// has gone since the start: the copies are made before it is started.
TEST(WindowsDetachedProgram, EachCallHasACopyOfItsOwn) {
  test::ScratchDir scratch;
  SysopLog log;
  std::snprintf(log.path, sizeof log.path, "%s", "quelm.log");
  FormState form;
  std::snprintf(form.file_path, sizeof form.file_path, "%s", "QUELM_O.$$$");
  form.kind = "order";
  std::snprintf(form.hook.program.path, sizeof form.hook.program.path, "%s",
                (fs::current_path() / "gone.exe").string().c_str());
  form.hook.program.log = &log;
  test::WriteBytes("QUELM_O.002", "an older file of the name");
  const char* forms[] = {"Alias: Ray\r\n", "Alias: Zed\r\nName: Zed Q\r\n", "Alias: Al\r\n"};
  for (const char* text : forms) {
    test::WriteBytes("QUELM_O.$$$", text);
    ComposeHookCall(form, FormEnd::kComplete, form.hook_call);
    StartDetached(form.hook_call);
  }
  EXPECT_EQ(test::ReadBytes("QUELM_O.001"), forms[0]);
  EXPECT_EQ(test::ReadBytes("QUELM_O.002"), "an older file of the name");
  EXPECT_EQ(test::ReadBytes("QUELM_O.003"), forms[1]);
  EXPECT_EQ(test::ReadBytes("QUELM_O.004"), forms[2]);
  // A form file gone before its call: nothing to hand over, nothing started.
  fs::remove("QUELM_O.$$$");
  fs::remove("quelm.log");
  ComposeHookCall(form, FormEnd::kPartial, form.hook_call);
  StartDetached(form.hook_call);
  const std::string file = (fs::current_path() / "QUELM_O.$$$").string();
  EXPECT_EQ(test::LoggedEvents("quelm.log"), "form stored: order partial, " + file +
                                                 "\nprogram not started: no copy of " + file +
                                                 " for it: No such file or directory\n");
  EXPECT_FALSE(fs::exists("QUELM_O.005"));
}

TEST(WindowsDetachedProgram, AProgramGoneSinceTheStartChangesNothing) {
  test::ScratchDir scratch;
  fs::copy_file(QUELM_RECORD_CALL, "tell.exe");
  DetachedProgram program;
  char why[160] = {};
  ASSERT_TRUE(FindDetachedProgram("./tell.exe", Connection{}, program, why, sizeof why)) << why;
  fs::remove("tell.exe");
  SysopLog log;
  std::snprintf(log.path, sizeof log.path, "%s", "quelm.log");
  program.log = &log;
  DetachedCall call;
  call.program = &program;
  StartDetached(call);
  EXPECT_FALSE(fs::exists("tell.exe"));
  EXPECT_EQ(test::LoggedEvents("quelm.log"),
            "program cannot start: " + std::string(program.path) + ": No such file or directory\n");
}

}  // namespace
}  // namespace quelm
