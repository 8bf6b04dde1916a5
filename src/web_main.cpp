// quelm in a web page: the page calls quelm_run for every run, once the
// pictures' folder and the kept form files are in place, and offers a new run
// when it returns.
#include <emscripten.h>

#include "platform/web/web_port.h"
#include "shell/main_menu.h"

extern "C" EMSCRIPTEN_KEEPALIVE int quelm_run() {
  static quelm::WebPort port;
  port.Begin();
  return quelm::RunProgram(port);
}
