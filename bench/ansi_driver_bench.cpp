// The ANSI driver against two peers drawing the same art onto an 80 x 25 page:
// the plain interpreter (the same rules, untuned: the driver's own tuning) and
// libvterm (a general terminal emulator: Unicode, widths, its own screen).
// Each side starts every call on a fresh page and is fed the file a read of
// 4 kB at a time, as a terminal gets its bytes from a pipe. libvterm gets the
// bytes converted from code page 437 to UTF-8 beforehand, outside the timing,
// and is credited with the same count of file bytes.
//
// A file's own figure comes from passes over the whole corpus, each side
// drawing every file once a pass: a file drawn again and again gets its
// branches learnt by heart by the processor, which lifts the driver, whose
// paths branch on what the art holds, two to three times and libvterm hardly
// at all, where a picture is drawn once, after other work. The line for all
// files draws them one after another onto one page, as the viewer does.
//
// How it could mislead: libvterm does more than the DOS driver (it keeps a
// scrollback callback, Unicode widths, a larger state) and is fed more bytes
// (UTF-8 is longer); it is a peer for "what else would draw this", not for
// the same rules. The plain interpreter is the fair peer for the rules. A
// file's figure is timed by the wall clock call by call (its read costs some
// 25 ns, a few per cent of the smallest files' time, on every side alike), so
// it wants a quiet processor; passes the thread spent partly off the
// processor are left out.
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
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

// Draws the concatenation of every file again and again: it is too long for
// its branches to be learnt.
void RegisterAllFiles(const Entry& entry) {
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

// The seconds a call that each side takes on each file, every file drawn in turn.
using DrawFile = std::function<void(const Entry&)>;
std::vector<double> SecondsPerFile(const std::vector<Entry>& files, const DrawFile& draw) {
  std::vector<std::function<void()>> works;
  for (const Entry& file : files) works.emplace_back([&file, &draw] { draw(file); });
  return SecondsPerCallInTurn(works);
}

void RegisterFilesInTurn(const std::vector<Entry>& files) {
  Register({"ansi every file in turn", 0, [&files](int round) {
              static Libvterm vterm;
              const std::vector<DrawFile> sides = {
                  [](const Entry& file) { Draw<AnsiDriver>(file.cp437); },
                  [](const Entry& file) { Draw<PlainInterpreter>(file.cp437); },
                  [](const Entry& file) { vterm.Draw(file.utf8); }};
              // The order of the sides reversed on odd rounds, as Alternating does.
              std::vector<std::vector<double>> seconds(sides.size());
              for (std::size_t i = 0; i < sides.size(); ++i) {
                const std::size_t side = round % 2 ? sides.size() - 1 - i : i;
                seconds[side] = SecondsPerFile(files, sides[side]);
              }
              std::vector<Row> rows;
              for (std::size_t f = 0; f < files.size(); ++f) {
                std::vector<double> values;
                for (const std::vector<double>& side : seconds) {
                  values.push_back(MegabytesPerSecond(files[f].cp437.size(), side[f]));
                }
                rows.push_back({"ANSI driver: " + files[f].name,
                                "MB/s",
                                true,
                                {"quelm", "plain interpreter", "libvterm"},
                                values});
              }
              return rows;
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
    static const Entry all_files{"all files, one after another", all, Utf8Of(all)};
    RegisterFilesInTurn(entries);
    RegisterAllFiles(all_files);
  }
} registered;

}  // namespace
}  // namespace quelm::bench
