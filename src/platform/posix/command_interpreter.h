// The command interpreter that "c:\command.com" names on the PC: a child
// process that runs the one command of its tail ("/c type NAME") and ends.
// No shell is involved, so the name never passes through one.
#pragma once

#include <poll.h>
#include <signal.h>

#include <cstddef>

#include "platform/picture_folders.h"
#include "platform/type_command.h"

namespace quelm {

// The last of a child's console output, which a child that shares the
// program's memory leaves in its room for the program rather than writing it:
// a picture that fits wakes the program once, at the child's end. With the
// child's arguments it fills the one page at the top of the child's stack
// that a child used anyway; a second page would stay in the program's memory
// once a picture had filled it.
struct HeldOutput {
  std::size_t count;
  char bytes[3712];
};

struct ChildProgram {
  int pid = -1;
  int output_fd = -1;  // where its console output is read, without waiting
  // Readable once the child has ended, where output_fd's end does not say so;
  // -1 otherwise.
  int end_fd = -1;
  // The child's held output, in its room, and how much of it has been handed
  // on; nullptr for a child that is a copy of the program.
  const HeldOutput* held = nullptr;
  std::size_t held_taken = 0;
  bool ended = false;  // its end has been seen: end_fd was found readable
  // The wait that saw its end looked at its pipe after its end, and found
  // nothing there: nothing is left in it to read.
  bool empty_at_end = false;
  bool drained = false;  // its pipe was read empty since: all of its output is read
};

// What a child shares with the program where it runs in the program's memory:
// the stack it runs on, with its held output at the top, and the pipe for the
// rest of its output. Mapped once and used by one child at a time: mapping it
// for each picture would cost the program a flush of every processor's
// address cache when it is unmapped. The pipe is made at the first picture
// and kept, both of its ends the program's, so that no child has to wake the
// program at its end through it.
class ChildRoom {
 public:
  ChildRoom();
  ~ChildRoom();
  ChildRoom(const ChildRoom&) = delete;
  ChildRoom& operator=(const ChildRoom&) = delete;

  // The highest address of the child's stack; nullptr when there is none, and
  // each child is a copy of the program instead.
  void* top() const;
  // The kept pipe, its read end not waiting; false when none is to be had.
  bool Pipe(int& read_end, int& write_end);
  // The program's process, which the child ends with.
  int parent() const { return parent_; }

 private:
  void* base_ = nullptr;
  int pipe_[2] = {-1, -1};
  int parent_ = -1;
};

// What the program set aside of the signals' defaults, which a child has to
// put back to take every signal as a program of its own: the keyboard's
// interrupts, left ignored for a launcher, and signals left blocked. A child
// spares the calls for what was not set aside; by default it puts back all.
struct ChildSignals {
  bool interrupts_ignored = true;
  bool signals_blocked = true;
};

// Starts the interpreter with the command tail; false when no process is to
// be had. Its type command looks for a bare file name in the picture folders
// too. The room serves no other child until this one is finished. Where a
// signal handler looks for the child, `noted` (when given) holds its pid
// before any handler can run after the child exists: no signal is held back
// while it is made, where the kernel writes the pid there itself.
bool StartCommandInterpreter(const char* tail, const PictureFolders& folders, ChildRoom& room,
                             ChildProgram& child, volatile sig_atomic_t* noted = nullptr,
                             ChildSignals set_aside = {});

// The child's descriptors for a wait on its output, put at `fds`: how many.
// Its end's comes first, so that a wait that finds the child ended looked at
// its pipe only after the end, when what the pipe holds is all it will hold.
// None once the end is seen: the rest of the output is there without waiting.
nfds_t WatchCommand(const ChildProgram& child, struct pollfd* fds);
// What the wait on them found: whether the child's output, or its end, is
// there to be read.
bool CommandReady(ChildProgram& child, const struct pollfd* fds);
// The end is seen: whatever is left of the output is read without waiting.
inline bool CommandReadyWithoutWait(const ChildProgram& child) {
  return child.ended;
}

// What ReadCommandOutput returns once the child's output is all read.
inline constexpr long kCommandEnded = -1;

// The child's console output, in the order it was typed: how many bytes, 0
// when none are there now. Made for when output_fd or end_fd is readable, or
// for a wait found ready by CommandReady, which spares a look at the end and,
// once the end is seen, a look at an empty pipe.
long ReadCommandOutput(ChildProgram& child, char* bytes, std::size_t size);

// Waits for the child to end and lets its output go.
void FinishCommandInterpreter(ChildProgram& child);

}  // namespace quelm
