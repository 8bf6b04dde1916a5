// A key that a console hands over without a character (when its
// virtual-terminal input is off or missing, as in wine's console) is made into
// the sequence a terminal sends, which the key decoder must read back as the
// PC's key: its scan code, Shift, Ctrl and Alt included.
#include <gtest/gtest.h>

#include <vector>

#include "platform/key_decoder.h"
#include "platform/windows/console_screen.h"

namespace quelm {
namespace {

class Keys : public KeySink {
 public:
  void Key(PcKey key) override { keys.push_back(key); }
  void Break() override {}
  std::vector<PcKey> keys;
};

struct KeyCase {
  WORD virtual_key;
  DWORD state;
  std::uint8_t scan;  // the PC's scan code, the second code of an extended key
};

constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kAlt = RIGHT_ALT_PRESSED;

constexpr KeyCase kKeyCases[] = {
    {VK_UP, 0, 72},        {VK_DOWN, 0, 80},      {VK_LEFT, 0, 75},      {VK_RIGHT, 0, 77},
    {VK_HOME, 0, 71},      {VK_END, 0, 79},       {VK_INSERT, 0, 82},    {VK_DELETE, 0, 83},
    {VK_PRIOR, 0, 73},     {VK_NEXT, 0, 81},      {VK_F1, 0, 59},        {VK_F4, 0, 62},
    {VK_F5, 0, 63},        {VK_F10, 0, 68},       {VK_F11, 0, 133},      {VK_F12, 0, 134},
    {VK_F6, kShift, 89},   {VK_F1, kCtrl, 94},    {VK_F2, kAlt, 105},    {VK_F12, kShift, 136},
    {VK_LEFT, kCtrl, 115}, {VK_HOME, kCtrl, 119}, {VK_NEXT, kCtrl, 118}, {VK_UP, kShift, 72},
};

TEST(ConsoleKeys, AKeyWithoutACharacterReachesTheDecoderAsThePcsKey) {
  for (const KeyCase& key : kKeyCases) {
    std::uint8_t bytes[16];
    const int length = SequenceForKey(key.virtual_key, key.state, bytes, sizeof bytes);
    ASSERT_GT(length, 0) << "virtual key " << key.virtual_key;
    KeyDecoder decoder(TerminalFamily::kXterm, 0x1C);
    Keys keys;
    decoder.Feed(bytes, static_cast<std::size_t>(length), keys);
    decoder.Timeout(keys);
    ASSERT_EQ(keys.keys.size(), 1u) << "virtual key " << key.virtual_key;
    EXPECT_EQ(keys.keys[0].code, 0) << "virtual key " << key.virtual_key;
    EXPECT_EQ(keys.keys[0].scan, key.scan)
        << "virtual key " << key.virtual_key << ", state " << key.state;
  }
}

// Wine's console, reading a Unix terminal, hands Escape over without its character.
TEST(ConsoleKeys, EscapeWithoutACharacterIsTheEscapeKey) {
  std::uint8_t bytes[16];
  const int length = SequenceForKey(VK_ESCAPE, 0, bytes, sizeof bytes);
  KeyDecoder decoder(TerminalFamily::kXterm, 0x1C);
  Keys keys;
  decoder.Feed(bytes, static_cast<std::size_t>(length > 0 ? length : 0), keys);
  decoder.Timeout(keys);
  ASSERT_EQ(keys.keys.size(), 1u);
  EXPECT_EQ(keys.keys[0].code, 0x1B);
}

TEST(ConsoleKeys, AShiftKeyAloneAndASequenceTooLongForTheRoomGiveNothing) {
  std::uint8_t bytes[16];
  EXPECT_EQ(SequenceForKey(VK_SHIFT, kShift, bytes, sizeof bytes), 0);
  EXPECT_EQ(SequenceForKey(VK_F12, kCtrl, bytes, 4), 0);
}

}  // namespace
}  // namespace quelm
