#include "platform/detached_program.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/posix/signal_note.h"
#include "platform/sysop_log.h"

extern char** environ;

namespace quelm {

namespace {

// The variables of the session's own environment that the program gets; a
// larger environment than this loses its last ones.
constexpr int kEnvironmentLimit = 1024;

// Where PATH is not set, execvp looks in the system's default folders; these
// where the system does not say.
constexpr char kDefaultSearchPath[] = "/bin:/usr/bin";

constexpr int kExecFailed = 127;

// Starting the program must also work from the hang-up's signal handler,
// where a plain fork may deadlock on a lock of the C library's that the
// interrupted code holds; _Fork runs no fork handlers and takes no locks.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
pid_t ForkBare() {
  return _Fork();
}
bool CloseRange(int first) {
  return close_range(static_cast<unsigned>(first), ~0U, 0) == 0;
}
#else
pid_t ForkBare() {
  return fork();
}
bool CloseRange(int) {
  return false;
}
#endif

// Why the path is not a program that can be started; nullptr when it is one.
const char* WhyNotExecutable(const char* path) {
  struct stat file {};
  if (stat(path, &file) != 0) return std::strerror(errno);
  if (!S_ISREG(file.st_mode)) return "not a file";
  if (access(path, X_OK) != 0) return std::strerror(errno);
  return nullptr;
}

bool StartsWith(const char* bytes, std::size_t length, const char* magic,
                std::size_t magic_length) {
  return length >= magic_length && std::memcmp(bytes, magic, magic_length) == 0;
}

// The system's own programs: ELF, and Mach-O's four forms.
bool IsBinary(const char* head, std::size_t length) {
  static constexpr char kMagics[][5] = {"\177ELF",          "\xfe\xed\xfa\xce", "\xce\xfa\xed\xfe",
                                        "\xfe\xed\xfa\xcf", "\xcf\xfa\xed\xfe", "\xca\xfe\xba\xbe"};
  for (const char* magic : kMagics) {
    if (StartsWith(head, length, magic, 4)) return true;
  }
  return false;
}

bool SearchPath(const char* name, char* found, std::size_t size);

// "#!/usr/bin/env NAME" names its interpreter by NAME, which env looks for in
// PATH as the script starts. The kernel hands env the rest of the line as one
// argument, so "env sh -e" looks for a program called "sh -e". An option
// ("-S sh -e") is env's to read, and left to it.
const char* WhyNotFoundThroughEnv(const char* interpreter, const char* rest, std::size_t length,
                                  char* why, std::size_t size) {
  const char* base = std::strrchr(interpreter, '/');
  if (std::strcmp(base != nullptr ? base + 1 : interpreter, "env") != 0) return nullptr;
  while (length > 0 && (rest[0] == ' ' || rest[0] == '\t')) {
    ++rest;
    --length;
  }
  while (length > 0 && (rest[length - 1] == ' ' || rest[length - 1] == '\t')) --length;
  char name[kProgramPathLimit];
  if (length == 0 || rest[0] == '-' || length >= sizeof name) return nullptr;
  std::memcpy(name, rest, length);
  name[length] = '\0';
  char found[kProgramPathLimit];
  const char* fault = std::strchr(name, '/') != nullptr       ? WhyNotExecutable(name)
                      : SearchPath(name, found, sizeof found) ? nullptr
                                                              : "not found in PATH";
  if (fault == nullptr) return nullptr;
  // Both come from the first line, which is read as 255 bytes at most.
  std::snprintf(why, size, "its interpreter %.255s, through %.255s: %s", name, interpreter, fault);
  return why;
}

// Why the system would refuse to start the file, judged by its first bytes as
// the kernel does: a script's "#!" line must name an interpreter that is
// there, a line of DOS ends names one with a carriage return in its name, and
// a file that is neither a script nor a binary fails as "Exec format error".
// nullptr when it can be started.
const char* WhyNotStartable(const char* path, char* why, std::size_t size) {
  char head[256];
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  // A binary may be run by whoever may not read it: the system judges that
  // one at each start, and the log hears how that went.
  if (fd < 0) return errno == EACCES ? nullptr : std::strerror(errno);
  const ssize_t got = read(fd, head, sizeof head - 1);
  close(fd);
  if (got < 0) return std::strerror(errno);
  const std::size_t length = static_cast<std::size_t>(got);
  head[length] = '\0';
  if (IsBinary(head, length)) return nullptr;
  if (!StartsWith(head, length, "#!", 2)) {
    return "not a program the system can start (no \"#!\" line, and not a binary)";
  }
  std::size_t line_end = 2;
  while (line_end < length && head[line_end] != '\n') ++line_end;
  if (std::memchr(head, '\r', line_end) != nullptr) {
    return "its \"#!\" line ends in a carriage return (DOS line ends)";
  }
  std::size_t start = 2;
  while (start < line_end && (head[start] == ' ' || head[start] == '\t')) ++start;
  std::size_t end = start;
  while (end < line_end && head[end] != ' ' && head[end] != '\t') ++end;
  if (end == start) return "its \"#!\" line names no interpreter";
  char interpreter[kProgramPathLimit];
  std::snprintf(interpreter, sizeof interpreter, "%.*s", static_cast<int>(end - start),
                head + start);
  const char* interpreter_fault = WhyNotExecutable(interpreter);
  if (interpreter_fault == nullptr) {
    return WhyNotFoundThroughEnv(interpreter, head + end, line_end - end, why, size);
  }
  std::snprintf(why, size, "its interpreter %s: %s", interpreter, interpreter_fault);
  return why;
}

// The path from the root: a relative one is taken from the current folder.
bool FromRoot(const char* path, char* full, std::size_t size) {
  if (path[0] == '/') return std::snprintf(full, size, "%s", path) < static_cast<int>(size);
  while (path[0] == '.' && path[1] == '/') {
    path += 2;
    while (path[0] == '/') ++path;
  }
  char folder[kProgramPathLimit];
  if (getcwd(folder, sizeof folder) == nullptr) return false;
  const char* separator = folder[std::strlen(folder) - 1] == '/' ? "" : "/";
  return std::snprintf(full, size, "%s%s%s", folder, separator, path) < static_cast<int>(size);
}

// The first of PATH's folders that holds an executable file of the name; an
// empty entry is the current folder, as in the shells.
bool SearchPath(const char* name, char* found, std::size_t size) {
  const char* search = std::getenv("PATH");
  char system_default[kProgramPathLimit];
  if (search == nullptr) {
    const std::size_t length = confstr(_CS_PATH, system_default, sizeof system_default);
    search = length > 0 && length <= sizeof system_default ? system_default : kDefaultSearchPath;
  }
  for (const char* entry = search;; ++entry) {
    const char* end = std::strchr(entry, ':');
    const int length = static_cast<int>(end != nullptr ? end - entry : std::strlen(entry));
    char candidate[kProgramPathLimit];
    const int written =
        length == 0 ? std::snprintf(candidate, sizeof candidate, "%s", name)
                    : std::snprintf(candidate, sizeof candidate, "%.*s/%s", length, entry, name);
    if (written < static_cast<int>(sizeof candidate) && WhyNotExecutable(candidate) == nullptr &&
        FromRoot(candidate, found, size)) {
      return true;
    }
    if (end == nullptr) return false;
    entry = end;
  }
}

bool SameFile(const struct stat& a, int fd) {
  struct stat b {};
  return fd >= 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A terminal on standard error is the caller's screen, or one nobody reads;
// a door's line may be standard error too. Nor is a descriptor that is not
// open written to: its number may be the caller's line by the time the
// program starts.
bool StandardErrorIsTheCallers(const Connection& connection) {
  struct stat error_file {};
  if (fstat(STDERR_FILENO, &error_file) != 0 || isatty(STDERR_FILENO)) return true;
  return connection.door &&
         (SameFile(error_file, connection.input_fd) || SameFile(error_file, connection.output_fd));
}

void ListArguments(const DetachedCall& call, char** arguments) {
  int count = 0;
  arguments[count++] = const_cast<char*>(call.program->path);
  for (int i = 0; i < call.argument_count; ++i) {
    arguments[count++] = const_cast<char*>(call.arguments[i]);
  }
  arguments[count] = nullptr;
}

// A variable of the session's own that the call sets gives way to the call's.
bool SetByCall(const DetachedCall& call, const char* variable) {
  for (int i = 0; i < call.variable_count; ++i) {
    const char* name_end = std::strchr(call.variables[i], '=');
    const std::size_t length = static_cast<std::size_t>(name_end - call.variables[i]) + 1;
    if (std::strncmp(variable, call.variables[i], length) == 0) return true;
  }
  return false;
}

void ListEnvironment(const DetachedCall& call, char** environment) {
  int count = 0;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    if (count == kEnvironmentLimit) break;
    if (!SetByCall(call, *variable)) environment[count++] = *variable;
  }
  for (int i = 0; i < call.variable_count; ++i) {
    environment[count++] = const_cast<char*>(call.variables[i]);
  }
  environment[count] = nullptr;
}

void WriteError(const char* text) {
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, text, std::strlen(text));
}

// The reasons an exec most often fails, without strerror, which may take a
// lock of the C library's that the program held when the child was made.
const char* ExecFailure(int error) {
  switch (error) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case ENOEXEC:
      return "Exec format error";
    case ENOMEM:
      return "Cannot allocate memory";
    default:
      return "cannot be run";
  }
}

