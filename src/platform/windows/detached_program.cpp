// The sysop's program on Windows: an .exe (or .com) that CreateProcess starts
// itself, with its arguments quoted as the C runtime splits them again. A
// batch file or a script is refused: it would run through cmd.exe or another
// interpreter, which reads its command line as commands; so is a file of an
// .exe's name that is no Windows program. The program runs with no console,
// in a process group of its own, out of the board's job where the job allows
// it, standard input the NUL device, and nothing of quelm's inherited but the
// standard handles given to it.
#include "platform/detached_program.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/sysop_log.h"
#include "platform/windows/control_note.h"
#include "platform/windows/wide_text.h"

namespace quelm {

namespace {

// The longest command line and environment that Windows takes, in UTF-16 units.
constexpr int kCommandLineLimit = 32768;
constexpr int kEnvironmentLimit = 32768;

bool HasFolder(const char* name) {
  return std::strpbrk(name, "/\\:") != nullptr;
}

bool EndsWith(const char* text, const char* ending) {
  const std::size_t length = std::strlen(text);
  const std::size_t ending_length = std::strlen(ending);
  return length >= ending_length && _stricmp(text + length - ending_length, ending) == 0;
}

// The path from the root, in UTF-8.
bool FromRoot(const char* path, char* full, std::size_t size) {
  wchar_t wide[kWidePathLimit];
  wchar_t rooted[kWidePathLimit];
  if (!Widen(path, wide, kWidePathLimit)) return false;
  const DWORD length = GetFullPathNameW(wide, kWidePathLimit, rooted, nullptr);
  if (length == 0 || length >= kWidePathLimit) return false;
  return Narrow(rooted, static_cast<int>(length), full, static_cast<int>(size)) > 0;
}

// Why the path is not a program that CreateProcess starts itself; nullptr
// when it is one.
const char* WhyNotExecutable(const char* path) {
  wchar_t wide[kWidePathLimit];
  if (!Widen(path, wide, kWidePathLimit)) return "path too long";
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) return "No such file or directory";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "not a file";
  if (!EndsWith(path, ".exe") && !EndsWith(path, ".com")) {
    return "not an .exe or .com (a batch file or a script would run through a shell)";
  }
  return nullptr;
}

// Every Windows program begins with "MZ": a file named .exe without it (a
// script renamed, a download cut short) would fail at each form's end. One
// that cannot be read here is left to CreateProcess, which may still run it.
const char* WhyNotAProgram(const char* path) {
  wchar_t wide[kWidePathLimit];
  if (!Widen(path, wide, kWidePathLimit)) return "path too long";
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE file = CreateFileW(wide, GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  char head[2] = {};
  DWORD got = 0;
  const bool read = ReadFile(file, head, sizeof head, &got, nullptr);
  CloseHandle(file);
  if (read && got == sizeof head && head[0] == 'M' && head[1] == 'Z') return nullptr;
  return "not a Windows program (it does not begin with \"MZ\")";
}

// PATH's folders; without PATH, Windows' own (System32, then the Windows
// folder), where CreateProcess looks before PATH. 0 when there are none.
DWORD SearchFolders(wchar_t* folders, DWORD capacity) {
  const DWORD length = GetEnvironmentVariableW(L"PATH", folders, capacity);
  if (length != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) return length;
  const DWORD system = GetSystemDirectoryW(folders, capacity);
  if (system == 0 || system + 1 >= capacity) return 0;
  folders[system] = L';';
  const DWORD windows = GetWindowsDirectoryW(folders + system + 1, capacity - system - 1);
  if (windows == 0 || windows >= capacity - system - 1) return system;
  return system + 1 + windows;
}

// A bare name is looked for in PATH's folders, with .exe or .com added when it
// has neither, as CreateProcess would add .exe; the current folder is not
// searched, as a Unix shell does not.
bool SearchPath(const char* name, char* found, std::size_t size) {
  static wchar_t wide[kEnvironmentLimit];
  static char search[kEnvironmentLimit * 3];
  const DWORD length = SearchFolders(wide, kEnvironmentLimit);
  if (length == 0 || length >= kEnvironmentLimit ||
      Narrow(wide, static_cast<int>(length), search, sizeof search) == 0) {
    return false;
  }
  const bool bare = !EndsWith(name, ".exe") && !EndsWith(name, ".com");
  for (const char* entry = search;; ++entry) {
    const char* end = std::strchr(entry, ';');
    const int length = static_cast<int>(end != nullptr ? end - entry : std::strlen(entry));
    for (const char* extension : {"", ".exe", ".com"}) {
      if ((*extension == '\0') == bare || length == 0) continue;
      char candidate[kProgramPathLimit];
      const int written =
          std::snprintf(candidate, sizeof candidate, "%.*s\\%s%s", length, entry, name, extension);
      if (written < static_cast<int>(sizeof candidate) && WhyNotExecutable(candidate) == nullptr &&
          FromRoot(candidate, found, size)) {
        return true;
      }
    }
    if (end == nullptr) return false;
    entry = end;
  }
}

bool IsUsable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Whether two handles stand for one object: Windows 10's CompareObjectHandles,
// which the import libraries at hand lack; the handles' values before it.
bool SameObject(HANDLE first, HANDLE second) {
  if (first == second) return true;
  using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
  const HMODULE kernel = GetModuleHandleW(L"kernelbase.dll");
  const auto compare = kernel == nullptr ? nullptr
                                         : reinterpret_cast<Compare>(reinterpret_cast<void*>(
                                               GetProcAddress(kernel, "CompareObjectHandles")));
  return compare != nullptr && compare(first, second);
}

// A console on standard error is the caller's screen, or one nobody reads; a
// door's line may be standard error too.
bool StandardErrorIsTheCallers(const Connection& connection) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!IsUsable(error) || GetConsoleMode(error, &mode)) return true;
  if (!connection.door) return false;
  if (connection.socket) {
    return SameObject(error,
                      reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(connection.board_socket)));
  }
  for (DWORD line : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE}) {
    const HANDLE handle = GetStdHandle(line);
    if (IsUsable(handle) && SameObject(handle, error)) return true;
  }
  return false;
}

