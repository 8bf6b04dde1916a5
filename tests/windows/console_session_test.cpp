// quelm.exe in a console of its own, as a person who double-clicks it meets
// it: started in a pseudo console, keys typed into the console's input as
// the keyboard puts them there, and the console's cells read back, character
// and attribute, at each wait for a key. The page to find there is the one
// that the Linux build's terminal showed at the same keys, read back through
// libvterm (quelm_terminal_pages), so a fault of the console path shows here
// as a cell that differs. What wine then draws onto a Unix terminal is not in
// between.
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

#include "platform/cp437.h"
#include "scratch_dir.h"
#include "session_script.h"
#include "shell/main_menu.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

// Started with it, this test's program only holds the console it is given.
constexpr wchar_t kHoldArgument[] = L"--hold-console";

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

  // The window's cells as a page, as a screen shows it (session_script.h):
  // each character in code page 437, and how many are not in it.
  TextPage Read(int& strangers) const {
    TextPage page;
    strangers = 0;
    CHAR_INFO cells[kRows * kColumns];
    CONSOLE_SCREEN_BUFFER_INFO information{};
    GetConsoleScreenBufferInfo(output_, &information);
    SMALL_RECT area{information.srWindow.Left, information.srWindow.Top,
                    static_cast<SHORT>(information.srWindow.Left + kColumns - 1),
                    static_cast<SHORT>(information.srWindow.Top + kRows - 1)};
    if (!ReadConsoleOutputW(output_, cells, {kColumns, kRows}, {0, 0}, &area)) {
      strangers = kRows * kColumns;
      return page;
    }
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const CHAR_INFO& cell = cells[row * kColumns + column];
        const int code = Cp437FromUnicode(static_cast<char32_t>(cell.Char.UnicodeChar));
        strangers += code < 0 ? 1 : 0;
        page.CharAt(column, row) = static_cast<std::uint8_t>(code < 0 ? '?' : code);
        page.AttrAt(column, row) = static_cast<std::uint8_t>(cell.Attributes & 0xFF);
      }
    }
    page.column = information.dwCursorPosition.X - information.srWindow.Left;
    page.row = information.dwCursorPosition.Y - information.srWindow.Top;
    return test::AsShown(page);
  }

  // Waits until the program has taken every key typed and the console shows
  // the page; what it shows at the end either way.
  TextPage WaitFor(const TextPage& wanted) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    TextPage shown;
    do {
      DWORD pending = 0;
      GetNumberOfConsoleInputEvents(input_, &pending);
      int strangers = 0;
      shown = Read(strangers);
      if (pending == 0 && strangers == 0 && test::SamePage(shown, wanted)) return shown;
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

  // The text of a row's cells from a column on, as the page's characters.
  std::string Text(int column, int row, int length) const {
    int strangers = 0;
    const TextPage page = Read(strangers);
    std::string text;
    for (int c = column; c < column + length && c < kColumns; ++c) {
      text += static_cast<char>(page.CharAt(c, row));
    }
    return text;
  }

  // The console's window and buffer made columns x rows, as a person drags
  // the window's edge.
  bool Resize(int columns, int rows) const {
    const SMALL_RECT smallest{0, 0, 0, 0};
    SetConsoleWindowInfo(output_, TRUE, &smallest);
    const COORD size{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    return SetConsoleScreenBufferSize(output_, size) &&
           SetConsoleWindowInfo(output_, TRUE, &window);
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

void ExpectModesGivenBack(const ConsoleSession& quelm) {
  DWORD mode = 0;
  EXPECT_TRUE(GetConsoleMode(quelm.input(), &mode));
  EXPECT_EQ(mode, quelm.input_mode_before()) << "the console's input mode was not given back";
  EXPECT_TRUE(GetConsoleMode(quelm.output(), &mode));
  EXPECT_EQ(mode, quelm.output_mode_before()) << "the console's output mode was changed";
  EXPECT_EQ(GetConsoleOutputCP(), quelm.code_page_before()) << "the code page was changed";
}

// The pages that the Linux build's terminal showed at the script's keys,
// written by make test-cross-windows (quelm_terminal_pages).
std::vector<TextPage> LinuxPages() {
  return test::PagesFromBytes(test::ReadBytes(QUELM_LINUX_PAGES));
}

std::vector<TextPage> CorePages(const std::vector<std::string>& steps) {
  test::ScratchDir folder;
  fs::copy_file(fs::path(QUELM_SOURCE_DIR) / "pictures" / test::kScriptPicture,
                folder.path() / test::kScriptPicture);
  test::ReferencePort port(steps);
  EXPECT_EQ(RunProgram(port), 0);
  return port.Pages();
}

// This build's core draws each page of the walk as the Linux build's terminal
// showed it, blinking and all.
TEST(ConsoleSession, TheCoreDrawsEveryPageAsTheLinuxBuildShowedIt) {
  const std::vector<std::string> steps = test::SessionScript();
  const std::vector<TextPage> linux_pages = LinuxPages();
  ASSERT_EQ(linux_pages.size(), steps.size())
      << "no pages of the Linux build in " << QUELM_LINUX_PAGES
      << ": make test-cross-windows writes them";
  const std::vector<TextPage> core = CorePages(steps);
  ASSERT_EQ(core.size(), steps.size());
  for (std::size_t step = 0; step < steps.size(); ++step) {
    ASSERT_TRUE(test::SamePage(core[step], linux_pages[step]))
        << "after step " << step << " (keys \"" << test::Visible(steps[step]) << "\")\n"
        << test::Differences(linux_pages[step], "linux", core[step], "core");
  }
}

// Every page of the main menu, a picture and both forms, in the console's
// cells as the Linux build's terminal showed them (but for blinking, which
// a console shows as a bright background instead, and which is left out);
// then the exit code, and the console's modes as they were.
TEST(ConsoleSession, EveryPageComesOutCellForCellAsOnLinux) {
  const std::vector<std::string> steps = test::SessionScript();
  const std::vector<TextPage> linux_pages = LinuxPages();
  ASSERT_EQ(linux_pages.size(), steps.size())
      << "no pages of the Linux build in " << QUELM_LINUX_PAGES
      << ": make test-cross-windows writes them";

  test::ScratchDir folder;
  fs::copy_file(fs::path(QUELM_SOURCE_DIR) / "pictures" / test::kScriptPicture,
                folder.path() / test::kScriptPicture);
  ConsoleSession quelm;
  for (std::size_t step = 0; step < steps.size(); ++step) {
    quelm.Type(steps[step]);
    const TextPage wanted = test::WithoutBlink(linux_pages[step]);
    const TextPage shown = quelm.WaitFor(wanted);
    ASSERT_TRUE(test::SamePage(shown, wanted))
        << "after step " << step << " (keys \"" << test::Visible(steps[step]) << "\")\n"
        << test::Differences(wanted, "linux", shown, "console");
  }
  EXPECT_EQ(quelm.ExitCode(), 0);
  ExpectModesGivenBack(quelm);
}

// A window made too small gets the notice, and the page comes back whole
// when it is large enough again.
TEST(ConsoleSession, AWindowMadeSmallGetsTheNoticeAndThePageComesBackWhole) {
  const std::vector<TextPage> linux_pages = LinuxPages();
  ASSERT_FALSE(linux_pages.empty()) << "no pages of the Linux build in " << QUELM_LINUX_PAGES;
  test::ScratchDir folder;
  ConsoleSession quelm;
  const TextPage menu = test::WithoutBlink(linux_pages[0]);
  ASSERT_TRUE(test::SamePage(quelm.WaitFor(menu), menu));
  ASSERT_TRUE(quelm.Resize(60, 20)) << "error " << GetLastError();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (quelm.Text(0, 0, 23) != "This window is 60 x 20." &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(quelm.Text(0, 0, 23), "This window is 60 x 20.");
  ASSERT_TRUE(quelm.Resize(kColumns, kRows)) << "error " << GetLastError();
  const TextPage shown = quelm.WaitFor(menu);
  EXPECT_TRUE(test::SamePage(shown, menu)) << test::Differences(menu, "linux", shown, "console");
  quelm.Type("Q");
  EXPECT_EQ(quelm.ExitCode(), 0);
  ExpectModesGivenBack(quelm);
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
