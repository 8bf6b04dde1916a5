#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quelm {
namespace {

// Unicode's own tables, carried beside the tests: the program's table must say
// the same for every byte, and the way back must find each byte again.
TEST(Cp437, EveryByteShowsAsUnicodesTableSays) {
  const std::filesystem::path table = std::filesystem::path(QUELM_FIXTURES_DIR) / "cp437.txt";
  std::ifstream in(table);
  ASSERT_TRUE(in) << "the code page table is missing: " << table;
  std::array<bool, 256> seen{};
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string byte_text, code_point_text;
    fields >> byte_text >> code_point_text;
    ASSERT_EQ(code_point_text.rfind("U+", 0), 0u) << line;
    const int byte = std::stoi(byte_text, nullptr, 16);
    const auto code_point =
        static_cast<char32_t>(std::stoul(code_point_text.substr(2), nullptr, 16));
    ASSERT_TRUE(byte >= 0 && byte < 256 && !seen[byte]) << line;
    seen[byte] = true;
    EXPECT_EQ(static_cast<char32_t>(kCp437ToUnicode[byte]), code_point) << line;
    // 00h shows as a blank, which reads back as the blank 20h.
    if (byte != 0) {
      EXPECT_EQ(Cp437FromUnicode(code_point), byte) << line;
    }
  }
  for (int byte = 0; byte < 256; ++byte) EXPECT_TRUE(seen[byte]) << "no row for byte " << byte;
}

}  // namespace
}  // namespace quelm
