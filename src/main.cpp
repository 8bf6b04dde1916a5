// quelm: the main menu, the forms and the picture viewer of the Quelm group.
#include "platform/posix/posix_line.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  static quelm::PosixLine line;
  return quelm::RunFromCommandLine(argc, argv, line, QUELM_INSTALLED_PICTURES);
}
