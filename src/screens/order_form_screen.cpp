// The order form's background, laid out like the application form's so that the
// one form engine serves both: answers from column 18, prompts inside the box, the
// user's own lines from column 40, check marks between the blue brackets.
#include "screens/screen_builder.h"
#include "screens/screens.h"

namespace quelm {

namespace {

// clang-format off
//       10        20        30        40        50        60        70        80
constexpr char kText[] = R"(
┌──────────────────────────────────────────────────────────────────────────────┐
│ ■ Personal Information ■             ■ Your Words ■                          │
│                                                                              │
│       Alias(s):                                                              │
│      Full Name:                                                              │
│      Fax Phone: (   )   -                                                    │
│     Data Phone: (   )   -            ■ Comments ■                            │
│    Voice Phone: (   )   -                                                    │
│    Modem Speed:                                                              │
│ Net. Addresses:                                                              │
│                                                                              │
│ ■ What We Can Offer ■        ┌──────────────── ─        ─ ────────────────┐  │
│                              │                                            │  │
│ - Ansi                       │                                            │  │
│       [ ] Menus              │                                            │  │
│       [ ] Basic Add          │                                            │  │
│       [ ] Animated           │                                            │  │
│                              │                                            │  │
│ - R.I.P.                     │                                            │  │
│         [ ] Menus            │                                            │  │
│         [ ] Basic Add        │                                            │  │
│         [ ] Animated         └──────────────── ─        ─ ────────────────┘  │
└──────────────────────────────────────────────────────────────────────────────┘


)";

//       10        20        30        40        50        60        70        80
constexpr char kColours[] = R"(
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
W W cccccccc ccccccccccc W             W cccc ccccc W                          W
W                                                                              W
W       WWWWWWWWW                                                              W
W      WWWW WWWWW                                                              W
W      WWW WWWWWW W   W   W                                                    W
W     WWWW WWWWWW W   W   W            W cccccccc W                            W
W    WWWWW WWWWWW W   W   W                                                    W
W    WWWWW WWWWWW                                                              W
W WWWW WWWWWWWWWW                                                              W
W                                                                              W
W W cccc cc ccc ccccc W        WWCCCCCccccckkkkk k        k kkkkkcccccCCCCCWW  W
W                              C                                            C  W
W W WWWW                       C                                            C  W
W       b b WWWWW              c                                            c  W
W       b b WWWWW WWW          c                                            c  W
W       b b WWWWWWWW           k                                            k  W
W                              c                                            c  W
W W WWWWWW                     c                                            c  W
W         b b WWWWW            C                                            C  W
W         b b WWWWW WWW        C                                            C  W
W         b b WWWWWWWW         WWCCCCCccccckkkkk k        k kkkkkcccccCCCCCWW  W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW


)";
// clang-format on

constexpr ColourKey kLegend[] = {
    {' ', 0x07},  // light grey on black: blanks
    {'b', 0x01},  // blue
    {'C', 0x0B},  // light cyan
    {'c', 0x03},  // cyan
    {'k', 0x08},  // dark grey
    {'W', 0x0F},  // white
};

}  // namespace

extern const ScreenImage OrderFormScreen = MakeScreen(kText, kColours, kLegend);

}  // namespace quelm
