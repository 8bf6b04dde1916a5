// The source folders are layers: each includes only itself and the layers
// below it, so that no header is reached again through one that it includes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quelm {
namespace {

namespace fs = std::filesystem;

using Includes = std::map<std::string, std::set<std::string>>;

// The folders that each folder's files include, itself left out.
Includes FolderIncludes(const fs::path& source) {
  Includes includes;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    const std::string folder = fs::relative(entry.path(), source).begin()->string();
    if (entry.path().parent_path() == source) continue;  // the entry point
    includes[folder];
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      const std::string prefix = "#include \"";
      if (line.rfind(prefix, 0) != 0) continue;
      const std::size_t slash = line.find('/', prefix.size());
      if (slash == std::string::npos) continue;
      const std::string included = line.substr(prefix.size(), slash - prefix.size());
      if (included != folder) includes[folder].insert(included);
    }
  }
  return includes;
}

// A path of folders that leads from the folder back to itself, or nothing.
bool FindCycle(const Includes& includes, const std::string& folder,
               std::vector<std::string>& path) {
  for (const std::string& step : path) {
    if (step == folder) {
      path.push_back(folder);
      return true;
    }
  }
  path.push_back(folder);
  const auto found = includes.find(folder);
  if (found != includes.end()) {
    for (const std::string& next : found->second) {
      if (FindCycle(includes, next, path)) return true;
    }
  }
  path.pop_back();
  return false;
}

TEST(Layering, NoFolderIsIncludedBackByOneThatItIncludes) {
  const Includes includes = FolderIncludes(fs::path(QUELM_SOURCE_DIR) / "src");
  ASSERT_TRUE(includes.contains("shell") && includes.contains("forms"));
  for (const auto& [folder, included] : includes) {
    std::vector<std::string> path;
    if (!FindCycle(includes, folder, path)) continue;
    std::string shown;
    for (const std::string& step : path) shown += (shown.empty() ? "" : " -> ") + step;
    ADD_FAILURE() << "include cycle: " << shown;
  }
}

// The handlers share their state through a layer below them all.
TEST(Layering, TheSessionStateIncludesNoHandler) {
  const Includes includes = FolderIncludes(fs::path(QUELM_SOURCE_DIR) / "src");
  ASSERT_TRUE(includes.contains("session"));
  for (const char* handler : {"shell", "forms", "viewer", "screens"}) {
    EXPECT_FALSE(includes.at("session").contains(handler)) << handler;
  }
}

}  // namespace
}  // namespace quelm
