// A console port for in-process tests: keys come from a script, the page is
// read straight from memory, and a Ctrl-Break can be placed anywhere in the
// script. Running out of keys is itself a Ctrl-Break, so a short script ends
// the program instead of hanging the test.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "console/console_port.h"

namespace quelm::test {

// One scripted input: a key, or a Ctrl-Break.
struct ScriptItem {
  bool is_break = false;
  PcKey key{};
};

class ScriptedPort : public ConsolePort {
 public:
  ScriptedPort& Text(std::string_view text) {
    for (char c : text) Key(static_cast<std::uint8_t>(c));
    return *this;
  }
  ScriptedPort& Key(std::uint8_t code, std::uint8_t scan = 0) {
    script_.push_back({false, {code, scan}});
    return *this;
  }
  // A key without a character: 0, then its scan code at the next read.
  ScriptedPort& Extended(std::uint8_t scan) { return Key(0, scan); }
  ScriptedPort& Break() {
    script_.push_back({true, {}});
    return *this;
  }

  void Present(const TextPage& page) override {
    ++presents_;
    last_presented_ = page;
  }
  // As on the terminal, a Ctrl-Break noted before the wait ends it at once.
  bool WaitKey(const TextPage& page, PcKey& key) override {
    Present(page);
    if (std::exchange(break_noted_, false)) return false;
    if (script_.empty() || script_.front().is_break) {
      if (!script_.empty()) script_.pop_front();
      return false;
    }
    key = script_.front().key;
    script_.pop_front();
    ++keys_read_;
    return true;
  }
  bool TakeBreak() override { return std::exchange(break_noted_, false); }
  void FlushTypeAhead() override { script_.clear(); }
  void Execute(const char* path, const char* tail, TextPage& page) override {
    executed_.emplace_back(std::string(path) + " " + tail);
    if (on_execute_) on_execute_(path, tail, page);
  }

  // Notes a Ctrl-Break as a signal would, for the next check.
  void NoteBreak() { break_noted_ = true; }

  std::size_t KeysLeft() const { return script_.size(); }
  int keys_read() const { return keys_read_; }
  int presents() const { return presents_; }
  const TextPage& last_presented() const { return last_presented_; }
  const std::vector<std::string>& executed() const { return executed_; }
  void OnExecute(void (*hook)(const char*, const char*, TextPage&)) { on_execute_ = hook; }

 private:
  std::deque<ScriptItem> script_;
  bool break_noted_ = false;
  int keys_read_ = 0;
  int presents_ = 0;
  TextPage last_presented_{};
  std::vector<std::string> executed_;
  void (*on_execute_)(const char*, const char*, TextPage&) = nullptr;
};

// The text of one row of the page, columns from..to (1-based, inclusive), as bytes.
inline std::string RowText(const TextPage& page, int row, int from = 1, int to = kColumns) {
  std::string s;
  for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(page.CharAt(c - 1, row - 1)));
  return s;
}

inline std::uint8_t AttrAt(const TextPage& page, int column, int row) {
  return page.AttrAt(column - 1, row - 1);
}

}  // namespace quelm::test
