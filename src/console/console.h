// The text console: the eight operations the program draws and reads with,
// over the text page, and the two ways the console stops the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/bounded_text.h"
#include "console/console_port.h"
#include "console/text_page.h"

namespace quelm {

// Unwinds a stop to the program's entry point, carrying the exit code.
struct ProgramStop {
  int exit_code;
};

inline constexpr int kBreakExitCode = 255;

// The line editor's buffer holds at most this many characters.
inline constexpr int kLineBufferSize = 126;

class Console {
 public:
  explicit Console(ConsolePort& port);

  // Places are 1-based, column first.
  void PutScreen(const ScreenImage& image);
  void MoveCursor(int column, int row);
  void SetTextColor(int colour);
  void WriteText(std::string_view text);
  void WriteChar(std::uint8_t ch);
  void EndLine();
  std::uint8_t GetKey();
  template <int N>
  void ReadLine(BoundedText<N>& text, int limit) {
    std::string_view line = ReadEditedLine();
    text.Assign(line.substr(0, static_cast<std::size_t>(limit)));
  }

  // Ends the program after a failed operation: the message "Runtime error NNN
  // at SSSS:OOOO." at the cursor, then the stop with the error number.
  [[noreturn]] void RuntimeStop(int error, std::uintptr_t location);
  // Acts on a Ctrl-Break: "^C" and a line end at the cursor, then the stop with 255.
  [[noreturn]] void BreakStop();

  // Runs a program as a child; its output is drawn on the page.
  void Execute(const char* path, const char* tail);

  TextPage& page() { return page_; }
  const TextPage& page() const { return page_; }
  std::uint8_t attribute() const { return attribute_; }
  ConsolePort& port() { return port_; }

 private:
  void PutGlyph(std::uint8_t ch);
  void Backspace();
  void LineFeed();
  void CheckBreak();
  std::string_view ReadEditedLine();
  void TypeIntoLine(std::uint8_t ch);
  void EraseLastOfLine();

  ConsolePort& port_;
  TextPage page_;
  std::uint8_t attribute_ = kLightGreyOnBlack;
  bool scan_pending_ = false;
  std::uint8_t pending_scan_ = 0;
  // The line editor's buffer; what stood in it stays for Ctrl-D and Ctrl-F.
  char line_[kLineBufferSize] = {};
  int line_length_ = 0;
  int template_length_ = 0;
};

}  // namespace quelm
