// Bytes on the wire per picture: what the renderer sends to bring the caller's
// screen from what it showed to the picture, against the art file's own bytes
// up to its Ctrl-Z (what a board would send raw, for a terminal that speaks
// code page 437 and the DOS driver's sequences). Each picture is drawn by the
// ANSI driver over a blank screen and over the viewer menu, as the program
// shows it, and rendered in each of the renderer's forms: code page 437 as a
// door sends it, and UTF-8 in 16 colours and in 24-bit colour.
//
// How it could mislead: a file that scrolls sends every line it scrolls past,
// and the renderer only the screen it ends on, so long files come out far
// smaller than raw sending; the caller of a raw board sees the scroll and
// ours does not. Short files over the viewer menu pay for erasing what the
// menu left. The figure is per file, so the median says nothing of the worst.
#include <algorithm>
#include <string>
#include <vector>

#include "corpus.h"
#include "harness.h"
#include "page_script.h"
#include "platform/ansi_driver.h"
#include "platform/renderer.h"

namespace quelm::bench {
namespace {

class NoKeys : public KeyQueue {
 public:
  void QueueKey(std::uint8_t) override {}
};

void Count(void* total, const char*, std::size_t count) {
  *static_cast<std::size_t*>(total) += count;
}

std::size_t BytesFromTo(const TextPage& shown, const TextPage& next, ColourMode mode,
                        Charset charset) {
  std::size_t total = 0;
  OutputBuffer out(&Count, &total);
  Renderer renderer(mode, charset);
  renderer.Render(shown, out);
  out.Flush();
  total = 0;
  renderer.Render(next, out);
  out.Flush();
  return total;
}

struct Form {
  const char* name;
  ColourMode mode;
  Charset charset;
};

constexpr Form kForms[] = {
    {"code page 437 (door), 16 colours", ColourMode::kSixteen, Charset::kCp437},
    {"UTF-8, 16 colours", ColourMode::kSixteen, Charset::kUtf8},
    {"UTF-8, 24-bit colour", ColourMode::kTrueColour, Charset::kUtf8},
};

double Percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

std::vector<Row> MeasureWire(int) {
  const std::vector<CorpusFile> files =
      LoadCorpus({QUELM_FIXTURES_DIR "/ansi", QUELM_BENCH_CORPUS_DIR, QUELM_PICTURES_DIR});
  TextPage blank;
  blank.Fill(kBlank, kLightGreyOnBlack);
  // The menu as the viewer leaves it when a picture's key is read.
  const std::vector<TextPage> pages = RecordPages(QUELM_PICTURES_DIR, "v");
  if (pages.size() < 2) Fail("the viewer menu was not reached");
  const TextPage viewer_menu = pages[1];
  std::vector<Row> rows;
  for (const auto& [backdrop_name, backdrop] :
       {std::pair<const char*, const TextPage*>{"over a blank screen", &blank},
        {"over the viewer menu", &viewer_menu}}) {
    for (const Form& form : kForms) {
      std::vector<double> percent;
      for (const CorpusFile& file : files) {
        if (file.bytes.empty()) continue;
        TextPage picture = *backdrop;
        NoKeys keys;
        AnsiDriver driver;
        driver.Write(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size(),
                     picture, keys);
        const std::size_t ours = BytesFromTo(*backdrop, picture, form.mode, form.charset);
        percent.push_back(100.0 * static_cast<double>(ours) /
                          static_cast<double>(file.bytes.size()));
      }
      const std::string label = std::string("wire bytes per picture, ") + backdrop_name + ", " +
                                form.name + ", % of the file's bytes (" +
                                std::to_string(percent.size()) + " files): ";
      rows.push_back({label + "median file",
                      "%",
                      false,
                      {"quelm", "the file itself"},
                      {Percentile(percent, 0.5), 100}});
      rows.push_back({label + "worst file",
                      "%",
                      false,
                      {"quelm", "the file itself"},
                      {Percentile(percent, 1.0), 100}});
    }
  }
  return rows;
}

struct Registered {
  Registered() { Register({"wire", 1, MeasureWire}); }
} registered;

}  // namespace
}  // namespace quelm::bench
