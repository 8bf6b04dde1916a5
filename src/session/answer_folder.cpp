#include "session/answer_folder.h"

#include <cstdio>
#include <cstring>

namespace quelm {

namespace {

constexpr int kAliasInName = 24;

bool KeptInName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

// Letters and digits stay; any run of other bytes becomes one '_'. No leading
// dot or '_', so that the folder is neither hidden nor named "..".
void SafeAlias(const char* alias, char (&safe)[kAliasInName + 1]) {
  int length = 0;
  for (const char* p = alias; *p != '\0' && length < kAliasInName; ++p) {
    if (KeptInName(*p) && !(length == 0 && *p == '.')) {
      safe[length++] = *p;
    } else if (length > 0 && safe[length - 1] != '_') {
      safe[length++] = '_';
    }
  }
  while (length > 0 && (safe[length - 1] == '_' || safe[length - 1] == '.')) --length;
  safe[length] = '\0';
  if (length == 0) std::snprintf(safe, sizeof safe, "caller");
}

}  // namespace

void NameAnswerFolder(const char* data_folder, const CallerStamp& stamp, AnswerFolder& folder) {
  char alias[kAliasInName + 1];
  SafeAlias(stamp.alias != nullptr ? stamp.alias : "", alias);
  folder.wanted = true;
  folder.made = false;
  std::snprintf(folder.data_folder, sizeof folder.data_folder, "%s", data_folder);
  std::snprintf(folder.path, sizeof folder.path, "%s/%04d%02d%02d-%02d%02d%02d-node%d-%s-%ld",
                data_folder, stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute,
                stamp.second, stamp.node, alias, stamp.process);
}

void FormFilePath(const AnswerFolder& folder, const char* file_name, char* path, std::size_t size) {
  if (folder.wanted) {
    std::snprintf(path, size, "%s/%s", folder.path, file_name);
  } else {
    std::snprintf(path, size, "%s", file_name);
  }
}

DosResult MakeAnswerFolder(AnswerFolder& folder) {
  if (!folder.wanted || folder.made) return {};
  // The data folder is the sysop's choice and may be a link; the session's
  // folder is made here and never is one.
  DosResult result = DosMakeDirectory(folder.data_folder, DirectoryLink::kFollowed);
  if (!result.failed()) result = DosMakeDirectory(folder.path);
  if (!result.failed()) folder.made = true;
  return result;
}

}  // namespace quelm
