// The exit banner, the network page, the disclaimer and the notice.
#pragma once

#include "session/session.h"

namespace quelm {

void ShowExitBanner(Session& session);
void ShowNetworkInfo(Session& session);
void ShowDisclaimer(Session& session);
void ShowNotImplemented(Session& session);

}  // namespace quelm
