// The note after the application. It comes up with the cursor still where the
// form left it, so row 20 stays blank.
#include "screens/screen_builder.h"
#include "screens/screens.h"

namespace quelm {

namespace {

// clang-format off
//       10        20        30        40        50        60        70        80
constexpr char kText[] = R"(


                          ■ ReadMe IMPORTANT ■

      Thanks for applying to {Quelm}!  We only want people who really
      mean to help, so if you're just in it for the name, forget it.
      Got talents that weren't on the list?  Tell us in your comments.
      Your application has been saved as QUELM_A.$$$ in the current
      directory.  Pack it under a name of your own, like YOURNAME.ZIP,
      and send it to us: call The Frozen Wastes at (555) 555-0142,
      upload it there and leave Kestrel a note so we know it's waiting.
      We'll get back to you as soon as we can.  Later!


                                                 - Kestrel







       Press ENTER to Continue


)";

//       10        20        30        40        50        60        70        80
constexpr char kColours[] = R"(


                          k cccccc ccccccccc k

      WWWWWW WWW WWWWWWWW WW WWWWWWWW  WW WWWW WWWW WWWWWW WWW WWWWWW
      WWWW WW WWWWW WW WW WWWWWW WWWW WW WW WWW WWW WWWWW WWWWWW WWW
      WWW WWWWWWW WWWW WWWWWWW WW WWW WWWWW  WWWW WW WW WWWW WWWWWWWWW
      WWWW WWWWWWWWWWW WWW WWWW WWWWW WW WWWWWWWWWWW WW WWW WWWWWWW
      WWWWWWWWWW  WWWW WW WWWWW W WWWW WW WWWW WWWW WWWW WWWWWWWWWWWWW
      WWW WWWW WW WW WWW WWWW WWW WWWWWW WWWWWW WW WWWWW WWWWWWWWW
      WWWWWW WW WWWWW WWW WWWWW WWWWWWW W WWWW WW WW WWWW WWWW WWWWWWWW
      WWWWW WWW WWWW WW WWW WW WWWW WW WW WWWW  WWWWWW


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

extern const ScreenImage ApplicationReadMeScreen = MakeScreen(kText, kColours, kLegend);

}  // namespace quelm
