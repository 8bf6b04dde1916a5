// The folders where the type command looks for a file named without a
// folder: the current folder first, then each folder added, in the order
// added (a folder named on the command line, then the installed pictures).
// A file in the current folder always wins, so a sysop's own pictures
// replace the installed ones.
#pragma once

namespace quelm {

class PictureFolders {
 public:
  static constexpr int kCapacity = 4;

  // Adds a folder after those already there; an empty or null name, or one
  // past the capacity, is left out.
  void Add(const char* folder) {
    if (folder == nullptr || *folder == '\0' || count_ == kCapacity) return;
    folders_[count_++] = folder;
  }
  int count() const { return count_; }
  const char* at(int index) const { return folders_[index]; }

 private:
  const char* folders_[kCapacity] = {};
  int count_ = 0;
};

// Opens the file for reading as named; a name without a folder that is not
// in the current folder is looked for in each folder in turn. -1 when none
// holds it.
int OpenPicture(const char* name, const PictureFolders& folders);

}  // namespace quelm
