#include "screens/screen_builder.h"
#include "screens/screens.h"

namespace quelm {

namespace {

constexpr char kText[] = R"(
 ViewerMenuScreen
)";

constexpr char kColours[] = R"(
)";

constexpr ColourKey kLegend[] = {{' ', 0x07}};

}  // namespace

extern const ScreenImage ViewerMenuScreen = MakeScreen(kText, kColours, kLegend);

}  // namespace quelm
