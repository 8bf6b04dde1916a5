// The picture viewer's state: the name of the picture being shown and the key
// that ended its pause.
#pragma once

#include <cstdint>

#include "console/bounded_text.h"

namespace quelm {

using PictureName = BoundedText<79>;

struct ViewerState {
  PictureName picture_name;
  // The key that ended the last pause; nothing tests it.
  std::uint8_t pause_key = 0;
};

}  // namespace quelm
