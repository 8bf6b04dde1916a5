// The main menu: the loop that shows the menu picture, reads one key and offers
// it to the entries' handlers in a fixed order.
#pragma once

#include "session/session.h"

namespace quelm {

using Handler = void (*)(Session&);

// One test of the menu: a handler and the two codes that start it.
struct MenuEntry {
  std::uint8_t upper;
  std::uint8_t lower;
  Handler handler;
};

// Returns when a pass ends with q or Q in the session's key.
void MainMenu(Session& session);

// The menu's tests in their order.
const MenuEntry* MenuEntries(int& count);

// The whole run: the menu, then the stop. Returns the exit code. The forms
// write into the answer folder when one is wanted, and the hook's program,
// if there is one, hears of each.
int RunProgram(ConsolePort& port, const AnswerFolder& answers = {}, const FormHook& hook = {});

}  // namespace quelm
