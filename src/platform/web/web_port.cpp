#include "platform/web/web_port.h"

#include <emscripten.h>
#include <strings.h>

#include <cerrno>

#include "platform/type_command.h"

// The page's side of the port, in web/page/quelm-page.js.
EM_JS(void, quelm_page_write, (const char* bytes, int count),
      { Module.quelmPage.write(HEAPU8.slice(bytes, bytes + count)); });
// Resolves once something was typed or a Break key pressed (1), or when the
// time runs out (0); a negative time waits for as long as it takes.
EM_ASYNC_JS(int, quelm_page_wait_input, (int timeout_ms),
            { return await Module.quelmPage.waitInput(timeout_ms); });
EM_JS(int, quelm_page_take_input, (std::uint8_t * buffer, int size),
      { return Module.quelmPage.takeInput(HEAPU8.subarray(buffer, buffer + size)); });
EM_JS(int, quelm_page_take_breaks, (), { return Module.quelmPage.takeBreaks(); });
// Brings the named picture from the site's pictures folder into the current
// directory, unless it is there already; a picture that cannot be had stays missing.
EM_ASYNC_JS(void, quelm_page_fetch_picture, (const char* name),
            { await Module.quelmPage.fetchPicture(UTF8ToString(name)); });
// The page stores each form file in the browser's storage as the program
// closes it; a storage that refuses it fails the close with one of these.
EM_JS(void, quelm_page_set_file_errors, (int full, int failed),
      { Module.quelmPage.setFileErrors(full, failed); });

namespace quelm {

namespace {

// How long the rest of an escape sequence may take before a lone Esc is meant.
constexpr int kEscapePauseMs = 50;
constexpr int kWaitForever = -1;

}  // namespace

// xterm.js takes 24-bit colour and UTF-8, erases in the background colour and
// sends xterm's key sequences; its quit key is Ctrl-\ as on a terminal.
WebPort::WebPort()
    : renderer_(ColourMode::kTrueColour, Charset::kUtf8, Erasing::kBackgroundColour),
      decoder_(TerminalFamily::kXterm, 0x1C),
      out_(&WebPort::DrainOutput, this) {
  // A full storage is a full disk; any other refusal, a failed one.
  quelm_page_set_file_errors(ENOSPC, EIO);
}

void WebPort::Begin() {
  decoder_ = KeyDecoder(TerminalFamily::kXterm, 0x1C);
  type_ahead_.Clear();
  breaks_taken_ = breaks_noted_ = 0;
  quelm_page_take_breaks();
  out_.PutLiteral("\x1b[?7l\x1b[0m\x1b[2J");
  renderer_.Invalidate();
}

void WebPort::Present(const TextPage& page) {
  renderer_.Render(page, out_);
  out_.Flush();
}

bool WebPort::WaitKey(const TextPage& page, PcKey& key) {
  Present(page);
  for (;;) {
    NoteBreaks();
    if (breaks_noted_ != breaks_taken_) return false;
    if (!type_ahead_.Empty()) {
      key = type_ahead_.Pop();
      return true;
    }
    if (quelm_page_wait_input(decoder_.Waiting() ? kEscapePauseMs : kWaitForever) == 0) {
      decoder_.Timeout(*this);
    } else {
      ReadTyped();
    }
  }
}

bool WebPort::TakeBreak() {
  NoteBreaks();
  if (breaks_noted_ == breaks_taken_) return false;
  breaks_taken_ = breaks_noted_;
  return true;
}

void WebPort::FlushTypeAhead() {
  type_ahead_.Clear();
}

// A page has no processes: the interpreter's one command runs here, its
// output drawn by the same ANSI driver as the terminal's child's. Keys typed
// while the picture is on its way are read as the terminal reads them while
// its child runs: a Ctrl-Break stops the picture, not the program.
void WebPort::Execute(const char* path, const char* tail, TextPage& page) {
  Present(page);
  if (strcasecmp(path, kCommandInterpreterPath) != 0) return;
  executing_ = true;
  picture_stopped_ = false;
  char name[256];
  if (TypeCommandName(tail, name, sizeof name) != nullptr) quelm_page_fetch_picture(name);
  if (quelm_page_take_breaks() > 0) picture_stopped_ = true;
  ReadTyped();
  if (!picture_stopped_) {
    drawn_page_ = &page;
    RunCommandTail(tail, PictureFolders{}, &WebPort::DrawOutput, this);
    drawn_page_ = nullptr;
  }
  executing_ = false;
}

void WebPort::Key(PcKey key) {
  type_ahead_.Push(key);
}

void WebPort::Break() {
  if (executing_) {
    picture_stopped_ = true;
    return;
  }
  ++breaks_noted_;
}

void WebPort::QueueKey(std::uint8_t code) {
  type_ahead_.Push({code, 0});
}

void WebPort::NoteBreaks() {
  breaks_noted_ += quelm_page_take_breaks();
}

// Takes no more bytes than the type-ahead has room for; the rest waits on the page.
void WebPort::ReadTyped() {
  std::uint8_t bytes[256];
  // A byte can release the keys that waited before it as well as its own.
  const int room = type_ahead_.Room() - KeyDecoder::kMostHeldKeys;
  if (room <= 0) return;
  const int n = quelm_page_take_input(
      bytes, room < static_cast<int>(sizeof bytes) ? room : static_cast<int>(sizeof bytes));
  decoder_.Feed(bytes, static_cast<std::size_t>(n), *this);
}

void WebPort::DrainOutput(void*, const char* bytes, std::size_t count) {
  quelm_page_write(bytes, static_cast<int>(count));
}

void WebPort::DrawOutput(void* port, const char* bytes, std::size_t count) {
  auto* self = static_cast<WebPort*>(port);
  self->driver_.Write(reinterpret_cast<const std::uint8_t*>(bytes), count, *self->drawn_page_,
                      *self);
}

}  // namespace quelm
