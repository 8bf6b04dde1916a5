// The ANSI driver against two peers drawing the same art onto an 80 x 25 page:
// the plain interpreter (the same rules, untuned: the driver's own tuning) and
// libvterm (a general terminal emulator: Unicode, widths, its own screen).
// Each side starts every call on a fresh page and is fed the file a read of
// 4 kB at a time, as a terminal gets its bytes from a pipe. libvterm gets the
// bytes converted from code page 437 to UTF-8 beforehand, outside the timing,
// and is credited with the same count of file bytes.
//
// How it could mislead: libvterm does more than the DOS driver (it keeps a
// scrollback callback, Unicode widths, a larger state) and is fed more bytes
// (UTF-8 is longer); it is a peer for "what else would draw this", not for
// the same rules. The plain interpreter is the fair peer for the rules.
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "corpus.h"
#include "harness.h"
#include "plain_interpreter.h"
#include "platform/ansi_driver.h"
#include "platform/cp437.h"

namespace quelm::bench {
namespace {

std::string Utf8Of(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    const auto b = static_cast<std::uint8_t>(c);
    // Control bytes stay controls for libvterm; everything else is a glyph.
    if (b < 0x20 || b == 0x7F) {
      out.push_back(c);
      continue;
    }
    char utf8[4];
    out.append(utf8, static_cast<std::size_t>(Cp437ToUtf8(b, utf8)));
  }
  return out;
}

constexpr std::size_t kChunk = 4096;

class NoKeys : public KeyQueue {
 public:
  void QueueKey(std::uint8_t) override {}
};

template <typename Interpreter>
void Draw(const std::string& bytes) {
  NoKeys keys;
  TextPage page;
  page.Fill(kBlank, kLightGreyOnBlack);
  Interpreter interpreter;
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    interpreter.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                      std::min(kChunk, bytes.size() - at), page, keys);
  }
  asm volatile("" : : "r"(page.cells.data()) : "memory");
}

class Libvterm {
 public:
  Libvterm() : vt_(vterm_new(kRows, kColumns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
  }
  ~Libvterm() { vterm_free(vt_); }
  void Draw(const std::string& utf8) {
    vterm_screen_reset(screen_, 1);
    for (std::size_t at = 0; at < utf8.size(); at += kChunk) {
      vterm_input_write(vt_, utf8.data() + at, std::min(kChunk, utf8.size() - at));
    }
    asm volatile("" : : : "memory");
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

double MegabytesPerSecond(std::size_t bytes, double seconds) {
  return static_cast<double>(bytes) / seconds / 1e6;
}

struct Entry {
  std::string name;
  std::string cp437;
  std::string utf8;
};

void RegisterEntry(const Entry& entry) {
  Register({"ansi " + entry.name, 0, [&entry](int round) {
              static Libvterm vterm;
              const std::size_t n = entry.cp437.size();
              const std::vector<double> values = Alternating(
                  round, {[&] {
                            return MegabytesPerSecond(
                                n, CpuSecondsPerCall([&] { Draw<AnsiDriver>(entry.cp437); }));
                          },
                          [&] {
                            return MegabytesPerSecond(
                                n, CpuSecondsPerCall([&] { Draw<PlainInterpreter>(entry.cp437); }));
                          },
                          [&] {
                            return MegabytesPerSecond(
                                n, CpuSecondsPerCall([&] { vterm.Draw(entry.utf8); }));
                          }});
              return std::vector<Row>{{"ANSI driver: " + entry.name,
                                       "MB/s",
                                       true,
                                       {"quelm", "plain interpreter", "libvterm"},
                                       values}};
            }});
}

struct Registered {
  Registered() {
    static std::vector<Entry> entries;
    std::vector<CorpusFile> files;
    try {
      std::vector<std::string> folders = {QUELM_FIXTURES_DIR "/ansi", QUELM_BENCH_CORPUS_DIR,
                                          QUELM_PICTURES_DIR};
      // Art a user brings, measured beside the corpus without being carried in it.
      if (const char* art = std::getenv("BENCH_ART"); art != nullptr && *art != '\0') {
        folders.emplace_back(art);
      }
      files = LoadCorpus(folders);
    } catch (const std::exception& fault) {
      Register({"ansi corpus", 1,
                [message = std::string(fault.what())](int) -> std::vector<Row> { Fail(message); }});
      return;
    }
    std::string all;
    for (const CorpusFile& file : files) {
      entries.push_back({file.name, file.bytes, Utf8Of(file.bytes)});
      all += file.bytes;
    }
    entries.push_back({"all files, one after another", all, Utf8Of(all)});
    for (const Entry& entry : entries) RegisterEntry(entry);
  }
} registered;

}  // namespace
}  // namespace quelm::bench
