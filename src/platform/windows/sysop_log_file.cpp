// The sysop's log on Windows: opened for appending at each line, so that every
// node's line goes whole to the end of the one file, shared for reading,
// writing and deleting so that other nodes and the sysop may have it open.
#include <windows.h>

#include <cwchar>

#include "platform/sysop_log.h"
#include "platform/windows/control_note.h"
#include "platform/windows/wide_text.h"

namespace quelm {

namespace {

HANDLE OpenForAppending(const wchar_t* path) {
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  return CreateFileW(path, FILE_APPEND_DATA, kShare, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// The data folder, made when it is not there yet; one level only.
void MakeFolderOf(const wchar_t* path) {
  wchar_t folder[kWidePathLimit];
  const wchar_t* slash = nullptr;
  for (const wchar_t* c = path; *c != L'\0'; ++c) {
    if (*c == L'\\' || *c == L'/') slash = c;
  }
  if (slash == nullptr || slash == path) return;
  const std::size_t length = static_cast<std::size_t>(slash - path);
  if (length >= kWidePathLimit) return;
  std::wmemcpy(folder, path, length);
  folder[length] = L'\0';
  CreateDirectoryW(folder, nullptr);
}

}  // namespace

void AppendToLogFile(const char* path, const char* line, std::size_t length, long limit,
                     bool make_folder) {
  const DWORD saved_error = GetLastError();
  wchar_t wide[kWidePathLimit];
  if (!Widen(path, wide, kWidePathLimit - 2)) return;
  HANDLE file = OpenForAppending(wide);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND && make_folder) {
    MakeFolderOf(wide);
    file = OpenForAppending(wide);
  }
  if (file == INVALID_HANDLE_VALUE) {
    SetLastError(saved_error);
    return;
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) &&
      size.QuadPart + static_cast<LONGLONG>(length) > static_cast<LONGLONG>(limit)) {
    CloseHandle(file);
    wchar_t older[kWidePathLimit];
    std::swprintf(older, kWidePathLimit, L"%ls.1", wide);
    MoveFileExW(wide, older, MOVEFILE_REPLACE_EXISTING);
    file = OpenForAppending(wide);
    if (file == INVALID_HANDLE_VALUE) {
      SetLastError(saved_error);
      return;
    }
  }
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
  SetLastError(saved_error);
}

void LogAtAbruptEnd(const SysopLog* log) {
  g_control_note.log = log;
}

}  // namespace quelm
