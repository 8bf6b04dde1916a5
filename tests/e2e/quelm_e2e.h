// What the end-to-end tests of the program share: the pictures as a terminal
// must show them, the terminal as the user had it, the reference form files,
// and the two forms typed as a user types them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_page.h"
#include "e2e/form_inputs.h"
#include "e2e/pty_session.h"

namespace quelm::e2e {

inline constexpr int kDarkGrey = 8;
inline constexpr int kWhite = 15;
inline constexpr char32_t kCheckMark = U'\u221A';

inline constexpr char kApplicationFile[] = "QUELM_A.$$$";
inline constexpr char kOrderFile[] = "QUELM_O.$$$";

// How the terminal shows the code page's characters: as themselves in a
// UTF-8 locale, as their nearest ASCII characters in any other.
enum class Glyphs { kUnicode, kAscii };

// Every cell of the image's rows first to last shows the image's character in
// the image's colours; a blank, only its background. The screen shows them
// `rows_up` rows higher than the image has them, as a window that starts
// further down the page does.
testing::AssertionResult ShowsImage(const PtySession& session, const ScreenImage& image,
                                    int first_row = 1, int last_row = kRows,
                                    Glyphs glyphs = Glyphs::kUnicode, int rows_up = 0);

// Every cell's character and colours and the cursor, to tell whether a page
// came back whole.
struct ScreenShot {
  struct Cell {
    char32_t ch = 0;
    Rgb fg;
    Rgb bg;
    bool operator==(const Cell&) const = default;
  };
  std::vector<Cell> cells;
  Place cursor;
};
ScreenShot TakeScreenShot(const PtySession& session);
testing::AssertionResult SameScreen(const ScreenShot& expected, const PtySession& session);

// The terminal's modes, autowrap and cursor as they were before the start.
void ExpectTerminalRestored(PtySession& session);

// The reference files of the forms' in-process tests, and their first lines.
std::string Golden(const char* name);
std::string FirstLines(const std::string& file, int count);

// "Runtime error NNN at XXXX:XXXX." anywhere on the screen, wrapped or not.
testing::AssertionResult ShowsRuntimeError(const PtySession& session, int error);

testing::AssertionResult WaitForInput(PtySession& session, const FormInput& input);

// The keys of a typed string one by one: an escape sequence or a UTF-8
// character is one key.
std::vector<std::string_view> SplitKeys(std::string_view keys);

// Types the inputs key by key, each once its question shows. `at_each_wait`,
// if given, is called when a question shows, with the answers given so far.
void TypeInputs(PtySession& session, std::span<const FormInput> inputs,
                const std::function<void(int answered)>& at_each_wait = {});

}  // namespace quelm::e2e
