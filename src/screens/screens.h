// The program's nine full-screen pictures.
#pragma once

#include "console/text_page.h"

namespace quelm {

extern const ScreenImage MainMenuScreen;
extern const ScreenImage DisclaimerScreen;
extern const ScreenImage NetworkInfoScreen;
extern const ScreenImage ExitScreen;
extern const ScreenImage ApplicationFormScreen;
extern const ScreenImage ApplicationReadMeScreen;
extern const ScreenImage OrderFormScreen;
extern const ScreenImage OrderReadMeScreen;
extern const ScreenImage ViewerMenuScreen;

}  // namespace quelm
