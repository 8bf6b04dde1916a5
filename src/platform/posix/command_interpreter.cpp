#include "platform/posix/command_interpreter.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/posix/raw_calls.h"
#include "platform/signal_hold.h"

// How the child is made. A fork copies the program's page tables and marks
// every writable page copy-on-write, and each page that either side then
// writes costs a fault and, on a virtual machine, a flush of the other
// processor's address cache: about thirty of them per picture, which cost far
// more than the picture itself. Where the kernel allows it the child is made
// instead as a process of its own that shares the program's memory (clone3
// with CLONE_VM, without CLONE_VFORK, CLONE_THREAD, CLONE_SIGHAND or
// CLONE_FILES): its own pid, its own signal dispositions and mask, its own
// copy of the descriptor table, so that the break and stop rules reach it
// exactly as a forked child. It runs on a stack of its own, reads only what
// the program leaves untouched until it has been reaped (the command tail,
// copied onto that stack, and the picture folders), and makes only direct
// system calls (raw_calls.h), so that it writes nothing of the program's, not
// even errno. A core-dumping signal ends only the child from Linux 5.16 on;
// before that it would end every process sharing the memory, so older kernels,
// systems without clone3, other processors and sanitizer builds (whose
// runtime keeps per-thread state) fork.
//
// How its output comes back. Each wake-up of the program costs it more than
// the bytes it reads: a child writing into a pipe of its own wakes the program
// for its output, again for the pipe's end, and often once more in waitpid,
// which runs ahead of the child's last steps. A child in the program's memory
// therefore leaves the last of its output (a whole picture, when it fits) in
// its room, and writes only what does not fit into a pipe that the program
// keeps from picture to picture; the program learns of the child's end from a
// descriptor of the child (a pidfd), readable only once the child can be
// reaped without a wait. A picture that fits wakes the program once.
#if QUELM_RAW_CALLS && !defined(__SANITIZE_ADDRESS__)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define QUELM_SHARED_CHILD 0
#endif
#endif
#ifndef QUELM_SHARED_CHILD
#define QUELM_SHARED_CHILD 1
#endif
#else
#define QUELM_SHARED_CHILD 0
#endif

