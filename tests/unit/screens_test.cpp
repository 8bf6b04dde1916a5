// The nine screen images against the places, texts and colours that the code
// writes next to, and against the blanks that it writes into.
#include "screens/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "named_images.h"

namespace quelm {
namespace {

// Columns and rows count from 1, as on the screen.
std::uint8_t CharAt(const ScreenImage& image, int column, int row) {
  // CellOffset counts from 0, hence the subtractions: column 26, row 20 is asked for as 25, 19.
  return image[CellOffset(column - 1, row - 1)];
}
std::uint8_t AttrAt(const ScreenImage& image, int column, int row) {
  // A cell is two bytes, the character and then its attribute.
  return image[CellOffset(column - 1, row - 1) + 1];
}
// The foreground is ignored because a blank does not show it. A blank on a coloured background
// counts as drawn, and so does a cell holding any character other than 20h, 00h included.
bool IsEmpty(const ScreenImage& image, int column, int row) {
  return CharAt(image, column, row) == 0x20 && (AttrAt(image, column, row) & 0x70) == 0;
}

// The code page 437 graphics that the pictures are drawn with; everything else
// in the expected texts is plain ASCII.
constexpr std::pair<char32_t, std::uint8_t> kGraphics[] = {
    {U'┌', 0xDA}, {U'┐', 0xBF}, {U'└', 0xC0}, {U'┘', 0xD9}, {U'─', 0xC4}, {U'│', 0xB3},
    {U'█', 0xDB}, {U'▄', 0xDC}, {U'▀', 0xDF}, {U'▌', 0xDD}, {U'▐', 0xDE}, {U'■', 0xFE},
};

// Gives one byte per character, so the size of the result is the number of cells that the text
// covers, whatever its length in UTF-8. ASCII passes through unchanged and the rest goes through
// kGraphics: "█" is E2 96 88, decodes to U+2588 and becomes DBh.
std::vector<std::uint8_t> Cp437(std::string_view utf8) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    // There is no check for the end of the text: it must hold whole sequences, as the literals in
    // kBindings do.
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += length;
    if (cp < 0x80) {
      bytes.push_back(static_cast<std::uint8_t>(cp));
      continue;
    }
    const auto* graphic = std::find_if(std::begin(kGraphics), std::end(kGraphics),
                                       [cp](const auto& g) { return g.first == cp; });
    EXPECT_NE(graphic, std::end(kGraphics))
        << "no code page byte for U+" << std::hex << static_cast<std::uint32_t>(cp);
    // The 0 holds the place of an unknown character, so that those after it are still compared at
    // their own columns.
    bytes.push_back(graphic == std::end(kGraphics) ? 0 : graphic->second);
  }
  return bytes;
}

// Colour letters of the expected attributes. A blank shows only its background,
// so for a blank only the background is compared.
constexpr std::pair<char, std::uint8_t> kColourLetters[] = {
    {' ', 0x07},  // light grey, for blanks on black
    {'W', 0x0F},  // white
    {'k', 0x08},  // dark grey
    {'c', 0x03},  // cyan
    {'C', 0x0B},  // light cyan
    {'b', 0x01},  // blue
    {'B', 0x1F},  // white on blue
    {'g', 0x02},  // green
    {'G', 0x0A},  // light green
    {'m', 0x05},  // magenta
    {'M', 0x0D},  // light magenta
    {'r', 0x04},  // red
    {'R', 0x0C},  // light red
    {'x', 0x4C},  // light red on red
    {'X', 0x4F},  // white on red
    {'v', 0x45},  // magenta on red
    {'S', 0x7F},  // white on light grey
    {'s', 0x78},  // dark grey on light grey
    {'q', 0x38},  // dark grey on cyan
    {'Q', 0x33},  // cyan on cyan
};

// '?' is not in the table, so a caller must deal with it before asking.
std::uint8_t Attribute(char letter) {
  for (const auto& [name, attribute] : kColourLetters) {
    if (name == letter) return attribute;
  }
  ADD_FAILURE() << "unknown colour letter " << letter;
  // No letter stands for FFh, and it has the blink bit set, so it cannot equal the attribute of an
  // image that passes the test for no blink.
  return 0xFF;
}

