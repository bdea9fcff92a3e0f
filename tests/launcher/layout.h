#pragma once
// A world for one launcher test in a temporary directory: copies of the launchers in
// bin/, a registry file of its own, and helpers to lay out install directories.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "launcher/launcher.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace orv::test {

namespace fs = std::filesystem;

inline void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void CopyInto(const std::string& file, const std::string& dir,
                     const std::string& name = "") {
  fs::create_directories(dir);
  fs::copy_file(file, fs::path(dir) / (name.empty() ? fs::path(file).filename() : fs::path(name)),
                fs::copy_options::overwrite_existing);
}

// The reports the launchers print.
inline std::string NotInstalledReport(const std::string& launcher) {
  return "ERROR(" + launcher +
         ",139): Quellar is not installed.\n"
         "You must install Quellar in order to use the Quellar Command Line Support Add-On\n";
}

inline std::string MissingReport(const std::string& launcher, int location,
                                 const std::string& item) {
  return "ERROR(" + launcher + "," + std::to_string(location) + "): missing " + item +
         "\nThe Quellar Command Line Support Add-On has not been properly set up.\n"
         "Please re-install the software\n";
}

class LauncherWorld {
 public:
  LauncherWorld() : root_(fs::canonical(dir_.path()).string()) {}

  const std::string& root() const { return root_; }
  std::string operator/(const std::string& name) const { return root_ + "/" + name; }
  std::string registry() const { return root_ + "/registry"; }
  std::string bin() const { return root_ + "/bin"; }

  // The path of this world's copy of a launcher ("qlzip" or "qlunzip").
  std::string Launcher(const std::string& tool) {
    const std::string path = bin() + "/" + tool;
    if (!fs::exists(path)) CopyInto(tool == "qlzip" ? QLZIP_EXE : QLUNZIP_EXE, bin());
    return path;
  }

  // Lays out an install directory holding quellar32.exe and the libraries given.
  std::string Install(const std::string& dir, const std::vector<std::string>& libraries) {
    CopyInto(QUELLAR_EXE, dir);
    for (const auto& lib : libraries) CopyInto(lib, dir);
    return dir + "/quellar32.exe";
  }

  void Register(const std::string& path) {
    std::error_code ec;
    ASSERT_TRUE(platform::WriteRegistryValue(registry(), launcher::kAppPathsKey, "", path, ec))
        << ec.message();
  }

  ChildResult Run(const std::string& tool, const std::vector<std::string>& args = {},
                  const std::string& cwd = "", std::map<std::string, std::string> env = {}) {
    env.emplace("ORVANE_REGISTRY", registry());
    return RunChild(Launcher(tool), args, cwd.empty() ? root_ : cwd, env);
  }

 private:
  TempDir dir_;
  std::string root_;
};

}  // namespace orv::test
