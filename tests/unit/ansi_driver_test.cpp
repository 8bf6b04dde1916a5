#include "platform/ansi_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "corpus.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

class RecordedKeys : public KeyQueue {
 public:
  void QueueKey(std::uint8_t code) override { keys.push_back(code); }
  Bytes keys;
};

TextPage BlankPage() {
  TextPage page;
  page.Fill(kBlank, kLightGreyOnBlack);
  return page;
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes AsBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// What DOS `type` hands on: the bytes before the first Ctrl-Z.
std::string Repeated(std::string_view text, int times) {
  std::string repeated;
  for (int time = 0; time < times; ++time) repeated += text;
  return repeated;
}

Bytes TypedPart(const Bytes& file) {
  return Bytes(file.begin(), std::find(file.begin(), file.end(), std::uint8_t{0x1A}));
}

void Type(AnsiDriver& driver, TextPage& page, KeyQueue& keys, std::string_view text) {
  const Bytes bytes = AsBytes(text);
  driver.Write(bytes.data(), bytes.size(), page, keys);
}

// The .page layout: the 4000-byte screen image, then the cursor's column and row.
TextPage PageFromFile(const Bytes& file) {
  TextPage page;
  std::copy_n(file.begin(), kPageBytes, page.cells.begin());
  page.column = file[kPageBytes];
  page.row = file[kPageBytes + 1];
  return page;
}

std::string Hex(int value) {
  std::ostringstream out;
  out << std::hex << std::uppercase << value << 'h';
  return out.str();
}

// Empty when the pages are the same; otherwise the first differing cell, or the cursor.
std::string FirstDifference(const TextPage& expected, const TextPage& actual) {
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (expected.CharAt(column, row) == actual.CharAt(column, row) &&
          expected.AttrAt(column, row) == actual.AttrAt(column, row)) {
        continue;
      }
      std::ostringstream out;
      out << "first differing cell: column " << column << ", row " << row << " (0-based): expected "
          << Hex(expected.CharAt(column, row)) << " on " << Hex(expected.AttrAt(column, row))
          << ", got " << Hex(actual.CharAt(column, row)) << " on "
          << Hex(actual.AttrAt(column, row));
      return out.str();
    }
  }
  if (expected.column != actual.column || expected.row != actual.row) {
    std::ostringstream out;
    out << "cursor: expected column " << expected.column << ", row " << expected.row
        << ", got column " << actual.column << ", row " << actual.row;
    return out.str();
  }
  return {};
}

bool IsArtFile(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".ans";
}

const fs::path kAnsiFixtures = fs::path(QUELM_FIXTURES_DIR) / "ansi";

const fs::path kAnsiFolders[] = {kAnsiFixtures, kAnsiFixtures / "cases"};

