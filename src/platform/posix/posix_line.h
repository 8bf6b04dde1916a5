// The line to the caller on a POSIX system: the controlling terminal in raw
// mode, or the descriptors that a board hands its door (a terminal, pipes or
// a socket), read and written without blocking and waited for with poll,
// their flags left as the board gave them, at every moment. The signal handlers note breaks
// and resizes and wake the wait through a pipe; the picture's child is a
// process of its own.
#pragma once

#include "platform/line.h"
#include "platform/posix/command_interpreter.h"

namespace quelm {

// One end of the line, and whose its flags are.
struct LineEnd {
  enum class Kind {
    kOwn,     // opened by the program: /dev/tty, or the board's terminal or pipe anew
    kSocket,  // the board's socket
    // The board's own description, whose flags stay as they are: a terminal or
    // pipe that could not be opened anew (no /proc), or a file or device such
    // as /dev/null, which never blocks.
    kSharedTerminal,
    kSharedPipe,
    kSharedFile,
  };
  int fd = -1;
  Kind kind = Kind::kOwn;
};

class PosixLine final : public Line {
 public:
  PosixLine() = default;
  PosixLine(const PosixLine&) = delete;
  PosixLine& operator=(const PosixLine&) = delete;

  bool Open(Connection& connection, char* message, std::size_t size) override;
  void Close(bool at_once) override;
  int QuitByte() override;

  LineReady Wait(LineWaitFor what, int timeout_ms) override;
  long ReadKeys(std::uint8_t* bytes, std::size_t size) override;
  long Write(const char* bytes, std::size_t count) override;

  bool WindowChanged() override;
  bool MeasureWindow(int& columns, int& rows) override;
  int Breaks() override;
  void NoteBreak() override;

  bool StartChild(const char* tail, const PictureFolders& folders) override;
  long ReadChild(std::uint8_t* bytes, std::size_t size) override;
  void BreakChild() override;
  void EndChild() override;
  void FinishChild() override;

 private:
  bool OpenDoor(Connection& connection, char* message, std::size_t size, int& in);
  bool OpenTerminal(char* message, std::size_t size, int& tty);
  static LineEnd EndFor(int fd, int access);
  void CloseOwnEnds();
  void DrainWake();

  int tty_ = -1;  // where keys come from, once open
  LineEnd keys_;
  LineEnd out_;
  bool is_terminal_ = false;
  int wake_read_ = -1;
  ChildProgram child_;
  ChildRoom child_room_;
};

}  // namespace quelm