namespace quelm {

namespace {

// What the child needs, kept at the top of its own stack.
struct ChildArguments {
  char tail[256];
  bool handlers_cleared;   // the kernel has put every caught signal back to its default
  ChildSignals set_aside;  // what the program set aside of the signals' defaults
  const PictureFolders* folders;
  int output_fd;
  int parent;
  HeldOutput* held;  // where the last of the output is left for the program; nullptr: none
};

void WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const long n = raw::Write(fd, bytes, count);
    if (n == -EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

// The output is held while it fits and written only when it does not, so
// that a picture that fits is never written at all: the program takes it
// from the room once the child has ended. Nothing waits on it meanwhile, as
// the program shows the page only once the picture is typed.
void TypeOut(void* held_output, const char* bytes, std::size_t count) {
  HeldOutput* held = static_cast<HeldOutput*>(held_output);
  if (held == nullptr) {
    WriteAll(STDOUT_FILENO, bytes, count);
    return;
  }
  if (held->count + count > sizeof held->bytes) {
    WriteAll(STDOUT_FILENO, held->bytes, held->count);
    held->count = 0;
  }
  if (count > sizeof held->bytes) {
    WriteAll(STDOUT_FILENO, bytes, count);
    return;
  }
  std::memcpy(held->bytes + held->count, bytes, count);
  held->count += count;
}

#if QUELM_RAW_CALLS
[[noreturn]] void Exit(int status) {
  for (;;) raw::Call(SYS_exit_group, status);
}

// The kernel's own form of a signal action, zeroed: SIG_DFL, no flags, no mask.
struct KernelSignalAction {
  long fields[4] = {};
};

void SetDefault(int signal_number) {
  const KernelSignalAction by_default;
  raw::Call(SYS_rt_sigaction, signal_number, reinterpret_cast<long>(&by_default), 0, 8);
}

// Every signal takes its default action in the child, as in a program of its
// own, and none is blocked. Where the kernel has already put the caught ones
// back (as an exec would), only those the program ignores remain: the two it
// ignores itself, and the interrupts that a launcher may have had it ignore,
// which the quit key must still deliver to the child. Any other signal that
// the launcher had ignored stays ignored, as it would across an exec. A child
// that is a copy has the program's handlers, and the mask of the hold it was
// made in.
void ResetSignals(const ChildArguments& arguments) {
  const bool copy = !arguments.handlers_cleared;
  if (copy) {
    for (int signal_number = 1; signal_number <= 64; ++signal_number) {
      if (signal_number != SIGKILL && signal_number != SIGSTOP) SetDefault(signal_number);
    }
  } else {
    for (int signal_number : {SIGPIPE, SIGXFSZ}) SetDefault(signal_number);
    if (arguments.set_aside.interrupts_ignored) {
      for (int signal_number : {SIGINT, SIGQUIT}) SetDefault(signal_number);
    }
  }
  if (copy || arguments.set_aside.signals_blocked) {
    const unsigned long none = 0;
    raw::Call(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, 8);
  }
}

// The child ends with the program: a program killed outright (kill -9) runs
// no code to end it. The child asks for a signal when its parent dies, and
// checks that the parent did not die before it asked.
void EndWithTheParent(int parent) {
  raw::Call(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
  if (raw::Call(SYS_getppid) != parent) Exit(1);
}

// The child keeps nothing of the program's but its own output: not the
// terminal, not the pipe that wakes the program's key wait, not whatever
// the program inherited.
void KeepOnlyOutput(int output_fd) {
  if (output_fd != STDOUT_FILENO) raw::Call(SYS_dup3, output_fd, STDOUT_FILENO, 0);
  raw::Close(STDIN_FILENO);
  if (raw::Call(SYS_close_range, STDERR_FILENO, ~0U, 0) == 0) return;
  raw::Close(STDERR_FILENO);
  struct rlimit limit {};
  raw::Call(SYS_prlimit64, 0, RLIMIT_NOFILE, 0, reinterpret_cast<long>(&limit));
  const long last = limit.rlim_cur > 0 && limit.rlim_cur < (1 << 20) ? long(limit.rlim_cur) : 1024;
  for (long fd = 3; fd < last; ++fd) raw::Close(static_cast<int>(fd));
}
#else
[[noreturn]] void Exit(int status) {
  _exit(status);
}

void ResetSignals(const ChildArguments&) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Elsewhere a child writing to the closed pipe gets SIGPIPE.
void EndWithTheParent(int parent) {
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  if (getppid() != parent) Exit(1);
}

void KeepOnlyOutput(int output_fd) {
  if (output_fd != STDOUT_FILENO) dup2(output_fd, STDOUT_FILENO);
  close(STDIN_FILENO);
  close(STDERR_FILENO);
  // One call where the kernel has it (Linux 5.9): the limit on descriptors
  // may be a million, which one by one would be a million calls a picture.
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
  const long limit = sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (limit > 0 ? limit : 1024); ++fd) close(static_cast<int>(fd));
}
#endif

[[noreturn]] void RunInterpreter(const ChildArguments& arguments) {
  ResetSignals(arguments);
  EndWithTheParent(arguments.parent);
  KeepOnlyOutput(arguments.output_fd);
  Exit(RunCommandTail(arguments.tail, *arguments.folders, TypeOut, arguments.held));
}

#if QUELM_SHARED_CHILD
constexpr std::size_t kGuardBytes = 4096;
constexpr std::size_t kStackBytes = 64 * 1024;

// Linux 5.16 or later: a child's core dump no longer ends the processes that
// share its memory.
bool KernelKeepsCoreDumpsApart() {
  struct utsname name {};
  int major = 0, minor = 0;
  if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 5 || (major == 5 && minor >= 16);
}

[[noreturn]] void RunSharedChild(const ChildArguments* arguments) {
  RunInterpreter(*arguments);
}

// The kernel's clone_args, as far as CLONE_CLEAR_SIGHAND needs it.
struct CloneArguments {
  std::uint64_t flags, pidfd, child_tid, parent_tid, exit_signal, stack, stack_size, tls;
};
constexpr std::uint64_t kCloneClearSighand = 0x100000000ULL;
static_assert(sizeof(sig_atomic_t) == sizeof(pid_t),
              "the kernel notes a pid where a handler reads it");

// clone3 returns twice, the second time on the child's own stack, where no
// C++ frame of the caller exists: the child calls `run` from there and never
// comes back. The C library offers no clone3 of its own.
long Clone3(CloneArguments* clone_arguments, const ChildArguments* arguments) {
  register long r12 asm("r12") = reinterpret_cast<long>(arguments);
  register long r13 asm("r13") = reinterpret_cast<long>(&RunSharedChild);
  long result;
  asm volatile(
      "syscall\n\t"
      "test %%rax, %%rax\n\t"
      "jnz 1f\n\t"
      "xor %%ebp, %%ebp\n\t"
      "mov %%r12, %%rdi\n\t"
      "call *%%r13\n\t"
      "hlt\n"
      "1:"
      : "=a"(result)
      : "a"(SYS_clone3), "D"(clone_arguments), "S"(sizeof *clone_arguments), "r"(r12), "r"(r13)
      : "rcx", "r11", "memory");
  return result;
}

// What the child shares with the program, at the top of its stack.
struct ChildShared {
  ChildArguments arguments;
  HeldOutput held;
};
constexpr std::size_t kSharedBytes = (sizeof(ChildShared) + 63) & ~std::size_t{63};
static_assert(kSharedBytes <= 4096, "the shared part fits a page");

// -1 when the system has no clone3 for it: the caller forks instead. The
// child's held output starts empty; pidfd gets the descriptor of its end, and
// `noted` (when given) its pid, written by the kernel before the call returns
// to the program, and so before any signal handler runs after the child exists.
pid_t StartSharedChild(ChildArguments arguments, void* stack_top, int& pidfd, HeldOutput*& held,
                       volatile sig_atomic_t* noted) {
  arguments.handlers_cleared = true;
  char* top = static_cast<char*>(stack_top) - kSharedBytes;
  ChildShared* shared = reinterpret_cast<ChildShared*>(top);
  held = new (&shared->held) HeldOutput;
  held->count = 0;
  arguments.held = held;
  const ChildArguments* copy = new (&shared->arguments) ChildArguments(arguments);
  CloneArguments clone_arguments{};
  clone_arguments.flags = CLONE_VM | CLONE_PIDFD | kCloneClearSighand;
  clone_arguments.pidfd = reinterpret_cast<std::uint64_t>(&pidfd);
  if (noted != nullptr) {
    clone_arguments.flags |= CLONE_PARENT_SETTID;
    clone_arguments.parent_tid = reinterpret_cast<std::uint64_t>(noted);
  }
  clone_arguments.exit_signal = SIGCHLD;
  const char* low = static_cast<char*>(stack_top) - kStackBytes;
  clone_arguments.stack = reinterpret_cast<std::uint64_t>(low);
  clone_arguments.stack_size = static_cast<std::uint64_t>(top - low);
  const long pid = Clone3(&clone_arguments, copy);
  return pid < 0 ? -1 : static_cast<pid_t>(pid);
}

// The child in the program's memory, typing into the room's pipe.
bool StartShared(ChildArguments arguments, ChildRoom& room, ChildProgram& child,
                 volatile sig_atomic_t* noted) {
  int read_end = -1;
  int write_end = -1;
  if (room.top() == nullptr || !room.Pipe(read_end, write_end)) return false;
  arguments.output_fd = write_end;
  int pidfd = -1;
  HeldOutput* held = nullptr;
  const pid_t pid = StartSharedChild(arguments, room.top(), pidfd, held, noted);
  if (pid < 0) return false;
  child.pid = pid;
  child.output_fd = read_end;
  child.end_fd = pidfd;
  child.held = held;
  return true;
}
#endif

// A copy of the program, typing into a pipe of its own whose end is its end.
// A hang-up or stop that comes while it is being made waits until the pid is
// noted, so that the handler ends and reaps the child too.
bool StartCopy(ChildArguments arguments, ChildProgram& child, volatile sig_atomic_t* noted) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  arguments.output_fd = pipe_fds[1];
  arguments.held = nullptr;
  arguments.handlers_cleared = false;
  SignalHold hold;
  const pid_t pid = fork();
  if (pid == 0) RunInterpreter(arguments);
  if (pid > 0 && noted != nullptr) *noted = pid;
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return false;
  }
  child.pid = pid;
  child.output_fd = pipe_fds[0];
  return true;
}

bool EndSeen(int end_fd) {
  struct pollfd end = {end_fd, POLLIN, 0};
  return poll(&end, 1, 0) > 0;
}

// What the child left in its room, after all it wrote.
long TakeHeld(ChildProgram& child, char* bytes, std::size_t size) {
  const HeldOutput* held = child.held;
  if (held == nullptr) return kCommandEnded;
  const std::size_t count = held->count < sizeof held->bytes ? held->count : sizeof held->bytes;
  if (child.held_taken >= count) return kCommandEnded;
  const std::size_t n = count - child.held_taken < size ? count - child.held_taken : size;
  std::memcpy(bytes, held->bytes + child.held_taken, n);
  child.held_taken += n;
  return static_cast<long>(n);
}

}  // namespace

