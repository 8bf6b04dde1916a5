// DOS's console output and its ANSI driver, drawing what a child program writes
// onto the text page as they do on an 80 x 25 colour screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/text_page.h"

namespace quelm {

// Where the driver puts the keys of its answer to a status request.
class KeyQueue {
 public:
  virtual ~KeyQueue() = default;
  virtual void QueueKey(std::uint8_t code) = 0;
};

class AnsiDriver {
 public:
  // Draws bytes onto the page at the page's cursor and leaves the cursor where
  // the bytes leave it. The driver's own state (attribute, wrap, saved
  // position, a sequence cut short, DOS's column counter) lasts from one call
  // to the next, and from one picture to the next.
  void Write(const std::uint8_t* bytes, std::size_t count, TextPage& page, KeyQueue& keys);

  // Whether two drivers would go on alike from here whatever bytes came next:
  // the same attribute, wrap, saved position, parser state, parameter buffer
  // and DOS count, so that a test can hold the paths that take many bytes at
  // once to the byte-at-a-time parser's state, not only to its page.
  bool SameStateAs(const AnsiDriver& other) const;

 private:
  enum class ParseState : std::uint8_t { kText, kEscape, kParameters, kQuoted };

  // The cursor and the page as one Write call sees them: kept apart from the
  // page so that the cell stores of the drawing loops cannot alias the cursor.
  struct Screen {
    TextPage* page;
    int column;
    int row;
    // The page row that holds the screen's top row while scrolls are pending.
    int top_row;
    // Where the cursor's row is stored.
    std::uint8_t* row_cells;
    // The driver's attribute and DOS's column count while the call lasts.
    std::uint8_t attribute;
    std::uint8_t dos_column;
    KeyQueue* keys;
  };

  const std::uint8_t* DrawTextAndSequences(const std::uint8_t* next, const std::uint8_t* end,
                                           Screen& screen);
  const std::uint8_t* DrawGlyphRun(const std::uint8_t* next, const std::uint8_t* end,
                                   Screen& screen);
  void ConsoleOutput(std::uint8_t byte, Screen& screen);
  void DriverInput(std::uint8_t byte, Screen& screen);
  void StartParameters();
  // Reads and runs an ESC [ sequence of numbers, semicolons and a final
  // letter at once; null when the sequence is cut short by the end of the
  // bytes or holds anything else, with nothing done that the byte-at-a-time
  // parser does not do again.
  const std::uint8_t* RunWholeSequence(const std::uint8_t* escape, const std::uint8_t* end,
                                       Screen& screen);
  const std::uint8_t* ReadSequenceDigitByDigit(const std::uint8_t* escape, const std::uint8_t* end,
                                               Screen& screen);
  // Runs a sequence whose parameters are read, on its final byte at `last`;
  // null when that byte is one the byte-at-a-time parser must take.
  const std::uint8_t* EndSequence(const std::uint8_t* escape, const std::uint8_t* last,
                                  const std::uint8_t* end, std::uint8_t last_parameter,
                                  Screen& screen);
  const std::uint8_t* AfterRepeatedSaves(const std::uint8_t* next, const std::uint8_t* end,
                                         Screen& screen);
  void ParameterByte(std::uint8_t byte, Screen& screen);
  void QuotedByte(std::uint8_t byte);
  void NextParameter();
  void Draw(std::uint8_t byte, Screen& screen);
  void PutGlyph(std::uint8_t byte, Screen& screen);
  void LineFeed(Screen& screen);
  std::uint8_t* RowCells(const Screen& screen, int row);

  void RunCommand(std::uint8_t final_byte, Screen& screen);
  // Moves the cursor by the first parameter's count (at least 1) of steps.
  void MoveCursor(int columns, int rows, Screen& screen);
  void SetCursorPosition(Screen& screen) const;
  void SelectGraphicRendition(Screen& screen) const;
  // The attribute an `m` with the parameters up to `last_parameter` gives.
  std::uint8_t Rendered(std::uint8_t attribute, std::uint8_t last_parameter) const;
  void SetMode(bool set, Screen& screen);
  void ReportStatus(const Screen& screen) const;
  static void FillRow(std::uint8_t* cell, std::uint8_t character, std::uint8_t attribute,
                      int from_column = 0);
  void ClearPage(Screen& screen, std::uint8_t attribute);
  void PutRowsInOrder(Screen& screen);

  std::uint8_t attribute_ = kLightGreyOnBlack;
  bool wrap_ = true;
  int saved_column_ = 0;
  int saved_row_ = 0;
  ParseState state_ = ParseState::kText;
  std::uint8_t quote_ = 0;
  // DOS's own count of the columns it has written, on which TAB stops fall.
  std::uint8_t dos_column_ = 0;
  // The driver's parameter buffer: 8-bit values and an 8-bit index that wraps,
  // as on DOS, so that the 257th parameter lands on the first.
  std::array<std::uint8_t, 256> parameters_{};
  std::uint8_t last_parameter_ = 0;
  // Row 25, one below the screen: what is written there lands here, unseen.
  std::array<std::uint8_t, kColumns * 2> below_screen_{};
};

}  // namespace quelm