// A bound text: its first cell, its characters and their colours, one letter a
// cell; the last letter covers the rest of the text, and '?' leaves it unchecked.
struct Binding {
  // The first two members are filled by IMAGE, here and in Area and Prose, so they must stay first
  // and in this order.
  const ScreenImage& image;
  const char* image_name;
  // Column and row count from 1, as CharAt and AttrAt take them.
  int column;
  int row;
  std::string_view text;
  // Needs at least one letter, since the last one is looked up by size() - 1, and at most as many
  // letters as the text has cells.
  std::string_view colours;
};

// Expands to two initialisers, the image itself and its name as a string for the failure messages.
#define IMAGE(name) name, #name

// In "(O)rder a Screen" with "CcCk" the brackets are light cyan, the O is cyan and everything from
// the r on is dark grey. The captions of the viewer menu end in '?' because their shades vary
// along each word; the test of the shades below checks them instead.
const Binding kBindings[] = {
    {IMAGE(MainMenuScreen), 66, 2, "Jan. 01 '94", "W"},
    {IMAGE(MainMenuScreen), 28, 10, "- ■ █  Main Menu  █ ■ -", "bbbbbbBBBBBBBBBBBb"},
    {IMAGE(MainMenuScreen), 15, 13, "(O)rder a Screen", "CcCk"},
    {IMAGE(MainMenuScreen), 15, 14, "(A)pply to {Quelm}", "CcCk"},
    {IMAGE(MainMenuScreen), 15, 15, "(T)he Disclaimer", "CcCk"},
    {IMAGE(MainMenuScreen), 15, 16, "(D)uskNet?", "CcCk"},
    {IMAGE(MainMenuScreen), 44, 13, "(V)iew {Quelm} Screens", "CcCk"},
    {IMAGE(MainMenuScreen), 44, 14, "(S)end Us a Comment", "CcCk"},
    {IMAGE(MainMenuScreen), 44, 15, "(Q)uit Back to Dos", "CcCk"},
    // The select box: gaps at 37, 39, 40 and 42; the notice of the S key writes
    // over columns 25-50 of rows 19-21, and the key is read at column 34.
    {IMAGE(MainMenuScreen), 23, 18, "┌───────────── ─  ─ ─────────────┐",
     "WWGGGGggggkkkkkkkkkkkkkkggggGGGGWW"},
    {IMAGE(MainMenuScreen), 23, 19, "│                                │",
     "G                                G"},
    {IMAGE(MainMenuScreen), 23, 20, "   Select:                        ", "   WWWWWWW "},
    {IMAGE(MainMenuScreen), 23, 21, "│                                │",
     "G                                G"},
    {IMAGE(MainMenuScreen), 23, 22, "└───────────── ─  ─ ─────────────┘",
     "WWGGGGggggkkkkkkkkkkkkkkggggGGGGWW"},

    {IMAGE(DisclaimerScreen), 31, 2, "■ Disclaimer ■", "kcccccccccccck"},
    {IMAGE(DisclaimerScreen), 5, 4, "1) ", "cC "},
    {IMAGE(DisclaimerScreen), 5, 8, "2) ", "cC "},
    {IMAGE(DisclaimerScreen), 5, 11, "3) ", "cC "},
    {IMAGE(DisclaimerScreen), 5, 15, "Press ENTER to continue ", "W"},

    {IMAGE(NetworkInfoScreen), 30, 2, "■ DuskNet ■", "kccccccccck"},
    {IMAGE(NetworkInfoScreen), 4, 4, "That Is It?", "c"},
    {IMAGE(NetworkInfoScreen), 4, 12, "Who's in it?", "c"},
    {IMAGE(NetworkInfoScreen), 6, 14, "The Frozen Wastes", "W"},
    {IMAGE(NetworkInfoScreen), 40, 14, "42:100/1", "W"},
    {IMAGE(NetworkInfoScreen), 6, 15, "Midnight Oil", "W"},
    {IMAGE(NetworkInfoScreen), 40, 15, "42:100/2", "W"},
    {IMAGE(NetworkInfoScreen), 6, 16, "Static Garden", "W"},
    {IMAGE(NetworkInfoScreen), 40, 16, "42:100/3", "W"},
    {IMAGE(NetworkInfoScreen), 6, 17, "Pale Horse BBS", "W"},
    {IMAGE(NetworkInfoScreen), 40, 17, "42:100/4", "W"},
    {IMAGE(NetworkInfoScreen), 4, 23, "Press ENTER to continue  ", "W"},

    {IMAGE(ExitScreen), 57, 19, "Ansi By", "?"},
    {IMAGE(ExitScreen), 61, 20, "Vex", "?"},
    {IMAGE(ExitScreen), 61, 21, "{Quelm}", "?"},

    {IMAGE(ApplicationFormScreen), 1, 1, "┌───", "W"},
    {IMAGE(ApplicationFormScreen), 77, 1, "───┐", "W"},
    {IMAGE(ApplicationFormScreen), 1, 23, "└───", "W"},
    {IMAGE(ApplicationFormScreen), 77, 23, "───┘", "W"},
    {IMAGE(ApplicationFormScreen), 3, 2, "■ Personal Information ■", "WccccccccccccccccccccccW"},
    {IMAGE(ApplicationFormScreen), 40, 2, "■ Your Words ■", "WccccccccccccW"},
    {IMAGE(ApplicationFormScreen), 40, 7, "■ Comments ■", "WccccccccccW"},
    // The prompt box: gaps at 49, 51-58 and 60; the side bars shade from light
    // cyan at the ends to cyan, and row 17 tells the two forms apart.
    {IMAGE(ApplicationFormScreen), 32, 12, "┌──────────────── ─        ─ ────────────────┐",
     "WWCCCCCccccckkkkkkkkkkkkkkkkkkkkkkcccccCCCCCWW"},
    {IMAGE(ApplicationFormScreen), 32, 22, "└──────────────── ─        ─ ────────────────┘",
     "WWCCCCCccccckkkkkkkkkkkkkkkkkkkkkkcccccCCCCCWW"},
    {IMAGE(ApplicationFormScreen), 32, 13, "│", "C"},
    {IMAGE(ApplicationFormScreen), 77, 14, "│", "C"},
    {IMAGE(ApplicationFormScreen), 32, 15, "│", "c"},
    {IMAGE(ApplicationFormScreen), 77, 16, "│", "c"},
    {IMAGE(ApplicationFormScreen), 32, 17, "│", "W"},
    {IMAGE(ApplicationFormScreen), 77, 17, "│", "W"},
    {IMAGE(ApplicationFormScreen), 32, 18, "│", "c"},
    {IMAGE(ApplicationFormScreen), 77, 19, "│", "c"},
    {IMAGE(ApplicationFormScreen), 32, 20, "│", "C"},
    {IMAGE(ApplicationFormScreen), 77, 21, "│", "C"},
    {IMAGE(ApplicationFormScreen), 9, 4, "Alias(s): ", "W"},
    {IMAGE(ApplicationFormScreen), 8, 5, "Full Name: ", "W"},
    {IMAGE(ApplicationFormScreen), 11, 6, "D.O.B.: [  /  /  ]", "W"},
    {IMAGE(ApplicationFormScreen), 8, 7, "Fax Phone: (   )   -", "W"},
    {IMAGE(ApplicationFormScreen), 7, 8, "Data Phone: (   )   -", "W"},
    {IMAGE(ApplicationFormScreen), 6, 9, "Voice Phone: (   )   -", "W"},
    {IMAGE(ApplicationFormScreen), 3, 10, "Street Address: ", "W"},
    {IMAGE(ApplicationFormScreen), 13, 11, "City: ", "W"},
    {IMAGE(ApplicationFormScreen), 6, 12, "Postal Code: ", "W"},
    {IMAGE(ApplicationFormScreen), 6, 13, "Prov./State: ", "W"},
    {IMAGE(ApplicationFormScreen), 7, 14, "Modem Type: ", "W"},
    {IMAGE(ApplicationFormScreen), 3, 16, "■ What You Can Offer ■", "WccccccccccccccccccccW"},
    {IMAGE(ApplicationFormScreen), 3, 18, "[ ] Programing", "W"},
    {IMAGE(ApplicationFormScreen), 3, 19, "[ ] Ansi Screens", "W"},
    {IMAGE(ApplicationFormScreen), 3, 20, "[ ] R.I.P. Sreens", "W"},
    {IMAGE(ApplicationFormScreen), 3, 21, "[ ] Couriering", "W"},
    {IMAGE(ApplicationFormScreen), 3, 22, "[ ] Other Talents", "W"},

    {IMAGE(OrderFormScreen), 1, 1, "┌───", "W"},
    {IMAGE(OrderFormScreen), 77, 23, "───┘", "W"},
    {IMAGE(OrderFormScreen), 80, 12, "│", "W"},
    {IMAGE(OrderFormScreen), 3, 2, "■ Personal Information ■", "WccccccccccccccccccccccW"},
    {IMAGE(OrderFormScreen), 40, 2, "■ Your Words ■", "WccccccccccccW"},
    {IMAGE(OrderFormScreen), 40, 7, "■ Comments ■", "WccccccccccW"},
    {IMAGE(OrderFormScreen), 32, 12, "┌──────────────── ─        ─ ────────────────┐",
     "WWCCCCCccccckkkkkkkkkkkkkkkkkkkkkkcccccCCCCCWW"},
    {IMAGE(OrderFormScreen), 32, 22, "└──────────────── ─        ─ ────────────────┘",
     "WWCCCCCccccckkkkkkkkkkkkkkkkkkkkkkcccccCCCCCWW"},
    {IMAGE(OrderFormScreen), 77, 14, "│", "C"},
    {IMAGE(OrderFormScreen), 32, 16, "│", "c"},
    {IMAGE(OrderFormScreen), 32, 17, "│", "k"},
    {IMAGE(OrderFormScreen), 77, 17, "│", "k"},
    {IMAGE(OrderFormScreen), 77, 18, "│", "c"},
    {IMAGE(OrderFormScreen), 32, 21, "│", "C"},
    {IMAGE(OrderFormScreen), 9, 4, "Alias(s): ", "W"},
    {IMAGE(OrderFormScreen), 8, 5, "Full Name: ", "W"},
    {IMAGE(OrderFormScreen), 8, 6, "Fax Phone: (   )   -", "W"},
    {IMAGE(OrderFormScreen), 7, 7, "Data Phone: (   )   -", "W"},
    {IMAGE(OrderFormScreen), 6, 8, "Voice Phone: (   )   -", "W"},
    {IMAGE(OrderFormScreen), 6, 9, "Modem Speed: ", "W"},
    {IMAGE(OrderFormScreen), 3, 10, "Net. Addresses: ", "W"},
    {IMAGE(OrderFormScreen), 3, 12, "■ What We Can Offer ■", "WcccccccccccccccccccW"},
    {IMAGE(OrderFormScreen), 3, 14, "- Ansi", "W"},
    {IMAGE(OrderFormScreen), 9, 15, "[ ] Menus", "b b W"},
    {IMAGE(OrderFormScreen), 9, 16, "[ ] Basic Add", "b b W"},
    {IMAGE(OrderFormScreen), 9, 17, "[ ] Animated", "b b W"},
    {IMAGE(OrderFormScreen), 3, 19, "- R.I.P.", "W"},
    {IMAGE(OrderFormScreen), 11, 20, "[ ] Menus", "b b W"},
    {IMAGE(OrderFormScreen), 11, 21, "[ ] Basic Add", "b b W"},
    {IMAGE(OrderFormScreen), 11, 22, "[ ] Animated", "b b W"},

    {IMAGE(ApplicationReadMeScreen), 27, 3, "■ ReadMe IMPORTANT ■", "kcccccccccccccccccck"},
    {IMAGE(ApplicationReadMeScreen), 50, 15, "- Kestrel", "W c"},
    {IMAGE(ApplicationReadMeScreen), 8, 23, "Press ENTER to Continue", "W"},
    {IMAGE(OrderReadMeScreen), 27, 3, "■ ReadMe IMPORTANT ■", "kcccccccccccccccccck"},
    {IMAGE(OrderReadMeScreen), 50, 15, "- Kestrel", "W c"},
    {IMAGE(OrderReadMeScreen), 8, 23, "Press ENTER to Continue", "W"},

    {IMAGE(ViewerMenuScreen), 7, 10, "(A)- {Quelm} Member List", "mWmWW?"},
    {IMAGE(ViewerMenuScreen), 7, 11, "(B)- Ansi By Vex", "mWmWW?"},
    {IMAGE(ViewerMenuScreen), 7, 12, "(C)- Ansi By Nightshade", "mWmWW?"},
    {IMAGE(ViewerMenuScreen), 7, 13, "(D)- Add For {Quelm}", "mWmWW?"},
    {IMAGE(ViewerMenuScreen), 7, 14, "(E)- Add For {Quelm}", "mWmWW?"},
    {IMAGE(ViewerMenuScreen), 44, 10, "(F)- A Skull", "mWmWW?"},
    {IMAGE(ViewerMenuScreen), 44, 11, "(G)- Add For The Frozen Wastes", "mWmWW?"},
    {IMAGE(ViewerMenuScreen), 44, 12, "(H)- Add For Midnight Oil", "mWmWW?"},
    {IMAGE(ViewerMenuScreen), 44, 13, "(I)- Add For Static Garden", "mWmWW?"},
    {IMAGE(ViewerMenuScreen), 44, 14, "(J)- Add For Pale Horse BBS", "mWmWW?"},
    {IMAGE(ViewerMenuScreen), 31, 16, "(Q)- Quit to Main", "W"},
    {IMAGE(ViewerMenuScreen), 31, 19, "Select Screen: [ ]", "C"},
};