// Below the stack a page that cannot be touched ends the child, never the
// program, should the child ever run past it.
ChildRoom::ChildRoom() : parent_(getpid()) {
#if QUELM_SHARED_CHILD
  if (!KernelKeepsCoreDumpsApart()) return;
  void* mapped = mmap(nullptr, kGuardBytes + kStackBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED) return;
  if (mprotect(mapped, kGuardBytes, PROT_NONE) != 0) {
    munmap(mapped, kGuardBytes + kStackBytes);
    return;
  }
  base_ = mapped;
#endif
}

ChildRoom::~ChildRoom() {
  for (int end : pipe_) {
    if (end >= 0) close(end);
  }
#if QUELM_SHARED_CHILD
  if (base_ != nullptr) munmap(base_, kGuardBytes + kStackBytes);
#endif
}

void* ChildRoom::top() const {
  if (base_ == nullptr) return nullptr;
#if QUELM_SHARED_CHILD
  return static_cast<char*>(base_) + kGuardBytes + kStackBytes;
#else
  return nullptr;
#endif
}

// Only the program reads the pipe, and only after a wait found it readable,
// so its read end may as well never wait; the child's writes do.
bool ChildRoom::Pipe(int& read_end, int& write_end) {
  if (pipe_[0] < 0) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    if (fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
      close(ends[0]);
      close(ends[1]);
      return false;
    }
    pipe_[0] = ends[0];
    pipe_[1] = ends[1];
  }
  read_end = pipe_[0];
  write_end = pipe_[1];
  return true;
}

