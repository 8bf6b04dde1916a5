// Where a session's forms go. Run on a terminal the forms write to the
// current folder; as a door, where several callers on several nodes run the
// program in the same folder, each session writes into a folder of its own
// under the data folder, named so that a sysop can sort the sessions and tell
// the callers apart.
#pragma once

#include <cstddef>

#include "platform/dos_file.h"

namespace quelm {

inline constexpr int kAnswerPathLimit = 320;

// What names a session's folder.
struct CallerStamp {
  int year = 0;  // the session's start, local time
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int node = 0;  // 0: not known
  const char* alias = "";
  long process = 0;  // tells apart two sessions of the same second and node
};

struct AnswerFolder {
  bool wanted = false;  // false: the forms write to the current folder
  bool made = false;
  char data_folder[kAnswerPathLimit] = {};
  char path[kAnswerPathLimit] = {};
};

// DATA/YYYYMMDD-HHMMSS-nodeN-ALIAS-PID; the alias keeps letters, digits, '-'
// and '.', the rest become '_'. Nothing is created yet.
void NameAnswerFolder(const char* data_folder, const CallerStamp& stamp, AnswerFolder& folder);

// The form file's name as the form opens it: inside the session's folder, or
// the bare name.
void FormFilePath(const AnswerFolder& folder, const char* file_name, char* path, std::size_t size);

// Makes the data folder, if it is not there yet, and the session's folder
// inside it, until made is cleared again; a failure is the DOS error of the
// make-directory service.
DosResult MakeAnswerFolder(AnswerFolder& folder);

}  // namespace quelm