// Checks each text cell by cell: the character first, then the colour that its letter stands for.
// Mismatches are EXPECTs, so one run shows all the wrong cells of a text.
TEST(ScreenImages, HoldTheBoundTextsInTheirPlacesAndColours) {
  for (const Binding& b : kBindings) {
    SCOPED_TRACE(testing::Message() << b.image_name << " column " << b.column << " row " << b.row
                                    << " \"" << b.text << "\"");
    const std::vector<std::uint8_t> expected = Cp437(b.text);
    // A text must end within its row, or the reads would run on into the next one. Eleven
    // characters from column 66 give 65 + 11 = 76, which fits in 80.
    ASSERT_LE(b.column - 1 + static_cast<int>(expected.size()), kColumns);
    // Letters beyond the end of the text would silently go unused, so they count as a mistake in
    // the table.
    ASSERT_LE(b.colours.size(), expected.size());
    for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
      const int column = b.column + i;
      EXPECT_EQ(CharAt(b.image, column, b.row), expected[i]) << "at column " << column;
      // Past the last letter the index stays on it: with "CcCk", cell 7 takes letter 3, the k.
      const char letter = b.colours[std::min<std::size_t>(i, b.colours.size() - 1)];
      // The character has been compared by now; only the colour is skipped, before Attribute could
      // report '?' as unknown.
      if (letter == '?') continue;
      const std::uint8_t want = Attribute(letter);
      const std::uint8_t got = AttrAt(b.image, column, b.row);
      // Only the three background bits count for a blank. Under the letter B (1Fh) it must have
      // 10h there, and under W (0Fh) it must have 0, whatever its foreground.
      if (expected[i] == 0x20) {
        EXPECT_EQ(got & 0x70, want & 0x70) << "background at column " << column;
      } else {
        EXPECT_EQ(got, want) << "colour at column " << column;
      }
    }
  }
}

