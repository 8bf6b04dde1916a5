// How a bulletin-board caller's terminal (SyncTERM and its family, and
// ANSI.SYS before them) reads colours: bold (1) makes the foreground bright
// and stays on through later colours (30-37) until a reset (0), blink (5)
// likewise. Nothing ends bold or blink but a reset: 22 and 25 are not known.
// SyncTERM takes 90-97 as a colour and bold together; ANSI.SYS knows them not.
//
// The filter rewrites every SGR of a byte stream as the one absolute SGR that
// gives an xterm-like emulator (libvterm) the same colours, so that a test
// reads the cells as the caller would see them. Other bytes pass unchanged;
// a sequence cut between two calls is held until its end comes.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace quelm {

class BoldBrightTerminal {
 public:
  // The bytes to hand on for these.
  std::string Filter(const char* bytes, std::size_t count) {
    std::string passed;
    for (std::size_t i = 0; i < count; ++i) Take(bytes[i], passed);
    return passed;
  }

  // SGR parameters outside those that all these terminals know, as "22 91 ",
  // for a test to insist on none.
  const std::string& NotShared() const { return not_shared_; }

 private:
  // The pen; -1 for the terminal's own colour, as after a reset.
  struct Pen {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
  };

  void Take(char c, std::string& passed) {
    if (held_.empty()) {
      if (c == '\x1b') {
        held_ = c;
      } else {
        passed += c;
      }
      return;
    }
    held_ += c;
    if (held_.size() == 2 && c != '[') {
      passed += std::exchange(held_, {});
      return;
    }
    if (held_.size() == 2 || c < 0x40 || c > 0x7E) return;
    if (c == 'm') {
      Apply(held_.substr(2, held_.size() - 3));
      passed += Absolute();
      held_.clear();
    } else {
      passed += std::exchange(held_, {});
    }
  }

  void Apply(const std::string& parameters) {
    std::size_t at = 0;
    do {
      const std::size_t end = parameters.find(';', at);
      const std::string text = parameters.substr(at, end == std::string::npos ? end : end - at);
      Set(text.empty() ? 0 : std::stoi(text), text);
      at = end == std::string::npos ? end : end + 1;
    } while (at != std::string::npos);
  }

  void Set(int value, const std::string& text) {
    if (value == 0) {
      pen_ = Pen{};
    } else if (value == 1) {
      pen_.bold = true;
    } else if (value == 4) {
      pen_.underline = true;
    } else if (value == 5) {
      pen_.blink = true;
    } else if (value == 7) {
      pen_.reverse = true;
    } else if (value >= 30 && value <= 37) {
      pen_.foreground = value - 30;
    } else if (value >= 40 && value <= 47) {
      pen_.background = value - 40;
    } else if (value >= 90 && value <= 97) {
      pen_.foreground = value - 90;
      pen_.bold = true;
      not_shared_ += text + " ";
    } else {
      not_shared_ += text + " ";
    }
  }

  // Bold shows as the bright colour, white where no colour was set.
  std::string Absolute() const {
    std::string sgr = "\x1b[0";
    if (pen_.foreground >= 0) {
      sgr += ";" + std::to_string((pen_.bold ? 90 : 30) + pen_.foreground);
    } else if (pen_.bold) {
      sgr += ";97";
    }
    if (pen_.background >= 0) sgr += ";" + std::to_string(40 + pen_.background);
    if (pen_.blink) sgr += ";5";
    if (pen_.underline) sgr += ";4";
    if (pen_.reverse) sgr += ";7";
    return sgr + "m";
  }

  Pen pen_;
  std::string held_;
  std::string not_shared_;
};

}  // namespace quelm
