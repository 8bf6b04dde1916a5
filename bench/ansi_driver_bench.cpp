// The ANSI driver against libvterm drawing the same pictures onto an 80 x 25
// screen: the reference art, the cases and the project's own pictures, each
// typed as DOS's type would (up to the first Ctrl-Z), then all of them one
// after another at 1x, 10x and 100x to show the cost grows linearly. libvterm
// gets the bytes converted from code page 437 to UTF-8 beforehand; both are
// credited with the same count of picture bytes.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ansi_driver.h"
#include "platform/cp437.h"

namespace quelm::bench {
namespace {

namespace fs = std::filesystem;

struct Picture {
  std::string name;
  std::string bytes;  // code page 437, up to the first Ctrl-Z
  std::string utf8;   // the same, for libvterm
};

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

Picture Load(const fs::path& path, const std::string& prefix) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  bytes = bytes.substr(0, bytes.find('\x1a'));
  return {prefix + path.filename().string(), bytes, Utf8Of(bytes)};
}

std::vector<Picture> LoadAll() {
  std::vector<Picture> pictures;
  const std::pair<const char*, const char*> folders[] = {{QUELM_FIXTURES_DIR "/ansi", ""},
                                                         {QUELM_PICTURES_DIR, ""}};
  for (const auto& [folder, prefix] : folders) {
    if (!fs::is_directory(folder)) continue;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".ans" || ext == ".ANS") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) pictures.push_back(Load(path, prefix));
  }
  return pictures;
}

// Both take the bytes as a terminal gets them from a pipe, a read at a time.
constexpr std::size_t kChunk = 4096;

class NoKeys : public KeyQueue {
 public:
  void QueueKey(std::uint8_t) override {}
};

void DriveQuelm(benchmark::State& state, const std::string* bytes, std::size_t credited) {
  NoKeys keys;
  for (auto _ : state) {
    TextPage page;
    page.Fill(kBlank, kLightGreyOnBlack);
    AnsiDriver driver;
    for (std::size_t at = 0; at < bytes->size(); at += kChunk) {
      driver.Write(reinterpret_cast<const std::uint8_t*>(bytes->data()) + at,
                   std::min(kChunk, bytes->size() - at), page, keys);
    }
    benchmark::DoNotOptimize(page.cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(credited));
}

void DriveLibvterm(benchmark::State& state, const std::string* utf8, std::size_t credited) {
  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  for (auto _ : state) {
    vterm_screen_reset(screen, 1);
    for (std::size_t at = 0; at < utf8->size(); at += kChunk) {
      vterm_input_write(vt, utf8->data() + at, std::min(kChunk, utf8->size() - at));
    }
    benchmark::ClobberMemory();
  }
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(credited));
}

// The benchmarks are made at start-up from the files found, so they live as long as the run.
struct Registered {
  Registered() {
    static std::vector<Picture> pictures = LoadAll();
    static std::vector<std::string> joined_cp437(3), joined_utf8(3);
    for (const Picture& p : pictures) {
      benchmark::RegisterBenchmark(("ansi/quelm/" + p.name).c_str(), DriveQuelm, &p.bytes,
                                   p.bytes.size());
      benchmark::RegisterBenchmark(("ansi/libvterm/" + p.name).c_str(), DriveLibvterm, &p.utf8,
                                   p.bytes.size());
    }
    const int times[3] = {1, 10, 100};
    for (int i = 0; i < 3; ++i) {
      for (int t = 0; t < times[i]; ++t) {
        for (const Picture& p : pictures) {
          joined_cp437[i] += p.bytes;
          joined_utf8[i] += p.utf8;
        }
      }
      const std::string name = "all-files-x" + std::to_string(times[i]);
      benchmark::RegisterBenchmark(("ansi/quelm/" + name).c_str(), DriveQuelm, &joined_cp437[i],
                                   joined_cp437[i].size());
      benchmark::RegisterBenchmark(("ansi/libvterm/" + name).c_str(), DriveLibvterm,
                                   &joined_utf8[i], joined_cp437[i].size());
    }
  }
} registered;

}  // namespace
}  // namespace quelm::bench
