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

// Starts the interpreter with the command tail; false when it cannot be
// started (another program, or no process to be had). Its type command
// looks for a bare file name in the picture folders too.
bool StartCommandInterpreter(const char* path, const char* tail, const PictureFolders& folders,
                             ChildProgram& child);

// Waits for the child to end and closes its output.
void FinishCommandInterpreter(ChildProgram& child);

}  // namespace quelm