std::vector<fs::path> ArtFiles() {
  std::vector<fs::path> files;
  for (const fs::path& folder : kAnsiFolders) {
    if (!fs::is_directory(folder)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file() && IsArtFile(entry.path())) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A page whose art file is gone: the file was lost, and with it what it tested.
std::vector<fs::path> PagesWithoutArt() {
  std::vector<fs::path> orphans;
  for (const fs::path& folder : kAnsiFolders) {
    if (!fs::is_directory(folder)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".page") continue;
      bool has_art = false;
      for (const char* extension : {".ans", ".ANS"}) {
        fs::path art = entry.path();
        has_art = has_art || fs::exists(art.replace_extension(extension));
      }
      if (!has_art) orphans.push_back(entry.path());
    }
  }
  return orphans;
}

// Types a file onto a blank page with a fresh driver, handing it over in
// pieces whose sizes come from split_sizes (the whole at once when it is null):
// pieces of 1 to 24 bytes cut sequences, TABs and runs of text anywhere, and
// still leave runs long enough for the paths that take eight glyphs at once.
TextPage TypeFile(const Bytes& typed, std::minstd_rand* split_sizes) {
  AnsiDriver driver;
  RecordedKeys keys;
  TextPage page = BlankPage();
  std::size_t offset = 0;
  while (offset < typed.size()) {
    std::size_t piece = typed.size() - offset;
    if (split_sizes != nullptr) {
      piece = std::min<std::size_t>(
          piece, std::uniform_int_distribution<std::size_t>(1, 24)(*split_sizes));
    }
    driver.Write(typed.data() + offset, piece, page, keys);
    offset += piece;
  }
  return page;
}

class AnsiReferencePages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pages travel with the project: a missing folder or file is a fault, never a skip.
    for (const fs::path& folder : kAnsiFolders) {
      ASSERT_TRUE(fs::is_directory(folder)) << "the ANSI reference pages are missing: " << folder;
    }
    files_ = ArtFiles();
    ASSERT_FALSE(files_.empty()) << "no .ans files under " << kAnsiFixtures;
    const std::vector<fs::path> orphans = PagesWithoutArt();
    ASSERT_TRUE(orphans.empty()) << "a page without its art file: " << orphans.front();
  }

  void ExpectEveryPageMatches(bool in_pieces) {
    std::minstd_rand split_sizes(1994);
    for (const fs::path& file : files_) {
      fs::path page_file = file;
      page_file.replace_extension(".page");
      ASSERT_TRUE(fs::exists(page_file)) << "an art file without its page: " << file;
      const Bytes reference = ReadBytes(page_file);
      ASSERT_EQ(reference.size(), static_cast<std::size_t>(kPageBytes + 2)) << page_file;
      const TextPage actual =
          TypeFile(TypedPart(ReadBytes(file)), in_pieces ? &split_sizes : nullptr);
      const std::string difference = FirstDifference(PageFromFile(reference), actual);
      EXPECT_TRUE(difference.empty()) << file.filename().string() << ": " << difference;
    }
  }

  std::vector<fs::path> files_;
};

TEST_F(AnsiReferencePages, EveryFileTypedAtOnceLeavesItsPage) {
  ExpectEveryPageMatches(false);
}

// A sequence, a TAB's count or a wrap cut between two writes must come out the same.
TEST_F(AnsiReferencePages, EveryFileTypedInSmallPiecesLeavesItsPage) {
  ExpectEveryPageMatches(true);
}

// A page with something on it, so that a command that wrongly draws or clears shows.
TextPage MarkedPage() {
  TextPage page = BlankPage();
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      page.CharAt(column, row) = static_cast<std::uint8_t>('a' + (column + row) % 26);
      page.AttrAt(column, row) = static_cast<std::uint8_t>(0x10 + row);
    }
  }
  page.column = 5;
  page.row = 3;
  return page;
}

// Bytes in which every path of the driver is likely: runs of text of every
// length (7Fh and high bytes among them), sequences whole and broken, with
// numbers past 255, quoted strings, wrap off and on, and the control bytes
// that DOS and the driver each treat apart.
Bytes ByteSoup(std::minstd_rand& pick, std::size_t size) {
  const std::string_view kPieces[] = {"\x1b", "\x1b[", "\r",   "\n",   "\r\n",    "\t",     "\b",
                                      "\x07", "\x1a",  "\x7f", "\x00", "\x1b[7l", "\x1b[7h"};
  const std::string_view kInSequence[] = {"=", "?", "\"ab\"", "'x'", "\"\"", " "};
  const std::string_view kFinals = "mmmmHfABCDJKsunpqRhlM\x1b\r";
  const std::uint8_t kText[] = {'a', 'Z', '0', ' ', 0x7F, 0x80, 0xB0, 0xDB, 0xFF, 0x1F, 0x20, '['};
  Bytes soup;
  const auto add = [&soup](std::string_view text) {
    soup.insert(soup.end(), text.begin(), text.end());
  };
  while (soup.size() < size) {
    switch (pick() % 3) {
      case 0:
        for (int length = static_cast<int>(pick() % 24); length > 0; --length) {
          soup.push_back(kText[pick() % std::size(kText)]);
        }
        break;
      case 1:
        add("\x1b[");
        for (int parameters = static_cast<int>(pick() % 5); parameters > 0; --parameters) {
          if (pick() % 8 == 0) add(kInSequence[pick() % std::size(kInSequence)]);
          add(std::to_string(pick() % 300));
          if (parameters > 1) add(";");
        }
        soup.push_back(static_cast<std::uint8_t>(kFinals[pick() % kFinals.size()]));
        break;
      default:
        add(kPieces[pick() % std::size(kPieces)]);
        break;
    }
  }
  return soup;
}

