// The command interpreter that "c:\command.com" names on the PC: a child
// process that runs the one command of its tail ("/c type NAME") and ends.
// No shell is involved, so the name never passes through one.
#pragma once

#include "platform/picture_folders.h"
#include "platform/type_command.h"

namespace quelm {

struct ChildProgram {
  int pid = -1;
  int output_fd = -1;  // the read end of the child's console output
};

// The stack that the child runs on where it shares the program's memory,
// mapped once and used by one child at a time: mapping it for each picture
// would cost the program a flush of every processor's address cache when it
// is unmapped.
class ChildStack {
 public:
  ChildStack();
  ~ChildStack();
  ChildStack(const ChildStack&) = delete;
  ChildStack& operator=(const ChildStack&) = delete;

  // The highest address of the stack; nullptr when there is none.
  void* top() const;

 private:
  void* base_ = nullptr;
};

// Starts the interpreter with the command tail; false when no process is to
// be had. Its type command looks for a bare file name in the picture folders
// too. The stack serves no other child until this one is finished.
bool StartCommandInterpreter(const char* tail, const PictureFolders& folders, ChildStack& stack,
                             ChildProgram& child);

// Waits for the child to end and closes its output.
void FinishCommandInterpreter(ChildProgram& child);

}  // namespace quelm
