#include "platform/drop_file.h"

#include <gtest/gtest.h>

#include <string>

#include "scratch_dir.h"

namespace quelm {
namespace {

// DOOR.SYS as a GAP-style board writes it: 52 lines, CR LF.
std::string DoorSys(const std::string& port, const std::string& node, const std::string& minutes,
                    const std::string& rows, const std::string& alias = "Ray") {
  const std::string lines[] = {port,
                               "38400",
                               "8",
                               node,
                               "38400",
                               "Y",
                               "N",
                               "Y",
                               "Y",
                               "Ray Sharpe",
                               "Ottawa, ON",
                               "613 555-0143",
                               "613 555-0144",
                               "",
                               "50",
                               "12",
                               "12/14/26",
                               "2520",
                               minutes,
                               "GR",
                               rows,
                               "Y",
                               "",
                               "",
                               "12/31/99",
                               "7",
                               "Z",
                               "0",
                               "0",
                               "0",
                               "9999",
                               "01/01/80",
                               "",
                               "",
                               "Z",
                               alias,
                               "00:05",
                               "Y",
                               "Y",
                               "Y",
                               "7",
                               "0",
                               "01/01/80",
                               "00:00",
                               "00:00",
                               "9999",
                               "0",
                               "0",
                               "0",
                               "",
                               "0",
                               "0"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The first n lines, as boards that write DOOR.SYS short of its 52 lines do.
std::string FirstLines(const std::string& text, int n) {
  std::size_t end = 0;
  for (int i = 0; i < n; ++i) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

const std::string kDorInfo =
    "QUELM BBS\r\nSYSOP\r\nNAME\r\nCOM0\r\n38400 BAUD,N,8,1\r\n0\r\nZED\r\nQUELM\r\n"
    "Montreal, QC\r\n1\r\n50\r\n37\r\n-1\r\n";

TEST(DropFile, EachKindGivesTheCallerAndTheLink) {
  struct Case {
    const char* path;
    std::string text;
    DropFileKind kind;
    DoorLink link;
    SocketNumber socket;
    int node;
    const char* alias;
    int minutes_left;
    int screen_rows;
  };
  const Case cases[] = {
      // Synchronet's socket door.
      {"/sbbs/node3/DOOR32.SYS",
       "2\r\n7\r\n38400\r\nSynchronet 3.19b\r\n1\r\nRay Sharpe\r\nRay\r\n"
       "50\r\n42\r\n1\r\n3\r\n",
       DropFileKind::kDoor32, DoorLink::kSocket, 7, 3, "Ray", 42, 0},
      // ENiGMA's stdio door: telnet, but no handle; LF line ends.
      {"/tmp/enig/door32.sys", "2\n-1\n115200\nENiGMA 0.0.14\n12\nZed Quelm\nZed\n30\n60\n1\n2\n",
       DropFileKind::kDoor32, DoorLink::kStdio, kNoSocket, 2, "Zed", 60, 0},
      // A local login, no alias: the real name stands in.
      {"DOOR32.SYS",
       "0\r\n0\r\n0\r\nMystic 1.12\r\n1\r\nAnn Other\r\n\r\n255\r\n1440\r\n1\r\n1\r\n",
       DropFileKind::kDoor32, DoorLink::kStdio, kNoSocket, 1, "Ann Other", 1440, 0},
      // DOOR.SYS names the caller twice: the alias on line 36, the real name on line 10.
      {"/bbs/DOOR.SYS", DoorSys("COM0:", "4", "35", "24"), DropFileKind::kDoorSys, DoorLink::kStdio,
       kNoSocket, 4, "Ray", 35, 24},
      {"door.sys", DoorSys("COM0:SOCKET9", "12", "5", "25"), DropFileKind::kDoorSys,
       DoorLink::kSocket, 9, 12, "Ray", 5, 25},
      // No alias on line 36, or a short file without it: the real name stands in.
      {"/bbs/DOOR.SYS", DoorSys("COM0:", "4", "35", "24", ""), DropFileKind::kDoorSys,
       DoorLink::kStdio, kNoSocket, 4, "Ray Sharpe", 35, 24},
      {"/bbs/DOOR.SYS", FirstLines(DoorSys("COM0:", "4", "35", "24"), 21), DropFileKind::kDoorSys,
       DoorLink::kStdio, kNoSocket, 4, "Ray Sharpe", 35, 24},
      {"/bbs/temp5/DORINFO5.DEF", kDorInfo, DropFileKind::kDorInfo, DoorLink::kStdio, kNoSocket, 5,
       "ZED QUELM", 37, 0},
      {"C:\\BBS\\TEMP5\\DORINFO5.DEF", kDorInfo, DropFileKind::kDorInfo, DoorLink::kStdio,
       kNoSocket, 5, "ZED QUELM", 37, 0},
      {"/bbs/DORINFOB.DEF", kDorInfo, DropFileKind::kDorInfo, DoorLink::kStdio, kNoSocket, 11,
       "ZED QUELM", 37, 0},
      // Renamed by a sysop: told by what it holds.
      {"/bbs/caller.txt", DoorSys("COM1:", "2", "20", "25"), DropFileKind::kDoorSys,
       DoorLink::kStdio, kNoSocket, 2, "Ray", 20, 25},
      {"/bbs/caller.dat", kDorInfo, DropFileKind::kDorInfo, DoorLink::kStdio, kNoSocket, 0,
       "ZED QUELM", 37, 0},
      {"/bbs/drop", "2\n8\n0\nBBS\n1\nA\nB\n10\n15\n1\n6\n", DropFileKind::kDoor32,
       DoorLink::kSocket, 8, 6, "B", 15, 0},
      // A Windows board's WinSock handle, past what a descriptor reaches.
      {"C:\\mystic\\temp2\\DOOR32.SYS",
       "2\r\n1048580\r\n38400\r\nMystic 1.12\r\n1\r\nRay Sharpe\r\nRay\r\n50\r\n42\r\n1\r\n2\r\n",
       DropFileKind::kDoor32, DoorLink::kSocket, 1048580, 2, "Ray", 42, 0},
      // A SOCKET is as wide as a pointer: 2^32 + 5.
      {"C:\\mystic\\temp2\\DOOR32.SYS",
       "2\r\n4294967301\r\n38400\r\nMystic 1.12\r\n1\r\nRay "
       "Sharpe\r\nRay\r\n50\r\n42\r\n1\r\n2\r\n",
       DropFileKind::kDoor32, DoorLink::kSocket, 4294967301u, 2, "Ray", 42, 0},
      {"door.sys", DoorSys("COM0:SOCKET4294967301", "12", "5", "25"), DropFileKind::kDoorSys,
       DoorLink::kSocket, 4294967301u, 12, "Ray", 5, 25},
  };
  for (const Case& c : cases) {
    DropFacts facts;
    char message[256] = {};
    ASSERT_TRUE(ParseDropFile(c.path, c.text.data(), c.text.size(), facts, message, sizeof message))
        << c.path << ": " << message;
    EXPECT_EQ(facts.kind, c.kind) << c.path;
    EXPECT_EQ(facts.link, c.link) << c.path;
    EXPECT_EQ(facts.socket, c.socket) << c.path;
    EXPECT_EQ(facts.node, c.node) << c.path;
    EXPECT_STREQ(facts.alias, c.alias) << c.path;
    EXPECT_EQ(facts.minutes_left, c.minutes_left) << c.path;
    EXPECT_EQ(facts.screen_rows, c.screen_rows) << c.path;
  }
}

TEST(DropFile, AMalformedFileIsOneLineSayingWhere) {
  struct Case {
    const char* path;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"/bbs/DOOR32.SYS", "",
       "quelm: drop file /bbs/DOOR32.SYS: DOOR32.SYS needs 11 lines, this has 0"},
      {"/bbs/DOOR32.SYS", "2\n7\n38400\nBBS\n1\nRay\nRay\n50\n\n1\n3\n",
       "quelm: drop file /bbs/DOOR32.SYS: line 9 (time left) is not valid"},
      {"/bbs/DOOR32.SYS", "telnet\n7\n38400\nBBS\n1\nRay\nRay\n50\n5\n1\n3\n",
       "quelm: drop file /bbs/DOOR32.SYS: line 1 (comm type) is not valid"},
      // Past what a SOCKET holds.
      {"/bbs/DOOR32.SYS", "2\n18446744073709551616\n38400\nBBS\n1\nRay\nRay\n50\n5\n1\n3\n",
       "quelm: drop file /bbs/DOOR32.SYS: line 2 (comm handle) is not valid"},
      {"/bbs/DOOR32.SYS", "2\n7\n38400\nBBS\n1\nRay\nRay\n50\n-4\n1\n3\n",
       "quelm: drop file /bbs/DOOR32.SYS: line 9 (time left) is not valid"},
      {"/bbs/DOOR.SYS", DoorSys("LPT1", "1", "5", "25"),
       "quelm: drop file /bbs/DOOR.SYS: line 1 (COM port) is not valid"},
      {"/bbs/DOOR.SYS", DoorSys("COM0:", "1", "5", "tall"),
       "quelm: drop file /bbs/DOOR.SYS: line 21 (screen length) is not valid"},
      {"/bbs/DOOR.SYS", "COM0:\r\n38400\r\n",
       "quelm: drop file /bbs/DOOR.SYS: DOOR.SYS needs 21 lines, this has 2"},
      {"/bbs/DORINFO1.DEF", "BBS\nA\nB\nCOM0\n",
       "quelm: drop file /bbs/DORINFO1.DEF: DORINFO needs 12 lines, this has 4"},
      {"/bbs/notes.txt", "Hello sysop\n",
       "quelm: /bbs/notes.txt is not a DOOR32.SYS, DOOR.SYS or DORINFOx.DEF drop file"},
      // Named like a DORINFO file up to where its name ends.
      {"/bbs/DORINFO", "Hello sysop\n",
       "quelm: /bbs/DORINFO is not a DOOR32.SYS, DOOR.SYS or DORINFOx.DEF drop file"},
  };
  for (const Case& c : cases) {
    DropFacts facts;
    char message[256] = {};
    EXPECT_FALSE(
        ParseDropFile(c.path, c.text.data(), c.text.size(), facts, message, sizeof message))
        << c.path;
    EXPECT_STREQ(message, c.message);
  }
}

TEST(DropFile, AFileThatCannotBeReadSaysWhy) {
  test::ScratchDir dir;
  DropFacts facts;
  char message[256] = {};
  EXPECT_FALSE(ReadDropFile("missing/DOOR32.SYS", facts, message, sizeof message));
  EXPECT_STREQ(message,
               "quelm: cannot read drop file missing/DOOR32.SYS: No such file or directory");
  EXPECT_FALSE(ReadDropFile(".", facts, message, sizeof message));
  EXPECT_STREQ(message, "quelm: cannot read drop file .: not a regular file");
  test::WriteBytes("DOOR32.SYS", std::string(kDropFileLimit + 10, '1'));
  EXPECT_FALSE(ReadDropFile("DOOR32.SYS", facts, message, sizeof message));
  EXPECT_STREQ(message, "quelm: drop file DOOR32.SYS is too large");
  test::WriteBytes("DOOR32.SYS", "2\n7\n0\nBBS\n1\nA\nRay\n10\n15\n1\n6\n");
  ASSERT_TRUE(ReadDropFile("DOOR32.SYS", facts, message, sizeof message)) << message;
  EXPECT_EQ(facts.node, 6);
}

// The alias reaches the sysop's program and log as UTF-8 text, whatever the
// board wrote: code page 437, or UTF-8 that the length limit may have cut.
TEST(DropFile, TheAliasBecomesText) {
  struct Case {
    const char* alias;
    const char* text;
  };
  const Case cases[] = {
      {"Ray", "Ray"},
      {"Zo\x89 O'Neil", "Zo\xc3\xab O'Neil"},                    // ENiGMA½'s ë
      {"J\x81rgen", "J\xc3\xbcrgen"},                            // ü
      {"\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},  // box corners, not UTF-8
      {"Zo\xc3\xab", "Zo\xc3\xab"},                              // a board that writes UTF-8
      {"Zo\xc3\xab J\xc3", "Zo\xc3\xab J"},                      // its last character cut
      {"Zo\xe2\x82", "Zo"},                  // only a cut character beyond ASCII
      {"Tab\there", "Tab\xe2\x97\x8bhere"},  // a control character as its glyph
  };
  for (const Case& c : cases) {
    char text[kAliasLimit * 3 + 1];
    AliasText(c.alias, text, sizeof text);
    EXPECT_EQ(std::string(text), c.text) << c.alias;
  }
}

}  // namespace
}  // namespace quelm