// The areas that a picture may draw in, with the colours it may use there: a
// cell outside all of them is a blank on black. Where areas overlap, a cell
// may take the colours of either.
struct Area {
  // Held as a reference because the test of the areas finds an image's own entries by address.
  const ScreenImage& image;
  const char* image_name;
  // All four edges belong to the area and count from 1, so equal left and right make an area one
  // column wide.
  int left, top, right, bottom;
  // A set of letters from kColourLetters, in no order, unlike the colours of a Binding. The
  // entries of kWritePlaces leave it empty, because their test looks at characters only.
  std::string_view colours;
};

// Widening an entry or adding a letter loosens the check for all the cells in it, so keep the
// edges tight around what is drawn. On the exit screen the areas in columns 37-45 overlap the wide
// one in rows 4-5 and 15-16, and there both sets of colours pass.
const Area kAreas[] = {
    {IMAGE(MainMenuScreen), 66, 2, 76, 2, "W"},
    {IMAGE(MainMenuScreen), 23, 3, 55, 7, "kc"},
    {IMAGE(MainMenuScreen), 28, 10, 50, 10, "bB"},
    {IMAGE(MainMenuScreen), 15, 13, 79, 16, "Cck"},
    {IMAGE(MainMenuScreen), 23, 18, 56, 22, "WGgk"},

    {IMAGE(DisclaimerScreen), 31, 2, 44, 2, "kc"},
    {IMAGE(DisclaimerScreen), 5, 4, 71, 6, "cCk"},
    {IMAGE(DisclaimerScreen), 5, 8, 71, 9, "cCk"},
    {IMAGE(DisclaimerScreen), 5, 11, 71, 11, "cCk"},
    {IMAGE(DisclaimerScreen), 5, 15, 27, 15, "W"},

    {IMAGE(NetworkInfoScreen), 30, 2, 41, 2, "kc"},
    {IMAGE(NetworkInfoScreen), 4, 4, 14, 4, "c"},
    {IMAGE(NetworkInfoScreen), 6, 6, 71, 10, "k"},
    {IMAGE(NetworkInfoScreen), 4, 12, 15, 12, "c"},
    {IMAGE(NetworkInfoScreen), 6, 14, 79, 17, "W"},
    {IMAGE(NetworkInfoScreen), 6, 19, 70, 21, "k"},
    {IMAGE(NetworkInfoScreen), 4, 23, 26, 23, "W"},

    // Rows 22-25 stay empty for "Exiting..." and the cursor after it.
    {IMAGE(ExitScreen), 37, 1, 45, 5, "rRxXv"},
    {IMAGE(ExitScreen), 37, 15, 45, 21, "rRxXv"},
    {IMAGE(ExitScreen), 5, 4, 76, 16, "SskcqQ"},
    {IMAGE(ExitScreen), 57, 19, 67, 21, "mMkW"},

    {IMAGE(ApplicationFormScreen), 1, 1, 80, 1, "W"},
    {IMAGE(ApplicationFormScreen), 1, 2, 1, 22, "W"},
    {IMAGE(ApplicationFormScreen), 80, 2, 80, 22, "W"},
    {IMAGE(ApplicationFormScreen), 1, 23, 80, 23, "W"},
    {IMAGE(ApplicationFormScreen), 3, 2, 26, 2, "Wc"},
    {IMAGE(ApplicationFormScreen), 40, 2, 53, 2, "Wc"},
    {IMAGE(ApplicationFormScreen), 40, 7, 51, 7, "Wc"},
    {IMAGE(ApplicationFormScreen), 3, 4, 28, 14, "W"},
    {IMAGE(ApplicationFormScreen), 3, 16, 24, 16, "Wc"},
    {IMAGE(ApplicationFormScreen), 3, 18, 19, 22, "W"},
    {IMAGE(ApplicationFormScreen), 32, 12, 77, 22, "WCck"},

    {IMAGE(OrderFormScreen), 1, 1, 80, 1, "W"},
    {IMAGE(OrderFormScreen), 1, 2, 1, 22, "W"},
    {IMAGE(OrderFormScreen), 80, 2, 80, 22, "W"},
    {IMAGE(OrderFormScreen), 1, 23, 80, 23, "W"},
    {IMAGE(OrderFormScreen), 3, 2, 26, 2, "Wc"},
    {IMAGE(OrderFormScreen), 40, 2, 53, 2, "Wc"},
    {IMAGE(OrderFormScreen), 40, 7, 51, 7, "Wc"},
    {IMAGE(OrderFormScreen), 3, 4, 27, 10, "W"},
    {IMAGE(OrderFormScreen), 3, 12, 23, 12, "Wc"},
    {IMAGE(OrderFormScreen), 3, 14, 8, 14, "W"},
    {IMAGE(OrderFormScreen), 9, 15, 21, 17, "bW"},
    {IMAGE(OrderFormScreen), 3, 19, 10, 19, "W"},
    {IMAGE(OrderFormScreen), 11, 20, 23, 22, "bW"},
    {IMAGE(OrderFormScreen), 32, 12, 77, 22, "WCck"},

    {IMAGE(ApplicationReadMeScreen), 27, 3, 46, 3, "kc"},
    {IMAGE(ApplicationReadMeScreen), 7, 5, 71, 12, "W"},
    {IMAGE(ApplicationReadMeScreen), 50, 15, 61, 15, "Wc"},
    {IMAGE(ApplicationReadMeScreen), 8, 23, 30, 23, "W"},
    {IMAGE(OrderReadMeScreen), 27, 3, 46, 3, "kc"},
    {IMAGE(OrderReadMeScreen), 7, 5, 71, 12, "W"},
    {IMAGE(OrderReadMeScreen), 50, 15, 61, 15, "Wc"},
    {IMAGE(OrderReadMeScreen), 8, 23, 30, 23, "W"},

    {IMAGE(ViewerMenuScreen), 6, 3, 73, 6, "ckq"},
    {IMAGE(ViewerMenuScreen), 7, 10, 80, 14, "mWGgk"},
    {IMAGE(ViewerMenuScreen), 31, 16, 47, 16, "W"},
    {IMAGE(ViewerMenuScreen), 31, 19, 48, 19, "C"},
};

