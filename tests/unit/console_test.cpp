#include "console/console.h"

#include <gtest/gtest.h>

#include "scripted_port.h"

namespace quelm {
namespace {

using test::RowText;
using test::ScriptedPort;

TEST(Console, WriteWrapsAtColumn80AndScrollsAtTheLastRow) {
  ScriptedPort port;
  Console console(port);
  console.MoveCursor(79, 25);
  console.WriteText("ab");
  EXPECT_EQ(RowText(console.page(), 24, 79, 80), "ab");
  EXPECT_EQ(console.page().row, 24);
  EXPECT_EQ(console.page().column, 0);
}
}  // namespace
}  // namespace quelm
