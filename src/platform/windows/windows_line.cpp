#include "platform/windows/windows_line.h"

#include <cstdint>
#include <cstdio>

#include "platform/windows/control_note.h"

namespace quelm {

namespace {

constexpr int kQuitByte = 0x1C;  // Ctrl-\, as on a terminal left as it came

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

bool IsOpen(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool IsSet(HANDLE event) {
  return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace

WindowsLine::~WindowsLine() {
  Close(true);
}

// A door talks over what the board handed it: a socket, or standard input
// and output (a console, pipes or files). Some boards name handle 0 as the
// "socket" of a door that is in fact on standard input and output.
bool WindowsLine::OpenDoor(Connection& connection, char* message, std::size_t size) {
  if (connection.socket) {
    const auto socket = static_cast<SOCKET>(connection.board_socket);
    if (!StartSockets()) {
      std::snprintf(message, size, "quelm: the system has no sockets to give (WSAStartup)");
      return false;
    }
    if (IsSocket(socket)) {
      socket_ = socket;
      input_ = output_ = End::kSocket;
      return true;
    }
    if (connection.board_socket != 0) {
      std::snprintf(message, size, "quelm: handle %llu is not a socket",
                    static_cast<unsigned long long>(connection.board_socket));
      return false;
    }
    connection.socket = connection.telnet = false;
  }
  in_ = GetStdHandle(STD_INPUT_HANDLE);
  out_ = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsOpen(in_) || !IsOpen(out_)) {
    std::snprintf(message, size, "quelm: standard %s is not open",
                  IsOpen(in_) ? "output" : "input");
    return false;
  }
  input_ = IsConsole(in_) ? End::kConsole : End::kPipe;
  output_ = IsConsole(out_) ? End::kConsole : End::kPipe;
  return true;
}

// The console that the program was started in, whatever its standard input
// and output are: Windows' /dev/tty.
bool WindowsLine::OpenConsole(char* message, std::size_t size) {
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
  in_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, 0,
                    nullptr);
  out_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, 0,
                     nullptr);
  own_console_ = true;
  if (!IsOpen(in_) || !IsOpen(out_)) {
    std::snprintf(message, size, "quelm needs a console to run in (it has none: error %lu)",
                  GetLastError());
    return false;
  }
  input_ = output_ = End::kConsole;
  return true;
}

bool WindowsLine::TakeEnds(char* message, std::size_t size) {
  if (input_ == End::kConsole && !TakeConsoleInput(in_, message, size)) return false;
  if (output_ == End::kConsole && !TakeConsoleOutput(out_, message, size)) return false;
  if ((input_ == End::kPipe && !pipe_reader_.Start(in_)) ||
      (output_ == End::kPipe && !pipe_writer_.Start(out_)) ||
      (input_ == End::kSocket && !socket_link_.Start(socket_))) {
    std::snprintf(message, size, "quelm cannot start: no thread or event for the line (error %lu)",
                  GetLastError());
    return false;
  }
  return true;
}

// Each step that fails undoes the ones before it.
bool WindowsLine::Open(Connection& connection, char* message, std::size_t size) {
  g_control_note.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_control_note.wake == nullptr) {
    std::snprintf(message, size, "quelm cannot start: no event to be had (error %lu)",
                  GetLastError());
    return false;
  }
  const bool opened =
      connection.door ? OpenDoor(connection, message, size) : OpenConsole(message, size);
  if (opened) InstallControlHandlers();
  if (!opened || !TakeEnds(message, size)) {
    Close(true);
    return false;
  }
  g_control_note.resized = 1;
  return true;
}

// The console takes each write whole before it returns. What a socket's last
// send or a pipe's thread still holds goes out first, unless the line has
// stopped taking it (socket_link.h, pipe_writer.h).
void WindowsLine::Close(bool at_once) {
  FinishChild();
  socket_link_.Stop(at_once);
  pipe_writer_.Stop(at_once);
  pipe_reader_.Stop();
  GiveConsoleBack();
  if (own_console_) {
    for (HANDLE handle : {in_, out_}) {
      if (IsOpen(handle)) CloseHandle(handle);
    }
  }
  own_console_ = false;
  in_ = out_ = INVALID_HANDLE_VALUE;
  socket_ = INVALID_SOCKET;
  input_ = output_ = End::kNone;
  if (g_control_note.wake != nullptr) CloseHandle(g_control_note.wake);
  g_control_note.wake = nullptr;
}

int WindowsLine::QuitByte() {
  return kQuitByte;
}

// Whether keys (or the end of the line) are there now; asks for them if not.
bool WindowsLine::KeysThere() {
  switch (input_) {
    case End::kConsole:
      return console_keys_.Waiting(in_);
    case End::kPipe:
      pipe_reader_.Want();
      return IsSet(pipe_reader_.ready());
    case End::kSocket:
      socket_link_.WantKeys();
      return socket_link_.KeysThere();
    case End::kNone:
      break;
  }
  return false;
}

