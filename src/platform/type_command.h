// The one command that the program asks of the command interpreter, "/c type
// NAME": the named file's bytes, up to its first Ctrl-Z, as console output.
// The terminal's interpreter runs it in a child; the web page, which has no
// processes, runs it in-process. Both come here, so both show the same.
#pragma once

#include <cstddef>

#include "platform/picture_folders.h"

namespace quelm {

inline constexpr char kCommandInterpreterPath[] = "c:\\command.com";

// Where the interpreter's console output goes.
using ConsoleOutput = void (*)(void* context, const char* bytes, std::size_t count);

// The file name of a "/c type NAME" tail, or nullptr for any other command.
// name must hold at least tail's length plus one.
const char* TypeCommandName(const char* tail, char* name, std::size_t size);

// Runs the command tail as the interpreter does and returns its exit status:
// a file that is missing or cannot be read, or another command, gets the
// interpreter's short message instead. A bare file name is also looked for
// in the picture folders.
int RunCommandTail(const char* tail, const PictureFolders& folders, ConsoleOutput output,
                   void* context);

}  // namespace quelm
