// The program-wide state that the menu and every handler share.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "forms/form_state.h"
#include "viewer/picture_viewer.h"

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
