// The page about DuskNet, the group's message network. The key is read at column 28
// of row 23, one blank behind "continue".
#include "screens/screen_builder.h"
#include "screens/screens.h"

namespace quelm {

namespace {

// clang-format off
//       10        20        30        40        50        60        70        80
constexpr char kText[] = R"(

                             ■ DuskNet ■

   That Is It?

     DuskNet is going to be {Quelm}'s main channel for getting our ANSI
     art out to the scene.  It starts on a handful of boards and will
     spread to several more sites as we grow.  It is also a message
     net, with conferences on ANSI, RIP and programming.  If your board
     wants a feed, ask Kestrel at 42:100/0 and he'll hook you up.

   Who's in it?

     The Frozen Wastes                 42:100/1
     Midnight Oil                      42:100/2
     Static Garden                     42:100/3
     Pale Horse BBS                    42:100/4

     Most boards that don't qualify for a feed will get read-only
     access, so that we keep control over who contributes to the net
     and the echoes stay clean.  Sorry, but that's the way it is.

   Press ENTER to continue


)";

//       10        20        30        40        50        60        70        80
constexpr char kColours[] = R"(

                             k ccccccc k

   cccc cc ccc

     kkkkkkk kk kkkkk kk kk kkkkkkkkk kkkk kkkkkkk kkk kkkkkkk kkk kkkk
     kkk kkk kk kkk kkkkkk  kk kkkkkk kk k kkkkkkk kk kkkkkk kkk kkkk
     kkkkkk kk kkkkkkk kkkk kkkkk kk kk kkkkk  kk kk kkkk k kkkkkkk
     kkkk kkkk kkkkkkkkkkk kk kkkkk kkk kkk kkkkkkkkkkkk  kk kkkk kkkkk
     kkkkk k kkkkk kkk kkkkkkk kk kkkkkkkk kkk kkkkk kkkk kkk kkk

   ccccc cc ccc

     WWW WWWWWW WWWWWW                 WWWWWWWW
     WWWWWWWW WWW                      WWWWWWWW
     WWWWWW WWWWWW                     WWWWWWWW
     WWWW WWWWW WWW                    WWWWWWWW

     kkkk kkkkkk kkkk kkkkk kkkkkkk kkk k kkkk kkkk kkk kkkkkkkkk
     kkkkkkk kk kkkk kk kkkk kkkkkkk kkkk kkk kkkkkkkkkkk kk kkk kkk
     kkk kkk kkkkkk kkkk kkkkkk  kkkkkk kkk kkkkkk kkk kkk kk kkk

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

extern const ScreenImage NetworkInfoScreen = MakeScreen(kText, kColours, kLegend);

}  // namespace quelm
