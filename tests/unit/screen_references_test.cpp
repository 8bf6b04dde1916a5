// Every cell of the nine screen images against the reviewed references in
// tests/data/screens, which are kept apart from the code that builds the images.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "named_images.h"
#include "screens/screens.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

// Each image has two files here, NAME.text and NAME.colours; legend.txt is shared by them all.
const fs::path kReferences = fs::path(QUELM_SOURCE_DIR) / "tests/data/screens";

// A file that cannot be opened records a failure and yields an empty list, so callers must cope
// with no lines. An ASSERT would not compile here, because it returns without a value.
std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "missing: " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Unicode's table of the code page, read from the fixtures rather than from the
// program, so that a wrong glyph in the program's table cannot hide here.
struct CodePage {
  // The way back from a reference's character to its byte; utf8_of goes the other way, for
  // printing, and is indexed by the byte.
  std::map<char32_t, std::uint8_t> byte_of;
  std::array<std::string, 256> utf8_of;
};

// Covers code points up to U+FFFF, in at most three bytes: U+2500 gives E2 94 80.
std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

CodePage ReadCodePage() {
  CodePage page;
  for (const std::string& line : ReadLines(fs::path(QUELM_FIXTURES_DIR) / "cp437.txt")) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string byte_text, code_point_text;
    fields >> byte_text >> code_point_text;
    // The first field is the byte in hexadecimal. The second loses its first two characters before
    // it is read, so a prefix such as 0x or U+ must stand there.
    const auto byte = static_cast<std::uint8_t>(std::stoi(byte_text, nullptr, 16));
    const auto cp = static_cast<char32_t>(std::stoul(code_point_text.substr(2), nullptr, 16));
    page.utf8_of[byte] = Utf8(cp);
    // 00h also shows as a blank; a blank in the text is 20h.
    if (byte != 0) page.byte_of[cp] = byte;
  }
  return page;
}

// One entry per character, so that an index into the result is a column. The lead byte gives the
// length, and 7Fh shifted by it keeps the payload bits: E2 94 80 has length 3, keeps 2 from the
// lead and ends as U+2500.
std::vector<char32_t> CodePoints(const std::string& utf8) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    // A sequence cut short by the end of the line is read as far as it goes; the step by the full
    // length then ends the outer loop.
    for (int k = 1; k < length && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += length;
    points.push_back(cp);
  }
  return points;
}

// Both directions of one table: letters to attributes for reading a reference, attributes to
// letters for printing an image.
struct Legend {
  std::map<char, std::uint8_t> attribute_of;
  std::map<std::uint8_t, char> letter_of;
};

Legend ReadLegend() {
  // A space stands for light grey on black without a line in the file.
  Legend legend{{{' ', kLightGreyOnBlack}}, {{kLightGreyOnBlack, ' '}}};
  for (const std::string& line : ReadLines(kReferences / "legend.txt")) {
    if (line.empty() || line[0] == '#') continue;
    const char letter = line[0];
    // A line is a letter, one separator and two hexadecimal digits: "W 0F" binds W to 0Fh. When a
    // letter or an attribute comes twice, the later line wins.
    const auto attribute = static_cast<std::uint8_t>(std::stoi(line.substr(2, 2), nullptr, 16));
    legend.attribute_of[letter] = attribute;
    legend.letter_of[attribute] = letter;
  }
  return legend;
}