// The whole attribute must match, foreground included, even for a blank on a coloured background.
// An area with no letters allows nothing.
bool AreaAllows(const Area& area, int column, int row, std::uint8_t attribute) {
  if (column < area.left || column > area.right || row < area.top || row > area.bottom) {
    return false;
  }
  return std::any_of(area.colours.begin(), area.colours.end(),
                     [attribute](char letter) { return Attribute(letter) == attribute; });
}

// Works from the picture to the table, where the bindings work from the table to the picture: it
// finds stray cells that no binding mentions. An image without any entry in kAreas passes only if
// it is entirely empty.
TEST(ScreenImages, DrawOnlyInTheirAreasAndInTheirColours) {
  for (const NamedImage& named : kAllImages) {
    SCOPED_TRACE(named.name);
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        if (IsEmpty(named.image, column, row)) continue;
        const std::uint8_t attribute = AttrAt(named.image, column, row);
        const bool allowed = std::any_of(std::begin(kAreas), std::end(kAreas), [&](const Area& a) {
          // The addresses are compared, not the contents, so kAllImages must refer to the same
          // objects as the table does. A copy would match no area, and each of its drawn cells
          // would fail.
          return &a.image == &named.image && AreaAllows(a, column, row, attribute);
        });
        // The braces turn the bytes into ints; a uint8_t would be streamed as a character.
        EXPECT_TRUE(allowed) << "column " << column << " row " << row << ": character 0x"
                             << std::hex << int{CharAt(named.image, column, row)} << " attribute 0x"
                             << int{attribute};
      }
    }
  }
}

