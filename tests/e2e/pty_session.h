// Runs a program in a pseudo-terminal and reads its screen back through a real
// terminal emulator (libvterm), so that a test sees what a user would see: the
// cells, their colours, the cursor, the terminal's modes after the exit, and the
// exit status. Every session gets a fresh working folder, removed at the end
// together with anything the program left running.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/form_inputs.h"
#include "support/bold_bright_terminal.h"

struct VTerm;
struct VTermScreen;

namespace quelm::e2e {

using Millis = std::chrono::milliseconds;

// Long enough for a loaded machine; waits end as soon as their condition holds,
// so this is never a measure of speed.
inline constexpr Millis kPatience{10000};

// A screen place as the program counts it: column first, both from 1.
struct Place {
  int col = 0;
  int row = 0;
  bool operator==(const Place&) const = default;
};
void PrintTo(const Place& place, std::ostream* out);

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};
void PrintTo(const Rgb& rgb, std::ostream* out);

// The VGA palette of the PC's colour numbers 0-15.
Rgb VgaColour(int pc_colour);
// The PC colour number whose VGA colour this is, or -1.
int PcColourOf(Rgb rgb);

struct ExitStatus {
  enum class How { kRunning, kExited, kSignalled };
  How how = How::kRunning;
  int value = 0;  // the exit code or the signal number

  static ExitStatus Code(int code) { return {How::kExited, code}; }
  static ExitStatus Signal(int signal) { return {How::kSignalled, signal}; }
  bool operator==(const ExitStatus&) const = default;
};
void PrintTo(const ExitStatus& status, std::ostream* out);

// Where one of the program's standard streams goes.
struct Redirect {
  // kOutput: standard error goes where standard output does (2>&1).
  enum class Kind { kTerminal, kNull, kFile, kOutput };
  Kind kind = Kind::kTerminal;
  std::string file;  // inside the working folder

  static Redirect Terminal() { return {}; }
  static Redirect Output() { return {Kind::kOutput, {}}; }
  static Redirect Null() { return {Kind::kNull, {}}; }
  static Redirect File(std::string name) { return {Kind::kFile, std::move(name)}; }
};

// How the program reaches the user, as a bulletin board hands a door its
// caller: the pseudo-terminal; two pipes for standard input and output; or a
// socket that the program inherits as descriptor 3, its standard input and
// output then leading to /dev/null; or keys on a pipe and standard output to
// where stdout_redirect says (a file or /dev/null), which the board opened,
// as a board does that keeps a door's output in a log.
enum class CallerLine { kTerminal, kPipes, kSocket, kKeysOnAPipe };

// The descriptor a socket line is inherited as.
inline constexpr int kSocketFd = 3;