// The image that a reference describes; a malformed reference is a failure of its own.
ScreenImage ImageOf(const std::string& name, const CodePage& code_page, const Legend& legend) {
  // Starting from a blank page lets rows end early: cells past the end of a line keep these
  // values.
  ScreenImage image{};
  for (int i = 0; i < kPageBytes; i += 2) {
    image[i] = kBlank;
    image[i + 1] = kLightGreyOnBlack;
  }
  const std::vector<std::string> text = ReadLines(kReferences / (name + ".text"));
  const std::vector<std::string> colours = ReadLines(kReferences / (name + ".colours"));
  EXPECT_EQ(text.size(), static_cast<std::size_t>(kRows)) << name << ".text";
  EXPECT_EQ(colours.size(), static_cast<std::size_t>(kRows)) << name << ".colours";
  for (int row = 0; row < kRows && row < static_cast<int>(text.size()); ++row) {
    // Columns are counted in code points here, but in bytes in the colours file, where each cell
    // has a one-byte letter.
    const std::vector<char32_t> points = CodePoints(text[row]);
    EXPECT_LE(points.size(), static_cast<std::size_t>(kColumns)) << name << ".text row " << row + 1;
    for (int column = 0; column < kColumns && column < static_cast<int>(points.size()); ++column) {
      const auto byte = code_page.byte_of.find(points[column]);
      EXPECT_NE(byte, code_page.byte_of.end())
          << name << ".text row " << row + 1 << " column " << column + 1 << ": not code page 437";
      // An unknown character has already been reported, and its cell stays blank so that the rest
      // is still compared.
      if (byte != code_page.byte_of.end()) image[CellOffset(column, row)] = byte->second;
    }
  }
  for (int row = 0; row < kRows && row < static_cast<int>(colours.size()); ++row) {
    EXPECT_LE(colours[row].size(), static_cast<std::size_t>(kColumns))
        << name << ".colours row " << row + 1;
    for (int column = 0; column < kColumns && column < static_cast<int>(colours[row].size());
         ++column) {
      const auto attribute = legend.attribute_of.find(colours[row][column]);
      EXPECT_NE(attribute, legend.attribute_of.end())
          << name << ".colours row " << row + 1 << " column " << column + 1
          << ": a letter missing from legend.txt";
      if (attribute != legend.attribute_of.end()) {
        image[CellOffset(column, row) + 1] = attribute->second;
      }
    }
  }
  return image;
}

// The image in the references' own form, to review and copy when a change is meant.
std::string Layers(const ScreenImage& image, const CodePage& code_page, const Legend& legend) {
  std::string text, colours;
  for (int row = 0; row < kRows; ++row) {
    std::string text_row, colour_row;
    for (int column = 0; column < kColumns; ++column) {
      text_row += code_page.utf8_of[image[CellOffset(column, row)]];
      const auto letter = legend.letter_of.find(image[CellOffset(column, row) + 1]);
      colour_row += letter == legend.letter_of.end() ? '?' : letter->second;
    }
    // On a row of blanks the search gives npos, and adding 1 wraps to 0, so the whole row is
    // erased. A row filled to its end erases nothing.
    text += text_row.erase(text_row.find_last_not_of(' ') + 1) + "\n";
    colours += colour_row.erase(colour_row.find_last_not_of(' ') + 1) + "\n";
  }
  return "--- .text\n" + text + "--- .colours\n" + colours;
}

// Without padding: 15 prints as Fh.
std::string Hex(int value) {
  std::ostringstream out;
  out << std::hex << std::uppercase << value << 'h';
  return out.str();
}

TEST(ScreenReferences, EveryCellOfEveryImageIsAsReviewed) {
  const CodePage code_page = ReadCodePage();
  const Legend legend = ReadLegend();
  for (const NamedImage& named : kAllImages) {
    const ScreenImage expected = ImageOf(named.name, code_page, legend);
    std::ostringstream differences;
    int count = 0;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const int at = CellOffset(column, row);
        if (expected[at] == named.image[at] && expected[at + 1] == named.image[at + 1]) continue;
        // Every differing cell is counted, but only the first eight are listed, to keep the
        // message readable.
        if (++count <= 8) {
          differences << "\n  column " << column + 1 << ", row " << row + 1 << ": reference "
                      << Hex(expected[at]) << " on " << Hex(expected[at + 1]) << ", image "
                      << Hex(named.image[at]) << " on " << Hex(named.image[at + 1]);
        }
      }
    }
    // The streamed part is evaluated only on failure, so Layers costs nothing while the images
    // agree. EXPECT lets the remaining images be compared too.
    EXPECT_EQ(count, 0) << named.name << " differs from tests/data/screens/" << named.name
                        << ".* in " << count << " cells:" << differences.str()
                        << "\nThe image now:\n"
                        << Layers(named.image, code_page, legend);
  }
}

}  // namespace
}  // namespace quelm
