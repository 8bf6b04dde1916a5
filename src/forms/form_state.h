// The form engine's state: one instance, which both forms use in turn.
#pragma once

#include <cstdint>

#include "console/bounded_text.h"
#include "forms/answer_folder.h"

namespace quelm {

inline constexpr int kFieldLimit = 20;
inline constexpr int kNoteLimit = 40;

// The form's output file. It is bound by name only; each line opens it, writes
// and closes it again, so no handle is kept between answers.
struct FormFile {
  const char* name = nullptr;
  // Until the first line, an older file of that name stays as it was.
  bool has_lines = false;
};

struct FormState {
  BoundedText<kFieldLimit> field_text;
  BoundedText<kNoteLimit> note_text;
  FormFile form_file;
  std::int16_t mark_column = 0;
  std::int16_t mark_row = 0;
  // The session's folder for both forms, and the form file's name within it.
  AnswerFolder answers;
  char file_path[kAnswerPathLimit + 16] = {};
};

}  // namespace quelm