struct PtyOptions {
  std::string program = QUELM_BINARY;
  std::vector<std::string> args;
  int cols = 80;
  int rows = 25;
  std::string term = "xterm-256color";  // empty: TERM unset
  bool truecolor = false;               // COLORTERM=truecolor
  std::string lang = "C.UTF-8";         // LANG and LC_ALL; empty: both unset
  std::map<std::string, std::string> extra_env;
  // Files to put into the working folder; a folder given here gives all its
  // files but the hidden ones.
  std::vector<std::filesystem::path> copy_in;
  Redirect stdin_redirect;
  Redirect stdout_redirect;
  Redirect stderr_redirect;
  // Without it the program runs in a session of its own with no terminal at
  // all, as under a daemon or a cron job.
  bool controlling_terminal = true;
  // Resource limits (RLIMIT_FSIZE and the like) lowered in the program's own
  // process before it starts, as `ulimit` does in a shell; only the soft limit.
  std::vector<std::pair<int, rlim_t>> limits;
  // Signals the program inherits blocked, or ignored, from the process that
  // starts it (a launcher that blocks them, or a shell's background job).
  std::vector<int> blocked_signals;
  std::vector<int> ignored_signals;
  // Changes the terminal's modes before the program starts (stty).
  std::function<void(termios&)> adjust_modes;
  CallerLine line = CallerLine::kTerminal;
  // The pseudo-terminal reports 0 x 0, as some boards' do; the emulator
  // still has cols x rows.
  bool size_unknown = false;
  // The board's end of the line speaks telnet: FFh FFh from the program is
  // one FFh to the emulator, and any other telnet command is counted.
  bool telnet = false;
  // The emulator's 16 colours set to the VGA palette, so that the 16-colour
  // and the 24-bit colour output both read back as the PC's colours.
  bool vga_palette = true;
  // The terminal's own colours, which SGR 39 and 49 choose, are the PC's
  // light grey on black, as in a terminal set up to look like a PC's screen.
  bool pc_default_colours = false;
  // A bulletin board's part between the program and the caller's terminal:
  // every LF the program writes turned into CR LF, as every board does...
  bool board_line_ends = false;
  // ...and the program's bytes read as code page 437 and handed on as UTF-8,
  // as ENiGMA½ does by default and Synchronet does for a UTF-8 caller.
  bool board_cp437 = false;
  // With pipes or a socket, the screen's way made as short as the system
  // allows and filled with NULs (which the emulator ignores), so that the
  // program's first screen waits until the test reads.
  bool screen_line_full = false;
  // The test keeps the program's ends of pipes or a socket too (a terminal's
  // it always has), so that their flags can be read after the program's end:
  // they are the board's as well.
  bool keep_program_ends = false;
  // How the emulator answers what the program asks of the terminal (the
  // cursor's place, which tells a door the caller's screen size): at once,
  // after answer_delay, or, with answers off, never.
  bool answers = true;
  Millis answer_delay{0};
  // ...and watches their flags all the while the program runs, in a thread of
  // its own, so that a flag set for a moment is seen too; and the program is
  // ended by SIGSYS at any call that would change the flags of the
  // descriptors the board handed it, however briefly.
  bool watch_line_flags = false;
  // The program runs where /proc holds nothing, as in a chroot without it.
  bool without_proc = false;
};