// Cells that the code writes into and that must hold nothing of the picture.
const Area kWritePlaces[] = {
    // Inside the prompt box, and the free-text lines under the two headings.
    {IMAGE(ApplicationFormScreen), 33, 13, 76, 21, ""},
    {IMAGE(ApplicationFormScreen), 40, 3, 79, 5, ""},
    {IMAGE(ApplicationFormScreen), 40, 8, 79, 10, ""},
    // The blank before each echoed answer, and the check marks.
    {IMAGE(ApplicationFormScreen), 18, 4, 18, 14, ""},
    {IMAGE(ApplicationFormScreen), 4, 18, 4, 22, ""},
    {IMAGE(OrderFormScreen), 33, 13, 76, 21, ""},
    {IMAGE(OrderFormScreen), 40, 3, 79, 5, ""},
    {IMAGE(OrderFormScreen), 40, 8, 79, 10, ""},
    {IMAGE(OrderFormScreen), 18, 4, 18, 10, ""},
    {IMAGE(OrderFormScreen), 10, 15, 10, 17, ""},
    {IMAGE(OrderFormScreen), 12, 20, 12, 22, ""},
    {IMAGE(ViewerMenuScreen), 47, 19, 47, 19, ""},
};

// Complements the test of the areas, which allows drawing anywhere inside an area: a prompt box is
// one large area, yet its inside must stay clear. The places are tied to the bindings. "Select
// Screen: [ ]" starts at column 31, so its bracket opens at 46 and the blank for the answer is 47;
// when a text moves, its place must move too.
TEST(ScreenImages, LeaveTheCellsThatTheCodeWritesIntoBlank) {
  for (const Area& place : kWritePlaces) {
    SCOPED_TRACE(place.image_name);
    for (int row = place.top; row <= place.bottom; ++row) {
      for (int column = place.left; column <= place.right; ++column) {
        // Only the character is checked, so a place may have any attribute.
        EXPECT_EQ(CharAt(place.image, column, row), 0x20) << "column " << column << " row " << row;
      }
    }
  }
}

