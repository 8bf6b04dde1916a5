// The benchmark's plain interpreter is only a fair peer for the ANSI driver if
// it does the same work: it must leave the same page, cursor and answered keys
// as the driver on every file it is measured on, and on the hand-made cases.
#include "plain_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus.h"
#include "platform/ansi_driver.h"

namespace quelm::bench {
namespace {

class RecordedKeys : public KeyQueue {
 public:
  void QueueKey(std::uint8_t code) override { keys.push_back(static_cast<char>(code)); }
  std::string keys;
};

std::vector<CorpusFile> Everything() {
  return LoadCorpus({QUELM_FIXTURES_DIR "/ansi", QUELM_FIXTURES_DIR "/ansi/cases",
                     QUELM_SOURCE_DIR "/bench/corpus", QUELM_SOURCE_DIR "/pictures"});
}

const std::uint8_t* Data(const std::string& bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

// Each file alone on a blank page, the driver fed in pieces of several sizes
// so that its fast paths meet sequences cut short.
TEST(PlainInterpreter, LeavesTheDriversPageOnEveryFile) {
  const std::vector<CorpusFile> files = Everything();
  for (const CorpusFile& file : files) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      TextPage ours, plain;
      ours.Fill(kBlank, kLightGreyOnBlack);
      plain.Fill(kBlank, kLightGreyOnBlack);
      RecordedKeys ours_keys, plain_keys;
      AnsiDriver driver;
      for (std::size_t at = 0; at < file.bytes.size(); at += piece) {
        driver.Write(Data(file.bytes) + at, std::min(piece, file.bytes.size() - at), ours,
                     ours_keys);
      }
      PlainInterpreter interpreter;
      interpreter.Write(Data(file.bytes), file.bytes.size(), plain, plain_keys);
      ASSERT_EQ(ours.cells, plain.cells) << file.name << " in pieces of " << piece;
      ASSERT_EQ(ours.column, plain.column) << file.name;
      ASSERT_EQ(ours.row, plain.row) << file.name;
      ASSERT_EQ(ours_keys.keys, plain_keys.keys) << file.name;
    }
  }
}

// All files one after another through one of each: the state that lasts from
// one picture to the next (attribute, wrap, saved position, a sequence cut
// short, DOS's column) must agree too.
TEST(PlainInterpreter, AgreesWithTheDriverFromOneFileToTheNext) {
  TextPage ours, plain;
  ours.Fill(kBlank, kLightGreyOnBlack);
  plain.Fill(kBlank, kLightGreyOnBlack);
  RecordedKeys ours_keys, plain_keys;
  AnsiDriver driver;
  PlainInterpreter interpreter;
  for (const CorpusFile& file : Everything()) {
    driver.Write(Data(file.bytes), file.bytes.size(), ours, ours_keys);
    interpreter.Write(Data(file.bytes), file.bytes.size(), plain, plain_keys);
    ASSERT_EQ(ours.cells, plain.cells) << "after " << file.name;
    ASSERT_EQ(ours.column, plain.column) << "after " << file.name;
    ASSERT_EQ(ours.row, plain.row) << "after " << file.name;
  }
  EXPECT_EQ(ours_keys.keys, plain_keys.keys);
}

}  // namespace
}  // namespace quelm::bench
