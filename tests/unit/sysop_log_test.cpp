// The sysop's log: one line for each event, the time, the node and the alias
// first, tabs between; a log grown too large is moved aside once; a log that
// cannot be written changes nothing.
#include "platform/sysop_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "scratch_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
  return text;
}

TEST(SysopLog, EachEventIsOneLineOfTimeNodeAliasAndEvent) {
  test::ScratchDir scratch;
  struct Case {
    int node;
    const char* alias;
    std::initializer_list<const char*> event;
    const char* written;  // after the time
  };
  const Case cases[] = {
      {3,
       "Zo\xc3\xab",
       {"session start: process ", "42"},
       "\tnode 3\tZo\xc3\xab\tsession start: process 42\n"},
      {0, "", {"refused at start: ", "bad"}, "\tnode -\t-\trefused at start: bad\n"},
      // A message's own line ends and tabs would split the line.
      {7,
       "Ray",
       {"program cannot start: x\r\n", "y\tz"},
       "\tnode 7\tRay\tprogram cannot start: x  y z\n"},
  };
  for (const Case& c : cases) {
    SysopLog log;
    std::snprintf(log.path, sizeof log.path, "%s", "data/quelm.log");
    log.makes_folder = true;
    log.node = c.node;
    std::snprintf(log.alias, sizeof log.alias, "%s", c.alias);
    fs::remove_all("data");
    const std::string before = UtcNow();
    LogEvent(log, c.event);
    const std::string after = UtcNow();
    const std::string line = test::ReadBytes("data/quelm.log");
    const std::string time = line.substr(0, before.size());
    EXPECT_TRUE(time == before || time == after) << line;
    EXPECT_EQ(line.substr(before.size()), c.written);
  }
}

TEST(SysopLog, NoPathNoLog) {
  test::ScratchDir scratch;
  LogEvent(SysopLog{}, {"session start"});
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

// Two files at most: the log, and the one before it.
TEST(SysopLog, AFullLogIsMovedAsideOnce) {
  test::ScratchDir scratch;
  for (const char* line : {"one\n", "two\n", "three\n", "four\n"}) {
    AppendToLogFile("quelm.log", line, std::string(line).size(), 9, false);
  }
  EXPECT_EQ(test::ReadBytes("quelm.log"), "four\n");
  EXPECT_EQ(test::ReadBytes("quelm.log.1"), "three\n");
  EXPECT_FALSE(fs::exists("quelm.log.1.1"));
}

// The limit is the most a log holds: a line that fills it exactly stays, the
// first byte past it goes to a new one.
TEST(SysopLog, ALogHoldsItsLimitAndNotAByteMore) {
  test::ScratchDir scratch;
  AppendToLogFile("quelm.log", "one\n", 4, 8, false);
  AppendToLogFile("quelm.log", "two\n", 4, 8, false);
  EXPECT_EQ(test::ReadBytes("quelm.log"), "one\ntwo\n");
  EXPECT_FALSE(fs::exists("quelm.log.1"));
  AppendToLogFile("quelm.log", "3\n", 2, 8, false);
  EXPECT_EQ(test::ReadBytes("quelm.log"), "3\n");
  EXPECT_EQ(test::ReadBytes("quelm.log.1"), "one\ntwo\n");
}

TEST(SysopLog, ALogThatCannotBeWrittenChangesNothing) {
  test::ScratchDir scratch;
  test::WriteBytes("file", "not a folder");
  errno = EINTR;
  AppendToLogFile("file/quelm.log", "x\n", 2, kLogSizeLimit, true);
  AppendToLogFile("missing/deeper/quelm.log", "x\n", 2, kLogSizeLimit, true);
  AppendToLogFile("named/quelm.log", "x\n", 2, kLogSizeLimit, false);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(test::ReadBytes("file"), "not a folder");
  EXPECT_FALSE(fs::exists("missing"));
  EXPECT_FALSE(fs::exists("named")) << "a folder named on the command line is never made";
}

}  // namespace
}  // namespace quelm
