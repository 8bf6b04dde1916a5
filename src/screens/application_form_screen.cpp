// The application form's background. Answers are echoed from column 18 of each
// field's row, questions and prompts go inside the box on the right, and the
// applicant's own lines are typed from column 40 under the two headings on the
// right, so all those cells are blank. Row 17 of the box's sides is white here but
// dark grey on the order form: the two forms differ there on purpose.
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
│         D.O.B.: [  /  /  ]                                                   │
│      Fax Phone: (   )   -            ■ Comments ■                            │
│     Data Phone: (   )   -                                                    │
│    Voice Phone: (   )   -                                                    │
│ Street Address:                                                              │
│           City:                                                              │
│    Postal Code:              ┌──────────────── ─        ─ ────────────────┐  │
│    Prov./State:              │                                            │  │
│     Modem Type:              │                                            │  │
│                              │                                            │  │
│ ■ What You Can Offer ■       │                                            │  │
│                              │                                            │  │
│ [ ] Programing               │                                            │  │
│ [ ] Ansi Screens             │                                            │  │
│ [ ] R.I.P. Sreens            │                                            │  │
│ [ ] Couriering               │                                            │  │
│ [ ] Other Talents            └──────────────── ─        ─ ────────────────┘  │
└──────────────────────────────────────────────────────────────────────────────┘


)";

//       10        20        30        40        50        60        70        80
constexpr char kColours[] = R"(
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
W W cccccccc ccccccccccc W             W cccc ccccc W                          W
W                                                                              W
W       WWWWWWWWW                                                              W
W      WWWW WWWWW                                                              W
W         WWWWWWW W  W  W  W                                                   W
W      WWW WWWWWW W   W   W            W cccccccc W                            W
W     WWWW WWWWWW W   W   W                                                    W
W    WWWWW WWWWWW W   W   W                                                    W
W WWWWWW WWWWWWWW                                                              W
W           WWWWW                                                              W
W    WWWWWW WWWWW              WWCCCCCccccckkkkk k        k kkkkkcccccCCCCCWW  W
W    WWWWWWWWWWWW              C                                            C  W
W     WWWWW WWWWW              C                                            C  W
W                              c                                            c  W
W W cccc ccc ccc ccccc W       c                                            c  W
W                              W                                            W  W
W W W WWWWWWWWWW               c                                            c  W
W W W WWWW WWWWWWW             c                                            c  W
W W W WWWWWW WWWWWW            C                                            C  W
W W W WWWWWWWWWW               C                                            C  W
W W W WWWWW WWWWWWW            WWCCCCCccccckkkkk k        k kkkkkcccccCCCCCWW  W
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW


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

extern const ScreenImage ApplicationFormScreen = MakeScreen(kText, kColours, kLegend);

}  // namespace quelm
