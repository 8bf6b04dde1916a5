/*
 * Checks the ANSI pictures in the source tree, both their bytes and the SAUCE record at their end.
 * ReadPicture loads a file, ReadSauce decodes its last 128 bytes, and WalkBody plays the part
 * before the Ctrl-Z through a Cursor to count the rows it draws and to reject bytes a picture may
 * not send. The count is then compared with the rows that the record claims. A last test asks that
 * some pictures be taller than the screen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quelm {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kSauceSize = 128;
constexpr int kColumns = 80;
constexpr int kRows = 25;

// Binary mode keeps CR LF and Ctrl-Z as they are on disk. A file that cannot be opened gives an
// empty result, so callers check the size before they use it.
Bytes ReadPicture(const std::string& name) {
  std::ifstream in(std::string(QUELM_SOURCE_DIR) + "/pictures/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts from the last byte, the most significant one: the bytes 0x50 0x00 give 0 * 256 + 0x50 =
// 80.
unsigned LittleEndian(const unsigned char* p, int count) {
  unsigned value = 0;
  for (int i = count - 1; i >= 0; --i) value = value * 256 + p[i];
  return value;
}

std::string Text(const unsigned char* p, std::size_t length) {
  std::string text(p, p + length);
  // For a field of nothing but blanks the search returns npos, and npos + 1 wraps to 0, so the
  // whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The fields of a SAUCE record that a picture's reader relies on.
struct Sauce {
  std::string id;
  std::string title;
  std::string group;
  std::string date;
  unsigned file_size = 0;
  unsigned data_type = 0;
  unsigned file_type = 0;
  unsigned width = 0;
  unsigned rows = 0;
};

// The file must hold at least kSauceSize bytes, or the pointer would start before the data.
Sauce ReadSauce(const Bytes& file) {
  const unsigned char* r = file.data() + file.size() - kSauceSize;
  Sauce s;
  s.id = std::string(r, r + 7);
  s.title = Text(r + 7, 35);
  s.group = Text(r + 62, 20);
  s.date = std::string(r + 82, r + 90);
  s.file_size = LittleEndian(r + 90, 4);
  s.data_type = r[94];
  s.file_type = r[95];
  s.width = LittleEndian(r + 96, 2);
  s.rows = LittleEndian(r + 98, 2);
  return s;
}

bool AllowedSgr(int p) {
  return p == 0 || p == 1 || p == 5 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47);
}

// Walks what `type` hands the ANSI driver and follows the cursor on an endless page,
// so that rows scrolled off the top still count. `error` names the first byte or
// sequence that a picture has no business sending (a key reassignment, a status
// request whose answer would end the pause, a control byte drawn as a glyph).
struct Walk {
  int drawn_rows = 0;
  std::string error;
};

struct Cursor {
  int row = 0;
  int column = 0;
  int scrolled = 0;
  int saved_row = 0;
  int saved_column = 0;
  // Starts at -1 so that a picture that draws nothing counts as 0 rows.
  int deepest = -1;

  // On the bottom row the page scrolls instead of the cursor moving, and scrolled + row still
  // grows by one. The column stays, since returning to the left edge is the job of CR.
  void LineFeed() {
    if (row == kRows - 1) {
      ++scrolled;
    } else {
      ++row;
    }
  }
  // The row is recorded before the cursor advances, so a wrap does not count the next row until
  // something is drawn there. The 80th character already wraps: CR LF after it moves down once
  // more and leaves an empty row between.
  void Draw() {
    deepest = std::max(deepest, scrolled + row);
    if (++column == kColumns) {
      column = 0;
      LineFeed();
    }
  }
  // Needs at least one parameter. A missing count arrives as 0 and moves by 1.
  void Command(char letter, const std::vector<int>& p) {
    const int count = std::max(1, p[0]);
    switch (letter) {
      case 'A':
        row = std::max(0, row - count);
        break;
      case 'B':
        row = std::min(kRows, row + count);
        break;
      case 'C':
        column = std::min(kColumns - 1, column + count);
        break;
      case 'D':
        column = std::max(0, column - count);
        break;
      case 'H':
      case 'f':
        // A row past 25 drops the whole move, whereas a column past 80 is pulled back: 5;90 goes
        // to row 4, column 79 counted from 0, and 30;1 goes nowhere.
        if (p[0] <= kRows) {
          row = std::max(1, p[0]) - 1;
          column = std::min(kColumns, std::max(1, p.size() > 1 ? p[1] : 1)) - 1;
        }
        break;
      case 'J':
        // Clearing sends the cursor home but leaves scrolled and deepest alone, so rows drawn
        // earlier still count.
        row = column = 0;
        break;
      case 's':
        // The position saved is one on the screen: after a scroll, restoring it lands on a later
        // line of the picture.
        saved_row = row, saved_column = column;
        break;
      case 'u':
        row = saved_row, column = saved_column;
        break;
      default:
        break;
    }
  }
};

Walk WalkBody(const Bytes& file, std::size_t length) {
  Walk walk;
  Cursor cursor;
  for (std::size_t i = 0; i < length && walk.error.empty(); ++i) {
    const unsigned char b = file[i];
    if (b == '\r') {
      cursor.column = 0;
    } else if (b == '\n') {
      cursor.LineFeed();
    } else if (b == 0x1B) {
      if (i + 1 >= length || file[i + 1] != '[') {
        walk.error = "ESC without [ at byte " + std::to_string(i);
        break;
      }
      // The list starts with one 0, so a sequence without digits still has a first parameter:
      // "1;33" gives 1 and 33, and "5;" gives 5 and 0.
      std::vector<int> params{0};
      std::size_t j = i + 2;
      for (; j < length && (std::isdigit(file[j]) != 0 || file[j] == ';'); ++j) {
        if (file[j] == ';') {
          params.push_back(0);
        } else {
          params.back() = params.back() * 10 + (file[j] - '0');
        }
      }
      // A sequence cut off by the end of the body yields a zero byte here, which is reported as an
      // error.
      const char letter = j < length ? static_cast<char>(file[j]) : '\0';
      if (std::string_view("ABCDHfJKmsu").find(letter) == std::string_view::npos ||
          letter == '\0') {
        walk.error = "sequence ending in byte " + std::to_string(int(letter)) + " at byte " +
                     std::to_string(i);
      } else if (letter == 'm' && !std::all_of(params.begin(), params.end(), AllowedSgr)) {
        walk.error = "colour outside 0, 1, 5, 30-37, 40-47 at byte " + std::to_string(i);
      }
      cursor.Command(letter, params);
      // Stops on the final letter, and the loop's own step moves past it.
      i = j;
    } else if (b < 0x20 || b == 0x7F) {
      walk.error = "control byte " + std::to_string(int(b)) + " at byte " + std::to_string(i);
    } else {
      cursor.Draw();
    }
  }
  walk.drawn_rows = cursor.deepest + 1;
  return walk;
}

class Picture : public testing::TestWithParam<const char*> {};

TEST_P(Picture, EndsWithCtrlZAndASauceRecordThatDescribesIt) {
  const Bytes file = ReadPicture(GetParam());
  // More than 129 bytes means at least one byte of body besides the Ctrl-Z and the record. This
  // has to abort the test, because the size arithmetic and ReadSauce below rely on it.
  ASSERT_GT(file.size(), kSauceSize + 1) << "missing or empty";
  const std::size_t body = file.size() - kSauceSize - 1;
  // Without a Ctrl-Z the search ends at the file's size, which differs from body, so a missing one
  // fails as well as an early one.
  const auto first_ctrl_z = std::find(file.begin(), file.end(), 0x1A) - file.begin();
  EXPECT_EQ(static_cast<std::size_t>(first_ctrl_z), body) << "type stops at the first Ctrl-Z";

  const Sauce sauce = ReadSauce(file);
  EXPECT_EQ(sauce.id, "SAUCE00");
  EXPECT_FALSE(sauce.title.empty());
  EXPECT_EQ(sauce.group, "Quelm");
  EXPECT_EQ(sauce.date.substr(0, 4), "1994");
  EXPECT_TRUE(std::all_of(sauce.date.begin(), sauce.date.end(), [](char ch) {
    return ch >= '0' && ch <= '9';
  })) << sauce.date;
  EXPECT_EQ(sauce.file_size, body);
  EXPECT_EQ(sauce.data_type, 1u);
  EXPECT_EQ(sauce.file_type, 1u);
  EXPECT_EQ(sauce.width, 80u);

  const Walk walk = WalkBody(file, body);
  EXPECT_EQ(walk.error, "");
  EXPECT_EQ(static_cast<int>(sauce.rows), walk.drawn_rows)
      << "an 80-column row followed by CR LF draws an empty row more than it says";
}

INSTANTIATE_TEST_SUITE_P(Pictures, Picture,
                         testing::Values("pic-01.ans", "pic-02.ans", "pic-03.ans", "pic-04.ans",
                                         "pic-05.ans", "pic-06.ans", "pic-07.ans", "pic-08.ans",
                                         "pic-09.ans", "pic-10.ans"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // Test names may not hold '-' or '.', so "pic-01.ans" becomes "01".
                           std::string name = info.param;
                           return name.substr(4, 2);
                         });

TEST(Pictures, AtLeastThreeAreTallerThanTheScreenAndScroll) {
  int tall = 0;
  for (int n = 1; n <= 10; ++n) {
    const std::string name = std::string("pic-") + (n < 10 ? "0" : "") + std::to_string(n) + ".ans";
    const Bytes file = ReadPicture(name);
    // Skips a missing or short file, for which the subtraction below would wrap around to a huge
    // length.
    if (file.size() <= kSauceSize) continue;
    if (WalkBody(file, file.size() - kSauceSize - 1).drawn_rows > kRows) ++tall;
  }
  EXPECT_GE(tall, 3);
}

}  // namespace
}  // namespace quelm
