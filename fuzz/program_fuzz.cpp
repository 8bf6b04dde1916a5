// Any key stream through the whole program, run in-process in a temporary
// folder: it never crashes, it ends with an exit code that the program
// documents, and a form file only ever holds whole lines, in the order of the
// form's questions.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi_driver.h"
#include "shell/main_menu.h"

namespace {

enum class Answer { kField, kYesNo, kNote };
struct Line {
  std::string_view label;
  Answer answer;
};

const std::vector<Line> kApplicationLines = {
    {"Alias: ", Answer::kField},
    {"Real_Name : ", Answer::kField},
    {"DOB: ", Answer::kField},
    {"Fax_Number: ", Answer::kField},
    {"Data_Number: ", Answer::kField},
    {"Voice_Number: ", Answer::kField},
    {"Street_Address: ", Answer::kField},
    {"City: ", Answer::kField},
    {"Postal_Code: ", Answer::kField},
    {"Prov: ", Answer::kField},
    {"Modem_Type: ", Answer::kField},
    {"PROGRAMING: ", Answer::kYesNo},
    {"ANSI_SCREENS: ", Answer::kYesNo},
    {"RIP_SCREENS: ", Answer::kYesNo},
    {"COURIERING: ", Answer::kYesNo},
    {"Other: ", Answer::kYesNo},
    {"Words1: ", Answer::kNote},
    {"Words2: ", Answer::kNote},
    {"Words3: ", Answer::kNote},
    {"Comment1: ", Answer::kNote},
    {"Comment2: ", Answer::kNote},
    {"Comment3: ", Answer::kNote},
};

const std::vector<Line> kOrderLines = {
    {"Alias: ", Answer::kField},        {"Real_Name : ", Answer::kField},
    {"Fax_Number: ", Answer::kField},   {"Data_Number: ", Answer::kField},
    {"Voice_Number: ", Answer::kField}, {"Modem_Speed: ", Answer::kField},
    {"Net._Address: ", Answer::kField}, {"Ansi_Menus: ", Answer::kYesNo},
    {"Ansi_Adds: ", Answer::kYesNo},    {"Animated_Ansi: ", Answer::kYesNo},
    {"RIP_Menus: ", Answer::kYesNo},    {"RIP_Adds: ", Answer::kYesNo},
    {"Animated_RIP: ", Answer::kYesNo}, {"Words1: ", Answer::kNote},
    {"Words2: ", Answer::kNote},        {"Words3: ", Answer::kNote},
    {"Comment1: ", Answer::kNote},      {"Comment2: ", Answer::kNote},
    {"Comment3: ", Answer::kNote},
};

std::string ReadFile(const char* name, bool& exists) {
  std::ifstream file(name, std::ios::binary);
  exists = static_cast<bool>(file);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A typed answer holds only what the line editor delivers; a key answer is any one byte.
std::size_t AnswerLength(std::string_view rest, Answer kind) {
  if (kind == Answer::kYesNo) return rest.empty() ? std::string_view::npos : 1;
  const std::size_t limit = kind == Answer::kField ? 20 : 40;
  std::size_t n = 0;
  while (n < rest.size() && static_cast<std::uint8_t>(rest[n]) >= 32) ++n;
  return n <= limit ? n : std::string_view::npos;
}

void CheckWholeLinesInOrder(const char* name, const std::vector<Line>& lines) {
  bool exists = false;
  const std::string bytes = ReadFile(name, exists);
  if (!exists) return;
  std::string_view rest = bytes;
  for (const Line& line : lines) {
    if (rest.empty()) return;
    if (rest.substr(0, line.label.size()) != line.label) std::abort();
    rest.remove_prefix(line.label.size());
    const std::size_t length = AnswerLength(rest, line.answer);
    if (length == std::string_view::npos || rest.substr(length, 2) != "\r\n") std::abort();
    rest.remove_prefix(length + 2);
  }
  if (!rest.empty()) std::abort();
}

class FuzzPort : public quelm::ConsolePort, private quelm::KeyQueue {
 public:
  FuzzPort(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void Present(const quelm::TextPage&) override {}
  // Each byte is a key; 0 takes the next byte as its scan code, and FFh FFh is a Ctrl-Break.
  bool WaitKey(const quelm::TextPage&, quelm::PcKey& key) override {
    if (next_ + 1 < size_ && data_[next_] == 0xFF && data_[next_ + 1] == 0xFF) return false;
    if (next_ >= size_) return false;
    key = {data_[next_++], 0};
    if (key.code == 0 && next_ < size_) key.scan = data_[next_++];
    return true;
  }
  bool TakeBreak() override { return false; }
  void FlushTypeAhead() override {}
  // The type command in-process, from the project's pictures.
  void Execute(const char*, const char* tail, quelm::TextPage& page) override {
    const std::string name = std::string(QUELM_PICTURES_DIR) + "/" + (tail + 8);
    bool exists = false;
    std::string bytes = ReadFile(name.c_str(), exists);
    bytes = bytes.substr(0, bytes.find('\x1a'));
    driver_.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), page, *this);
  }

 private:
  void QueueKey(std::uint8_t) override {}
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
  quelm::AnsiDriver driver_;
};

char g_folder[] = "/tmp/quelm-fuzz-XXXXXX";

void RemoveFolder() {
  std::remove("QUELM_A.$$$");
  std::remove("QUELM_O.$$$");
  rmdir(g_folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (mkdtemp(g_folder) == nullptr || chdir(g_folder) != 0) std::abort();
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::remove("QUELM_A.$$$");
  std::remove("QUELM_O.$$$");
  FuzzPort port(data, size);
  const int exit_code = quelm::RunProgram(port);
  if (exit_code != 0 && exit_code != 255) std::abort();
  CheckWholeLinesInOrder("QUELM_A.$$$", kApplicationLines);
  CheckWholeLinesInOrder("QUELM_O.$$$", kOrderLines);
  return 0;
}