// The reasons a copy most often fails, likewise.
const char* CopyFailure(int error) {
  switch (error) {
    case ENOSPC:
      return "No space left on device";
    case EDQUOT:
      return "Disk quota exceeded";
    case EIO:
      return "Input/output error";
    default:
      return ExecFailure(error);
  }
}

// Standard input is empty; the output goes to standard error, or nowhere.
// Without /dev/null the program is not started at all, rather than given the
// caller's line.
void SetStandardStreams(bool quiet) {
  const int null = open("/dev/null", O_RDWR | O_NOCTTY);
  if (null < 0) _exit(kExecFailed);
  if (null != STDIN_FILENO) dup2(null, STDIN_FILENO);
  if (quiet) {
    if (null != STDOUT_FILENO) dup2(null, STDOUT_FILENO);
    if (null != STDERR_FILENO) dup2(null, STDERR_FILENO);
  } else {
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
}

// Nothing of the session's is kept: not the caller's line or socket, not the
// form's lock, not what the board handed down.
void CloseTheRest() {
  constexpr int kFirst = STDERR_FILENO + 1;
  if (CloseRange(kFirst)) return;
  struct rlimit limit {};
  getrlimit(RLIMIT_NOFILE, &limit);
  const long last = limit.rlim_cur > 0 && limit.rlim_cur < (1 << 20) ? long(limit.rlim_cur) : 1024;
  for (long fd = kFirst; fd < last; ++fd) close(static_cast<int>(fd));
}

// Through the kernel where it can be, since the C library keeps the two
// signals it uses itself (32 and 33 on Linux) from sigaction, and a door
// started with them ignored would hand that on.
void SetDefault(int signal_number) {
#ifdef SYS_rt_sigaction
  const long kernel_default[8] = {};  // the kernel's sigaction, zeroed: SIG_DFL, no flags, no mask
  if (syscall(SYS_rt_sigaction, signal_number, kernel_default, nullptr, (NSIG - 1) / 8) == 0) {
    return;
  }
#endif
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(signal_number, &by_default, nullptr);
}

// Every signal as a program of its own has it: the session's handlers, the
// signals it ignores (a broken pipe, a file-size limit, a launcher's
// interrupts) and the mask it started this with are none of its business.
void DefaultSignals() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) SetDefault(signal_number);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void Log(const DetachedProgram& program, std::initializer_list<const char*> event) {
  if (program.log != nullptr) LogEvent(*program.log, event);
}

