// The nine screen images with their names, for the tests that go through all of them.
#pragma once

#include "screens/screens.h"

namespace quelm {

struct NamedImage {
  const char* name;
  const ScreenImage& image;
};

inline const NamedImage kAllImages[] = {
    {"MainMenuScreen", MainMenuScreen},
    {"DisclaimerScreen", DisclaimerScreen},
    {"NetworkInfoScreen", NetworkInfoScreen},
    {"ExitScreen", ExitScreen},
    {"ApplicationFormScreen", ApplicationFormScreen},
    {"ApplicationReadMeScreen", ApplicationReadMeScreen},
    {"OrderFormScreen", OrderFormScreen},
    {"OrderReadMeScreen", OrderReadMeScreen},
    {"ViewerMenuScreen", ViewerMenuScreen},
};

}  // namespace quelm
