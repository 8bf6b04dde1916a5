// Keys as a terminal sends them, and the two forms typed as a user types
// them: what the end-to-end tests send, on every system the program is
// tested on.
#pragma once

#include <string_view>

namespace quelm::e2e {

// Keys as xterm sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kQuit = "\x1c";  // Ctrl-\, the terminal's quit character
inline constexpr std::string_view kPgDn = "\x1b[6~";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kDel = "\x1b[3~";
inline constexpr std::string_view kF7 = "\x1b[18~";
inline constexpr std::string_view kF10 = "\x1b[21~";
}  // namespace keys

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