// The blocks of prose, by the column where each of their lines begins.
struct Prose {
  const ScreenImage& image;
  const char* image_name;
  // Must be at least 2, because the test also reads the cell to the left.
  int column;
  // Both rows are included, so a block of one line has the same number twice.
  int first_row;
  int last_row;
};

// In the disclaimer the prose begins at column 8, right after labels such as "1) " that take
// columns 5-7; the blank that ends the label is the cell checked to the left of the prose.
const Prose kProse[] = {
    {IMAGE(DisclaimerScreen), 8, 4, 6},    {IMAGE(DisclaimerScreen), 8, 8, 9},
    {IMAGE(DisclaimerScreen), 8, 11, 11},  {IMAGE(NetworkInfoScreen), 6, 6, 10},
    {IMAGE(NetworkInfoScreen), 6, 19, 21}, {IMAGE(ApplicationReadMeScreen), 7, 5, 12},
    {IMAGE(OrderReadMeScreen), 7, 5, 12},
};

// The two checks together fix where a line begins: text shifted to the right leaves a blank at its
// column, and text shifted to the left fills the cell before it. The words themselves are not
// compared here.
TEST(ScreenImages, StartEveryLineOfProseAtItsColumn) {
  for (const Prose& p : kProse) {
    SCOPED_TRACE(p.image_name);
    for (int row = p.first_row; row <= p.last_row; ++row) {
      EXPECT_NE(CharAt(p.image, p.column, row), 0x20) << "row " << row;
      EXPECT_EQ(CharAt(p.image, p.column - 1, row), 0x20) << "row " << row;
    }
  }
}

