// The picture viewer: the menu of the group's pictures and the display of one
// picture file through the command interpreter.
#pragma once

#include "session/session.h"

namespace quelm {

// One row of the picture table: a key letter, matched in either case, and a file.
struct PictureRow {
  char key;
  const char* file_name;
};

inline constexpr int kPictureRows = 11;
extern const PictureRow kPictureTable[kPictureRows];

// Shows the viewer menu until Q or q; leaves z in the session's key.
void PictureViewer(Session& session);

// Types one picture file onto the screen, then pauses on row 25.
void DisplayPicture(Session& session, const PictureName& name);

}  // namespace quelm
