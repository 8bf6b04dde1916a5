// The terminal's session over a scripted line: the rules that every system's
// port shares, checked without a terminal, so that they hold wherever the unit
// tests run.
#include "platform/terminal_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace quelm {
namespace {

// A line whose caller, window and child the test sets out in advance. What
// the port asks of it beyond reading and writing is kept in `calls`.
class ScriptedLine final : public Line {
 public:
  std::string keys;          // typed, not yet read
  bool hung_up = false;      // the line ends once the keys are read, and takes no output
  std::string child_output;  // what the child writes, then it ends
  bool takes_output = true;  // false: a stalled link, which takes nothing
  // Waits that a link stalled for a while sits through before it takes
  // output again; each ends after 100 ms, as a signal cuts a wait short.
  int stalled_waits = 0;
  int breaks = 0;
  std::string written;
  std::vector<std::string> calls;

  bool Open(Connection&, char*, std::size_t) override { return true; }
  void Close(bool at_once) override { calls.push_back(at_once ? "close at once" : "close"); }
  int QuitByte() override { return 0x1C; }

  // Keys go before the child's output: the test orders what happens by where it puts it.
  // A stalled link takes nothing until the wait's time runs out; a wait
  // without an end there is cut short by the caller's Ctrl-Break.
  LineReady Wait(LineWaitFor what, int timeout_ms) override {
    LineReady ready;
    if (what.keys && (!keys.empty() || hung_up)) {
      ready.keys = true;
    } else if (what.child_output && child_running_) {
      ready.child_output = true;
    } else if (what.writable && stalled_waits > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout_ms, 100)));
      --stalled_waits;
      ready.timed_out = true;
    } else if (what.writable && takes_output) {
      ready.writable = true;
    } else if (what.writable && timeout_ms >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
      ready.timed_out = true;
    } else if (what.writable) {
      ++breaks;  // the caller, stuck, presses Ctrl-Break
    } else {
      ready.timed_out = true;
    }
    return ready;
  }
  long ReadKeys(std::uint8_t* bytes, std::size_t size) override {
    if (keys.empty()) return hung_up ? kLineEnded : 0;
    const std::size_t n = std::min(size, keys.size());
    std::memcpy(bytes, keys.data(), n);
    keys.erase(0, n);
    return static_cast<long>(n);
  }
  long Write(const char* bytes, std::size_t count) override {
    if (hung_up) return kLineEnded;
    if (!takes_output || stalled_waits > 0) return 0;
    written.append(bytes, count);
    return static_cast<long>(count);
  }

  bool WindowChanged() override { return window_changed_; }
  bool MeasureWindow(int& columns, int& rows) override {
    window_changed_ = false;
    columns = kColumns;
    rows = kRows;
    return true;
  }
  int Breaks() override { return breaks; }
  void NoteBreak() override { ++breaks; }

  bool StartChild(const char* tail, const PictureFolders&) override {
    calls.push_back(std::string("start ") + tail);
    child_running_ = true;
    return true;
  }
  long ReadChild(std::uint8_t* bytes, std::size_t size) override {
    if (child_output.empty()) return kLineEnded;
    const std::size_t n = std::min(size, child_output.size());
    std::memcpy(bytes, child_output.data(), n);
    child_output.erase(0, n);
    return static_cast<long>(n);
  }
  void BreakChild() override {
    calls.push_back("break child");
    child_output.clear();
  }
  void EndChild() override { calls.push_back("end child"); }
  void FinishChild() override {
    calls.push_back("finish child");
    child_running_ = false;
  }

 private:
  bool window_changed_ = true;
  bool child_running_ = false;
};

struct Session {
  ScriptedLine line;
  TerminalPort port;
  TextPage page;

