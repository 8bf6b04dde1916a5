#include "platform/terminal_port.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ascii_case.h"
#include "platform/page_window.h"
#include "platform/type_command.h"

namespace quelm {

namespace {

// A door's caller is on a bulletin-board terminal (or ANSI.SYS), which takes
// 90-97 as bold and keeps the bold through 30-37: the colours go out in the
// dialect those terminals share. The board's environment says nothing of the
// caller's terminal.
ColourMode ColourModeFor(bool door) {
  if (door) return ColourMode::kBoldBright;
  const char* colour_term = std::getenv("COLORTERM");
  if (colour_term != nullptr &&
      (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0)) {
    return ColourMode::kTrueColour;
  }
  return ColourMode::kSixteen;
}

// GNU screen erases to the terminal's own background unless told otherwise
// (its bce setting), which would leave erased cells in the wrong colour. tmux
// also calls itself "screen" but always erases in the background colour.
Erasing ErasingFromTerm() {
  const char* term = std::getenv("TERM");
  const bool screen = term != nullptr && std::strncmp(term, "screen", 6) == 0;
  if (screen && std::getenv("TMUX") == nullptr) return Erasing::kOff;
  return Erasing::kBackgroundColour;
}

// A terminal that cannot place the cursor or show colours would get a page of
// escape sequences. An unset TERM is taken for the xterm that most terminals
// are today.
bool CannotDrawThePage(const char* term) {
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

std::int64_t NowMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

// The shorter of two waits, kWaitForever standing for none.
int SoonerTimeout(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

constexpr std::uint8_t kWarningAttribute = 0x4F;  // white on red

// How long the caller's terminal has to say its size before the page is
// drawn for 80 x 25; a late answer still sizes the page when it comes.
constexpr int kSizeAnswerMs = 1000;

// As boards ask at logon: the cursor as far down and right as the screen
// lets it go, and a question for its place.
constexpr char kSizeQuestion[] = "\x1b[255B\x1b[255C\x1b[6n";

}  // namespace

TerminalPort::TerminalPort(Line& line, const Connection& connection)
    : line_(line),
      connection_(connection),
      settings_(SettingsFromEnvironment(connection.door, connection.charset)),
      renderer_(ColourModeFor(connection.door), settings_.characters.output, ErasingFromTerm()),
      decoder_(FamilyFromTerm(std::getenv("TERM")), 0x1C, settings_.characters.input),
      out_(&TerminalPort::DrainOutput, this) {}

TerminalPort::~TerminalPort() {
  Close();
}

// A start that fails leaves the terminal exactly as it was and writes nothing
// to it.
bool TerminalPort::Open(char* message, std::size_t size) {
  if (!connection_.door && CannotDrawThePage(std::getenv("TERM"))) {
    std::snprintf(message, size,
                  "quelm needs a terminal that can move its cursor and show colours "
                  "(TERM=%s cannot)",
                  std::getenv("TERM"));
    return false;
  }
  if (!line_.Open(connection_, message, size)) return false;
  // The idle limit holds on any line (an ssh login is where it matters most
  // outside a board); only a door's drop file gives a time left.
  if (connection_.idle_seconds > 0 || connection_.time_left_seconds > 0) {
    limits_ = SessionLimits(connection_.idle_seconds, connection_.time_left_seconds, NowMs());
  }
  decoder_ =
      KeyDecoder(FamilyFromTerm(std::getenv("TERM")), line_.QuitByte(), settings_.characters.input);
  open_ = true;
  return true;
}

void TerminalPort::Close() {
  if (!open_) return;
  if (!gone_ && !line_.DrawsCells()) {
    out_.PutLiteral("\x1b[0m\x1b[?7h");
    out_.Flush();
  }
  // After a limit the caller may well have stopped reading: the line is not
  // waited on to drain.
  line_.Close(gave_way_ || limit_exit_code_ != 0);
  open_ = false;
}

void TerminalPort::Present(const TextPage& page) {
  if (Ending()) return;
  CheckWindow();
  if (too_small_) return;
  Show(page);
}

// A screen of 24 rows shows the page through a window of them. A warning
// stays on the bottom row until a key takes it away, whatever redraws the
// page meanwhile (a new size of the window).
void TerminalPort::Show(const TextPage& page) {
  const int first_row = rows_shown_ == kRows ? 0 : FirstRowInWindow(page);
  if (warning_ == LimitEvent::kNone) {
    Draw(page, first_row);
    return;
  }
  TextPage warned = page;
  PutWarning(warned, first_row);
  Draw(warned, first_row);
}

void TerminalPort::Draw(const TextPage& page, int first_row) {
  if (line_.DrawsCells()) {
    if (rows_shown_ != kRows) ShowThroughWindow(page, first_row, view_);
    line_.DrawCells(rows_shown_ == kRows ? page : view_, rows_shown_, blank_window_);
    blank_window_ = false;
    return;
  }
  if (rows_shown_ == kRows) {
    renderer_.Render(page, out_);
  } else {
    ShowThroughWindow(page, first_row, view_);
    renderer_.Render(view_, out_);
  }
  out_.Flush();
}

bool TerminalPort::WaitKey(const TextPage& page, PcKey& key) {
  Present(page);
  for (;;) {
    if (line_.Breaks() != breaks_taken_) return false;
    if (WindowToMeasure()) Present(page);
    // Keys that came before a hang-up, or before a limit ended a session
    // whose output was stuck, are still the caller's: an answer whose Enter
    // arrived is kept.
    if (!type_ahead_.Empty() && (!too_small_ || Ending())) {
      key = type_ahead_.Pop();
      if (warning_ != LimitEvent::kNone) {
        warning_ = LimitEvent::kNone;
        Present(page);
      }
      return true;
    }
    if (gone_) return false;
    CheckLimits(page);
    if (limit_exit_code_ != 0) return false;
    const LineReady ready = line_.Wait({.keys = true}, SoonerTimeout(KeyPauseMs(), LimitWaitMs()));
    if (ready.failed) return false;
    if (ready.timed_out && decoder_.Waiting()) decoder_.Timeout(*this);
    if (ready.keys && !ReadTerminal()) gone_ = true;
  }
}

// After a hang-up, or the end of a limit, the keys that came before it are
// still taken, silently, so that an answer whose Enter arrived is kept; the
// stop comes when none is left.
bool TerminalPort::TakeBreak() {
  const bool ended = Ending() && type_ahead_.Empty();
  const int breaks = line_.Breaks();
  if (breaks == breaks_taken_ && !ended) return false;
  breaks_taken_ = breaks;
  return true;
}

void TerminalPort::FlushTypeAhead() {
  type_ahead_.Clear();
}

// Draws the child's console output onto the page as it comes, and keeps
// reading the keyboard: the quit key ends the child, other keys wait. Only
// the command interpreter can be started. A picture that never ends (a pipe
// that nobody writes, an endless device) holds the node no longer than the
// limits allow: the clocks are looked at between reads too, since an endless
// picture always has more to read.
void TerminalPort::Execute(const char* path, const char* tail, TextPage& page) {
  Present(page);
  // Nobody is left to see a picture once the session is over.
  if (Ending() || !EqualIgnoringCase(path, kCommandInterpreterPath)) return;
  if (!line_.StartChild(tail, picture_folders_)) return;
  child_running_ = true;
  std::uint8_t buffer[4096];
  for (;;) {
    CheckLimits(page);
    if (limit_exit_code_ != 0) {
      line_.EndChild();
      break;
    }
    const int timeout = SoonerTimeout(KeyPauseMs(), LimitWaitMs());
    const LineReady ready = line_.Wait({.keys = !gone_, .child_output = true}, timeout);
    if (ready.failed) break;
    if (ready.timed_out && decoder_.Waiting()) decoder_.Timeout(*this);
    if (ready.keys && !ReadTerminal()) gone_ = true;
    // Nobody is left to see the rest of the picture.
    if (gone_ && (ready.keys || ready.child_output)) {
      line_.EndChild();
      break;
    }
    if (ready.child_output) {
      const long n = line_.ReadChild(buffer, sizeof buffer);
      if (n == kLineEnded) break;
      if (n > 0) driver_.Write(buffer, static_cast<std::size_t>(n), page, *this);
    }
  }
  line_.FinishChild();
  child_running_ = false;
}

int TerminalPort::LimitWaitMs() const {
  return limits_.Active() ? limits_.WaitMs(NowMs()) : kWaitForever;
}

// How long to wait for the next byte of a key that has begun; kWaitForever:
// no key has.
int TerminalPort::KeyPauseMs() const {
  switch (decoder_.Wait()) {
    case KeyWait::kNothing:
      return kWaitForever;
    case KeyWait::kEscape:
      return settings_.escape_delay_ms;
    case KeyWait::kRest:
      break;
  }
  return settings_.escape_delay_ms > kRestOfKeyLimitMs ? settings_.escape_delay_ms
                                                       : kRestOfKeyLimitMs;
}

void TerminalPort::Key(PcKey key) {
  type_ahead_.Push(key);
  if (limits_.Active()) limits_.KeyTyped(NowMs());
}

void TerminalPort::Break() {
  if (child_running_) {
    line_.BreakChild();
    return;
  }
  line_.NoteBreak();
}

// Only the first answer to the program's own question is taken.
void TerminalPort::CursorPlace(int row, int column) {
  if (!size_asked_ || size_answered_) return;
  size_answered_ = size_answer_new_ = true;
  size_answer_ = {column, row};
}

void TerminalPort::QueueKey(std::uint8_t code) {
  type_ahead_.Push({code, 0});
}

// Takes no more bytes than the type-ahead has room for, so that keys typed
// ahead wait in the terminal rather than being lost. Once it is full the bytes
// are still read, their keys dropped as a full keyboard buffer drops them: the
// quit key behind them must be seen, and a terminal left readable would keep
// every key wait from sleeping.
bool TerminalPort::ReadTerminal() {
  std::uint8_t bytes[256];
  // A byte can release the keys that waited before it as well as its own.
  const int room = type_ahead_.Room() - KeyDecoder::kMostHeldKeys;
  const std::size_t wanted = room > 0 && static_cast<std::size_t>(room) < sizeof bytes
                                 ? static_cast<std::size_t>(room)
                                 : sizeof bytes;
  const long n = line_.ReadKeys(bytes, wanted);
  if (n == kLineEnded) return false;
  if (n == 0) return true;
  std::size_t count = static_cast<std::size_t>(n);
  if (connection_.telnet) count = telnet_.Filter(bytes, count);
  decoder_.Feed(bytes, count, *this);
  return true;
}

void TerminalPort::CheckWindow() {
  if (!WindowToMeasure()) return;
  size_answer_new_ = false;
  int columns = 0;
  int rows = 0;
  bool known = line_.MeasureWindow(columns, rows) && columns > 0 && rows > 0;
  if (!known && !size_asked_ && SizeWorthAsking(connection_)) AskTheSize();
  if (!known && size_answered_) {
    columns = size_answer_.columns;
    rows = size_answer_.rows;
    known = true;
  }
  const ScreenSize size = CallerScreen(connection_, known, columns, rows);
  rows_shown_ = RowsShown(connection_, size);
  too_small_ = rows_shown_ == 0;
  if (too_small_) {
    ShowSmallWindowNotice(size.columns, size.rows);
    return;
  }
  renderer_.ShowRows(rows_shown_);
  // The terminal may hold anything outside the page: start from a clean screen.
  blank_window_ = true;
  if (!line_.DrawsCells()) out_.PutLiteral("\x1b[?7l\x1b[0m\x1b[2J");
  renderer_.Invalidate();
}

// The keys typed meanwhile are kept; the answer never reaches them.
void TerminalPort::AskTheSize() {
  size_asked_ = true;
  out_.PutLiteral(kSizeQuestion);
  out_.Flush();
  const std::int64_t until = NowMs() + kSizeAnswerMs;
  while (!size_answered_ && !Ending() && line_.Breaks() == breaks_taken_) {
    const std::int64_t left = until - NowMs();
    if (left <= 0) break;
    const LineReady ready = line_.Wait({.keys = true}, static_cast<int>(left));
    if (ready.failed) break;
    if (ready.keys && !ReadTerminal()) gone_ = true;
  }
  size_answer_new_ = false;
}

void TerminalPort::ShowSmallWindowNotice(int columns, int rows) {
  const ScreenSize smallest = SmallestScreen(connection_);
  if (line_.DrawsCells()) {
    ShowSmallWindowNoticeAsCells(columns, rows, smallest);
    return;
  }
  char notice[160];
  const int length = std::snprintf(notice, sizeof notice,
                                   "\x1b[0m\x1b[2J\x1b[HThis window is %d x %d.\x1b[2Hquelm needs "
                                   "%d x %d: please make it larger.",
                                   columns, rows, smallest.columns, smallest.rows);
  out_.Put(notice, static_cast<std::size_t>(length));
  out_.Flush();
  renderer_.Invalidate();
}

// The same two lines as the cells of a page, on a line that draws cells.
void TerminalPort::ShowSmallWindowNoticeAsCells(int columns, int rows, ScreenSize smallest) {
  char lines[2][kColumns + 1];
  std::snprintf(lines[0], sizeof lines[0], "This window is %d x %d.", columns, rows);
  std::snprintf(lines[1], sizeof lines[1], "quelm needs %d x %d: please make it larger.",
                smallest.columns, smallest.rows);
  view_.Fill(kBlank, kLightGreyOnBlack);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; lines[row][column] != '\0'; ++column) {
      view_.CharAt(column, row) = static_cast<std::uint8_t>(lines[row][column]);
    }
  }
  view_.column = static_cast<int>(std::strlen(lines[1]));
  view_.row = 1;
  line_.DrawCells(view_, 2, true);
  blank_window_ = false;
}

// The output is written without blocking, so that a line that stops reading
// (a stalled link, a caller or a board that reads nothing) never keeps a stop
// or the end of a limit from being acted on. Once output has given way to
// either it never waits again: what is not taken at once is dropped. Over
// telnet every FFh goes out twice, so that it is not read as a command, and a
// CR is telnet's own.
void TerminalPort::WriteTerminal(const char* bytes, std::size_t count) {
  if (connection_.telnet) {
    char escaped[512];
    while (count > 0 && !gone_) {
      std::size_t written = 0;
      const std::size_t taken = EscapeTelnet(bytes, count, escaped, sizeof escaped, written);
      WriteAll(escaped, written);
      bytes += taken;
      count -= taken;
    }
    return;
  }
  WriteAll(bytes, count);
}

// A write that fails means the caller is gone: nothing more is written.
void TerminalPort::WriteAll(const char* bytes, std::size_t count) {
  while (count > 0 && !gone_) {
    const long n = line_.Write(bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
    } else if (n == 0) {
      if (gave_way_) return;
      if (!WaitUntilWritable()) {
        gave_way_ = true;
        // The caller's keys on the line are still theirs, as at a hang-up.
        if (limit_exit_code_ != 0) TakeKeysLeftOnTheLine();
        return;
      }
    } else {
      gone_ = true;
      TakeKeysLeftOnTheLine();
    }
  }
}

// A line that fails to take output may still hold keys the caller sent before
// it dropped: they are read now, so that an answer whose Enter arrived is
// kept. Only what is already there is taken; nothing is waited for.
void TerminalPort::TakeKeysLeftOnTheLine() {
  for (int reads = 0; reads < KeyRing::kCapacity && !type_ahead_.Full(); ++reads) {
    if (!line_.Wait({.keys = true}, 0).keys || !ReadTerminal()) return;
  }
}

// False when a stop is noted, or a limit ends the session, before the
// terminal takes more: a caller or a board that stops reading holds the node
// no longer than the idle limit or the time left. No warning can be seen
// while nothing is read.
bool TerminalPort::WaitUntilWritable() {
  for (;;) {
    if (line_.Breaks() != breaks_taken_) return false;
    if (limits_.Active()) {
      limit_exit_code_ = LimitExitCode(limits_.EndDue(NowMs()));
      if (limit_exit_code_ != 0) return false;
    }
    const int timeout = limits_.Active() ? limits_.EndWaitMs(NowMs()) : kWaitForever;
    const LineReady ready = line_.Wait({.writable = true}, timeout);
    if (ready.failed) return false;
    if (ready.writable) return true;
  }
}

// The idle limit and the time left: a warning once, on the bottom row over the
// page, which the next key takes away; at the end the session stops as at a
// hang-up, without another byte.
void TerminalPort::CheckLimits(const TextPage& page) {
  if (!limits_.Active() || Ending()) return;
  const LimitEvent event = limits_.Due(NowMs());
  if (event == LimitEvent::kIdleWarning || event == LimitEvent::kTimeWarning) {
    ShowWarning(page, event);
  } else {
    limit_exit_code_ = LimitExitCode(event);
  }
}

// In a window too small for the page the warning waits, with the page, for
// a size that shows them.
void TerminalPort::ShowWarning(const TextPage& page, LimitEvent warning) {
  warning_ = warning;
  if (!too_small_) Show(page);
}

// The warning goes on the bottom row that the caller sees: the window's last.
void TerminalPort::PutWarning(TextPage& page, int first_row) const {
  const int row = rows_shown_ == kRows ? kRows - 1 : first_row + kWindowRows - 1;
  const char* text = LimitWarningText(warning_, limits_.LeadSeconds(warning_));
  const std::size_t length = std::strlen(text);
  for (int column = 0; column < kColumns; ++column) {
    const std::size_t i = static_cast<std::size_t>(column);
    page.CharAt(column, row) = i < length ? static_cast<std::uint8_t>(text[i]) : ' ';
    page.AttrAt(column, row) = kWarningAttribute;
  }
}

void TerminalPort::DrainOutput(void* port, const char* bytes, std::size_t count) {
  static_cast<TerminalPort*>(port)->WriteTerminal(bytes, count);
}

}  // namespace quelm
