#include "page_script.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/ansi_driver.h"
#include "shell/main_menu.h"

namespace quelm::bench {

namespace {

std::string g_pictures_dir;

// Menus, every information screen, both forms answer by answer, pictures with
// their pauses, and the quit.
std::string KeyScript() {
  std::string keys;
  keys += "d\r";  // the network page
  keys += "t\r";  // the disclaimer
  keys += "s\r";  // the notice
  keys += "a";    // the application
  const char* fields[] = {"Vex",
                          "Victor Exley",
                          "07/04/76",
                          "(555)555-0100",
                          "(555)555-0101",
                          "(555)555-0102",
                          "12 Elm Street",
                          "Halifax",
                          "B3H 1A1",
                          "NS",
                          "USR Sportster 14.4"};
  for (const char* f : fields) keys += std::string(f) + "\r";
  keys += "YnyNY";
  for (int i = 0; i < 6; ++i) keys += "I draw ANSI and want to learn RIP too.\r";
  keys += "\r\r";
  keys += "o";  // the order
  for (int i = 0; i < 7; ++i) keys += std::string(fields[i]) + "\r";
  keys += "yYnnyN";
  for (int i = 0; i < 6; ++i) keys += "A dark blue logo with our board's name.\r";
  keys += "\r\r";
  keys += "v";  // the pictures
  for (const char* k : {"a", "b", "c", "e", "f", "h", "i", "j"}) keys += std::string(k) + "\r";
  keys += "g\r\r";
  keys += "q";
  keys += "q";  // the exit banner
  return keys;
}

class RecordingPort : public ConsolePort, private KeyQueue {
 public:
  RecordingPort(std::vector<TextPage>& pages, const std::string& keys)
      : pages_(pages), keys_(keys) {}
  void Present(const TextPage& page) override { pages_.push_back(page); }
  bool WaitKey(const TextPage& page, PcKey& key) override {
    Present(page);
    if (next_ >= keys_.size()) return false;
    key = {static_cast<std::uint8_t>(keys_[next_++]), 0};
    return true;
  }
  bool TakeBreak() override { return false; }
  void FlushTypeAhead() override {}
  // The type command in-process: the file up to its first Ctrl-Z.
  void Execute(const char*, const char* tail, TextPage& page) override {
    const std::string name = g_pictures_dir + "/" + (std::string(tail).substr(8));
    std::ifstream file(name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bytes = bytes.substr(0, bytes.find('\x1a'));
    driver_.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), page, *this);
  }

 private:
  void QueueKey(std::uint8_t) override {}
  std::vector<TextPage>& pages_;
  std::string keys_;
  std::size_t next_ = 0;
  AnsiDriver driver_;
};

}  // namespace

std::vector<TextPage> RecordSessionPages(const std::string& pictures_dir) {
  return RecordPages(pictures_dir, KeyScript());
}

std::vector<TextPage> RecordPages(const std::string& pictures_dir, const std::string& keys) {
  g_pictures_dir = pictures_dir;
  std::vector<TextPage> pages;
  char folder[] = "/tmp/quelm-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  char previous[4096];
  if (getcwd(previous, sizeof previous) == nullptr) std::abort();
  if (chdir(folder) != 0) std::abort();
  RecordingPort port(pages, keys);
  RunProgram(port);
  if (chdir(previous) != 0) std::abort();
  std::remove((std::string(folder) + "/QUELM_A.$$$").c_str());
  std::remove((std::string(folder) + "/QUELM_O.$$$").c_str());
  rmdir(folder);
  return pages;
}

std::string SessionKeys() {
  return KeyScript();
}

}  // namespace quelm::bench