// Feeds the bytes to one driver in writes of `piece` bytes and to another a
// byte at a time, each onto a marked page, and tells where they part: the
// page, the cursor, the keys, or the driver's own state (its attribute, DOS's
// count, the parameter buffer...), which the page may not show until later.
std::string WhereWritesAndSingleBytesPart(const Bytes& bytes, std::size_t piece) {
  AnsiDriver pieces_driver;
  AnsiDriver byte_driver;
  RecordedKeys pieces_keys;
  RecordedKeys byte_keys;
  TextPage pieces_page = MarkedPage();
  TextPage byte_page = MarkedPage();
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    pieces_driver.Write(bytes.data() + at, std::min(piece, bytes.size() - at), pieces_page,
                        pieces_keys);
  }
  for (std::uint8_t byte : bytes) byte_driver.Write(&byte, 1, byte_page, byte_keys);
  const std::string difference = FirstDifference(byte_page, pieces_page);
  if (!difference.empty()) return difference;
  if (pieces_keys.keys != byte_keys.keys) return "the keys queued";
  if (!pieces_driver.SameStateAs(byte_driver)) return "the driver's state";
  return {};
}

// The paths that take text and sequences a run at a time must leave what the
// byte-at-a-time path leaves, whatever the bytes.
TEST(AnsiDriver, WholeWritesAndSingleBytesAgreeOnAnyBytes) {
  std::minstd_rand pick(4000);
  for (int soup_number = 0; soup_number < 300; ++soup_number) {
    const Bytes soup = ByteSoup(pick, 3000);
    ASSERT_EQ(WhereWritesAndSingleBytesPart(soup, soup.size()), "") << "soup " << soup_number;
  }
}

