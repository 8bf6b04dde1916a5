/*
 * Draws fixed pages and a notice on the session's console; all but the exit banner then wait for a
 * key and leave it in last_key for the menu to test.
 */
#include "shell/info_screens.h"

#include "screens/screens.h"

namespace quelm {

namespace {

constexpr int kLightRed = 12;
constexpr int kWhite = 15;

}  // namespace

void ShowExitBanner(Session& session) {
  Console& console = session.console;
  console.PutScreen(ExitScreen);
  console.MoveCursor(3, 23);
  console.WriteText("Exiting...");
  console.EndLine();
}

void ShowNetworkInfo(Session& session) {
  Console& console = session.console;
  console.PutScreen(NetworkInfoScreen);
  console.MoveCursor(28, 23);
  // A t pressed here opens the disclaimer in the same menu pass, because that test comes later in
  // the table.
  session.last_key = console.GetKey();
}

void ShowDisclaimer(Session& session) {
  Console& console = session.console;
  console.PutScreen(DisclaimerScreen);
  console.MoveCursor(28, 15);
  session.last_key = console.GetKey();
}

// Draws over whatever is showing: from the menu, inside the select box.
void ShowNotImplemented(Session& session) {
  Console& console = session.console;
  console.MoveCursor(25, 19);
  console.SetTextColor(kLightRed);
  console.WriteText("Not Implemented Yet");
  console.MoveCursor(25, 20);
  console.WriteText("                          ");
  console.EndLine();
  console.MoveCursor(25, 21);
  console.SetTextColor(kWhite);
  console.WriteText("Press ENTER to Continue");
  // One key of whatever kind ends the wait, and q here ends the menu loop without the exit banner.
  session.last_key = console.GetKey();
}

}  // namespace quelm
