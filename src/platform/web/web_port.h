// The console port of the web page: the renderer's bytes go to the page's
// terminal (xterm.js) as they would go to a real one, and the bytes typed
// there come back through the same key decoder. Every wait hands control back
// to the browser, so the page never freezes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console_port.h"
#include "platform/ansi_driver.h"
#include "platform/key_decoder.h"
#include "platform/key_ring.h"
#include "platform/output_buffer.h"
#include "platform/renderer.h"

namespace quelm {

class WebPort : public ConsolePort, private KeySink, private KeyQueue {
 public:
  WebPort();
  WebPort(const WebPort&) = delete;
  WebPort& operator=(const WebPort&) = delete;

  // Starts a run on a terminal whose contents are unknown, with nothing typed ahead.
  void Begin();

  void Present(const TextPage& page) override;
  bool WaitKey(const TextPage& page, PcKey& key) override;
  bool TakeBreak() override;
  void FlushTypeAhead() override;
  void Execute(const char* path, const char* tail, TextPage& page) override;

 private:
  // KeySink: keys typed on the page.
  void Key(PcKey key) override;
  void Break() override;
  // KeyQueue: the ANSI driver's answers.
  void QueueKey(std::uint8_t code) override;

  void NoteBreaks();
  void ReadTyped();
  static void DrainOutput(void* port, const char* bytes, std::size_t count);
  static void DrawOutput(void* port, const char* bytes, std::size_t count);

  bool executing_ = false;
  bool picture_stopped_ = false;
  int breaks_noted_ = 0;
  int breaks_taken_ = 0;
  TextPage* drawn_page_ = nullptr;
  Renderer renderer_;
  KeyDecoder decoder_;
  OutputBuffer out_;
  KeyRing type_ahead_;
  AnsiDriver driver_;
};

}  // namespace quelm
