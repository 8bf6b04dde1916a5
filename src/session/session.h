// The program-wide state that the menu and every handler share. It lies below
// the handlers, so that they include it and it includes none of them.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "session/form_state.h"
#include "session/viewer_state.h"

namespace quelm {

struct Session {
  explicit Session(Console& c) : console(c) {}

  Console& console;
  // The one key variable that the menu's tests and every handler read keys into.
  std::uint8_t last_key = 0;
  FormState form;
  ViewerState viewer;
};

}  // namespace quelm
