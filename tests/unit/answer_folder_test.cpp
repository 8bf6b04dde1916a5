/*
 * Pins down where a caller's answers are stored. NameAnswerFolder turns a data folder and a
 * caller's stamp into a folder path without making the folder, and FormFilePath then puts a form
 * file's name behind that path.
 */
#include "session/answer_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace quelm {
namespace {

TEST(AnswerFolder, TheNameSortsByTimeAndNamesNodeAndCaller) {
  struct Case {
    const char* data_folder;
    int node;
    const char* alias;
    long process;
    const char* path;
  };
  // A run of refused characters becomes one underscore, with none left at either end, so "$(rm -rf
  // ~); `x` *?" gives rm_-rf_x. An alias with nothing left becomes "caller", and the long one is
  // cut to 24 characters.
  const Case cases[] = {
      {"answers", 3, "Zed Quelm", 4711, "answers/20261215-093005-node3-Zed_Quelm-4711"},
      {"/srv/bbs/quelm", 12, "Ray", 8, "/srv/bbs/quelm/20261215-093005-node12-Ray-8"},
      // Nothing that could climb out of the data folder, hide, or confuse a shell.
      {"a", 1, "../../etc/passwd", 1, "a/20261215-093005-node1-etc_passwd-1"},
      {"a", 1, "..", 1, "a/20261215-093005-node1-caller-1"},
      {"a", 1, ".hidden", 1, "a/20261215-093005-node1-hidden-1"},
      {"a", 1, "$(rm -rf ~); `x` *?", 1, "a/20261215-093005-node1-rm_-rf_x-1"},
      {"a", 1,
       "Montr\x82"
       "al \xdb\xdb",
       1, "a/20261215-093005-node1-Montr_al-1"},
      {"a", 0, "", 2, "a/20261215-093005-node0-caller-2"},
      {"a", 1, "A.Very.Long.Alias.Of.Forty.Characters.Ok", 1,
       "a/20261215-093005-node1-A.Very.Long.Alias.Of.For-1"},
  };
  for (const Case& c : cases) {
    CallerStamp stamp{2026, 12, 15, 9, 30, 5, c.node, c.alias, c.process};
    AnswerFolder folder;
    NameAnswerFolder(c.data_folder, stamp, folder);
    EXPECT_TRUE(folder.wanted);
    EXPECT_FALSE(folder.made);
    EXPECT_STREQ(folder.path, c.path) << c.alias;
  }
}

TEST(AnswerFolder, TheFormFileIsInsideTheFolderOrBare) {
  // The 16 extra bytes hold the slash, an 11-character form name and the closing null.
  char path[kAnswerPathLimit + 16];
  AnswerFolder none;
  FormFilePath(none, "QUELM_A.$$$", path, sizeof path);
  EXPECT_STREQ(path, "QUELM_A.$$$");
  AnswerFolder folder;
  // Single digits are padded with zeros, so that names sort by time.
  NameAnswerFolder("answers", CallerStamp{2026, 1, 2, 3, 4, 5, 6, "x", 7}, folder);
  FormFilePath(folder, "QUELM_O.$$$", path, sizeof path);
  EXPECT_STREQ(path, "answers/20260102-030405-node6-x-7/QUELM_O.$$$");
}

}  // namespace
}  // namespace quelm
