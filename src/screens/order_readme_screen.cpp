// The note after the order. It comes up with the cursor still where the form left
// it, so row 20 stays blank.
#include "screens/screen_builder.h"
#include "screens/screens.h"

namespace quelm {

namespace {

// clang-format off
//       10        20        30        40        50        60        70        80
constexpr char kText[] = R"(


                          ■ ReadMe IMPORTANT ■

      Thanks for your order!  {Quelm} doesn't ask a dime for its work
      at this time, so we don't owe you anything either: Vex and the
      gang will get to your screen when we can.  Your order has been
      saved as QUELM_O.$$$ in the current directory.  Pack it up under
      a name of your own, like YOURNAME.ZIP, and send it to us: call
      The Frozen Wastes at (555) 555-0142, upload it there and leave
      Kestrel a note so we know it's waiting.  Enjoy your new screen
      when it's done.  Later!


                                                 - Kestrel







       Press ENTER to Continue


)";

//       10        20        30        40        50        60        70        80
constexpr char kColours[] = R"(


                          k cccccc ccccccccc k

      WWWWWW WWW WWWW WWWWWW  WWWWWWW WWWWWWW WWW W WWWW WWW WWW WWWW
      WW WWWW WWWWW WW WW WWWWW WWW WWW WWWWWWWW WWWWWWW WWW WWW WWW
      WWWW WWWW WWW WW WWWW WWWWWW WWWW WW WWWW  WWWW WWWWW WWW WWWW
      WWWWW WW WWWWWWWWWWW WW WWW WWWWWWW WWWWWWWWWW  WWWW WW WW WWWWW
      W WWWW WW WWWW WWWW WWWW WWWWWWWWWWWWW WWW WWWW WW WW WWW WWWW
      WWW WWWWWW WWWWWW WW WWWWW WWWWWWWWW WWWWWW WW WWWWW WWW WWWWW
      WWWWWWW W WWWW WW WW WWWW WWWW WWWWWWWW  WWWWW WWWW WWW WWWWWW
      WWWW WWWW WWWWW  WWWWWW


                                                 W ccccccc







       WWWWW WWWWW WW WWWWWWWW


)";
// clang-format on

constexpr ColourKey kLegend[] = {
    {' ', 0x07},  // light grey on black: blanks
    {'c', 0x03},  // cyan
    {'k', 0x08},  // dark grey
    {'W', 0x0F},  // white
};

}  // namespace

extern const ScreenImage OrderReadMeScreen = MakeScreen(kText, kColours, kLegend);

}  // namespace quelm
