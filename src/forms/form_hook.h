// The sysop's program hears of each form that ends with an answer in its
// file: it is started with the full path of a copy of the file, made for the
// call and never written again, and "complete" (the closing message was
// reached) or "partial" (a break, a hang-up, a limit or a crash came first),
// and finds the form, the node and the caller's alias in its environment. A
// form without an answer starts nothing. The log hears of each form stored,
// with a program or without.
#pragma once

#include "session/form_state.h"

namespace quelm {

enum class FormEnd { kComplete, kPartial };

// The call for the form under way, ending as given.
void ComposeHookCall(const FormState& form, FormEnd end, DetachedCall& call);

// The form's first answer is in its file: from here on the form cannot end
// unheard, not even by a hang-up that ends the program where it stands.
// Called with the stop signals held.
void ArmFormHook(FormState& form);

// The form has ended: the program is started, once, if the form has an answer.
void TellFormHook(FormState& form, FormEnd end);

}  // namespace quelm
