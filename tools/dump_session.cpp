// Runs the whole program in-process against a fixed script of keys, in a fresh
// folder that holds copies of the pictures, and writes the page at chosen key
// waits as <name>.page: the 4000 bytes of the page, then the cursor's column
// and row. tools/make_screenshots.sh draws them for the README.
//
//     quelm_dump_session <out-folder> [<pictures-folder>]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ansi_driver.h"
#include "platform/type_command.h"
#include "shell/main_menu.h"

namespace fs = std::filesystem;

namespace {

// Keys to type, then the name of the page to write at the key wait that
// follows them (none: type on).
struct ScriptStep {
  const char* keys;
  const char* page_name;
};

constexpr ScriptStep kScript[] = {
    {"", "main-menu"},
    // Every field and talent has to be answered before the words block comes up.
    {"a"
     "Vex\r"
     "Victor Exley\r"
     "07/04/76\r"
     "(555)555-0100\r"
     "(555)555-0101\r"
     "(555)555-0102\r"
     "12 Elm Street\r"
     "Halifax\r"
     "B3H 1A1\r"
     "NS\r"
     "USR 14400\r"
     "nYYny"
     "I draw ANSI screens for a few boards\r"
     "here and would like to",
     "application-form"},
    {" learn RIP.\r"
     "\r"
     "\r\r\r"
     "\r"
     "\r",
     nullptr},
    // The viewer's key B: one picture and its pause.
    {"vb", "picture"},
    {"\rq"
     "q",
     nullptr},
};

class SessionPort : public quelm::ConsolePort, private quelm::KeyQueue {
 public:
  explicit SessionPort(fs::path out_dir) : out_dir_(std::move(out_dir)) {}

  void Present(const quelm::TextPage&) override {}

  bool WaitKey(const quelm::TextPage& page, quelm::PcKey& key) override {
    if (!answers_.empty()) {
      key = {answers_.front(), 0};
      answers_.pop_front();
      return true;
    }
    while (step_ < std::size(kScript) && kScript[step_].keys[at_] == '\0') {
      if (kScript[step_].page_name != nullptr) WritePage(kScript[step_].page_name, page);
      ++step_;
      at_ = 0;
    }
    // A script that runs out ends the program as a Ctrl-Break would.
    if (step_ == std::size(kScript)) return false;
    key = {static_cast<std::uint8_t>(kScript[step_].keys[at_++]), 0};
    return true;
  }

  bool TakeBreak() override { return false; }
  void FlushTypeAhead() override { answers_.clear(); }

  // The type command of the interpreter, without the child: the named file
  // up to its first Ctrl-Z, through the same driver as on the terminal.
  void Execute(const char*, const char* tail, quelm::TextPage& page) override {
    char name[256];
    if (quelm::TypeCommandName(tail, name, sizeof name) == nullptr) return;
    std::ifstream file(name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bytes = bytes.substr(0, bytes.find('\x1a'));
    driver_.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), page, *this);
  }

  int pages_written() const { return pages_written_; }
  bool failed() const { return failed_; }

 private:
  // A status request's answer comes back as keys, ahead of the script.
  void QueueKey(std::uint8_t code) override { answers_.push_back(code); }

  void WritePage(const char* page_name, const quelm::TextPage& page) {
    const fs::path path = out_dir_ / (std::string(page_name) + ".page");
    const std::uint8_t cursor[2] = {static_cast<std::uint8_t>(page.column),
                                    static_cast<std::uint8_t>(page.row)};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(page.cells.data()), quelm::kPageBytes);
    out.write(reinterpret_cast<const char*>(cursor), sizeof cursor);
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      failed_ = true;
      return;
    }
    std::printf("%s\n", path.c_str());
    ++pages_written_;
  }

  fs::path out_dir_;
  std::deque<std::uint8_t> answers_;
  std::size_t step_ = 0;
  std::size_t at_ = 0;
  int pages_written_ = 0;
  bool failed_ = false;
  quelm::AnsiDriver driver_;
};

int PagesInScript() {
  int count = 0;
  for (const ScriptStep& step : kScript) count += step.page_name != nullptr ? 1 : 0;
  return count;
}

void CopyPictures(const fs::path& from, const fs::path& to) {
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    if (entry.path().extension() == ".ans")
      fs::copy_file(entry.path(), to / entry.path().filename());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <out-folder> [<pictures-folder>]\n", argv[0]);
    return 2;
  }
  const fs::path out_dir = fs::absolute(argv[1]);
  const fs::path pictures_dir = fs::absolute(argc == 3 ? argv[2] : QUELM_PICTURES_DIR);
  fs::create_directories(out_dir);

  char run_dir[] = "/tmp/quelm-session-XXXXXX";
  if (mkdtemp(run_dir) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  CopyPictures(pictures_dir, run_dir);
  const fs::path previous = fs::current_path();
  fs::current_path(run_dir);
  SessionPort port(out_dir);
  quelm::RunProgram(port);
  fs::current_path(previous);
  fs::remove_all(run_dir);

  if (port.failed() || port.pages_written() != PagesInScript()) {
    std::fprintf(stderr, "wrote %d of the script's %d pages\n", port.pages_written(),
                 PagesInScript());
    return 1;
  }
  return 0;
}
