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

// One answer of a form as a user gives it: they wait until the question shows
// and the cursor stands behind it, then type.
struct FormInput {
  // The entry label or yes/no question at column 35 of row 16 that the cursor
  // waits behind; empty for a note line.
  std::string_view question;
  // A note line is typed from column 40 of this row.
  int note_row = 0;
  // The keys as the terminal sends them, Enter included.
  std::string_view keys;
  // A key with two codes answers two yes/no questions at once.
  int answers = 1;
};

testing::AssertionResult WaitForInput(PtySession& session, const FormInput& input);

// The keys of a typed string one by one: an escape sequence or a UTF-8
// character is one key.
std::vector<std::string_view> SplitKeys(std::string_view keys);

// Types the inputs key by key, each once its question shows. `at_each_wait`,
// if given, is called when a question shows, with the answers given so far.
void TypeInputs(PtySession& session, std::span<const FormInput> inputs,
                const std::function<void(int answered)>& at_each_wait = {});

// The answers of the reference files tests/data/*.golden, as typed: empty and
// over-long ones, é typed as UTF-8, Y, y, Ctrl-Z, n, Enter, Escape and digits
// at the yes/no questions, PgDn answering two of them, and an arrow key at the
// application's last one whose second code the first note must not take.
inline constexpr FormInput kOrderInputs[] = {
    {"Alias: ", 0, "Ray\r"},
    {"Real Name: ", 0, "Ray Sharpe\r"},
    {"Fax Number: ", 0, "\r"},
    {"Data Number: ", 0, "(613)555-0142\r"},
    {"Voice Number: ", 0, "(613)555-0143\r"},
    {"Modem Speed: ", 0, "14400\r"},
    {"Net. Address: ", 0, "1:163/555 and 99:9/9 QuelmNet\r"},
    {"Ansi Menus Y/N:", 0, "y"},
    {"A Basic Ansi Add Y/N:", 0, "\x1b"},
    // 0, then the scan code 81, Q, for "R.I.P. Menus Y/N:".
    {"An Animated Ansi Add Y/N:", 0, keys::kPgDn, 2},
    {"A Basic RIP Add Y/N:", 0, "Y"},
    {"Animated RIP Add Y/N:", 0, "7"},
    {"", 3, "A dragon over a city skyline, in blues and purples.\r"},
    {"", 4, "\r"},
    {"", 5, "Anyone\r"},
    {"", 8, "\r"},
    {"", 9, "Thanks!\r"},
    {"", 10, "\r"},
};

inline constexpr FormInput kApplicationInputs[] = {
    {"Alias: ", 0, "Zed Quelm\r"},
    {"Real Name: ", 0, "\r"},
    {"D.O.B.: ", 0, "12/31/75\r"},
    {"Fax Number: ", 0, "(416)555-0101 ext. 4477 after six\r"},
    {"Data Number: ", 0, "(416)555-0199\r"},
    {"Voice Number: ", 0, "\r"},
    {"Street Address: ", 0, "12 Elm Street\r"},
    {"City: ", 0, "Montr\u00e9al\r"},
    {"Postal Code: ", 0, "H2X 1Y4\r"},
    {"Prov: ", 0, "QC\r"},
    {"Modem Type: ", 0, "US Robotics Courier HST 16.8\r"},
    {"Programing Y/N:", 0, "Y"},
    {"Ansi Screens Y/N:", 0, "\x1a"},
    {"R.I.P. Screens Y/N:", 0, "n"},
    {"Couriering Y/N:", 0, "\r"},
    {"Any Other Talents Y/N:", 0, keys::kUp},
    {"", 3, "I draw ANSI and would like to join a group that does the same.\r"},
    {"", 4, "\r"},
    {"", 5, "References on request.\r"},
    {"", 8, "none\r"},
    {"", 9, "\r"},
    {"", 10, "  two leading blanks kept\r"},
};

}  // namespace quelm::e2e
