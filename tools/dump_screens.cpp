// Writes each of the program's nine screen images as a 4000-byte page file,
// <Name>.page, into the folder given, for tools/screen_to_png.py to draw.
#include <cstdio>
#include <string>

#include "screens/screens.h"

namespace {

struct NamedScreen {
  const char* name;
  const quelm::ScreenImage* image;
};

constexpr NamedScreen kScreens[] = {
    {"MainMenuScreen", &quelm::MainMenuScreen},
    {"DisclaimerScreen", &quelm::DisclaimerScreen},
    {"NetworkInfoScreen", &quelm::NetworkInfoScreen},
    {"ExitScreen", &quelm::ExitScreen},
    {"ApplicationFormScreen", &quelm::ApplicationFormScreen},
    {"ApplicationReadMeScreen", &quelm::ApplicationReadMeScreen},
    {"OrderFormScreen", &quelm::OrderFormScreen},
    {"OrderReadMeScreen", &quelm::OrderReadMeScreen},
    {"ViewerMenuScreen", &quelm::ViewerMenuScreen},
};

bool WritePage(const std::string& path, const quelm::ScreenImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  for (const NamedScreen& screen : kScreens) {
    const std::string path = std::string(argv[1]) + "/" + screen.name + ".page";
    if (!WritePage(path, *screen.image)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