class PtySession {
 public:
  explicit PtySession(PtyOptions options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  bool FileExists(std::string_view name) const;
  std::string ReadFile(std::string_view name) const;
  pid_t Pid() const { return pid_; }

  // Keys, as the terminal would send them.
  void Send(std::string_view bytes);
  // The bytes one at a time, `gap` apart, as a slow link hands them on.
  void SendApart(std::string_view bytes, Millis gap);
  // Changes the window size as a terminal does: the emulator's screen, the
  // pty's size, and SIGWINCH to the program.
  void Resize(int cols, int rows);
  void Kill(int signal);
  // The board hangs up: a pipe line's input ends, a socket is closed, the
  // pseudo-terminal's master is closed. Nothing more is read from the program.
  void HangUp();
  // The program is asleep in the kernel, waiting for its line.
  bool Waiting() const;
  // Answers of the emulator's that wait for their answer_delay.
  bool AnswersPending() const { return !late_replies_.empty(); }
  // Telnet commands the program sent, on a telnet line.
  int TelnetCommandsSent() const { return telnet_commands_; }

  // A terminal that stops reading, as over a stalled link: until reading
  // resumes, what the program writes stays in the terminal's buffers.
  void StopReading() { reading_ = false; }
  void ResumeReading() { reading_ = true; }
  // What another program, a shell, does to the terminal while the program is
  // stopped: writes to it, and sets the modes it wants.
  void WriteFromOutside(std::string_view bytes);
  void SetModes(const termios& modes);
  // Bytes typed that the program has not read yet.
  int UnreadInput() const;
  // The program's state as the kernel tells it (R running, S sleeping, T
  // stopped, Z ended...), or 0 once it is gone.
  char ProcessState() const;

  testing::AssertionResult WaitUntil(const std::function<bool()>& done, std::string_view what,
                                     Millis timeout = kPatience);
  testing::AssertionResult WaitForText(int col, int row, std::string_view text,
                                       Millis timeout = kPatience);
  testing::AssertionResult WaitForCursor(Place place, Millis timeout = kPatience);
  // Waits until the program has written nothing for `quiet`.
  testing::AssertionResult WaitQuiet(Millis quiet = Millis{300}, Millis timeout = kPatience);
  // How::kRunning when the program is still running at the timeout.
  ExitStatus WaitExit(Millis timeout = kPatience);

  // Screen text as UTF-8; a cell never written to reads as a blank.
  std::string Text(int row) const;
  std::string Text(int col, int row, int length) const;
  char32_t CellChar(int col, int row) const;
  Rgb CellFg(int col, int row) const;
  Rgb CellBg(int col, int row) const;
  bool CellBlink(int col, int row) const;
  int CellFgPc(int col, int row) const { return PcColourOf(CellFg(col, row)); }
  int CellBgPc(int col, int row) const { return PcColourOf(CellBg(col, row)); }
  Place Cursor() const;
  bool CursorVisible() const { return cursor_visible_; }
  bool AltScreen() const { return alt_screen_; }
  // Asks the emulator itself (DECRQM), so the screen is left as it is.
  bool Autowrap();
  // Rows that scrolled off the top of the screen.
  int ScrolledRows() const { return scrolled_rows_; }
  // The whole screen with row numbers and the cursor, for failure messages.
  std::string Screen() const;
  // Every byte the program wrote to the terminal, before a board's part.
  const std::string& Output() const { return output_; }
  // Fails with the place and the bytes around it where the program wrote a
  // line feed that no carriage return came just before.
  testing::AssertionResult NoBareLineFeed() const;
  // Likewise for a carriage return that no line feed or NUL follows, which
  // telnet does not allow.
  testing::AssertionResult NoBareCarriageReturn() const;
  // What differs in the file status flags (O_NONBLOCK and the like) of the
  // program's ends of its line from when it started, and what was seen to
  // differ while it ran (watch_line_flags); empty if nothing.
  std::string LineFlagChanges();
  // The board's pipes (kept with keep_program_ends) of which the running
  // program holds no opening of its own, each on a line; empty if none.
  std::string PipesNotOpenedAnew() const;

  const termios& ModesBefore() const { return modes_before_; }
  termios CurrentModes() const;
  // What differs between the modes before the start and now; empty if nothing.
  std::string ModeChanges() const;

 private:
  struct VTermDeleter {
    void operator()(VTerm* vt) const;
  };

  void CleanUp();
  void MakeFolder(const PtyOptions& options);
  void OpenTerminal(const PtyOptions& options);
  void OpenLine(const PtyOptions& options);
  void StartEmulator(const PtyOptions& options);
  void Start(const PtyOptions& options);
  bool Pump(Millis wait);
  void Feed(const char* bytes, std::size_t length);
  void ForwardReplies();
  void ForwardLateReplies();
  void Reap(bool block);
  bool Settled();
  std::string Describe(std::string_view what) const;

  friend struct EmulatorCallbacks;

  std::filesystem::path folder_;
  int master_ = -1;
  // Where keys go and where the program's output comes from: the master, or
  // the board's end of pipes or a socket.
  int keys_fd_ = -1;
  int screen_fd_ = -1;
  // The program's end of pipes or a socket, handed down at its start.
  int child_in_ = -1;
  int child_out_ = -1;
  int child_socket_ = -1;
  // Copies of the program's ends, with their flags at the start.
  std::vector<std::pair<int, int>> program_ends_;
  void WatchFlags();
  void StopWatchingFlags();
  std::thread flag_watcher_;
  std::atomic<bool> watching_flags_{false};
  std::string flag_changes_seen_;  // the watcher's, read once it has ended
  bool telnet_ = false;
  bool telnet_iac_ = false;
  int telnet_commands_ = 0;
  int slave_ = -1;
  pid_t pid_ = -1;
  ExitStatus status_;
  termios modes_before_{};
  std::unique_ptr<VTerm, VTermDeleter> vterm_;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  int scrolled_rows_ = 0;
  std::string output_;
  bool board_line_ends_ = false;
  bool board_cp437_ = false;
  std::unique_ptr<BoldBrightTerminal> bold_bright_;
  std::string replies_;
  bool answers_ = true;
  Millis answer_delay_{0};
  std::string late_replies_;
  std::chrono::steady_clock::time_point late_replies_due_;
  // The start of a UTF-8 character whose other bytes a later read brings.
  std::string partial_character_;
  bool reading_ = true;
  std::chrono::steady_clock::time_point last_output_;
};

// A process's state as the kernel tells it (R running, S sleeping, T stopped,
// Z ended...), or 0 once it is gone; and the processes it started.
char ProcessStateOf(pid_t pid);
std::vector<pid_t> ChildrenOf(pid_t pid);

// Every mode flag and control character that differs, by name; empty if none.
std::string DescribeModeChanges(const termios& before, const termios& after);

}  // namespace quelm::e2e
