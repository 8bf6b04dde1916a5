// quelm on Windows: the arguments come as UTF-16 and go on as UTF-8, the
// program's text everywhere; the pictures that ship beside quelm.exe are
// found wherever it is started.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "platform/windows/wide_text.h"
#include "platform/windows/windows_line.h"
#include "shell/program.h"

namespace {

// Windows' longest command line is 32767 UTF-16 units, each at most three
// bytes of UTF-8 (a pair of them, four).
constexpr int kArgumentBytes = 32768 * 3;
constexpr int kMostArguments = 1024;

char g_argument_bytes[kArgumentBytes];
const char* g_arguments[kMostArguments + 1];

// The folder of quelm.exe, in UTF-8; empty when it cannot be told.
void ProgramFolder(char* folder, int size) {
  wchar_t path[quelm::kWidePathLimit];
  const DWORD length = GetModuleFileNameW(nullptr, path, quelm::kWidePathLimit);
  DWORD end = length < quelm::kWidePathLimit ? length : 0;
  while (end > 0 && path[end - 1] != L'\\' && path[end - 1] != L'/') --end;
  // The separator goes, unless it stands for a drive's root ("C:\\").
  if (end > 1 && path[end - 2] != L':') --end;
  quelm::Narrow(path, static_cast<int>(end), folder, size);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > kMostArguments) {
    std::fprintf(stderr, "quelm: too many arguments\n");
    return 2;
  }
  int used = 0;
  for (int i = 0; i < argc; ++i) {
    const int length = static_cast<int>(wcslen(argv[i]));
    const int written =
        quelm::Narrow(argv[i], length, g_argument_bytes + used, kArgumentBytes - used);
    if (written == 0 && length > 0) {
      std::fprintf(stderr, "quelm: an argument is not text\n");
      return 2;
    }
    g_arguments[i] = g_argument_bytes + used;
    used += written + 1;
  }
  static char pictures[quelm::kWidePathLimit * 3];
  ProgramFolder(pictures, sizeof pictures);
  static quelm::WindowsLine line;
  return quelm::RunFromCommandLine(argc, g_arguments, line, pictures);
}
