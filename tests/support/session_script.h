// One walk through the whole program, typed as a terminal sends the keys:
// every page of the main menu, a picture and both forms. The program's core
// runs it in the test's own process to give the page at each wait for a key;
// the terminal tests on Linux and the console tests on Windows type the same
// keys into the real program and compare what the screen shows, cell by cell,
// with those pages and with each other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "console/console_port.h"
#include "console/text_page.h"
#include "e2e/form_inputs.h"
#include "platform/ansi_driver.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/key_ring.h"
#include "platform/type_command.h"

namespace quelm::test {

inline constexpr char kScriptPicture[] = "pic-02.ans";  // the viewer's key B

// Each step's keys; the page is compared at the wait for a key that follows
// them. The last one ends the program.
inline std::vector<std::string> SessionScript() {
  // F10 is 0 and then its scan code, 68, the code of D, as on the PC.
  std::vector<std::string> steps = {"",   "t", "\r", "d", "\r", std::string(e2e::keys::kF10),
                                    "\r", "s", "\r", "v", "b",  "\r",
                                    "q",  "O"};
  const auto add_form = [&](const auto& inputs) {
    for (const e2e::FormInput& input : inputs) steps.emplace_back(input.keys);
    steps.emplace_back("\r");  // past the form's closing pause to its read-me
  };
  add_form(e2e::kOrderInputs);
  steps.emplace_back("A");  // at the order's read-me: the application at once
  add_form(e2e::kApplicationInputs);
  steps.emplace_back("Q");
  return steps;
}

// A page as a screen shows it: the cursor on the last row at the lowest (the
// ANSI driver may leave it below), and a blank (a space, NUL or FFh) only its
// background, as neither a terminal nor an eye tells its foreground. Bit 7
// stays: a terminal shows it blinking.
inline TextPage AsShown(const TextPage& page) {
  TextPage shown = page;
  if (shown.row >= kRows) shown.row = kRows - 1;
  for (std::size_t i = 0; i < shown.cells.size(); i += 2) {
    const std::uint8_t ch = shown.cells[i];
    if (ch == 0x00 || ch == kBlank || ch == 0xFF) {
      shown.cells[i] = kBlank;
      shown.cells[i + 1] &= 0x70;
    }
  }
  return shown;
}

inline bool SamePage(const TextPage& a, const TextPage& b) {
  return a.cells == b.cells && a.column == b.column && a.row == b.row;
}

// The same page without blinking, which a Windows console does not show.
inline TextPage WithoutBlink(TextPage page) {
  for (std::size_t i = 1; i < page.cells.size(); i += 2) page.cells[i] &= 0x7F;
  return page;
}

// The program's core at the script's keys: the page at the wait after each
// step, and the page it ends on.
class ReferencePort : public ConsolePort, private KeySink, private KeyQueue {
 public:
  explicit ReferencePort(const std::vector<std::string>& steps)
      : steps_(steps), decoder_(TerminalFamily::kXterm, 0x1C) {}

  void Present(const TextPage& page) override { last_ = page; }

  bool WaitKey(const TextPage& page, PcKey& key) override {
    while (keys_.Empty()) {
      if (next_step_ > 0) pages_.push_back(AsShown(page));
      if (next_step_ == steps_.size()) return false;
      const std::string& step = steps_[next_step_++];
      decoder_.Feed(reinterpret_cast<const std::uint8_t*>(step.data()), step.size(), *this);
      decoder_.Timeout(*this);
    }
    key = keys_.Pop();
    return true;
  }

  bool TakeBreak() override { return false; }
  void FlushTypeAhead() override { keys_.Clear(); }

  // The command interpreter's type command, as the picture's child runs it.
  void Execute(const char*, const char* tail, TextPage& page) override {
    char name[256];
    if (TypeCommandName(tail, name, sizeof name) == nullptr) return;
    std::ifstream file(name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bytes = bytes.substr(0, bytes.find('\x1a'));
    driver_.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), page, *this);
  }

  std::vector<TextPage> Pages() const {
    std::vector<TextPage> pages = pages_;
    pages.push_back(AsShown(last_));
    return pages;
  }

 private:
  void Key(PcKey key) override { keys_.Push(key); }
  void Break() override {}
  void QueueKey(std::uint8_t code) override { keys_.Push({code, 0}); }

  const std::vector<std::string>& steps_;
  std::size_t next_step_ = 0;
  KeyDecoder decoder_;
  KeyRing keys_;
  AnsiDriver driver_;
  TextPage last_;
  std::vector<TextPage> pages_;
};

// The pages of a run, one after the other as a file holds them: each page's
// 4000 bytes, then its cursor's column and row.
inline std::string PagesAsBytes(const std::vector<TextPage>& pages) {
  std::string bytes;
  for (const TextPage& page : pages) {
    bytes.append(reinterpret_cast<const char*>(page.cells.data()), page.cells.size());
    bytes += static_cast<char>(page.column);
    bytes += static_cast<char>(page.row);
  }
  return bytes;
}

inline std::vector<TextPage> PagesFromBytes(const std::string& bytes) {
  std::vector<TextPage> pages;
  const std::size_t size = kPageBytes + 2;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    TextPage page;
    for (int i = 0; i < kPageBytes; ++i) page.cells[i] = static_cast<std::uint8_t>(bytes[at + i]);
    page.column = static_cast<unsigned char>(bytes[at + kPageBytes]);
    page.row = static_cast<unsigned char>(bytes[at + kPageBytes + 1]);
    pages.push_back(page);
  }
  return pages;
}

// A step's keys as they can be read in a message: control characters as ^X.
inline std::string Visible(const std::string& keys) {
  std::string text;
  for (const char c : keys) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      text += '^';
      text += static_cast<char>(byte + 0x40);
    } else {
      text += c;
    }
  }
  return text;
}

// The rows where two pages differ, each side's characters (as UTF-8) over its
// attributes in hex, and both cursors.
inline std::string Differences(const TextPage& a, const char* a_name, const TextPage& b,
                               const char* b_name) {
  std::string text;
  for (int row = 0; row < kRows; ++row) {
    bool differs = false;
    for (int column = 0; column < kColumns; ++column) {
      differs |= a.CharAt(column, row) != b.CharAt(column, row) ||
                 a.AttrAt(column, row) != b.AttrAt(column, row);
    }
    if (!differs) continue;
    for (const auto& [page, name] : {std::pair{&a, a_name}, std::pair{&b, b_name}}) {
      char label[48];
      std::snprintf(label, sizeof label, "%-8s row %2d: ", name, row);
      std::string attributes;
      text += label;
      for (int column = 0; column < kColumns; ++column) {
        const char16_t c = kCp437ToUnicode[page->CharAt(column, row)];
        if (c < 0x80) {
          text += c < 0x20 ? '.' : static_cast<char>(c);
        } else if (c < 0x800) {
          text += static_cast<char>(0xC0 | (c >> 6));
          text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          text += static_cast<char>(0xE0 | (c >> 12));
          text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (c & 0x3F));
        }
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", page->AttrAt(column, row));
        attributes += hex;
      }
      text += "\n" + std::string(22, ' ') + attributes + "\n";
    }
  }
  char cursor[96];
  std::snprintf(cursor, sizeof cursor, "cursor: %s %d,%d, %s %d,%d\n", a_name, a.column, a.row,
                b_name, b.column, b.row);
  return text + cursor;
}

}  // namespace quelm::test
