// The two forms that the main menu offers.
#pragma once

#include "session/session.h"

namespace quelm {

// Each leaves in the session's key the key that dismissed its read-me picture.
void ApplicationForm(Session& session);
void OrderForm(Session& session);

}  // namespace quelm
