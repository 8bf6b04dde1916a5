// The installed program as a user meets it: started in an empty folder of
// their own, it draws the main menu, shows the group's pictures from the
// installed folder, and ends with the terminal as it was. Run after
// installing the package: quelm_installed_test /usr/bin/quelm
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/pty_session.h"

namespace quelm::e2e {
namespace {

std::string g_program;

TEST(Installed, StartsAnywhereAndShowsItsOwnPictures) {
  PtyOptions options;
  options.program = g_program;
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForCursor({34, 20})) << quelm.Screen();
  EXPECT_EQ(quelm.Text(26, 20, 7), "Select:");
  EXPECT_FALSE(quelm.FileExists("pic-01.ans")) << "the folder holds no picture of its own";

  quelm.Send("v");
  ASSERT_TRUE(quelm.WaitForCursor({47, 19}));
  quelm.Send("a");
  ASSERT_TRUE(quelm.WaitForText(3, 25, "Press ENTER to continue"));
  EXPECT_EQ(quelm.Screen().find("File not found"), std::string::npos) << quelm.Screen();
  EXPECT_NE(quelm.Text(1).find_first_not_of(' '), std::string::npos) << "the picture is drawn";

  quelm.Send("\r");
  ASSERT_TRUE(quelm.WaitForCursor({47, 19}));
  quelm.Send("q");
  ASSERT_TRUE(quelm.WaitForCursor({34, 20}));
  quelm.Send("q");
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  EXPECT_EQ(quelm.ModeChanges(), "");
}

}  // namespace
}  // namespace quelm::e2e

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
    return 2;
  }
  quelm::e2e::g_program = argv[1];
  return RUN_ALL_TESTS();
}