// The program itself; an exec that fails tells the watcher why through
// report, which the exec closes.
[[noreturn]] void Run(const DetachedProgram& program, char** arguments, char** environment,
                      int report) {
  execve(program.path, arguments, environment);
  const int error = errno;
  for (const char* part : {"quelm: cannot start ", program.path, ": ", ExecFailure(error), "\n"}) {
    WriteError(part);
  }
  [[maybe_unused]] ssize_t n = write(report, &error, sizeof error);
  _exit(kExecFailed);
}

// The program and its arguments, as the call has at most two.
static_assert(kDetachedArgumentLimit == 2);
void LogStart(const DetachedProgram& program, char** arguments, pid_t started) {
  const bool has_first = arguments[1] != nullptr;
  const bool has_second = has_first && arguments[2] != nullptr;
  const NumberText process(started);
  Log(program,
      {"program started: ", program.path, has_first ? " " : "", has_first ? arguments[1] : "",
       has_second ? " " : "", has_second ? arguments[2] : "", " (process ", process.text, ")"});
}

void LogEnd(const DetachedProgram& program, pid_t started, int status) {
  const NumberText process(started);
  const bool signalled = WIFSIGNALED(status);
  const NumberText value(signalled ? WTERMSIG(status) : WEXITSTATUS(status));
  Log(program, {"program ended: ", program.path, " (process ", process.text,
                "): ", signalled ? "killed by signal " : "exit status ", value.text});
}

