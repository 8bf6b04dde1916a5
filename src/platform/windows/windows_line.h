// The line to the caller on Windows: the console (the program's own, or a
// door's standard input and output when they are a console), a door's pipes
// or files, or a telnet socket that the board hands down. Keys and the
// picture's output are waited for with the system's events: the console's
// input handle, a reading thread's event for a pipe, an overlapped read for a
// socket, the picture's stand-in's event, and the control note's wake for a
// break. The page goes to a pipe through a writing thread's buffer and to a
// socket through an overlapped send, so that neither can hold the session up;
// a console takes the page's cells at once (console_screen.h).
#pragma once

#include <windows.h>
#include <winsock2.h>

#include "platform/line.h"
#include "platform/windows/console_screen.h"
#include "platform/windows/picture_stand_in.h"
#include "platform/windows/pipe_reader.h"
#include "platform/windows/pipe_writer.h"
#include "platform/windows/socket_link.h"

namespace quelm {

class WindowsLine final : public Line {
 public:
  WindowsLine() = default;
  ~WindowsLine();
  WindowsLine(const WindowsLine&) = delete;
  WindowsLine& operator=(const WindowsLine&) = delete;

  bool Open(Connection& connection, char* message, std::size_t size) override;
  void Close(bool at_once) override;
  int QuitByte() override;

  LineReady Wait(LineWaitFor what, int timeout_ms) override;
  long ReadKeys(std::uint8_t* bytes, std::size_t size) override;
  long Write(const char* bytes, std::size_t count) override;

  bool DrawsCells() override;
  void DrawCells(const TextPage& page, int rows, bool blank_window) override;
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
  // What each direction of the line is.
  enum class End { kNone, kConsole, kPipe, kSocket };

  bool OpenDoor(Connection& connection, char* message, std::size_t size);
  bool OpenConsole(char* message, std::size_t size);
  bool TakeEnds(char* message, std::size_t size);
  bool KeysThere();
  HANDLE KeysEvent();
  bool Writable();
  HANDLE WritableEvent();
  long WriteToConsole(const char* bytes, std::size_t count);

  End input_ = End::kNone;
  End output_ = End::kNone;
  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE out_ = INVALID_HANDLE_VALUE;
  bool own_console_ = false;  // CONIN$ and CONOUT$, opened here
  SOCKET socket_ = INVALID_SOCKET;
  ConsoleKeys console_keys_;
  PipeReader pipe_reader_;
  PipeWriter pipe_writer_;
  SocketLink socket_link_;
  PictureStandIn picture_;
  bool picture_running_ = false;
};

}  // namespace quelm
