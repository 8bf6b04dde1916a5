// The question-and-answer dialogue that both forms share: a form picture, one
// question at a time in the prompt area of its box, each answer shown in its
// place on the picture and written as one line of the form file.
#pragma once

#include <span>
#include <string_view>

#include "console/text_page.h"
#include "session/session.h"

namespace quelm {

struct NotePromptLine {
  int column;
  int row;
  std::string_view text;
};

struct FieldStep {
  std::string_view prompt;
  std::string_view entry_label;
  std::string_view file_label;
  int echo_row;
};

struct YesNoStep {
  std::string_view question;
  std::string_view file_label;
  int mark_column;
  int mark_row;
};

struct NoteBlock {
  NotePromptLine prompt_lines[4];
  int entry_row;
  std::string_view file_labels[3];
};

// A whole form: its name as the sysop's program hears it, its pictures, its
// file and its steps in the order asked.
struct FormSteps {
  const char* kind;
  const ScreenImage& picture;
  const char* file_name;
  const char* backup_name;
  std::span<const FieldStep> fields;
  std::string_view yes_no_heading;
  std::span<const YesNoStep> yes_no_questions;
  NoteBlock words;
  NoteBlock comments;
  const ScreenImage& read_me;
};

void PutCheckMark(Console& console, int column, int row);
void ClearPromptArea(Console& console);

void BeginForm(Session& session, const ScreenImage& picture, const char* file_name,
               const char* backup_name);
void AskField(Session& session, std::string_view prompt, std::string_view entry_label,
              std::string_view file_label, int echo_row);
void AskYesNo(Session& session, std::string_view heading, std::string_view question,
              std::string_view file_label, int mark_column, int mark_row);
void AskNotes(Session& session, std::span<const NotePromptLine, 4> prompt_lines, int entry_row,
              std::span<const std::string_view, 3> file_labels);
void FinishForm(Session& session, const ScreenImage& read_me);

// Writes the line whole and closes the file again before returning, so that
// while the next question is on the screen every earlier answer is on disk.
// The first line keeps the earlier file as the backup before emptying it.
void WriteFormLine(Session& session, std::string_view file_label, std::string_view answer);

// Runs a form from its picture to the key that dismisses its read-me picture,
// which it leaves in the session's key.
void RunForm(Session& session, const FormSteps& form);

}  // namespace quelm
