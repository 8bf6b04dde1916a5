// The art that the ANSI driver is measured on, and held to by its peer's test:
// the reference art, the public art carried in bench/corpus (with the two files
// of ours there), and the program's own pictures. A folder that is missing or
// empty is an error, never a smaller corpus.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelm::bench {

struct CorpusFile {
  std::string name;
  std::string bytes;  // as DOS's type would send them: up to the first Ctrl-Z
};

inline std::vector<CorpusFile> LoadCorpus(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  std::vector<CorpusFile> files;
  for (const std::string& folder : folders) {
    if (!fs::is_directory(folder))
      throw std::runtime_error("the corpus folder is missing: " + folder);
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::string ext = entry.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      // iCE colour art is often named .ice; it is the same kind of file.
      if (ext == ".ans" || ext == ".ice") paths.push_back(entry.path());
    }
    if (paths.empty())
      throw std::runtime_error("the corpus folder holds no .ans or .ice file: " + folder);
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
      std::ifstream file(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      files.push_back({path.filename().string(), bytes.substr(0, bytes.find('\x1a'))});
    }
  }
  return files;
}

}  // namespace quelm::bench
