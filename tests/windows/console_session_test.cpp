// quelm.exe in a console of its own, as a person who double-clicks it meets
// it: started in a pseudo console, keys typed into the console's input as
// the keyboard puts them there, and the console's cells read back, character
// and attribute, at each wait for a key. The page to find there is the one
// the program's core draws in this process at the same keys, through the
// same key decoder that reads a terminal's keys: the page that the Linux
// build's terminal shows (the end-to-end tests there read it back cell by
// cell), so a fault of the console path shows here as a cell that differs.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/console_port.h"
#include "e2e/form_inputs.h"
#include "platform/ansi_driver.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/key_ring.h"
#include "platform/type_command.h"
#include "scratch_dir.h"
#include "shell/main_menu.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using e2e::FormInput;
using e2e::kApplicationInputs;
using e2e::kOrderInputs;

constexpr char kPicture[] = "pic-02.ans";  // the viewer's key B
// Started with it, this test's program only holds the console it is given.
constexpr wchar_t kHoldArgument[] = L"--hold-console";

// Each step's keys, as a terminal sends them; the page is compared at the
// wait for a key that follows them. The last one ends the program.
std::vector<std::string> Script() {
  std::vector<std::string> steps = {"", "t", "\r", "d", "\r", "s", "\r", "v", "b", "\r", "q", "O"};
  const auto add_form = [&](const auto& inputs) {
    for (const FormInput& input : inputs) steps.emplace_back(input.keys);
    steps.emplace_back("\r");  // past the form's closing pause to its read-me
  };
  add_form(kOrderInputs);
  steps.emplace_back("A");  // at the order's read-me: the application at once
  add_form(kApplicationInputs);
  steps.emplace_back("Q");
  return steps;
}

struct Shown {
  TextPage page;
  bool operator==(const Shown& other) const {
    return page.cells == other.page.cells && page.column == other.page.column &&
           page.row == other.page.row;
  }
};

// The cursor as a screen shows it: the ANSI driver may leave it on row 25.
Shown AsShown(const TextPage& page) {
  Shown shown{page};
  if (shown.page.row >= kRows) shown.page.row = kRows - 1;
  for (std::size_t i = 1; i < shown.page.cells.size(); i += 2) shown.page.cells[i] &= 0x7F;
  return shown;
}

// The program's core at the script's keys, in this process: the page at the
// wait after each step, and the page it ends on.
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

  // The command interpreter's type command, as the picture's stand-in runs it.
  void Execute(const char*, const char* tail, TextPage& page) override {
    char name[256];
    if (TypeCommandName(tail, name, sizeof name) == nullptr) return;
    std::ifstream file(name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bytes = bytes.substr(0, bytes.find('\x1a'));
    driver_.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), page, *this);
  }

  std::vector<Shown> Pages() {
    std::vector<Shown> pages = pages_;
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
  std::vector<Shown> pages_;
};

// The keys of the script that a keyboard gives without a character.
struct VirtualKey {
  std::string_view sequence;
  WORD code;
};
constexpr VirtualKey kVirtualKeys[] = {
    {"\x1b[A", VK_UP},    {"\x1b[B", VK_DOWN}, {"\x1b[C", VK_RIGHT},   {"\x1b[D", VK_LEFT},
    {"\x1b[H", VK_HOME},  {"\x1b[F", VK_END},  {"\x1b[3~", VK_DELETE}, {"\x1b[5~", VK_PRIOR},
    {"\x1b[6~", VK_NEXT}, {"\x1b[18~", VK_F7}, {"\x1b[21~", VK_F10},
};

INPUT_RECORD KeyEvent(WORD code, wchar_t character, DWORD state, bool down) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = code;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

// A key's press and release, as the console's input holds them.
void AddKey(std::vector<INPUT_RECORD>& records, WORD code, wchar_t character, DWORD state = 0) {
  records.push_back(KeyEvent(code, character, state, true));
  records.push_back(KeyEvent(code, character, state, false));
}

// A character typed: its key as the keyboard layout has it, Ctrl for a
// control character.
void AddCharacter(std::vector<INPUT_RECORD>& records, wchar_t character) {
  if (character == L'\r') return AddKey(records, VK_RETURN, character);
  if (character == 0x1B) return AddKey(records, VK_ESCAPE, character);
  if (character < 0x20) {
    return AddKey(records, static_cast<WORD>('@' + character), character, LEFT_CTRL_PRESSED);
  }
  const SHORT scan = VkKeyScanW(character);
  const WORD code = scan == -1 ? 0 : static_cast<WORD>(scan & 0xFF);
  const DWORD state = scan != -1 && (scan & 0x100) ? SHIFT_PRESSED : 0;
  AddKey(records, code, character, state);
}