// Appends one argument as the C runtime's parser reads it back: in quotes,
// with each run of backslashes before a quote, or before the closing quote,
// doubled, and the quote itself escaped.
bool AppendArgument(const wchar_t* argument, wchar_t* line, int& length) {
  auto put = [&](wchar_t c) {
    if (length + 2 >= kCommandLineLimit) return false;
    line[length++] = c;
    return true;
  };
  if (length > 0 && !put(L' ')) return false;
  if (!put(L'"')) return false;
  int backslashes = 0;
  for (const wchar_t* c = argument; *c != L'\0'; ++c) {
    if (*c == L'\\') {
      ++backslashes;
      continue;
    }
    const int doubled = *c == L'"' ? 2 * backslashes + 1 : backslashes;
    for (int i = 0; i < doubled; ++i) {
      if (!put(L'\\')) return false;
    }
    backslashes = 0;
    if (!put(*c)) return false;
  }
  for (int i = 0; i < 2 * backslashes; ++i) {
    if (!put(L'\\')) return false;
  }
  if (!put(L'"')) return false;
  line[length] = L'\0';
  return true;
}

bool ComposeCommandLine(const DetachedCall& call, wchar_t* line) {
  int length = 0;
  wchar_t wide[kDetachedArgumentSize];
  if (!Widen(call.program->path, wide, kDetachedArgumentSize) ||
      !AppendArgument(wide, line, length)) {
    return false;
  }
  for (int i = 0; i < call.argument_count; ++i) {
    if (!Widen(call.arguments[i], wide, kDetachedArgumentSize) ||
        !AppendArgument(wide, line, length)) {
      return false;
    }
  }
  return true;
}

// Whether the variable "NAME=value" has the name that the call sets.
bool SetByCall(const DetachedCall& call, const wchar_t* variable) {
  for (int i = 0; i < call.variable_count; ++i) {
    const char* name = call.variables[i];
    const std::size_t name_length = static_cast<std::size_t>(std::strchr(name, '=') - name);
    std::size_t at = 0;
    while (at < name_length && variable[at] != L'\0' &&
           towupper(variable[at]) == towupper(static_cast<unsigned char>(name[at]))) {
      ++at;
    }
    if (at == name_length && variable[at] == L'=') return true;
  }
  return false;
}

