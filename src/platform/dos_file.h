// The DOS file services that the forms use, in the current directory, each
// port making them of its system's own calls. Each reports a failure as the
// DOS error number that the runtime error message shows, with the place of
// the call that failed.
#pragma once

#include <cstdint>

namespace quelm {

// A file handle as the services hand it out; nothing above the platform looks inside.
enum class DosHandle : int { kClosed = -1 };

inline constexpr int kDosOk = 0;
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosDiskFull = 101;
inline constexpr int kDosWriteProtected = 150;
inline constexpr int kDosDriveNotReady = 152;
inline constexpr int kDosGeneralFailure = 162;

// The outcome of one service: the DOS error number, 0 when it succeeded, and
// for a failure the code offset of the call that failed.
struct DosResult {
  int error = kDosOk;
  std::uintptr_t location = 0;

  bool failed() const { return error != kDosOk; }
};

// The DOS error number that stands for a POSIX errno.
int DosErrorFromErrno(int error_number);

// Opens the file for reading and writing, creating it when there is none,
// without changing what it holds. A symbolic link of the name is refused
// (access denied), here and in every open: the file is never written through one.
DosResult DosOpenOrCreate(const char* name, DosHandle& handle);
// Opens an existing file for writing; every write goes to its end, wherever
// another writer has left it.
DosResult DosOpenForAppending(const char* name, DosHandle& handle);
// Takes the file's lock without waiting, held until the handle is closed. A
// lock held by another program is a file in use: access denied. Where the file
// system has no locks, the file is used unlocked.
DosResult DosLock(DosHandle handle);
// Keeps the lock on the file that handle opened: when the name now stands for
// another file than the locked one, that file is locked and becomes the lock.
DosResult DosFollowLock(DosHandle& lock, DosHandle handle);
// Writes a copy of the file's bytes as copy_name. The copy is written under
// a passing name and renamed only once whole, so an older file of that name
// is replaced by a whole copy or not at all.
DosResult DosSaveCopy(DosHandle handle, const char* copy_name);
// Places the writing position at the end and reports it: the file's length.
DosResult DosSeekToEnd(DosHandle handle, std::int64_t& position);
// Writes all the bytes at the position; storing fewer is a full disk.
DosResult DosWrite(DosHandle handle, const char* bytes, int count);
// Cuts the file, or extends it, to the length.
DosResult DosTruncate(DosHandle handle, std::int64_t length);
// Closes the handle; it is closed afterwards even when this reports a failure.
DosResult DosClose(DosHandle& handle);
// Whether a link of the directory's name is followed.
enum class DirectoryLink {
  kRefused,   // a link is access denied: a name that another user could plant
  kFollowed,  // the folder a sysop named, often a link to another disk
};

// Makes a directory. One that is already there counts as made; a file of that
// name is access denied, and so is a link unless it is followed to a directory.
DosResult DosMakeDirectory(const char* name, DirectoryLink link = DirectoryLink::kRefused);

// What keeps a folder from taking new files: 0 when nothing does, else the
// errno of the fault (no such folder, not a folder, not writable). A link is
// followed.
int FolderFault(const char* name);

}  // namespace quelm