// Every file of art, alone and all one after another, written as a viewer
// writes them (4 kB at a time) and in small pieces.
TEST(AnsiDriver, WritesOfArtLeaveTheByteAtATimeState) {
  const std::vector<bench::CorpusFile> files =
      bench::LoadCorpus({QUELM_FIXTURES_DIR "/ansi", QUELM_FIXTURES_DIR "/ansi/cases",
                         QUELM_SOURCE_DIR "/bench/corpus", QUELM_SOURCE_DIR "/pictures"});
  Bytes all;
  for (const bench::CorpusFile& file : files) {
    const Bytes bytes = AsBytes(file.bytes);
    for (std::size_t piece : {std::size_t{4096}, std::size_t{13}}) {
      EXPECT_EQ(WhereWritesAndSingleBytesPart(bytes, piece), "")
          << file.name << " in pieces of " << piece;
    }
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(WhereWritesAndSingleBytesPart(all, 4096), "");
}

// A run of glyphs of each length, at columns where it fits the row, ends at
// its last cell or wraps, followed by each kind of byte that ends a run, with
// and without the bytes after it that the wide paths read ahead: no cell
// past the run may change, and the cursor and DOS's count must move by the
// run's length.
TEST(AnsiDriver, RunsOfEveryLengthDrawOnlyTheirOwnCells) {
  const std::string_view kEndings[] = {"\x1b[C", "\r", "\x7f", "\x07", "\b", "\t", "\n", ""};
  const std::string kGlyphs =
      "\xdb\x20\xff\x80"
      "abc\xb0\xb1\xb2xyz!\xfe~0123456789";
  for (int column : {0, 1, 7, 56, 63, 64, 65, 71, 72, 73, 76, 79}) {
    for (int length = 0; length <= 20; ++length) {
      for (std::string_view ending : kEndings) {
        for (bool read_ahead : {false, true}) {
          std::string input = "\x1b[2;" + std::to_string(column + 1) + "H\x1b[1;33;44m" +
                              kGlyphs.substr(0, static_cast<std::size_t>(length)) +
                              std::string(ending);
          if (read_ahead) input += "\x1b[0m" + Repeated("\x1b[s", 8);
          SCOPED_TRACE(testing::PrintToString(input));
          ASSERT_EQ(WhereWritesAndSingleBytesPart(AsBytes(input), input.size()), "");
        }
      }
    }
  }
}

// An animation's pause: saves again and again, of every length, followed by
// each kind of byte that can end it (a restore, a sequence cut short, another
// command, text, a TAB whose stops follow DOS's count), whole and cut anywhere.
TEST(AnsiDriver, PausesOfEveryLengthCountEachSaveOnce) {
  const std::string_view kAfter[] = {"\x1b[u*", "\x1b[",         "\x1b[5C\tT", "\x1bs", "\x1b[sX",
                                     "\tT",     "\x1b\x1b[s\tT", "\x1b[2s",    ""};
  for (int saves = 0; saves <= 52; ++saves) {
    for (std::string_view after : kAfter) {
      const std::string input = "\x1b[3;5H" + Repeated("\x1b[s", saves) + std::string(after) +
                                "\x1b[10;20H" + Repeated("\x1b[s", 16) + "\x1b[u\t!";
      SCOPED_TRACE(testing::PrintToString(input));
      for (std::size_t piece : {input.size(), std::size_t{47}, std::size_t{48}, std::size_t{7}}) {
        ASSERT_EQ(WhereWritesAndSingleBytesPart(AsBytes(input), piece), "")
            << "pieces of " << piece;
      }
    }
    // A pause that ends the bytes, after a save whose numbers the pause's
    // saves, each starting its numbers afresh, leave behind unread.
    const std::string last = "\x1b[2;3s" + Repeated("\x1b[s", saves);
    SCOPED_TRACE(testing::PrintToString(last));
    ASSERT_EQ(WhereWritesAndSingleBytesPart(AsBytes(last), last.size()), "");
  }
}

// Inputs whose pages once came out differently when their bytes arrived in
// pieces; each is typed whole, byte by byte and in pieces of every size.
TEST(AnsiDriver, SplitWritesLeaveWhatWholeWritesLeave) {
  const std::string kInputs[] = {
      // An unknown final letter ends a sequence with its numbers still in the
      // driver's buffer; quoted strings then step back past the first
      // parameter, onto those numbers, for the cursor's column.
      "\x1b[5;7tX\x1b[\"\"\"\"H*",
      "\x1b[1;44;33t\x1b[\"\"m#",
      // Runs of text shorter than eight glyphs, one after another on a row.
      "ab\x1b[31mcde\x1b[32mfghij\x1b[33mk\x1b[1Clmnopqrs\x1b[10Dtu",
      // An m of 257 numbers: the last lands on the first, and only the
      // numbers up to where the index then stands give the colour.
      "\x1b[" + Repeated("31;", 256) + "1mXYZ",
      // An animation's saves, again and again with nothing between, then a
      // TAB (its stops follow DOS's count, which each save adds to), a move
      // away and the way back; the numbers of the first save stay in the
      // buffer for quoted strings to step back onto.
      "\x1b[7;9H\x1b[5;6s\x1b[s\x1b[s\x1b[s\tA\x1b[20C\x1b[u\tB\x1b[s\x1b[s\x1b[\"\"\"\"H*",
      // A long pause of saves, taken several at a time, then its TAB.
      "\x1b[3;5H" + Repeated("\x1b[s", 13) + "\tC\x1b[9C\x1b[u" + Repeated("\x1b[s", 6) +
          "\x1b[u\tD",
  };
  for (const std::string& input : kInputs) {
    SCOPED_TRACE(testing::PrintToString(input));
    const Bytes bytes = AsBytes(input);
    AnsiDriver whole_driver;
    RecordedKeys whole_keys;
    TextPage whole_page = MarkedPage();
    whole_driver.Write(bytes.data(), bytes.size(), whole_page, whole_keys);
    for (std::size_t piece = 1; piece < bytes.size(); ++piece) {
      AnsiDriver driver;
      RecordedKeys keys;
      TextPage page = MarkedPage();
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        driver.Write(bytes.data() + at, std::min(piece, bytes.size() - at), page, keys);
      }
      ASSERT_EQ(FirstDifference(page, whole_page), "") << "pieces of " << piece;
    }
  }
}