HANDLE WindowsLine::KeysEvent() {
  switch (input_) {
    case End::kConsole:
      return in_;
    case End::kPipe:
      return pipe_reader_.ready();
    case End::kSocket:
      return socket_link_.keys_event();
    case End::kNone:
      break;
  }
  return nullptr;
}

// The wake comes first among the handles: a break or a resize noted by the
// control handler ends the wait, even when the note came just before it.
LineReady WindowsLine::Wait(LineWaitFor what, int timeout_ms) {
  LineReady ready;
  HANDLE handles[4];
  DWORD count = 0;
  handles[count++] = g_control_note.wake;
  const bool watch_keys = what.keys && input_ != End::kNone;
  if (watch_keys) {
    ready.keys = KeysThere();
    if (!ready.keys) handles[count++] = KeysEvent();
  }
  if (what.child_output && picture_running_) handles[count++] = picture_.ready();
  if (what.writable) {
    ready.writable = Writable();
    if (!ready.writable) handles[count++] = WritableEvent();
  }
  const bool found = ready.keys || ready.writable;
  const DWORD wait = found ? 0 : timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  const DWORD result = WaitForMultipleObjects(count, handles, FALSE, wait);
  if (result == WAIT_FAILED) {
    ready.failed = true;
    return ready;
  }
  if (result == WAIT_TIMEOUT) {
    ready.timed_out = !found;
    return ready;
  }
  if (watch_keys && !ready.keys) ready.keys = KeysThere();
  if (what.child_output && picture_running_) ready.child_output = IsSet(picture_.ready());
  if (what.writable && !ready.writable) ready.writable = Writable();
  return ready;
}

long WindowsLine::ReadKeys(std::uint8_t* bytes, std::size_t size) {
  switch (input_) {
    case End::kConsole:
      return console_keys_.Read(in_, bytes, size);
    case End::kPipe:
      return pipe_reader_.Take(bytes, size);
    case End::kSocket:
      return socket_link_.ReadKeys(bytes, size);
    case End::kNone:
      break;
  }
  return kLineEnded;
}

// Whether the line takes more of the page now.
bool WindowsLine::Writable() {
  switch (output_) {
    case End::kPipe:
      return !pipe_writer_.Writing();
    case End::kSocket:
      return !socket_link_.Sending();
    case End::kConsole:
    case End::kNone:
      break;
  }
  return true;
}

HANDLE WindowsLine::WritableEvent() {
  return output_ == End::kPipe ? pipe_writer_.written() : socket_link_.sent_event();
}

// A write that fails (the console closed) means the caller is gone.
long WindowsLine::WriteToConsole(const char* bytes, std::size_t count) {
  constexpr std::size_t kMostAtOnce = 1 << 20;
  DWORD written = 0;
  const auto asked = static_cast<DWORD>(count < kMostAtOnce ? count : kMostAtOnce);
  if (!WriteFile(out_, bytes, asked, &written, nullptr)) return kLineEnded;
  return static_cast<long>(written);
}

long WindowsLine::Write(const char* bytes, std::size_t count) {
  switch (output_) {
    case End::kConsole:
      return WriteToConsole(bytes, count);
    case End::kPipe:
      return pipe_writer_.Write(bytes, count);
    case End::kSocket:
      return socket_link_.Write(bytes, count);
    case End::kNone:
      break;
  }
  return kLineEnded;
}

bool WindowsLine::DrawsCells() {
  return output_ == End::kConsole;
}

void WindowsLine::DrawCells(const TextPage& page, int rows, bool blank_window) {
  if (output_ == End::kConsole) DrawConsoleCells(out_, page, rows, blank_window);
}

bool WindowsLine::WindowChanged() {
  return g_control_note.resized != 0;
}

bool WindowsLine::MeasureWindow(int& columns, int& rows) {
  g_control_note.resized = 0;
  return output_ == End::kConsole && MeasureConsole(out_, columns, rows);
}

int WindowsLine::Breaks() {
  return g_control_note.breaks;
}

void WindowsLine::NoteBreak() {
  g_control_note.breaks.fetch_add(1);
}

bool WindowsLine::StartChild(const char* tail, const PictureFolders& folders) {
  if (!picture_.Start(tail, folders)) return false;
  picture_running_ = true;
  g_control_note.picture = &picture_;
  return true;
}

long WindowsLine::ReadChild(std::uint8_t* bytes, std::size_t size) {
  return picture_.Read(bytes, size);
}

void WindowsLine::BreakChild() {
  picture_.Stop();
}

void WindowsLine::EndChild() {
  picture_.Stop();
}

void WindowsLine::FinishChild() {
  g_control_note.picture = nullptr;
  picture_.Finish();
  picture_running_ = false;
}

}  // namespace quelm
