#include "forms/form_engine.h"

#include <cstdint>

#include "forms/form_hook.h"
#include "forms/forms.h"
#include "platform/dos_file.h"
#include "platform/signal_hold.h"

namespace quelm {

namespace {

constexpr int kWhite = 15;
constexpr int kDarkGrey = 8;
constexpr std::uint8_t kCheckMark = 251;

constexpr int kPromptColumn = 35;
constexpr int kPromptRow = 14;
constexpr int kEntryRow = 16;
constexpr int kPromptAreaWidth = 39;
constexpr int kEchoColumn = 18;
constexpr int kNoteColumn = 40;
constexpr int kClosingColumn = 35;
constexpr int kClosingRow = 20;

constexpr std::string_view kClosingMessage = "Press ENTER to continue";
constexpr std::string_view kLineEnd = "\r\n";
// The longest line, a comment label and 40 characters, is 52 bytes.
constexpr int kLineCapacity = 64;

void WriteBlanks(Console& console, int count) {
  for (int i = 0; i < count; ++i) console.WriteChar(' ');
}

bool IsYes(std::uint8_t key) {
  return key == 'Y' || key == 'y';
}

// A line is label, answer and line end, exactly as given: nothing quoted or trimmed.
int ComposeLine(std::string_view file_label, std::string_view answer, char (&line)[kLineCapacity]) {
  int length = 0;
  for (std::string_view part : {file_label, answer, kLineEnd}) {
    for (char c : part) {
      if (length < kLineCapacity) line[length++] = c;
    }
  }
  return length;
}

// The line is written in one piece at the end of what the file holds; when the
// disk takes only part of it, the file is cut back to its last whole line.
DosResult AppendWholeLine(DosHandle handle, const char* line, int length) {
  std::int64_t whole_lines_end = 0;
  DosResult result = DosSeekToEnd(handle, whole_lines_end);
  if (result.failed()) return result;
  result = DosWrite(handle, line, length);
  if (result.failed()) DosTruncate(handle, whole_lines_end);
  return result;
}

// The first line takes the file: it locks the file, keeps what an earlier
// form left there as the backup, and only then empties it. Until the backup is
// whole the file is untouched, so no stop between the steps loses both.
DosResult TakeFile(FormFile& file) {
  DosResult result = DosOpenOrCreate(file.name, file.lock);
  if (result.failed()) return result;
  result = DosLock(file.lock);
  std::int64_t earlier_length = 0;
  if (!result.failed()) result = DosSeekToEnd(file.lock, earlier_length);
  // A new or empty file holds nothing worth an older backup's place.
  if (!result.failed() && earlier_length > 0) result = DosSaveCopy(file.lock, file.backup_name);
  if (!result.failed()) result = DosTruncate(file.lock, 0);
  if (result.failed()) DosClose(file.lock);
  return result;
}

// Every line opens the file by name in append mode, so that it goes to the
// end of what the file holds, and checks that the lock still holds the file
// of that name. The stop signals wait until the line is whole and the file
// closed. The program wrote every byte that the file holds, so a Ctrl-Z in it
// is an answer and the reopen cuts nothing.
DosResult StoreLine(FormFile& file, const char* line, int length) {
  SignalHold hold;
  if (!file.has_lines) {
    const DosResult taken = TakeFile(file);
    if (taken.failed()) return taken;
    file.has_lines = true;
  }
  DosHandle handle = DosHandle::kClosed;
  DosResult result = DosOpenForAppending(file.name, handle);
  if (result.failed()) return result;
  result = DosFollowLock(file.lock, handle);
  if (!result.failed()) result = AppendWholeLine(handle, line, length);
  const DosResult closed = DosClose(handle);
  return result.failed() ? result : closed;
}

void WriteNotePrompt(Console& console, std::span<const NotePromptLine, 4> prompt_lines) {
  for (const NotePromptLine& line : prompt_lines) {
    console.MoveCursor(line.column, line.row);
    console.WriteText(line.text);
    console.EndLine();
  }
}

}  // namespace

void PutCheckMark(Console& console, int column, int row) {
  console.MoveCursor(column, row);
  console.SetTextColor(kDarkGrey);
  console.WriteChar(kCheckMark);
}

void ClearPromptArea(Console& console) {
  console.MoveCursor(kPromptColumn, kPromptRow);
  console.SetTextColor(kWhite);
  WriteBlanks(console, kPromptAreaWidth);
  console.MoveCursor(kPromptColumn, kEntryRow);
  WriteBlanks(console, kPromptAreaWidth);
}

void BeginForm(Session& session, const ScreenImage& picture, const char* file_name,
               const char* backup_name) {
  session.console.PutScreen(picture);
  FormState& form = session.form;
  FormFile& file = form.form_file;
  if (file.lock != DosHandle::kClosed) DosClose(file.lock);
  FormFilePath(form.answers, file_name, form.file_path, sizeof form.file_path);
  FormFilePath(form.answers, backup_name, form.backup_path, sizeof form.backup_path);
  file.name = form.file_path;
  file.backup_name = form.backup_path;
  file.has_lines = false;
  // A sysop's program may have moved the session's folder away since the
  // last form: the first answer makes it again.
  form.answers.made = false;
  session.console.SetTextColor(kWhite);
}

void AskField(Session& session, std::string_view prompt, std::string_view entry_label,
              std::string_view file_label, int echo_row) {
  Console& console = session.console;
  FormState& form = session.form;
  console.MoveCursor(kPromptColumn, kPromptRow);
  console.WriteText(prompt);
  console.MoveCursor(kPromptColumn, kEntryRow);
  console.WriteText(entry_label);
  console.ReadLine(form.field_text, kFieldLimit);
  WriteFormLine(session, file_label, form.field_text.view());
  // The echo overwrites the picture only as far as the answer reaches.
  console.MoveCursor(kEchoColumn, echo_row);
  console.SetTextColor(kDarkGrey);
  console.WriteChar(' ');
  console.WriteText(form.field_text.view());
  ClearPromptArea(console);
}

// The heading goes up again for every question, since each clearing blanks it.
void AskYesNo(Session& session, std::string_view heading, std::string_view question,
              std::string_view file_label, int mark_column, int mark_row) {
  Console& console = session.console;
  FormState& form = session.form;
  console.MoveCursor(kPromptColumn, kPromptRow);
  console.SetTextColor(kWhite);
  console.WriteText(heading);
  console.EndLine();
  console.MoveCursor(kPromptColumn, kEntryRow);
  console.WriteText(question);
  session.last_key = console.GetKey();
  form.mark_column = static_cast<std::int16_t>(mark_column);
  form.mark_row = static_cast<std::int16_t>(mark_row);
  // The raw key is the answer, whatever it is: Enter, Escape, or the 0 of a two-code key.
  const char answer = static_cast<char>(session.last_key);
  WriteFormLine(session, file_label, std::string_view(&answer, 1));
  if (IsYes(session.last_key)) PutCheckMark(console, form.mark_column, form.mark_row);
  ClearPromptArea(console);
}

// Nothing is blanked here: the comments block's prompt lines cover those of the
// words block cell for cell, and the entries stay where they were typed.
void AskNotes(Session& session, std::span<const NotePromptLine, 4> prompt_lines, int entry_row,
              std::span<const std::string_view, 3> file_labels) {
  Console& console = session.console;
  FormState& form = session.form;
  WriteNotePrompt(console, prompt_lines);
  for (int i = 0; i < 3; ++i) {
    console.MoveCursor(kNoteColumn, entry_row + i);
    console.ReadLine(form.note_text, kNoteLimit);
    WriteFormLine(session, file_labels[static_cast<std::size_t>(i)], form.note_text.view());
  }
}

// Every line is already on disk; closing the lock lets the next form of this
// kind, here or in another program, have the file, and the sysop's program
// read it whole.
void FinishForm(Session& session, const ScreenImage& read_me) {
  Console& console = session.console;
  console.SetTextColor(kWhite);
  console.MoveCursor(kClosingColumn, kClosingRow);
  console.WriteText(kClosingMessage);
  FormFile& file = session.form.form_file;
  if (file.lock != DosHandle::kClosed) {
    const DosResult closed = DosClose(file.lock);
    if (closed.failed()) console.RuntimeStop(closed.error, closed.location);
  }
  TellFormHook(session.form, FormEnd::kComplete);
  session.last_key = console.GetKey();
  console.PutScreen(read_me);
  session.last_key = console.GetKey();
}

void WriteFormLine(Session& session, std::string_view file_label, std::string_view answer) {
  char line[kLineCapacity];
  const int length = ComposeLine(file_label, answer, line);
  // A hang-up waits until the line is in the file and the sysop's program
  // is ready to hear of it.
  SignalHold hold;
  // The session's folder is made with its first answer, so that a caller who
  // only looks leaves nothing behind.
  DosResult result = MakeAnswerFolder(session.form.answers);
  if (!result.failed()) result = StoreLine(session.form.form_file, line, length);
  if (result.failed()) session.console.RuntimeStop(result.error, result.location);
  ArmFormHook(session.form);
}

void EndFormCutShort(Session& session) {
  FormFile& file = session.form.form_file;
  if (file.lock != DosHandle::kClosed) DosClose(file.lock);
  TellFormHook(session.form, FormEnd::kPartial);
}

void RunForm(Session& session, const FormSteps& form) {
  session.form.kind = form.kind;
  BeginForm(session, form.picture, form.file_name, form.backup_name);
  for (const FieldStep& field : form.fields) {
    AskField(session, field.prompt, field.entry_label, field.file_label, field.echo_row);
  }
  for (const YesNoStep& step : form.yes_no_questions) {
    AskYesNo(session, form.yes_no_heading, step.question, step.file_label, step.mark_column,
             step.mark_row);
  }
  for (const NoteBlock* block : {&form.words, &form.comments}) {
    AskNotes(session, block->prompt_lines, block->entry_row, block->file_labels);
  }
  FinishForm(session, form.read_me);
}

}  // namespace quelm
