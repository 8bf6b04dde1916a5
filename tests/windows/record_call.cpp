// A sysop's program for the tests of --on-form: it writes down how it was
// called, into the file that QUELM_RECORD names, whole or not at all.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  char bytes[32768];
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
  return length > 0 ? std::string(bytes, static_cast<std::size_t>(length - 1)) : std::string();
}

std::string Variable(const wchar_t* name) {
  wchar_t value[32768];
  value[0] = L'\0';
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND ? "<unset>" : Utf8(value);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::string record;
  for (int i = 1; i < argc; ++i) record += "argument: " + Utf8(argv[i]) + "\n";
  for (const wchar_t* name : {L"QUELM_FORM", L"QUELM_NODE", L"QUELM_ALIAS"}) {
    record += Utf8(name) + "=" + Variable(name) + "\n";
  }
  // Each of them once, in any spelling's case, as Windows' names ignore case.
  int count = 0;
  wchar_t* environment = GetEnvironmentStringsW();
  for (const wchar_t* variable = environment; *variable != L'\0';
       variable += std::wcslen(variable) + 1) {
    for (const wchar_t* name : {L"QUELM_FORM=", L"QUELM_NODE=", L"QUELM_ALIAS="}) {
      if (_wcsnicmp(variable, name, std::wcslen(name)) == 0) ++count;
    }
  }
  FreeEnvironmentStringsW(environment);
  record += "variables: " + std::to_string(count) + "\n";
  // Its output, which must never reach the caller.
  const std::string said =
      "tell-sysop: " + (argc > 1 ? Utf8(argv[argc - 1]) : std::string()) + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), said.data(), static_cast<DWORD>(said.size()), &written,
            nullptr);
  char byte = 0;
  DWORD got = 0;
  const bool empty = !ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) || got == 0;
  record += std::string("input: ") + (empty ? "empty" : "not empty") + "\n";
  record += std::string("console: ") + (GetConsoleWindow() == nullptr ? "none" : "one") + "\n";
  const std::wstring path = std::wstring(_wgetenv(L"QUELM_RECORD"));
  const std::wstring passing = path + L"~";
  FILE* file = _wfopen(passing.c_str(), L"wb");
  if (file == nullptr) return 1;
  std::fwrite(record.data(), 1, record.size(), file);
  std::fclose(file);
  return MoveFileExW(passing.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
