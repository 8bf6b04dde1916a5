// The disclaimer. The key is read right behind "continue", at column 28 of row 15.
#include "screens/screen_builder.h"
#include "screens/screens.h"

namespace quelm {

namespace {

// clang-format off
//       10        20        30        40        50        60        70        80
constexpr char kText[] = R"(

                              ■ Disclaimer ■

    1) This program comes as is.  We make no promise that it works,
       that it does what it says, or that it won't eat your hard drive
       for lunch.  We're artists, not coders, so don't expect miracles!

    2) Whatever this program does to you, your files or your machine is
       your own affair.  We take no blame, not even for lost sleep.

    3) If you don't like it, don't whine about it.  Just delete it!



    Press ENTER to continue










)";

//       10        20        30        40        50        60        70        80
constexpr char kColours[] = R"(

                              k cccccccccc k

    cC kkkk kkkkkkk kkkkk kk kkk  kk kkkk kk kkkkkkk kkkk kk kkkkkk
       kkkk kk kkkk kkkk kk kkkkk kk kkkk kk kkkkk kkk kkkk kkkk kkkkk
       kkk kkkkkk  kkkkk kkkkkkkk kkk kkkkkkk kk kkkkk kkkkkk kkkkkkkkk

    cC kkkkkkkk kkkk kkkkkkk kkkk kk kkkk kkkk kkkkk kk kkkk kkkkkkk kk
       kkkk kkk kkkkkkk  kk kkkk kk kkkkkk kkk kkkk kkk kkkk kkkkkk

    cC kk kkk kkkkk kkkk kkk kkkkk kkkkk kkkkk kkk  kkkk kkkkkk kkk



    WWWWW WWWWW WW WWWWWWWW










)";
// clang-format on

constexpr ColourKey kLegend[] = {
    {' ', 0x07},  // light grey on black: blanks
    {'C', 0x0B},  // light cyan
    {'c', 0x03},  // cyan
    {'k', 0x08},  // dark grey
    {'W', 0x0F},  // white
};

}  // namespace

extern const ScreenImage DisclaimerScreen = MakeScreen(kText, kColours, kLegend);

}  // namespace quelm
