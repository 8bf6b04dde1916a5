#include "forms/form_hook.h"

#include <cstdio>

#include "platform/signal_hold.h"

namespace quelm {

void ComposeHookCall(const FormState& form, FormEnd end, DetachedCall& call) {
  call = DetachedCall{};
  call.program = &form.hook.program;
  char path[kDetachedArgumentSize];
  FullPath(form.file_path, path, sizeof path);
  AddArgument(call, path);
  AddArgument(call, end == FormEnd::kComplete ? "complete" : "partial");
  char node[16];
  std::snprintf(node, sizeof node, "%d", form.hook.node);
  AddVariable(call, "QUELM_FORM", form.kind);
  AddVariable(call, "QUELM_NODE", node);
  AddVariable(call, "QUELM_ALIAS", form.hook.alias);
}

void ArmFormHook(FormState& form) {
  if (form.hook_armed || form.hook.program.path[0] == '\0') return;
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
