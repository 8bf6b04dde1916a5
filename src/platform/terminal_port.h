// The console port of the real program: the caller's terminal, drawn by the
// renderer and read through the key decoder, over the line that the system's
// port gives it (line.h): the controlling terminal in raw mode, or a door's
// connection. The session's rules live here, the same on every system: the
// type-ahead, the idle and time limits, the window's size, Ctrl-Break, the
// picture's child drawn through the ANSI driver, and a hang-up that keeps an
// answer whose Enter arrived.
#pragma once

#include <cstddef>

#include "console/console_port.h"
#include "platform/ansi_driver.h"
#include "platform/connection.h"
#include "platform/key_decoder.h"
#include "platform/key_ring.h"
#include "platform/line.h"
#include "platform/output_buffer.h"
#include "platform/picture_folders.h"
#include "platform/renderer.h"
#include "platform/session_limits.h"
#include "platform/telnet.h"
#include "platform/terminal_settings.h"

namespace quelm {

inline constexpr int kHangUpExitCode = 255;

class TerminalPort : public ConsolePort, private KeySink, private KeyQueue {
 public:
  explicit TerminalPort(Line& line, const Connection& connection = {});
  ~TerminalPort() override;
  TerminalPort(const TerminalPort&) = delete;
  TerminalPort& operator=(const TerminalPort&) = delete;

  // Takes over the controlling terminal, or the door's connection; false, with
  // a message, when there is none or it cannot draw the page.
  bool Open(char* message, std::size_t size);
  // The exit code of the session: that of the program, unless the caller hung
  // up (255) or the idle limit or the caller's time ended it.
  int ExitCode(int program_exit_code) const {
    if (limit_exit_code_ != 0) return limit_exit_code_;
    return gone_ ? kHangUpExitCode : program_exit_code;
  }
  // Gives the terminal back with the modes it had; the screen stays.
  void Close();
  // The connection as the line was opened: a door's may have fallen back to
  // standard input and output.
  const Connection& connection() const { return connection_; }
  // Where the pictures are looked for after the current folder, in order.
  PictureFolders& picture_folders() { return picture_folders_; }

  void Present(const TextPage& page) override;
  bool WaitKey(const TextPage& page, PcKey& key) override;
  bool TakeBreak() override;
  void FlushTypeAhead() override;
  void Execute(const char* path, const char* tail, TextPage& page) override;

 private:
  // KeySink: keys the terminal sends.
  void Key(PcKey key) override;
  void Break() override;
  void CursorPlace(int row, int column) override;
  // KeyQueue: the ANSI driver's answers.
  void QueueKey(std::uint8_t code) override;

  // The session is over: the caller hung up, or a limit ran out.
  bool Ending() const { return gone_ || limit_exit_code_ != 0; }
  void Show(const TextPage& page);
  void Draw(const TextPage& page, int first_row);
  void CheckLimits(const TextPage& page);
  int LimitWaitMs() const;
  void ShowWarning(const TextPage& page, LimitEvent warning);
  void PutWarning(TextPage& page, int first_row) const;
  void TakeKeysLeftOnTheLine();
  bool ReadTerminal();
  int KeyPauseMs() const;
  bool WindowToMeasure() { return line_.WindowChanged() || size_answer_new_; }
  void CheckWindow();
  void AskTheSize();
  void ShowSmallWindowNotice(int columns, int rows);
  void ShowSmallWindowNoticeAsCells(int columns, int rows, ScreenSize smallest);
  void WriteTerminal(const char* bytes, std::size_t count);
  void WriteAll(const char* bytes, std::size_t count);
  bool WaitUntilWritable();
  static void DrainOutput(void* port, const char* bytes, std::size_t count);

  Line& line_;
  Connection connection_;
  bool open_ = false;
  LimitEvent warning_ = LimitEvent::kNone;  // on the bottom row until the next key
  int limit_exit_code_ = 0;
  TelnetReader telnet_;
  SessionLimits limits_;
  bool gone_ = false;
  bool gave_way_ = false;  // output gave way to a stop: it never waits again
  bool too_small_ = false;
  bool blank_window_ = true;  // a line that draws cells blanks its window first
  int rows_shown_ = kRows;
  // The caller's terminal asked for its size, where the line cannot tell it,
  // and its answer, which may come late.
  bool size_asked_ = false;
  bool size_answered_ = false;
  bool size_answer_new_ = false;
  ScreenSize size_answer_;
  bool child_running_ = false;
  int breaks_taken_ = 0;
  TerminalSettings settings_;
  PictureFolders picture_folders_;
  Renderer renderer_;
  TextPage view_;  // the page as a window of 24 rows shows it
  KeyDecoder decoder_;
  OutputBuffer out_;
  KeyRing type_ahead_;
  AnsiDriver driver_;
};

}  // namespace quelm
