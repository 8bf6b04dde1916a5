// The farewell banner. Rows 22-25 stay blank: "Exiting..." goes to column 3 of
// row 23 and the program ends with the cursor on row 24.
#include "screens/screen_builder.h"
#include "screens/screens.h"

namespace quelm {

namespace {

// clang-format off
//       10        20        30        40        50        60        70        80
constexpr char kText[] = R"(
                                       ▐■▌
                                        ▌
                                    ▀▀▀▀■▀▀▀▀
       ▀▀▀▀▀▀▀▀▀▀   ▀▀▀      ▀▀▀  ▀▀▀▀▀▀▌▀▀▀▀▀  ▀▀▀           ▀▀▀▀    ▀▀▀▀
      ▀  ▄▄▄▄▄▄  ▀  ▌ ▐▄     ▌ ▐▄ ▌  ▄▄▄▌▄▄▄▄▄▄ ▌ ▐▄          ▌   ▀  ▀   ▐▄
      ▌ ▐▀█████▌ ▐▄ ▌ ▐█     ▌ ▐█ ▌ ▐▀████████  ▌ ▐█          ▌  ▄ ▀▀ ▄  ▐█
      ▌ ▐█     ▌ ▐█ ▌ ▐█     ▌ ▐█ ▌ ▐█          ▌ ▐█          ▌ ▐▀▄  ▄▀▌ ▐█
      ▄▄▄█     ▄▄▄█ ▄▄▄█     ▄▄▄█ ▄▄▄▀▀▀▀▀▀     ▄▄▄█          ▄▄▄█ ▄▄▀ ▄▄▄█
      ▀▀▀█     ▀▀▀█ ▀▀▀█     ▀▀▀█ ▀▀▀▄▄▄▄▄▄▄    ▀▀▀█          ▀▀▀█  █  ▀▀▀█
      ▌ ▐█     ▌ ▐█ ▌ ▐█     ▌ ▐█ ▌ ▐▀█████     ▌ ▐█          ▌ ▐█     ▌ ▐█
      ▌ ▐█     ▌ ▐█ ▌ ▐█     ▌ ▐█ ▌ ▐█          ▌ ▐█          ▌ ▐█     ▌ ▐█
      ▄  ▀▀▀▀▀▀  ▐█ ▄  ▀▀▀▀▀▀  ▄█ ▌  ▀▀▀▀▀▀▀▀▀  ▌  ▀▀▀▀▀▀▀▀▀  ▌ ▐█     ▌ ▐█
       ▄▄▄▄▄     ▐█  ▄▄▄▄▄▄▄▄▄▄▀  ▄▄▄▄▄▄▄▄▄▄▄▄▄ ▄▄▄▄▄▄▄▄▄▄▄▄▄ ▄▄▄█     ▄▄▄█
        ████▄▄▄  ▐█   █████████    ███████████   ███████████   ██       ██
       ▀▀▀▀▀▀██▄▄▄█  ▀▀▀▀▀▀▀▀▀▀   ▀▀▀▐█▀▌▀▌▐▀▀  ▀▀▀▀▀▀▀▀▀▀▀▀  ▀▀▀      ▀▀▀
       ▀▀       ██   ▀▀      ▀▀   ▀▀▀▀█ ▌ ▌▐    ▀▀▀           ▀▀▀      ▀▀▀
                                      █ ▌ ▀▐
                                      ▀ ▌  ▐
                                        ▌  ▀            Ansi By
                                        █                   Vex
                                        ▀                   {Quelm}




)";

//       10        20        30        40        50        60        70        80
constexpr char kColours[] = R"(
                                       rXr
                                        x
                                    RxxxvxxxR
       SSSSSSSSSS   SSS      SSS  SSSSSSxSSSSS  SSS           SSSS    SSSS
      SSSssssssSSS  SSsc     SSsc SSSsssxsssssc SSsc          SSSSS  SSSSsc
      SSsqcccccSSsc SSsc     SSsc SSsqccccccccQ SSsc          SSSsSSSSsSSsc
      SSsc     SSsc SSsc     SSsc SSsc          SSsc          SSsqsSSsqSSsc
      sssc     sssc sssc     sssc sssSSSSSS     sssc          sssc ssqQsssc
      sssc     sssc sssc     sssc sssssssssc    sssc          sssc  cQ sssc
      SSsc     SSsc SSsc     SSsc SSsqcccccQ    SSsc          SSsc     SSsc
      SSsc     SSsc SSsc     SSsc SSsc          SSsc          SSsc     SSsc
      sSSSSSSSSSSsc sSSSSSSSSSSsc SSSSSSSSSSSS  SSSSSSSSSSSS  SSsc     SSsc
       sssssSSSSSsc  ssssssssssqQ ssssssssssssc ssssssssssssc sssc     sssc
        ccccsssSSsc   cccccccccQ   cccccccccccQ  cccccccccccQ  ccQ      ccQ
       kkkkkkccsssc  kkkkkkkkkk   kkkrrkxkrrkk  kkkkkkkkkkkk  kkk      kkk
       kk       ccQ  kk      kk   kkkRr x rr    kkk           kkk      kkk
                                      r x Rr
                                      R x  r
                                        x  R            WMMm Wm
                                        r                   WMm
                                        R                   kWMMmmk




)";
// clang-format on

constexpr ColourKey kLegend[] = {
    {' ', 0x07},  // light grey on black: blanks
    {'c', 0x03},  // cyan
    {'k', 0x08},  // dark grey
    {'M', 0x0D},  // light magenta
    {'m', 0x05},  // magenta
    {'Q', 0x33},  // cyan on cyan
    {'q', 0x38},  // dark grey on cyan
    {'R', 0x0C},  // light red
    {'r', 0x04},  // red
    {'S', 0x7F},  // white on light grey
    {'s', 0x78},  // dark grey on light grey
    {'v', 0x45},  // magenta on red
    {'W', 0x0F},  // white
    {'X', 0x4F},  // white on red
    {'x', 0x4C},  // light red on red
};

}  // namespace

extern const ScreenImage ExitScreen = MakeScreen(kText, kColours, kLegend);

}  // namespace quelm
