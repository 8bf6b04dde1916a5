#include "screens/screen_builder.h"
#include "screens/screens.h"

namespace quelm {

namespace {

constexpr char kText[] = R"(
 ApplicationFormScreen
)";

constexpr char kColours[] = R"(
)";

constexpr ColourKey kLegend[] = {{' ', 0x07}};

}  // namespace

extern const ScreenImage ApplicationFormScreen = MakeScreen(kText, kColours, kLegend);

}  // namespace quelm
