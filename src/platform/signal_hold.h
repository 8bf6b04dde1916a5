// Holds back the signals that stop the program while a form line is written,
// so that a stop never leaves half a line in the file. A stop that comes
// during the hold is acted on when it ends.
#pragma once

namespace quelm {

class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  // The stops that this hold held back, which its end lets through again; one
  // held already by an outer hold stays held.
  unsigned held_ = 0;
};

}  // namespace quelm