TEST(AnsiDriver, KeyReassignmentChangesNothingAndQueuesNoKey) {
  const std::string_view kSequences[] = {
      "\x1b[65;66p",
      "\x1b[\"hello\";13p",
      "\x1b[0;68;\"dir\";13p",
      "\x1b['a;b\x1b[m';\"x\"p",
  };
  for (std::string_view sequence : kSequences) {
    SCOPED_TRACE(testing::PrintToString(std::string(sequence)));
    AnsiDriver driver;
    RecordedKeys keys;
    TextPage page = MarkedPage();
    const TextPage before = page;
    Type(driver, page, keys, sequence);
    EXPECT_EQ(FirstDifference(before, page), "");
    EXPECT_TRUE(keys.keys.empty());
    // The whole sequence, quoted parts and all, was taken: what follows is text again.
    Type(driver, page, keys, "Z");
    EXPECT_EQ(page.CharAt(5, 3), 'Z');
    EXPECT_EQ(page.AttrAt(5, 3), kLightGreyOnBlack);
  }
}

TEST(AnsiDriver, StatusRequestQueuesTheCursorAsKeys) {
  struct Case {
    std::string_view before;
    std::string_view report;
  };
  const Case kCases[] = {
      {"", "\x1b[01;01R\r"},
      {"\x1b[12;34H", "\x1b[12;34R\r"},
      {"\x1b[25;80H", "\x1b[25;80R\r"},
      {"\x1b[30B\x1b[79C", "\x1b[26;80R\r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.before)));
    AnsiDriver driver;
    RecordedKeys keys;
    TextPage page = BlankPage();
    Type(driver, page, keys, c.before);
    const TextPage before = page;
    Type(driver, page, keys, "\x1b[6n");
    EXPECT_EQ(keys.keys, AsBytes(c.report));
    EXPECT_EQ(FirstDifference(before, page), "");
  }
}

TEST(AnsiDriver, StateLastsFromOneWriteToTheNext) {
  AnsiDriver driver;
  RecordedKeys keys;
  TextPage page = BlankPage();
  Type(driver, page, keys, "\x1b[1;31m\x1b[3;7H\x1b[s\x1b[7l");
  Type(driver, page, keys, "\x1b[H\x1b[u");
  EXPECT_EQ(page.column, 6);
  EXPECT_EQ(page.row, 2);
  Type(driver, page, keys, "A");
  EXPECT_EQ(page.CharAt(6, 2), 'A');
  EXPECT_EQ(page.AttrAt(6, 2), 0x0C);

  // Wrap stays off: the last column takes every character.
  Type(driver, page, keys, "\x1b[79CXY");
  EXPECT_EQ(page.CharAt(79, 2), 'Y');
  EXPECT_EQ(page.row, 2);

  // A sequence cut between writes, and DOS's column count for the TAB after it.
  Type(driver, page, keys, "\r\n\x1b[0;4");
  Type(driver, page, keys, "4mab");
  Type(driver, page, keys, "\tT");
  // "[0;44m" and "ab" are 8 columns to DOS, so the TAB gives 8 blanks.
  EXPECT_EQ(page.CharAt(10, 3), 'T');
  EXPECT_EQ(page.AttrAt(10, 3), 0x17);
  EXPECT_EQ(page.AttrAt(9, 3), 0x17);
}

TEST(AnsiDriver, CursorDownReachesTheRowBelowTheScreen) {
  AnsiDriver driver;
  RecordedKeys keys;
  TextPage page = BlankPage();
  Type(driver, page, keys, "top\x1b[30B");
  EXPECT_EQ(page.row, 25);
  EXPECT_EQ(page.column, 3);
  const TextPage before = page;
  Type(driver, page, keys, "unseen\x1b[K");
  EXPECT_EQ(FirstDifference(before, page),
            "cursor: expected column 3, row 25, got column 9, row 25");
  // The next line feed scrolls from the last row of the screen.
  Type(driver, page, keys, "\n\x1b[44mx");
  EXPECT_EQ(page.row, 24);
  EXPECT_EQ(page.CharAt(0, 0), ' ');
  EXPECT_EQ(page.CharAt(9, 24), 'x');
  EXPECT_EQ(page.AttrAt(9, 24), 0x17);
  EXPECT_EQ(page.AttrAt(0, 24), kLightGreyOnBlack);
}

// Erasing to the end of the row starts at the cursor, in the current colour,
// and leaves the cursor and every other cell where they were.
TEST(AnsiDriver, EraseToEndOfRowStartsAtTheCursor) {
  for (std::string_view erase : {"\x1b[K", "\x1b[0K", "\x1b[2K"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(erase)));
    AnsiDriver driver;
    RecordedKeys keys;
    TextPage page = MarkedPage();
    TextPage expected = page;
    for (int column = 5; column < kColumns; ++column) {
      expected.CharAt(column, 3) = kBlank;
      expected.AttrAt(column, 3) = 0x47;
    }
    Type(driver, page, keys, "\x1b[41m");
    Type(driver, page, keys, erase);
    EXPECT_EQ(FirstDifference(expected, page), "");
  }
}

