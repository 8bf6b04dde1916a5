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

extern char** environ;

namespace quelm {

namespace {

// The variables of the session's own environment that the program gets; a
// larger environment than this loses its last ones.
constexpr int kEnvironmentLimit = 1024;

// Where PATH is not set, the shells look here.
constexpr char kDefaultSearchPath[] = "/usr/local/bin:/usr/bin:/bin";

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
  if (search == nullptr) search = kDefaultSearchPath;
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

[[noreturn]] void Run(const DetachedProgram& program, char** arguments, char** environment) {
  SetStandardStreams(program.quiet);
  CloseTheRest();
  DefaultSignals();
  execve(program.path, arguments, environment);
  for (const char* part : {"quelm: cannot start ", program.path, ": ", ExecFailure(errno), "\n"}) {
    WriteError(part);
  }
  _exit(kExecFailed);
}

// The child in between starts a session of its own, which takes the program
// out of the door's process group and away from any terminal, and ends at
// once: the program, its child, is left to the system, which reaps it, and
// as it leads no session it can never gain a terminal by opening one.
[[noreturn]] void StartFromBetween(const DetachedProgram& program, char** arguments,
                                   char** environment) {
  setsid();
  const pid_t started = ForkBare();
  if (started == 0) Run(program, arguments, environment);
  _exit(started > 0 ? 0 : kExecFailed);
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
  if (why != nullptr) {
    std::snprintf(message, size, "%s", why);
    return false;
  }
  std::snprintf(program.path, sizeof program.path, "%s", found);
  program.quiet = StandardErrorIsTheCallers(connection);
  return true;
}

void FullPath(const char* path, char* full, std::size_t size) {
  if (!FromRoot(path, full, size)) std::snprintf(full, size, "%s", path);
}

// Also called from the hang-up's signal handler: everything from the lists
// on is safe there, and every signal waits until the child in between is
// reaped, a moment after its start.
void StartDetached(const DetachedCall& call) {
  if (call.program == nullptr || call.program->path[0] == '\0') return;
  const int saved_errno = errno;
  char* arguments[kDetachedArgumentLimit + 2];
  char* environment[kEnvironmentLimit + kDetachedVariableLimit + 1];
  ListArguments(call, arguments);
  ListEnvironment(call, environment);
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t between = ForkBare();
  if (between == 0) StartFromBetween(*call.program, arguments, environment);
  if (between > 0) {
    while (waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = saved_errno;
}

void StartDetachedAtHangUp(const DetachedCall* call) {
  g_signal_note.at_hang_up = call;
}

}  // namespace quelm