// Walks along each caption word by word and turns every colour into its index in kShades, so that
// getting darker means that the index does not fall.
TEST(ScreenImages, ShadeEachWordOfTheViewerCaptionsFromLightGreenToDarkGrey) {
  // From light to dark; the checks compare positions in this array, so the order matters.
  constexpr std::uint8_t kShades[] = {0x0A, 0x02, 0x08};
  for (int entry = 0; entry < 10; ++entry) {
    // Entries 0-4 are the left column and 5-9 the right one; the 5 skips the key in front, as in
    // "(A)- ". Entry 7 gives column 44 + 5 = 49 and row 10 + 2 = 12.
    const int first_column = (entry < 5 ? 7 : 44) + 5;
    const int row = 10 + entry % 5;
    SCOPED_TRACE(testing::Message() << "row " << row);
    int column = first_column;
    // Words are separated by one blank, so a second blank in a row, or the edge of the screen,
    // ends the caption.
    while (column <= kColumns && CharAt(ViewerMenuScreen, column, row) != 0x20) {
      // Both start afresh for each word, since each has its own run from light to dark.
      int shade = 0, length = 0;
      for (; column <= kColumns && CharAt(ViewerMenuScreen, column, row) != 0x20; ++column) {
        const auto* at = std::find(std::begin(kShades), std::end(kShades),
                                   AttrAt(ViewerMenuScreen, column, row));
        // A colour outside the three has no index to compare, so the test stops here.
        ASSERT_NE(at, std::end(kShades)) << "column " << column;
        const int this_shade = static_cast<int>(at - std::begin(kShades));
        if (length == 0) {
          EXPECT_EQ(this_shade, 0) << "a word starts light green, column " << column;
        }
        // A shade may repeat or be skipped, but not return: indices 0, 0, 1, 2 pass and 0, 2, 1
        // fail.
        EXPECT_GE(this_shade, shade) << "a word only darkens, column " << column;
        shade = this_shade;
        ++length;
      }
      // A word of one or two letters, such as "A" or "By", has no room for three shades and may
      // end lighter. The column has already moved past the word, hence the minus 1 in the message.
      if (length >= 3) {
        EXPECT_EQ(shade, 2) << "a word ends dark grey, column " << column - 1;
      }
      // Steps over the blank after the word; after the last word this lands on the cell that ends
      // the loop.
      ++column;
    }
    // Where nothing is drawn the loop does not run and column is still first_column, so the checks
    // above would have passed unseen. A single word needs three letters to get past this: 3 and
    // the step over the blank make 4.
    EXPECT_GT(column, first_column + 3) << "no caption";
  }
}

// The other tests mask attributes with 70h when they look at blanks, which hides bit 7; here that
// bit is checked on every cell.
TEST(ScreenImages, HoldNoControlCodeAndNoBlink) {
  for (const NamedImage& named : kAllImages) {
    SCOPED_TRACE(named.name);
    for (int i = 0; i < kPageBytes; i += 2) {
      // Codes below 20h are control codes, 00h among them, so an empty cell must be stored as 20h.
      EXPECT_GE(named.image[i], 0x20) << "cell " << i / 2;
      EXPECT_EQ(named.image[i + 1] & 0x80, 0) << "cell " << i / 2;
    }
  }
  // The odd bytes are the attributes. The highest must be exactly 7Fh, white on light grey: this
  // fails if that colour is missing from the exit screen as well as if a higher value appears.
  std::uint8_t highest = 0;
  for (int i = 1; i < kPageBytes; i += 2) highest = std::max(highest, ExitScreen[i]);
  EXPECT_EQ(highest, 0x7F);
}

// Indexes the image directly instead of through CellOffset, and so also pins the layout of the
// bytes. With 80 cells of two bytes in a row, byte 3090 is cell 1545 = 19 * 80 + 25, which is
// column 26 of row 20: the S of the binding "   Select:" that starts at column 23.
TEST(ScreenImages, MainMenuHoldsTheSOfSelectAtByte3090) {
  EXPECT_EQ(MainMenuScreen[3090], 0x53);
  EXPECT_EQ(MainMenuScreen[3091], 0x0F);
}

}  // namespace
}  // namespace quelm