bool StartCommandInterpreter(const char* tail, const PictureFolders& folders, ChildRoom& room,
                             ChildProgram& child, volatile sig_atomic_t* noted,
                             ChildSignals set_aside) {
  ChildArguments arguments{};
  arguments.set_aside = set_aside;
  if (std::strlen(tail) >= sizeof arguments.tail) return false;
  std::strcpy(arguments.tail, tail);
  arguments.folders = &folders;
  arguments.parent = room.parent();
  child = ChildProgram{};
#if QUELM_SHARED_CHILD
  if (StartShared(arguments, room, child, noted)) return true;
#endif
  return StartCopy(arguments, child, noted);
}

nfds_t WatchCommand(const ChildProgram& child, struct pollfd* fds) {
  if (CommandReadyWithoutWait(child)) return 0;
  nfds_t count = 0;
  if (child.end_fd >= 0) fds[count++] = {child.end_fd, POLLIN, 0};
  fds[count++] = {child.output_fd, POLLIN, 0};
  return count;
}

// Linux's poll looks at the descriptors in their order, and reports what one
// pass over them found: an end seen before the pipe was looked at.
bool CommandReady(ChildProgram& child, const struct pollfd* fds) {
  if (CommandReadyWithoutWait(child)) return true;
  const struct pollfd& output = fds[child.end_fd >= 0 ? 1 : 0];
  if (child.end_fd >= 0 && fds[0].revents != 0) {
    child.ended = true;
    child.empty_at_end = (output.revents & POLLIN) == 0;
  }
  return (output.revents & (POLLIN | POLLHUP | POLLERR)) != 0 || child.ended;
}

// A shared child's end is seen on its own descriptor, and then its pipe is
// read empty once more before its held output is taken: what it wrote came
// first. Once it has ended nothing more comes into the pipe, so a pipe found
// empty at its end, or a read that takes less than it asked for, leaves
// nothing in it. A copy's output ends with its pipe.
long ReadCommandOutput(ChildProgram& child, char* bytes, std::size_t size) {
  while (!child.drained) {
    if (child.ended && child.empty_at_end) {
      child.drained = true;
      break;
    }
    const ssize_t n = read(child.output_fd, bytes, size);
    if (n > 0) {
      if (child.ended && static_cast<std::size_t>(n) < size) child.drained = true;
      return static_cast<long>(n);
    }
    if (n < 0 && errno == EINTR) return 0;
    if (n < 0 && errno == EAGAIN && child.end_fd >= 0 && !child.ended) {
      if (!EndSeen(child.end_fd)) return 0;
      child.ended = true;
      continue;
    }
    child.drained = true;
  }
  return TakeHeld(child, bytes, size);
}

// A shared child whose output is not all read is ended first, as a copy is
// by the end of its pipe: nobody is left to read the rest, and it must not
// wait on a full pipe for ever. What it leaves in the kept pipe goes, so
// that the next picture does not begin with it.
void FinishCommandInterpreter(ChildProgram& child) {
  if (child.end_fd < 0 && child.output_fd >= 0) close(child.output_fd);
  if (child.end_fd >= 0 && !child.drained && child.pid > 0) kill(child.pid, SIGKILL);
  if (child.pid > 0) {
    while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (child.end_fd >= 0) {
    char rest[4096];
    while (!child.drained && read(child.output_fd, rest, sizeof rest) > 0) {
    }
    close(child.end_fd);
  }
  child = ChildProgram{};
}

}  // namespace quelm
