// The pages that a real session shows, in order: the program run in-process
// through every screen a user meets, each page taken as the terminal would be
// asked to show it (at every key wait).
#pragma once

#include <string>
#include <vector>

#include "console/text_page.h"

namespace quelm::bench {

// pictures_dir holds pic-01.ans ... pic-10.ans.
std::vector<TextPage> RecordSessionPages(const std::string& pictures_dir);

// The pages that the given keys lead through, ending where the keys run out.
std::vector<TextPage> RecordPages(const std::string& pictures_dir, const std::string& keys);

// The keys of that session as terminal bytes, for driving the real binary.
std::string SessionKeys();

}  // namespace quelm::bench
