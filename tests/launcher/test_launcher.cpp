// The launchers qlzip and qlunzip run as child processes against install directories and
// registry files laid out for each case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "layout.h"

namespace orv::test {
namespace {

const std::vector<std::string> kBothReal = {ENGINE_DLL, FRONT_DLL};
const std::vector<std::string> kBothFake = {FAKE_ENGINE_DLL, FAKE_FRONT_DLL};

// A directory under root whose path, with its trailing separator, is exactly `length`
// characters long.
std::string DirectoryOfLength(const std::string& root, size_t length) {
  std::string path = root;
  while (path.size() + 1 < length) {
    size_t need = length - 1 - path.size();  // characters still to add, separators included
    size_t part = std::min<size_t>(need - 1, 100);
    if (need - 1 - part == 1) --part;  // never leave room for a bare separator
    path += "/" + std::string(part, 'd');
  }
  fs::create_directories(path);
  EXPECT_EQ(path.size() + 1, length);
  return path;
}

// The length tests need room below the temporary directory.
#define SKIP_WHEN_TEMP_PATH_IS_LONG()                                                   \
  do {                                                                                  \
    if (LauncherWorld().root().size() > 200) GTEST_SKIP() << "temporary path too long"; \
  } while (0)

void ExpectFailure(const ChildResult& r, const std::string& report) {
  EXPECT_EQ(r.exit_code, 254);
  EXPECT_EQ(r.out, report);
  EXPECT_EQ(r.err, "");
}

TEST(Launcher, ReportsNotInstalledBeforeLookingForLibraries) {
  SKIP_WHEN_TEMP_PATH_IS_LONG();
  struct Case {
    const char* what;
    std::function<void(LauncherWorld&)> setup;
  };
  const Case cases[] = {
      {"no registry file", [](LauncherWorld&) {}},
      {"another key only",
       [](LauncherWorld& w) {
         std::error_code ec;
         platform::WriteRegistryValue(w.registry(), "software\\other", "", w / "x", ec);
       }},
      {"the key without its default value",
       [](LauncherWorld& w) {
         std::error_code ec;
         platform::WriteRegistryValue(w.registry(), launcher::kAppPathsKey, "Path",
                                      w.Install(w / "inst", kBothReal), ec);
       }},
      {"a directory registered",
       [](LauncherWorld& w) {
         w.Install(w / "inst", kBothReal);
         w.Register(w / "inst");
       }},
      {"a missing file registered",
       [](LauncherWorld& w) {
         fs::remove(w.Install(w / "inst", kBothReal));
         w.Register(w / "inst/quellar32.exe");
       }},
      {"a relative path registered",
       [](LauncherWorld& w) {
         w.Install(w / "inst", kBothReal);
         w.Register("inst/quellar32.exe");
       }},
      {"a path of 260 characters, too long to read",
       [](LauncherWorld& w) {
         std::string exe = w.Install(DirectoryOfLength(w.root(), 247), kBothReal);
         ASSERT_EQ(exe.size(), 260u);
         w.Register(exe);
       }},
      {"a damaged registry file",
       [](LauncherWorld& w) {
         WriteText(w.registry(), std::string("not a registry line\n[") + launcher::kAppPathsKey +
                                     "]\n@=" + w.Install(w / "inst", kBothReal) + "\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherWorld w;
    c.setup(w);
    // Libraries that would load beside the launchers: the registry still comes first.
    for (const auto& lib : kBothFake) CopyInto(lib, w.bin());
    for (const char* tool : {"qlzip", "qlunzip"}) {
      ExpectFailure(w.Run(tool, {"archive.zip", "file"}), NotInstalledReport(w.Launcher(tool)));
    }
  }
}

TEST(Launcher, ReportsNotInstalledForARegisteredPathShorterThanTheExecutablesName) {
  // A file whose path has 12 characters, one less than "quellar32.exe".
  std::string short_path = "/tmp/qXXXXXX";
  int fd = ::mkstemp(short_path.data());
  if (fd < 0) GTEST_SKIP() << "/tmp is not writable";
  ::close(fd);
  LauncherWorld w;
  w.Register(short_path);
  ChildResult r = w.Run("qlzip");
  fs::remove(short_path);
  ExpectFailure(r, NotInstalledReport(w.Launcher("qlzip")));
}

TEST(Launcher, LimitsTheLengthOfLibraryPathsInTheInstallDirectory) {
  SKIP_WHEN_TEMP_PATH_IS_LONG();
  struct Case {
    size_t dir_length;  // with the trailing separator
    std::vector<std::string> libraries;
    std::string missing;  // the library named in the report; "" when the launch succeeds
  } cases[] = {
      {251, {}, "qlcl32.dll"},
      {250, {ENGINE_DLL}, "qlcline.dll"},
      {249, {ENGINE_DLL, FAKE_FRONT_DLL}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir_length);
    LauncherWorld w;
    const std::string dir = DirectoryOfLength(w.root(), c.dir_length);
    // The registered file's own name does not count: only its directory is kept.
    for (const auto& lib : c.libraries) CopyInto(lib, dir);
    WriteText(dir + "/q", "");
    w.Register(dir + "/q");
    ChildResult r = w.Run("qlzip");
    if (c.missing.empty()) {
      EXPECT_EQ(r.exit_code, 42);
      EXPECT_EQ(r.out, "fake qlmain(1, {qlzip, null})\n");
    } else {
      ExpectFailure(r, MissingReport(w.Launcher("qlzip"), 166, c.missing));
    }
  }
}

TEST(Launcher, ReportsALibraryThatFailsToLoadWithThePathTried) {
  struct Case {
    const char* what;
    std::vector<std::string> libraries;
    bool damaged_engine;
    const char* missing;
  } cases[] = {
      {"no libraries", {}, false, "qlcl32.dll"},
      {"the engine only", {ENGINE_DLL}, false, "qlcline.dll"},
      {"a damaged engine", {FRONT_DLL}, true, "qlcl32.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherWorld w;
    w.Register(w.Install(w / "inst", c.libraries));
    if (c.damaged_engine) WriteText(w / "inst/qlcl32.dll", "not a library\n");
    ExpectFailure(w.Run("qlunzip", {"-t", "a.zip"}),
                  MissingReport(w.Launcher("qlunzip"), 172, w / "inst/" + c.missing));
  }
}

TEST(Launcher, ReportsAFrontLibraryWithoutTheEntryPoint) {
  {
    LauncherWorld w;
    w.Register(w.Install(w / "inst", {ENGINE_DLL, FAKE_FRONT_NO_ENTRY_DLL}));
    ExpectFailure(w.Run("qlzip"), MissingReport(w.Launcher("qlzip"), 178, "qlcline.dll"));
  }
  {
    LauncherWorld w;  // the same when the libraries come from beside the launcher
    w.Register(w.Install(w / "inst", kBothReal));
    CopyInto(FAKE_ENGINE_DLL, w.bin());
    CopyInto(FAKE_FRONT_NO_ENTRY_DLL, w.bin());
    ExpectFailure(w.Run("qlunzip"), MissingReport(w.Launcher("qlunzip"), 178, "qlcline.dll"));
  }
}

TEST(Launcher, PassesItsToolNameAloneAndExitsWithTheEntryPointsResult) {
  LauncherWorld w;
  w.Register(w.Install(w / "inst", kBothReal));
  // Both libraries beside the launcher: they are used, not the installed ones.
  for (const auto& lib : kBothFake) CopyInto(lib, w.bin());
  struct Case {
    const char* tool;
    const char* result;
    int exit_code;
  } cases[] = {{"qlzip", "", 42}, {"qlunzip", "0", 0}, {"qlzip", "7", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.result);
    ChildResult r =
        w.Run(c.tool, {"-t", "archive.zip", "more"}, "", {{"FAKE_QLMAIN_RESULT", c.result}});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, std::string("fake qlmain(1, {") + c.tool + ", null})\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(Launcher, LoadsBothLibrariesFromTheInstallDirectoryWhenOneIsMissingBesideIt) {
  // A fake beside the launcher would show itself if anything still used it; the installed
  // engine answers the empty command line with its usage text instead.
  for (const char* lone : {FAKE_ENGINE_DLL, FAKE_FRONT_DLL}) {
    SCOPED_TRACE(lone);
    LauncherWorld w;
    w.Register(w.Install(w / "inst", kBothReal));
    CopyInto(lone, w.bin());
    ChildResult r = w.Run("qlzip");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qlzip: usage: qlzip ARCHIVE PATH...\n");
  }
}

TEST(Launcher, DoesNotLookBesideItselfWhenItsOwnPathIsTooLongToHold) {
  SKIP_WHEN_TEMP_PATH_IS_LONG();
  LauncherWorld w;
  const std::string dir = DirectoryOfLength(w.root(), 300);
  CopyInto(QLZIP_EXE, dir);
  const std::string launcher = dir + "/qlzip";
  const std::map<std::string, std::string> env = {{"ORVANE_REGISTRY", w.registry()}};
  // Its reports show as much of its path as the report holds.
  ExpectFailure(RunChild(launcher, {}, w.root(), env), NotInstalledReport(launcher.substr(0, 260)));
  // Fakes beside it stay unused: the installed libraries answer.
  for (const auto& lib : kBothFake) CopyInto(lib, dir);
  w.Register(w.Install(w / "inst", kBothReal));
  ChildResult r = RunChild(launcher, {}, w.root(), env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "qlzip: usage: qlzip ARCHIVE PATH...\n");
}

}  // namespace
}  // namespace orv::test
