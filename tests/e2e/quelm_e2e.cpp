/*
 * Compares the emulated terminal's screen with page images, earlier screens and expected messages,
 * and types form input in step with the program. The screen checks read cells through the session
 * and return a gtest result whose failure text carries details, mostly with the whole screen. Two
 * cells match by one shared rule that ignores the foreground of blanks. Typing goes input by
 * input: wait until the program is ready, call the caller's hook, then send the keys one at a
 * time. Screen places count from 1, image offsets from 0.
 */
#include "e2e/quelm_e2e.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/cp437.h"
#include "support/runtime_error_text.h"

namespace quelm::e2e {

namespace {

constexpr int kEntryColumn = 35;
constexpr int kEntryRow = 16;
constexpr int kNoteColumn = 40;
constexpr int kMismatchesShown = 5;

// The ASCII table's entry is made unsigned first, so that a signed `char` could not be
// sign-extended into a large code point.
char32_t GlyphOf(std::uint8_t byte, Glyphs glyphs) {
  if (glyphs == Glyphs::kAscii) return static_cast<unsigned char>(kCp437ToAscii[byte]);
  return kCp437ToUnicode[byte];
}

// Handles code points up to U+FFFF, which take at most three bytes. For example, U+00E9 becomes C3
// A9 and U+221A becomes E2 88 9A.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Literals are joined to named strings: GCC 12 takes a literal joined to a
// temporary for an overlapping copy (-Wrestrict) in a Release build.
std::string Describe(const ScreenShot::Cell& cell) {
  const std::string ch = Utf8Of(cell.ch);
  return "'" + ch + "' " + testing::PrintToString(cell.fg) + " on " +
         testing::PrintToString(cell.bg);
}

bool IsBlank(char32_t c) {
  return c == U' ' || c == U'\u00A0';
}

// A blank shows only its background: its foreground cannot be seen, and the
// renderer neither sends it nor resends a blank whose foreground alone changed.
bool LooksSame(const ScreenShot::Cell& a, const ScreenShot::Cell& b) {
  if (IsBlank(a.ch) && IsBlank(b.ch)) return a.bg == b.bg;
  return a == b;
}

ScreenShot::Cell CellAt(const PtySession& session, int col, int row) {
  return {session.CellChar(col, row), session.CellFg(col, row), session.CellBg(col, row)};
}

}  // namespace

testing::AssertionResult ShowsImage(const PtySession& session, const ScreenImage& image,
                                    int first_row, int last_row, Glyphs glyphs, int rows_up) {
  std::ostringstream mismatches;
  int count = 0;
  for (int row = first_row; row <= last_row; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      // The image holds two bytes per cell, the character and then its attribute.
      const std::size_t at = static_cast<std::size_t>(CellOffset(col - 1, row - 1));
      const std::uint8_t attribute = image[at + 1];
      // The low four bits are the foreground and the next three the background; the top bit is not
      // compared. Attribute 0x1E expects colour 14 on colour 1, and so does 0x9E.
      const ScreenShot::Cell expected{GlyphOf(image[at], glyphs), VgaColour(attribute & 0x0F),
                                      VgaColour((attribute >> 4) & 0x07)};
      // With `rows_up` 1, image row 5 is looked up on screen row 4, so `first_row` must be greater
      // than `rows_up`.
      const ScreenShot::Cell shown = CellAt(session, col, row - rows_up);
      if (LooksSame(shown, expected)) continue;
      // All mismatches are counted, but just the first few are described.
      if (++count <= kMismatchesShown) {
        mismatches << "column " << col << ", row " << row - rows_up << ": " << Describe(shown)
                   << " instead of " << Describe(expected) << "\n";
      }
    }
  }
  if (count == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << count << " cells differ from the picture, among them\n"
                                     << mismatches.str() << session.Screen();
}

ScreenShot TakeScreenShot(const PtySession& session) {
  ScreenShot shot;
  for (int row = 1; row <= kRows; ++row) {
    // Cells are stored row by row. `SameScreen` relies on this to turn an index back into a place:
    // with 80 columns, index 85 is column 6, row 2.
    for (int col = 1; col <= kColumns; ++col) shot.cells.push_back(CellAt(session, col, row));
  }
  shot.cursor = session.Cursor();
  return shot;
}

testing::AssertionResult SameScreen(const ScreenShot& expected, const PtySession& session) {
  const ScreenShot now = TakeScreenShot(session);
  for (std::size_t i = 0; i < now.cells.size(); ++i) {
    // `expected` must hold as many cells as a full shot, as one from `TakeScreenShot` does.
    if (LooksSame(now.cells[i], expected.cells[i])) continue;
    return testing::AssertionFailure()
           << "column " << i % kColumns + 1 << ", row " << i / kColumns + 1 << " shows "
           << Describe(now.cells[i]) << " instead of " << Describe(expected.cells[i]) << "\n"
           << session.Screen();
  }
  if (now.cursor != expected.cursor) {
    return testing::AssertionFailure() << "the cursor is at " << testing::PrintToString(now.cursor)
                                       << " instead of " << testing::PrintToString(expected.cursor);
  }
  return testing::AssertionSuccess();
}

void ExpectTerminalRestored(PtySession& session) {
  EXPECT_EQ(session.ModeChanges(), "");
  EXPECT_TRUE(session.Autowrap()) << "autowrap left off";
  EXPECT_TRUE(session.CursorVisible()) << "the cursor left hidden";
}

std::string Golden(const char* name) {
  // Binary mode keeps the CR LF pairs that `FirstLines` looks for.
  std::ifstream in(std::filesystem::path(QUELM_SOURCE_DIR) / "tests/data" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FirstLines(const std::string& file, int count) {
  std::size_t end = 0;
  // Each round moves `end` just past the next CR LF: in "A\r\nB\r\n" it goes from 0 to 3 to 6. The
  // file must have at least `count` such line ends.
  for (int i = 0; i < count; ++i) end = file.find("\r\n", end) + 2;
  return file.substr(0, end);
}

testing::AssertionResult ShowsRuntimeError(const PtySession& session, int error) {
  std::string screen;
  // The rows are joined without a separator, so a message that wraps at the last column stays in
  // one piece.
  for (int row = 1; row <= kRows; ++row) screen += session.Text(row);
  if (test::ContainsRuntimeError(screen, error)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "no runtime error " << error << " on the screen\n"
                                     << session.Screen();
}

testing::AssertionResult WaitForInput(PtySession& session, const FormInput& input) {
  // An input without a question is recognised by the cursor's place alone.
  if (input.question.empty()) {
    return session.WaitForCursor({kNoteColumn, input.note_row});
  }
  // The length in bytes also serves as the width in columns, so a question must be plain ASCII.
  const int length = static_cast<int>(input.question.size());
  const Place behind{kEntryColumn + length, kEntryRow};
  const std::string question(input.question);
  return session.WaitUntil(
      [&] {
        // Text and cursor must both be right at the same moment, since the text can appear before
        // the cursor has reached its place.
        return session.Text(kEntryColumn, kEntryRow, length) == input.question &&
               session.Cursor() == behind;
      },
      "\"" + question + "\" with the cursor behind it");
}

// The returned views point into the caller's characters, which must outlive them.
std::vector<std::string_view> SplitKeys(std::string_view keys) {
  std::vector<std::string_view> split;
  while (!keys.empty()) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(keys[0]);
    // A control sequence runs to its final byte, 0x40 to 0x7E: "\x1b[3~" is one key of four bytes.
    // An ESC without "[" after it is a key by itself.
    if (lead == 0x1B && keys.size() > 1 && keys[1] == '[') {
      length = 2;
      while (length < keys.size() && (keys[length] < 0x40 || keys[length] > 0x7E)) ++length;
      ++length;
    } else if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    // A sequence or character cut short at the end of the string would reach past it; what is left
    // becomes the last key.
    length = std::min(length, keys.size());
    split.push_back(keys.substr(0, length));
    keys.remove_prefix(length);
  }
  return split;
}

void TypeInputs(PtySession& session, std::span<const FormInput> inputs,
                const std::function<void(int answered)>& at_each_wait) {
  int answered = 0;
  for (const FormInput& input : inputs) {
    // A failed ASSERT returns from this function alone, so the caller goes on unless it checks for
    // a fatal failure.
    ASSERT_TRUE(WaitForInput(session, input));
    if (at_each_wait) at_each_wait(answered);
    for (std::string_view key : SplitKeys(input.keys)) session.Send(key);
    // Added after the keys are sent, so the hook sees the answers of earlier inputs, starting from
    // 0.
    answered += input.answers;
  }
}

}  // namespace quelm::e2e
