// The menu of pictures. The picture key is read between the brackets of
// "Select Screen: [ ]", at column 47 of row 19.
#include "screens/screen_builder.h"
#include "screens/screens.h"

namespace quelm {

namespace {

// clang-format off
//       10        20        30        40        50        60        70        80
constexpr char kText[] = R"(


     ▄███▄ ██ ██ █████ ██    ██▄ ▄██   ██ ██ ██ █████ ██   ██ █████ ████▄
     ▄█ ██ ▄█ ██ ▄█▄▄  ▄█    ▄█▀█▀██   ▄█ ██ ▄█ ▄█▄▄  ▄█   ██ ▄█▄▄  ▄█ ██
     ██ ██ ██ ██ ██▀▀  ██    ██   ██   ██▄██ ██ ██▀▀  ██▄█▄██ ██▀▀  ████
     ▀█▄██ ▀███▀ █████ █████ ██   ██    ▀█▀  ██ █████ ██▀ ▀██ █████ ██ ██



      (A)- {Quelm} Member List             (F)- A Skull
      (B)- Ansi By Vex                     (G)- Add For The Frozen Wastes
      (C)- Ansi By Nightshade              (H)- Add For Midnight Oil
      (D)- Add For {Quelm}                 (I)- Add For Static Garden
      (E)- Add For {Quelm}                 (J)- Add For Pale Horse BBS

                              (Q)- Quit to Main


                              Select Screen: [ ]






)";

//       10        20        30        40        50        60        70        80
constexpr char kColours[] = R"(


     ccccc cc cc ccccc cc    ccc ccc   cc cc cc ccccc cc   cc ccccc ccccc
     qc cc qc cc qccc  qc    qcccccc   qc cc qc qccc  qc   cc qccc  qc cc
     kk kk kk kk kkkk  kk    kk   kk   kkkkk kk kkkk  kkkkkkk kkkk  kkkk
     kkkkk kkkkk kkkkk kkkkk kk   kk    kkk  kk kkkkk kkk kkk kkkkk kk kk



      mWmW GGGggkk GGggkk GGgk             mWmW G GGggk
      mWmW GGgk Gg Ggk                     mWmW Ggk Ggk Ggk GGggkk GGggkk
      mWmW GGgk Gg GGGGgggkkk              mWmW Ggk Ggk GGGgggkk Ggk
      mWmW Ggk Ggk GGGggkk                 mWmW Ggk Ggk GGggkk GGggkk
      mWmW Ggk Ggk GGGggkk                 mWmW Ggk Ggk GGgk GGggk Ggk

                              WWWW WWWW WW WWWW


                              CCCCCC CCCCCCC C C






)";
// clang-format on

constexpr ColourKey kLegend[] = {
    {' ', 0x07},  // light grey on black: blanks
    {'C', 0x0B},  // light cyan
    {'c', 0x03},  // cyan
    {'G', 0x0A},  // light green
    {'g', 0x02},  // green
    {'k', 0x08},  // dark grey
    {'m', 0x05},  // magenta
    {'q', 0x38},  // dark grey on cyan
    {'W', 0x0F},  // white
};

}  // namespace

extern const ScreenImage ViewerMenuScreen = MakeScreen(kText, kColours, kLegend);

}  // namespace quelm