// Each parameter in turn on the attribute byte; 5 sets the blink bit, and the
// reverse and concealed renditions keep it.
TEST(AnsiDriver, GraphicRenditionsSetTheAttributeBits) {
  struct Case {
    std::string_view sequence;
    std::uint8_t attribute;
  };
  const Case kCases[] = {
      {"\x1b[5m", 0x87},   {"\x1b[1;5;44m", 0x9F}, {"\x1b[0;5;31m", 0x84},  {"\x1b[1;5;7m", 0xF8},
      {"\x1b[5;8m", 0x80}, {"\x1b[5;0m", 0x07},    {"\x1b[5m\x1b[m", 0x07},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.sequence)));
    AnsiDriver driver;
    RecordedKeys keys;
    TextPage page = BlankPage();
    Type(driver, page, keys, c.sequence);
    Type(driver, page, keys, "x");
    EXPECT_EQ(page.CharAt(0, 0), 'x');
    EXPECT_EQ(Hex(page.AttrAt(0, 0)), Hex(c.attribute));
  }
}

TEST(AnsiDriver, TextModesClearTheScreenInGreyAndKeepTheAttribute) {
  for (std::string_view mode : {"\x1b[=3h", "\x1b[2l", "\x1b[?3l"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(mode)));
    AnsiDriver driver;
    RecordedKeys keys;
    TextPage page = MarkedPage();
    Type(driver, page, keys, "\x1b[1;44m");
    Type(driver, page, keys, mode);
    TextPage cleared = BlankPage();
    EXPECT_EQ(FirstDifference(cleared, page), "");
    Type(driver, page, keys, "x");
    EXPECT_EQ(page.AttrAt(0, 0), 0x1F);
  }
}

}  // namespace
}  // namespace quelm
