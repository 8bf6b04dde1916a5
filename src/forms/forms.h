// The two forms that the main menu offers.
#pragma once

#include "session/session.h"

namespace quelm {

// Each leaves in the session's key the key that dismissed its read-me picture.
void ApplicationForm(Session& session);
void OrderForm(Session& session);

// A stop in the middle of a form, whose every answer is already in its file:
// the file is given up and the sysop's program hears of the form as partial.
void EndFormCutShort(Session& session);

}  // namespace quelm