// The session's environment, less the variables that the call sets, then the
// call's: a block of NUL-ended strings ended by one more NUL.
bool ComposeEnvironment(const DetachedCall& call, wchar_t* block) {
  int length = 0;
  auto put = [&](const wchar_t* text) {
    const int text_length = static_cast<int>(std::wcslen(text));
    if (length + text_length + 2 > kEnvironmentLimit) return false;
    std::wmemcpy(block + length, text, static_cast<std::size_t>(text_length) + 1);
    length += text_length + 1;
    return true;
  };
  wchar_t* session = GetEnvironmentStringsW();
  for (const wchar_t* variable = session; variable != nullptr && *variable != L'\0';
       variable += std::wcslen(variable) + 1) {
    if (!SetByCall(call, variable) && !put(variable)) break;
  }
  if (session != nullptr) FreeEnvironmentStringsW(session);
  for (int i = 0; i < call.variable_count; ++i) {
    wchar_t wide[kDetachedVariableSize];
    if (!Widen(call.variables[i], wide, kDetachedVariableSize) || !put(wide)) return false;
  }
  block[length] = L'\0';
  return true;
}

// An inheritable copy of the handle, for the program's standard handles.
HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  const HANDLE self = GetCurrentProcess();
  if (!DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) return nullptr;
  return copy;
}

// The attribute list that names the only handles the program inherits.
struct OnlyTheseHandles {
  alignas(8) unsigned char storage[256];
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;

  bool Set(HANDLE* handles, std::size_t count) {
    SIZE_T size = sizeof storage;
    list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage);
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      list = nullptr;
      return false;
    }
    return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     count * sizeof(HANDLE), nullptr, nullptr);
  }
  ~OnlyTheseHandles() {
    if (list != nullptr) DeleteProcThreadAttributeList(list);
  }
};

void Log(const DetachedProgram& program, std::initializer_list<const char*> event) {
  if (program.log != nullptr) LogEvent(*program.log, event);
}

const char* StartFailure(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
             ? "No such file or directory"
             : "cannot be run";
}

void SayCannotStart(const DetachedProgram& program, DWORD error) {
  std::fprintf(stderr, "quelm: cannot start %s: %s\n", program.path, StartFailure(error));
  Log(program, {"program cannot start: ", program.path, ": ", StartFailure(error)});
}

// What a waiting thread needs to tell the log of the program's end.
struct Watched {
  std::atomic<bool> busy{false};
  const DetachedProgram* program = nullptr;
  HANDLE process = nullptr;
  DWORD id = 0;
};

// The program's end is told while quelm runs: a thread waits for it.
DWORD WINAPI WaitForTheEnd(void* parameter) {
  Watched* watched = static_cast<Watched*>(parameter);
  WaitForSingleObject(watched->process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(watched->process, &code);
  const NumberText id(static_cast<long>(watched->id));
  const NumberText status(static_cast<long>(code));
  Log(*watched->program, {"program ended: ", watched->program->path, " (process ", id.text,
                          "): exit status ", status.text});
  CloseHandle(watched->process);
  watched->busy.store(false);
  return 0;
}

// A few slots, each free again once its program has ended, so that nothing
// is allocated; a program started while every one is in use is not watched.
constexpr int kWatchedLimit = 8;
Watched g_watched[kWatchedLimit];

void LogStartAndWatch(const DetachedCall& call, const PROCESS_INFORMATION& process) {
  const NumberText id(static_cast<long>(process.dwProcessId));
  const DetachedProgram& program = *call.program;
  Log(program,
      {"program started: ", program.path, call.argument_count > 0 ? " " : "",
       call.argument_count > 0 ? call.arguments[0] : "", call.argument_count > 1 ? " " : "",
       call.argument_count > 1 ? call.arguments[1] : "", " (process ", id.text, ")"});
  for (Watched& slot : g_watched) {
    bool free = false;
    if (!slot.busy.compare_exchange_strong(free, true)) continue;
    slot.program = &program;
    slot.process = process.hProcess;
    slot.id = process.dwProcessId;
    const HANDLE thread = CreateThread(nullptr, 64 * 1024, WaitForTheEnd, &slot,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread != nullptr) {
      CloseHandle(thread);
      return;
    }
    slot.busy.store(false);
    break;
  }
  CloseHandle(process.hProcess);
}

// Copies the call's file to the first free name of its numbered ones, never
// over another; false, and the log told why, when there is no copy.
bool KeepCopy(DetachedCall& call) {
  wchar_t from[kWidePathLimit];
  wchar_t copy[kWidePathLimit];
  DWORD error = ERROR_FILENAME_EXCED_RANGE;
  if (Widen(call.copy_from, from, kWidePathLimit)) {
    error = ERROR_FILE_EXISTS;
    for (int number = 1;
         error == ERROR_FILE_EXISTS && NumberCopy(call.arguments[0], call.copy_number_at, number);
         ++number) {
      if (!Widen(call.arguments[0], copy, kWidePathLimit)) break;
      error = CopyFileW(from, copy, TRUE) ? ERROR_SUCCESS : GetLastError();
    }
  }
  if (error == ERROR_SUCCESS) return true;
  Log(*call.program, {"program not started: no copy of ", call.copy_from, " for it: ",
                      error == ERROR_FILE_EXISTS ? "no free name" : StartFailure(error)});
  return false;
}

// The process is started out of the board's job where the job allows it, so
// that a board which ends the door's job does not end it; else in the job.
bool Create(const DetachedCall& call, wchar_t* line, wchar_t* environment,
            STARTUPINFOEXW& startup) {
  wchar_t path[kProgramPathLimit];
  if (!Widen(call.program->path, path, kProgramPathLimit)) return false;
  constexpr DWORD kApart = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP |
                           CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION process{};
  for (const DWORD job : {DWORD{CREATE_BREAKAWAY_FROM_JOB}, DWORD{0}}) {
    if (CreateProcessW(path, line, nullptr, nullptr, TRUE, kApart | job, environment, nullptr,
                       &startup.StartupInfo, &process)) {
      CloseHandle(process.hThread);
      LogStartAndWatch(call, process);
      return true;
    }
    if (GetLastError() != ERROR_ACCESS_DENIED) break;
  }
  SayCannotStart(*call.program, GetLastError());
  return false;
}

}  // namespace

