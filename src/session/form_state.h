// The form engine's state: one instance, which both forms use in turn.
#pragma once

#include <cstdint>

#include "console/bounded_text.h"
#include "platform/detached_program.h"
#include "platform/dos_file.h"
#include "platform/drop_file.h"
#include "session/answer_folder.h"

namespace quelm {

inline constexpr int kFieldLimit = 20;
inline constexpr int kNoteLimit = 40;

// The form's output file. Each line opens it by name, writes and closes it
// again, so that a file removed or replaced during the form is reported
// instead of written into nowhere. The lock is one handle kept open from the
// first line to the end of the form, so that a second form of the same kind
// in the same folder is refused instead of mixing its lines into this one.
struct FormFile {
  FormFile() = default;
  FormFile(const FormFile&) = delete;
  FormFile& operator=(const FormFile&) = delete;
  // A form stopped part-way gives its lock up with its state.
  ~FormFile() {
    if (lock != DosHandle::kClosed) DosClose(lock);
  }

  const char* name = nullptr;
  // Where the first line puts what an earlier form left in the file.
  const char* backup_name = nullptr;
  // Until the first line, an older file of that name stays as it was.
  bool has_lines = false;
  DosHandle lock = DosHandle::kClosed;
};

// The sysop's program that hears of each form which ends with an answer in
// its file, and what it is told of the caller.
struct FormHook {
  DetachedProgram program;          // no path: none
  int node = 0;                     // 0: not known
  char alias[kAliasTextSize] = {};  // UTF-8, as AliasText gives it
};

struct FormState {
  BoundedText<kFieldLimit> field_text;
  BoundedText<kNoteLimit> note_text;
  FormFile form_file;
  std::int16_t mark_column = 0;
  std::int16_t mark_row = 0;
  // The session's folder for both forms, and the form file's and its
  // backup's names within it.
  AnswerFolder answers;
  char file_path[kAnswerPathLimit + 16] = {};
  char backup_path[kAnswerPathLimit + 16] = {};
  FormHook hook;
  // The form under way as the hook names it, and the hook's call, ready from
  // the form's first answer to its end, with or without a program: it tells
  // the log of the form too.
  const char* kind = "";
  DetachedCall hook_call;
  bool hook_armed = false;
};

}  // namespace quelm
