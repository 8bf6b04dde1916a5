// The main menu. The menu waits for its key at column 34 of row 20, one blank
// after "Select:", and the not-implemented notice writes inside the select box
// (rows 19-21 from column 25), so the box holds nothing but the prompt.
#include "screens/screen_builder.h"
#include "screens/screens.h"

namespace quelm {

namespace {

// clang-format off
//       10        20        30        40        50        60        70        80
constexpr char kText[] = R"(

                                                                 Jan. 01 '94
                      ▄▀▄███▄ ██ ██ ████ ██   ██▄ ▄██▀▄
                      █ ██ ██ ██ ██ ██   ██   ██▀█▀██ █
                      █ ██ ██ ██ ██ ██▀  ██   ██   ██ █
                      █ ██▄██ ██▄██ ██▄▄ ██▄▄ ██   ██ █
                      ▀▄ ▀▀██  ▀▀▀  ▀▀▀▀ ▀▀▀▀ ▀▀   ▀▀▄▀


                           - ■ █  Main Menu  █ ■ -


              (O)rder a Screen             (V)iew {Quelm} Screens
              (A)pply to {Quelm}           (S)end Us a Comment
              (T)he Disclaimer             (Q)uit Back to Dos
              (D)uskNet?

                      ┌───────────── ─  ─ ─────────────┐
                      │                                │
                         Select:
                      │                                │
                      └───────────── ─  ─ ─────────────┘



)";

//       10        20        30        40        50        60        70        80
constexpr char kColours[] = R"(

                                                                 WWWW WW WWW
                      cckkkkk kk kk kkkk kk   kkk kkkcc
                      c kk kk kk kk kk   kk   kkkkkkk c
                      c kk kk kk kk kkk  kk   kk   kk c
                      c kkkkk kkkkk kkkk kkkk kk   kk c
                      cc kkkk  kkk  kkkk kkkk kk   kkcc


                           b b b BBBBBBBBBBB b b b


              CcCkkkk k kkkkkk             CcCkkk kkkkkkk kkkkkkk
              CcCkkkk kk kkkkkkk           CcCkkk kk k kkkkkkk
              CcCkk kkkkkkkkkk             CcCkkk kkkk kk kkk
              CcCkkkkkkk

                      WWGGGGggggkkkk k  k kkkkggggGGGGWW
                      G                                G
                         WWWWWWW
                      G                                G
                      WWGGGGggggkkkk k  k kkkkggggGGGGWW



)";
// clang-format on

constexpr ColourKey kLegend[] = {
    {' ', 0x07},  // light grey on black: blanks
    {'B', 0x1F},  // white on blue
    {'b', 0x01},  // blue
    {'C', 0x0B},  // light cyan
    {'c', 0x03},  // cyan
    {'G', 0x0A},  // light green
    {'g', 0x02},  // green
    {'k', 0x08},  // dark grey
    {'W', 0x0F},  // white
};

}  // namespace

extern const ScreenImage MainMenuScreen = MakeScreen(kText, kColours, kLegend);

}  // namespace quelm