bool FindDetachedProgram(const char* name, const Connection& connection, DetachedProgram& program,
                         char* message, std::size_t size) {
  program = DetachedProgram{};
  char found[kProgramPathLimit];
  const char* why = nullptr;
  if (!HasFolder(name)) {
    if (!SearchPath(name, found, sizeof found)) why = "not found in PATH";
  } else if (!FromRoot(name, found, sizeof found)) {
    why = "path too long";
  } else {
    why = WhyNotExecutable(found);
  }
  if (why == nullptr) why = WhyNotAProgram(found);
  if (why != nullptr) {
    std::snprintf(message, size, "%s", why);
    return false;
  }
  std::snprintf(program.path, sizeof program.path, "%s", found);
  SettleOutput(connection, program);
  return true;
}

void SettleOutput(const Connection& connection, DetachedProgram& program) {
  program.quiet = StandardErrorIsTheCallers(connection);
}

void FullPath(const char* path, char* full, std::size_t size) {
  if (!FromRoot(path, full, size)) std::snprintf(full, size, "%s", path);
}

// Also called on the control handler's thread at a hang-up, the program's
// own thread held where it stands.
void StartDetached(DetachedCall& call) {
  if (call.program == nullptr) return;
  if (call.note[0] != '\0') Log(*call.program, {call.note});
  if (call.program->path[0] == '\0') return;
  if (call.copy_from[0] != '\0' && !KeepCopy(call)) return;
  static wchar_t line[kCommandLineLimit];
  static wchar_t environment[kEnvironmentLimit];
  if (!ComposeCommandLine(call, line) || !ComposeEnvironment(call, environment)) {
    Log(*call.program, {"program cannot start: ", call.program->path,
                        ": its command line or environment is too long"});
    return;
  }
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE nul =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) return;
  const HANDLE error = call.program->quiet ? nullptr : Inheritable(GetStdHandle(STD_ERROR_HANDLE));
  const HANDLE output = error != nullptr ? error : nul;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nul;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = output;
  HANDLE handles[] = {nul, output};
  OnlyTheseHandles only;
  if (only.Set(handles, output == nul ? 1 : 2)) {
    startup.lpAttributeList = only.list;
    Create(call, line, environment, startup);
  }
  if (error != nullptr) CloseHandle(error);
  CloseHandle(nul);
}

void StartDetachedAtHangUp(DetachedCall* call) {
  g_control_note.at_hang_up = call;
}

}  // namespace quelm
