// quelm: the main menu, the forms and the picture viewer of the Quelm group.
#include <cstdio>

#include "platform/terminal_port.h"
#include "shell/main_menu.h"

int main() {
  static quelm::TerminalPort port;
  // After the current folder (and a folder named on the command line): the
  // pictures installed with the program, so that it shows them wherever it is started.
  port.picture_folders().Add(QUELM_INSTALLED_PICTURES);
  char message[256];
  if (!port.Open(message, sizeof message)) {
    std::fprintf(stderr, "%s\n", message);
    return 1;
  }
  const int exit_code = quelm::RunProgram(port);
  port.Close();
  return exit_code;
}