  explicit Session(Connection connection = {.door = true}) : port(line, connection) {
    char message[128];
    EXPECT_TRUE(port.Open(message, sizeof message)) << message;
  }
  std::string TypedKeys() {
    std::string typed;
    for (PcKey key; port.WaitKey(page, key);) typed += static_cast<char>(key.code);
    return typed;
  }
};

// The caller typed an answer and hung up before the page went out: the write
// that fails finds the keys still on the line, and the answer is kept.
TEST(TerminalPort, AHangUpKeepsTheKeysThatCameBeforeIt) {
  Session session;
  session.line.keys = "ab\r";
  session.line.hung_up = true;
  EXPECT_EQ(session.TypedKeys(), "ab\r");
  EXPECT_TRUE(session.port.TakeBreak());
  EXPECT_EQ(session.port.ExitCode(0), kHangUpExitCode);
}

// A link that stops reading must never keep a Ctrl-Break from being acted on;
// once output has given way to it, the line is given back at once.
TEST(TerminalPort, AStalledLineGivesWayToABreak) {
  Session session;
  session.line.takes_output = false;
  PcKey key;
  EXPECT_FALSE(session.port.WaitKey(session.page, key));
  EXPECT_TRUE(session.port.TakeBreak());
  session.port.Close();
  EXPECT_EQ(session.line.calls, std::vector<std::string>{"close at once"});
}

// A caller whose output is stuck still has only the time left on the board:
// then the session ends, what was not sent is dropped, and the keys that came
// before it are taken, so that an answer whose Enter arrived is kept.
TEST(TerminalPort, TheTimeLeftEndsASessionWhoseOutputIsStuck) {
  Session session({.door = true, .time_left_seconds = 1});
  session.line.takes_output = false;
  session.line.keys = "ab\r";
  EXPECT_EQ(session.TypedKeys(), "ab\r");
  EXPECT_TRUE(session.port.TakeBreak());
  EXPECT_EQ(session.port.ExitCode(0), kTimeUpExitCode);
  session.port.Close();
  EXPECT_EQ(session.line.calls, std::vector<std::string>{"close at once"});
}

// The idle warning falls due while the caller's output is stuck: it is drawn
// once the link takes output again, before the session ends.
TEST(TerminalPort, AWarningDueWhileOutputIsStuckIsDrawnOnceItMoves) {
  Session session({.door = true, .idle_seconds = 4});  // warned at 2 s
  session.line.stalled_waits = 25;
  EXPECT_EQ(session.TypedKeys(), "");
  EXPECT_NE(session.line.written.find(" No key for a while"), std::string::npos);
  EXPECT_EQ(session.port.ExitCode(0), kIdleExitCode);
}

// The child's output is drawn onto the page; the quit key while it runs stops
// the child, and with it the picture, but not the program.
TEST(TerminalPort, TheQuitKeyStopsThePicturesChildNotTheProgram) {
  Session session;
  session.line.child_output = "Hi";
  session.port.Execute("C:\\COMMAND.COM", "/c type pic-01.ans", session.page);
  EXPECT_EQ(session.page.CharAt(0, 0), 'H');
  EXPECT_EQ(session.page.CharAt(1, 0), 'i');

  session.line.child_output = "more than is ever drawn";
  session.line.keys = "\x1c";
  session.port.Execute("c:\\command.com", "/c type pic-02.ans", session.page);
  EXPECT_EQ(session.line.calls,
            (std::vector<std::string>{"start /c type pic-01.ans", "finish child",
                                      "start /c type pic-02.ans", "break child", "finish child"}));
  EXPECT_EQ(session.page.CharAt(2, 0), 0) << "the stopped picture was drawn on";
  EXPECT_FALSE(session.port.TakeBreak());
}

// Only the command interpreter is ever started.
TEST(TerminalPort, NoOtherProgramIsStarted) {
  Session session;
  session.port.Execute("c:\\games\\doom.exe", "", session.page);
  EXPECT_TRUE(session.line.calls.empty());
}

}  // namespace
}  // namespace quelm
