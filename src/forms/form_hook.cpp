#include "forms/form_hook.h"

#include <cstdio>
#include <cstring>

#include "platform/signal_hold.h"

namespace quelm {

namespace {

// The name of the call's copy of the form file, beside it: the extension
// replaced by the copy's number's place (QUELM_O.$$$ becomes QUELM_O.000,
// then QUELM_O.001 and on as the calls take them). Where the place of the
// number is in the copy's name; -1 when the name does not fit.
int NameCopy(const char* path, char* copy, std::size_t size) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  const char* dot = std::strrchr(name, '.');
  const int stem = static_cast<int>(dot != nullptr ? dot - path : std::strlen(path));
  const int written = std::snprintf(copy, size, "%.*s.%s", stem, path, kCopyNumberPlace);
  return written > 0 && written < static_cast<int>(size) ? stem + 1 : -1;
}

}  // namespace

void ComposeHookCall(const FormState& form, FormEnd end, DetachedCall& call) {
  call = DetachedCall{};
  call.program = &form.hook.program;
  const char* end_word = end == FormEnd::kComplete ? "complete" : "partial";
  FullPath(form.file_path, call.copy_from, sizeof call.copy_from);
  std::snprintf(call.note, sizeof call.note, "form stored: %s %s, %s", form.kind, end_word,
                call.copy_from);
  char copy[kDetachedArgumentSize];
  call.copy_number_at = NameCopy(call.copy_from, copy, sizeof copy);
  AddArgument(call, copy);
  AddArgument(call, end_word);
  char node[16];
  std::snprintf(node, sizeof node, "%d", form.hook.node);
  AddVariable(call, "QUELM_FORM", form.kind);
  AddVariable(call, "QUELM_NODE", node);
  AddVariable(call, "QUELM_ALIAS", form.hook.alias);
}

void ArmFormHook(FormState& form) {
  if (form.hook_armed) return;
  ComposeHookCall(form, FormEnd::kPartial, form.hook_call);
  form.hook_armed = true;
  StartDetachedAtHangUp(&form.hook_call);
}

// The stop signals wait, so that a hang-up meanwhile does not start the
// program a second time.
void TellFormHook(FormState& form, FormEnd end) {
  if (!form.hook_armed) return;
  SignalHold hold;
  StartDetachedAtHangUp(nullptr);
  form.hook_armed = false;
  ComposeHookCall(form, end, form.hook_call);
  StartDetached(form.hook_call);
}

}  // namespace quelm
