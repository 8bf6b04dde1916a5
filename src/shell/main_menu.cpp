/*
 * RunProgram builds the console and session, MainMenu offers each key to the table's handlers, and
 * a ProgramStop thrown below ends the run with its exit code.
 */
#include "shell/main_menu.h"

#include "forms/forms.h"
#include "screens/screens.h"
#include "shell/info_screens.h"
#include "viewer/picture_viewer.h"

namespace quelm {

namespace {

// Each test reads the key afresh, so a key that one handler leaves is offered
// to the tests after it in the same pass.
constexpr MenuEntry kMenuEntries[] = {
    {'O', 'o', OrderForm},          {'A', 'a', ApplicationForm}, {'Q', 'q', ShowExitBanner},
    {'V', 'v', PictureViewer},      {'D', 'd', ShowNetworkInfo}, {'T', 't', ShowDisclaimer},
    {'S', 's', ShowNotImplemented},
};

// Tested after the handlers, on the key they left: the viewer leaves z, so its own Q returns to
// the menu.
bool IsQuit(std::uint8_t key) {
  return key == 'Q' || key == 'q';
}

}  // namespace

const MenuEntry* MenuEntries(int& count) {
  count = static_cast<int>(sizeof kMenuEntries / sizeof kMenuEntries[0]);
  return kMenuEntries;
}

void MainMenu(Session& session) {
  do {
    session.console.PutScreen(MainMenuScreen);
    session.console.MoveCursor(34, 20);
    session.last_key = session.console.GetKey();
    for (const MenuEntry& entry : kMenuEntries) {
      if (session.last_key == entry.upper || session.last_key == entry.lower)
        entry.handler(session);
    }
  } while (!IsQuit(session.last_key));
}

int RunProgram(ConsolePort& port, const AnswerFolder& answers, const FormHook& hook) {
  Console console(port);
  Session session(console);
  session.form.answers = answers;
  session.form.hook = hook;
  int exit_code = 0;
  try {
    MainMenu(session);
  } catch (const ProgramStop& stop) {
    exit_code = stop.exit_code;
    // The session is declared outside the try block, so its form state still exists here.
    EndFormCutShort(session);
  }
  // Reached by a normal end and a stop alike, so the port gets the final page, such as the exit
  // banner.
  port.Present(console.page());
  return exit_code;
}

}  // namespace quelm