std::vector<INPUT_RECORD> ConsoleKeysFor(std::string_view keys) {
  std::vector<INPUT_RECORD> records;
  std::size_t at = 0;
  while (at < keys.size()) {
    bool found = false;
    for (const VirtualKey& key : kVirtualKeys) {
      if (keys.substr(at, key.sequence.size()) == key.sequence) {
        AddKey(records, key.code, 0);
        at += key.sequence.size();
        found = true;
        break;
      }
    }
    if (found) continue;
    const auto lead = static_cast<unsigned char>(keys[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    wchar_t units[2] = {};
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, keys.data() + at, static_cast<int>(length), units, 2);
    for (int i = 0; i < count; ++i) AddCharacter(records, units[i]);
    at += length;
  }
  return records;
}

// quelm.exe in a pseudo console of 80 x 25, this process attached to the
// same console to type into it and read it. What the pseudo console sends
// on is read and let go.
class ConsoleSession {
 public:
  ConsoleSession() {
    HANDLE keys_read = nullptr;
    HANDLE screen_write = nullptr;
    EXPECT_TRUE(CreatePipe(&keys_read, &keys_write_, nullptr, 0));
    EXPECT_TRUE(CreatePipe(&screen_read_, &screen_write, nullptr, 0));
    EXPECT_EQ(CreatePseudoConsole({kColumns, kRows}, keys_read, screen_write, 0, &console_), S_OK);
    CloseHandle(keys_read);
    CloseHandle(screen_write);
    drain_ = std::thread([this] {
      char bytes[4096];
      DWORD got = 0;
      while (ReadFile(screen_read_, bytes, sizeof bytes, &got, nullptr) && got > 0) {
      }
    });

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
    EXPECT_TRUE(InitializeProcThreadAttributeList(list, 1, 0, &size));
    EXPECT_TRUE(UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console_,
                                          sizeof console_, nullptr, nullptr));
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    // This test's own program holds the console while this process, attached
    // to it, reads its modes before quelm.exe starts in it.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring hold = L"\"" + std::wstring(self) + L"\" " + kHoldArgument;
    PROCESS_INFORMATION holder{};
    EXPECT_TRUE(CreateProcessW(nullptr, hold.data(), nullptr, nullptr, FALSE,
                               EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                               &holder))
        << "error " << GetLastError();
    holder_ = holder.hProcess;
    CloseHandle(holder.hThread);
    FreeConsole();
    bool attached = false;
    for (int tries = 0; tries < 200 && !attached; ++tries) {
      attached = AttachConsole(holder.dwProcessId);
      if (!attached) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(attached) << "error " << GetLastError();
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    output_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                          0, nullptr);
    GetConsoleMode(input_, &input_mode_before_);
    GetConsoleMode(output_, &output_mode_before_);
    code_page_before_ = GetConsoleOutputCP();
    // quelm.exe shares the console that this process is attached to now.
    std::wstring command = L"\"" + fs::path(QUELM_BINARY).wstring() + L"\"";
    STARTUPINFOW plain{};
    plain.cb = sizeof plain;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &plain, &process))
        << "error " << GetLastError();
    process_ = process.hProcess;
    CloseHandle(process.hThread);
  }

  ~ConsoleSession() {
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 10000);
    TerminateProcess(holder_, 0);
    WaitForSingleObject(holder_, 10000);
    CloseHandle(holder_);
    CloseHandle(input_);
    CloseHandle(output_);
    FreeConsole();
    AttachConsole(ATTACH_PARENT_PROCESS);
    ClosePseudoConsole(console_);
    CloseHandle(keys_write_);
    if (drain_.joinable()) drain_.join();
    CloseHandle(screen_read_);
    CloseHandle(process_);
    DeleteProcThreadAttributeList(
        reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data()));
  }

  void Type(std::string_view keys) {
    const std::vector<INPUT_RECORD> records = ConsoleKeysFor(keys);
    DWORD written = 0;
    if (!records.empty()) {
      EXPECT_TRUE(
          WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written));
    }
  }

  // The window's cells as a page: each character in code page 437, -1 where
  // the code page lacks it, shown as 0.
  Shown Read() const {
    Shown shown;
    CHAR_INFO cells[kRows * kColumns];
    SMALL_RECT area{0, 0, kColumns - 1, kRows - 1};
    CONSOLE_SCREEN_BUFFER_INFO information{};
    GetConsoleScreenBufferInfo(output_, &information);
    area.Left = information.srWindow.Left;
    area.Top = information.srWindow.Top;
    area.Right = static_cast<SHORT>(area.Left + kColumns - 1);
    area.Bottom = static_cast<SHORT>(area.Top + kRows - 1);
    if (!ReadConsoleOutputW(output_, cells, {kColumns, kRows}, {0, 0}, &area)) return shown;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const CHAR_INFO& cell = cells[row * kColumns + column];
        const int code = Cp437FromUnicode(static_cast<char32_t>(cell.Char.UnicodeChar));
        shown.page.CharAt(column, row) = static_cast<std::uint8_t>(code < 0 ? 0 : code);
        shown.page.AttrAt(column, row) = static_cast<std::uint8_t>(cell.Attributes & 0xFF);
      }
    }
    shown.page.column = information.dwCursorPosition.X - information.srWindow.Left;
    shown.page.row = information.dwCursorPosition.Y - information.srWindow.Top;
    return shown;
  }

  // Waits until the program has taken every key typed and the console shows
  // the page; what it shows at the end either way.
  Shown WaitFor(const Shown& wanted) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    Shown shown;
    do {
      DWORD pending = 0;
      GetNumberOfConsoleInputEvents(input_, &pending);
      shown = Read();
      if (pending == 0 && shown == wanted) return shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return shown;
  }

  int ExitCode() const {
    if (WaitForSingleObject(process_, 15000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
  }

  HANDLE input() const { return input_; }
  HANDLE output() const { return output_; }
  DWORD input_mode_before() const { return input_mode_before_; }
  DWORD output_mode_before() const { return output_mode_before_; }
  UINT code_page_before() const { return code_page_before_; }

 private:
  HPCON console_ = nullptr;
  HANDLE keys_write_ = nullptr;
  HANDLE screen_read_ = nullptr;
  std::thread drain_;
  std::vector<unsigned char> attributes_;
  HANDLE holder_ = nullptr;
  HANDLE process_ = nullptr;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  DWORD input_mode_before_ = 0;
  DWORD output_mode_before_ = 0;
  UINT code_page_before_ = 0;
};

// The two pages, row by row, where they differ: characters (in UTF-8) and
// attributes in hex.
std::string Differences(const Shown& wanted, const Shown& shown) {
  std::string text;
  for (int row = 0; row < kRows; ++row) {
    bool differs = false;
    for (int column = 0; column < kColumns; ++column) {
      differs |= wanted.page.CharAt(column, row) != shown.page.CharAt(column, row) ||
                 wanted.page.AttrAt(column, row) != shown.page.AttrAt(column, row);
    }
    if (!differs) continue;
    for (const Shown* side : {&wanted, &shown}) {
      char label[32];
      std::snprintf(label, sizeof label, "%s row %2d: ", side == &wanted ? "page   " : "console",
                    row);
      text += label;
      char attributes[kColumns * 2 + 1] = {};
      for (int column = 0; column < kColumns; ++column) {
        char utf8[4];
        const int length = WideCharToMultiByte(
            CP_UTF8, 0,
            reinterpret_cast<const wchar_t*>(&kCp437ToUnicode[side->page.CharAt(column, row)]), 1,
            utf8, sizeof utf8, nullptr, nullptr);
        text.append(utf8, static_cast<std::size_t>(length));
        std::snprintf(attributes + column * 2, 3, "%02X", side->page.AttrAt(column, row));
      }
      text += "\n                   ";
      text += attributes;
      text += "\n";
    }
  }
  char cursor[96];
  std::snprintf(cursor, sizeof cursor, "cursor: page %d,%d console %d,%d\n", wanted.page.column,
                wanted.page.row, shown.page.column, shown.page.row);
  return text + cursor;
}

void CopyPicture(const fs::path& to) {
  fs::copy_file(fs::path(QUELM_SOURCE_DIR) / "pictures" / kPicture, to / kPicture);
}

std::vector<Shown> ReferencePages(const std::vector<std::string>& steps) {
  test::ScratchDir folder;
  CopyPicture(folder.path());
  ReferencePort port(steps);
  EXPECT_EQ(RunProgram(port), 0);
  return port.Pages();
}

// Every page of the main menu, a picture and both forms, as the core draws
// them; then the exit code, and the console's modes as they were.
TEST(ConsoleSession, EveryPageComesOutCellForCellAsTheCoreDrawsIt) {
  const std::vector<std::string> steps = Script();
  const std::vector<Shown> pages = ReferencePages(steps);
  ASSERT_EQ(pages.size(), steps.size());

  test::ScratchDir folder;
  CopyPicture(folder.path());
  ConsoleSession quelm;
  for (std::size_t step = 0; step < steps.size(); ++step) {
    quelm.Type(steps[step]);
    const Shown shown = quelm.WaitFor(pages[step]);
    ASSERT_TRUE(shown == pages[step])
        << "after step " << step << " (keys \"" << steps[step] << "\")\n"
        << Differences(pages[step], shown);
  }
  EXPECT_EQ(quelm.ExitCode(), 0);
  DWORD mode = 0;
  EXPECT_TRUE(GetConsoleMode(quelm.input(), &mode));
  EXPECT_EQ(mode, quelm.input_mode_before()) << "the console's input mode was not given back";
  EXPECT_TRUE(GetConsoleMode(quelm.output(), &mode));
  EXPECT_EQ(mode, quelm.output_mode_before()) << "the console's output mode was changed";
  EXPECT_EQ(GetConsoleOutputCP(), quelm.code_page_before()) << "the code page was changed";
}

}  // namespace
}  // namespace quelm

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--hold-console") {
    Sleep(INFINITE);
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
