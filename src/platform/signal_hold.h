// Holds back the signals that stop the program while a form line is written,
// so that a stop never leaves half a line in the file.
#pragma once

#include <signal.h>

namespace quelm {

class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace quelm