// The watcher starts the program and stays with it, so that the log hears
// whether it started and, when it ends, how: the program's exit status is
// its parent's to know. It holds nothing of the session's.
[[noreturn]] void Watch(const DetachedProgram& program, char** arguments, char** environment) {
  int report[2] = {-1, -1};
  if (pipe(report) != 0) report[0] = report[1] = -1;
  for (int end : report) {
    if (end >= 0) fcntl(end, F_SETFD, FD_CLOEXEC);
  }
  const pid_t started = ForkBare();
  if (started == 0) Run(program, arguments, environment, report[1]);
  if (report[1] >= 0) close(report[1]);
  if (started < 0) {
    Log(program, {"program cannot start: ", program.path, ": no process to run it in"});
    _exit(kExecFailed);
  }
  int error = 0;
  ssize_t got = -1;
  while (report[0] >= 0 && (got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  int status = 0;
  if (got == static_cast<ssize_t>(sizeof error)) {
    while (waitpid(started, &status, 0) < 0 && errno == EINTR) {
    }
    Log(program, {"program cannot start: ", program.path, ": ", ExecFailure(error)});
    _exit(0);
  }
  LogStart(program, arguments, started);
  while (waitpid(started, &status, 0) < 0) {
    if (errno != EINTR) _exit(0);
  }
  LogEnd(program, started, status);
  _exit(0);
}

// The child in between starts a session of its own, which takes the program
// out of the door's process group and away from any terminal, and ends at
// once: the watcher and the program are left to the system, which reaps
// them, and as neither leads a session neither can gain a terminal by
// opening one.
[[noreturn]] void StartFromBetween(const DetachedProgram& program, char** arguments,
                                   char** environment) {
  setsid();
  SetStandardStreams(program.quiet);
  CloseTheRest();
  DefaultSignals();
  const pid_t watcher = ForkBare();
  if (watcher == 0) Watch(program, arguments, environment);
  _exit(watcher > 0 ? 0 : kExecFailed);
}

// Copies the call's file to the first free name of its numbered ones, never
// over another; false, and the log told why, when there is no whole copy.
bool KeepCopy(DetachedCall& call) {
  char* copy_path = call.arguments[0];
  const int from = open(call.copy_from, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  int copy = -1;
  int error = from < 0 ? errno : 0;
  for (int number = 1; from >= 0 && copy < 0 && NumberCopy(copy_path, call.copy_number_at, number);
       ++number) {
    copy = open(copy_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    error = copy < 0 ? errno : 0;
    if (copy < 0 && errno != EEXIST) break;
  }
  char buffer[4096];
  while (copy >= 0 && error == 0) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t put = write(copy, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno != EINTR) error = errno;
      if (put > 0) done += put;
    }
  }
  if (from >= 0) close(from);
  if (copy >= 0) close(copy);
  if (error == 0 && copy >= 0) return true;
  if (copy >= 0) unlink(copy_path);
  Log(*call.program, {"program not started: no copy of ", call.copy_from,
                      " for it: ", error == EEXIST ? "no free name" : CopyFailure(error)});
  return false;
}

}  // namespace

bool FindDetachedProgram(const char* name, const Connection& connection, DetachedProgram& program,
                         char* message, std::size_t size) {
  program = DetachedProgram{};
  char found[kProgramPathLimit];
  const char* why = nullptr;
  if (std::strchr(name, '/') == nullptr) {
    if (!SearchPath(name, found, sizeof found)) why = "not found in PATH";
  } else if (!FromRoot(name, found, sizeof found)) {
    why = "path too long";
  } else {
    why = WhyNotExecutable(found);
  }
  char interpreter_fault[kProgramPathLimit + 64];
  if (why == nullptr) why = WhyNotStartable(found, interpreter_fault, sizeof interpreter_fault);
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

// Also called from the hang-up's and the crash's signal handlers: everything
// from the lists on is safe there, and every signal waits until the child in
// between is reaped, a moment after its start.
void StartDetached(DetachedCall& call) {
  if (call.program == nullptr) return;
  const int saved_errno = errno;
  if (call.note[0] != '\0') Log(*call.program, {call.note});
  if (call.program->path[0] == '\0') return;
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &previous);
  if (call.copy_from[0] == '\0' || KeepCopy(call)) {
    char* arguments[kDetachedArgumentLimit + 2];
    char* environment[kEnvironmentLimit + kDetachedVariableLimit + 1];
    ListArguments(call, arguments);
    ListEnvironment(call, environment);
    const pid_t between = ForkBare();
    if (between == 0) StartFromBetween(*call.program, arguments, environment);
    if (between > 0) {
      while (waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = saved_errno;
}

void StartDetachedAtHangUp(DetachedCall* call) {
  g_signal_note.at_hang_up = call;
}

}  // namespace quelm
