// The sysop's program of the tests of --on-form, in front of its script: it
// writes down the signals it was started with blocked and ignored, and how
// often its environment names each variable of the call's, as a shell would
// not (dash clears its mask at its start, and keeps one of two variables of
// a name), then becomes the script beside it, PROGRAM.sh, with the same
// process number and arguments.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  const char* records = std::getenv("QUELM_TEST_RECORDS");
  if (records != nullptr) {
    std::ifstream status("/proc/self/status");
    std::string lines;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) {
        std::string compact;
        for (char c : line) {
          if (c != ' ' && c != '\t') compact += c == ':' ? '=' : c;
        }
        lines += compact + "\n";
      }
    }
    int variables = 0;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      for (const char* name : {"QUELM_FORM=", "QUELM_NODE=", "QUELM_ALIAS="}) {
        if (std::string(*variable).rfind(name, 0) == 0) ++variables;
      }
    }
    lines += "variables=" + std::to_string(variables) + "\n";
    std::ofstream(std::string(records) + "/" + std::to_string(getpid()) + ".mask") << lines;
  }
  const std::string script = std::string(argv[0]) + ".sh";
  std::vector<char*> arguments = {const_cast<char*>("sh"), const_cast<char*>(script.c_str())};
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  execv("/bin/sh", arguments.data());
  std::perror("mask_recorder: /bin/sh");
  return 127;
}
