// The platform pieces under the launchers: the file-backed registry, dynamic libraries;
// and the launchers' own text helpers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "launcher/launcher.h"
#include "launcher/resources.h"
#include "text/utf.h"
#include "layout.h"
#include "platform/dynamic_library.h"

namespace orv {
namespace {

using platform::RegistryError;
using test::ReadText;
using test::WriteText;
namespace fs = std::filesystem;

// A sample file mixing CRLF and LF line ends, with comments starting with ';' or '#'. It has a
// header padded with spaces inside its brackets, '@' as a name, and a name with spaces around it.
// The reader must trim the header and the name.
const char* const kSample =
    "; the machine's registry\r\n"
    "[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\quellar32.exe]\r\n"
    "@=/opt/quellar/quellar32.exe\r\n"
    "Path=/opt/quellar\r\n"
    "\r\n"
    "# another key\n"
    "[  software\\other  ]\n"
    " Mixed Name = a=b \n";

// Keys and names match whatever their case. An empty name and "@" both reach the '@' line.
TEST(Registry, ReadsValuesIgnoringTheCaseOfKeysAndNames) {
  test::TempDir dir;
  const std::string file = dir / "registry";
  WriteText(file, kSample);
  struct Case {
    const char* key;
    const char* name;
    const char* value;
  } cases[] = {
      {"software\\microsoft\\windows\\currentversion\\app paths\\quellar32.exe", "",
       "/opt/quellar/quellar32.exe"},
      {"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP PATHS\\QUELLAR32.EXE", "@",
       "/opt/quellar/quellar32.exe"},
      {"software\\microsoft\\windows\\currentversion\\app paths\\quellar32.exe", "path",
       "/opt/quellar"},
      {"software\\other", "mixed name", " a=b "},  // a value stands as written
  };
  for (const Case& c : cases) {
    std::error_code ec;
    auto value = platform::ReadRegistryValue(file, c.key, c.name, ec);
    ASSERT_TRUE(value) << c.key << " " << c.name << ": " << ec.message();
    EXPECT_EQ(*value, c.value);
  }
}

// Each failure sets its own code. A missing file gives the system's errc, a missing key gives
// kNoKey, and a key without the named line gives kNoValue. Here the key software\other has no '@'
// line.
TEST(Registry, TellsAMissingFileKeyAndValueApart) {
  test::TempDir dir;
  std::error_code ec;
  EXPECT_FALSE(platform::ReadRegistryValue(dir / "none", "software\\other", "", ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  WriteText(dir / "registry", kSample);
  EXPECT_FALSE(platform::ReadRegistryValue(dir / "registry", "software\\absent", "", ec));
  EXPECT_EQ(ec, RegistryError::kNoKey);
  EXPECT_FALSE(platform::ReadRegistryValue(dir / "registry", "software\\other", "", ec));
  EXPECT_EQ(ec, RegistryError::kNoValue);
}

// Four damaged shapes are tried: a line that is neither header nor name=value, a value before any
// header, an empty header, and an unclosed bracket. Reading and writing must both fail with
// kDamaged, and the write must leave the file's bytes untouched.
TEST(Registry, NeitherReadsNorRewritesADamagedFile) {
  for (const char* damaged : {"[k]\n@=v\njunk\n", "@=v\n[k]\n", "[]\n@=v\n", "[k\n@=v\n"}) {
    SCOPED_TRACE(damaged);
    test::TempDir dir;
    const std::string file = dir / "registry";
    WriteText(file, damaged);
    std::error_code ec;
    EXPECT_FALSE(platform::ReadRegistryValue(file, "k", "", ec));
    EXPECT_EQ(ec, RegistryError::kDamaged);
    EXPECT_FALSE(platform::WriteRegistryValue(file, "k", "", "new", ec));
    EXPECT_EQ(ec, RegistryError::kDamaged);
    EXPECT_EQ(ReadText(file), damaged);
  }
}

// The first write creates the missing directories and writes LF line ends. Against kSample, a
// replaced value keeps its place and a new name goes right under its key's header. A new key is
// appended after a blank line, and deleting Path drops its line. Deleting from an absent key still
// succeeds. Every CRLF is rewritten as LF, while untouched lines keep their spacing.
TEST(Registry, WritesChangeOnlyTheirOwnLines) {
  test::TempDir dir;
  const std::string file = dir / "sub/dir/registry";  // created with its directory
  std::error_code ec;
  ASSERT_TRUE(platform::WriteRegistryValue(file, "software\\a", "", "/one", ec)) << ec.message();
  EXPECT_EQ(ReadText(file), "[software\\a]\n@=/one\n");

  WriteText(file, kSample);
  const std::string key = "software\\microsoft\\windows\\currentversion\\app paths\\quellar32.exe";
  ASSERT_TRUE(platform::WriteRegistryValue(file, key, "@", "/new/quellar32.exe", ec));
  ASSERT_TRUE(platform::WriteRegistryValue(file, "software\\other", "Extra", "1", ec));
  ASSERT_TRUE(platform::WriteRegistryValue(file, "software\\third", "", "3", ec));
  ASSERT_TRUE(platform::DeleteRegistryValue(file, key, "PATH", ec));
  ASSERT_TRUE(platform::DeleteRegistryValue(file, "software\\absent", "", ec));
  EXPECT_EQ(ReadText(file),
            "; the machine's registry\n"
            "[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\quellar32.exe]\n"
            "@=/new/quellar32.exe\n"
            "\n"
            "# another key\n"
            "[  software\\other  ]\n"
            "Extra=1\n"
            " Mixed Name = a=b \n"
            "\n"
            "[software\\third]\n"
            "@=3\n");
}

// These are an empty key, a name holding '=', a newline in a value or key, and a name starting
// with '['. Each is refused with kBadName before the file is created.
TEST(Registry, RefusesWhatALineCannotHold) {
  test::TempDir dir;
  const std::string file = dir / "registry";
  struct Case {
    const char* key;
    const char* name;
    const char* value;
  } cases[] = {
      {"", "", "v"}, {"k", "a=b", "v"}, {"k", "", "two\nlines"}, {"k\n", "", "v"}, {"k", "[x", "v"},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    EXPECT_FALSE(platform::WriteRegistryValue(file, c.key, c.name, c.value, ec));
    EXPECT_EQ(ec, RegistryError::kBadName);
  }
  EXPECT_FALSE(fs::exists(file));
}

// The overwrite flag 1 replaces any value already set. After unsetenv, the fixed default path is
// returned.
TEST(Registry, MachineFileFollowsTheEnvironment) {
  ::setenv("ORVANE_REGISTRY", "/somewhere/registry", 1);
  EXPECT_EQ(platform::MachineRegistryFile(), "/somewhere/registry");
  ::unsetenv("ORVANE_REGISTRY");
  EXPECT_EQ(platform::MachineRegistryFile(), "/etc/orvane/registry");
}

// This library exports its entry under another name, so "qlmain" is not found. The renamed
// function returns its first argument, 3. After Free the handle reports unloaded and lookups
// return null.
TEST(DynamicLibrary, LoadsByPathAndLooksUpByName) {
  std::string error;
  auto lib = platform::DynamicLibrary::Load(FAKE_FRONT_NO_ENTRY_DLL, &error);
  ASSERT_TRUE(lib.IsLoaded()) << error;
  EXPECT_EQ(lib.Symbol("qlmain"), nullptr);
  using Proc = int (*)(int, const char16_t* const*);
  auto proc = reinterpret_cast<Proc>(lib.Symbol("qlmain_renamed"));
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc(3, nullptr), 3);
  lib.Free();
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_EQ(lib.Symbol("qlmain_renamed"), nullptr);
}

// A bare name is tried only in the current directory, as the error naming "./libc.so.6" shows. A
// missing absolute path fails with a non-empty error too.
TEST(DynamicLibrary, NeverSearchesForABareName) {
  std::string error;
  // The system has this library, but not in the current directory.
  EXPECT_FALSE(platform::DynamicLibrary::Load("libc.so.6", &error).IsLoaded());
  EXPECT_NE(error.find("./libc.so.6"), std::string::npos) << error;
  EXPECT_FALSE(platform::DynamicLibrary::Load("/no/such/qlcl32.dll", &error).IsLoaded());
  EXPECT_FALSE(error.empty());
}

TEST(DynamicLibrary, KnowsTheRunningExecutable) {
  // Links in the executable's path must come back resolved, matching the canonical form of
  // /proc/self/exe.
  EXPECT_EQ(platform::ModuleFileName(), fs::canonical("/proc/self/exe").string());
}

// Each string, the empty one included, must survive the round trip through UTF-16. A four-byte
// sequence becomes two UTF-16 units.
TEST(WideText, ConvertsBothWaysAndRejectsMalformedText) {
  for (const std::string utf8 : {"qlzip", "فایل.txt", "\xF0\x9F\x98\x80", ""}) {
    auto wide = Utf8ToUtf16Strict(utf8);
    ASSERT_TRUE(wide) << utf8;
    EXPECT_EQ(Utf16ToUtf8Strict(*wide), utf8);
  }
  EXPECT_EQ(*Utf8ToUtf16Strict("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
  // These are an overlong form, an encoded surrogate, a cut-off sequence, a byte never valid in
  // UTF-8, and a continuation byte with no lead. Each yields a result that tests false.
  for (const std::string bad : {"\xC0\x80", "\xED\xA0\x80", "\xE2\x82", "\xFF", "a\x80"}) {
    EXPECT_FALSE(Utf8ToUtf16Strict(bad));
  }
  // A lone high surrogate at the end fails, and so does a low surrogate with no high one before
  // it.
  EXPECT_FALSE(Utf16ToUtf8Strict(u"\xD800"));
  EXPECT_FALSE(Utf16ToUtf8Strict(u"\xDC00x"));
}

// Slots are filled in order with program path, number and path. A template with fewer slots leaves
// later arguments unused, so "ignored" never appears. "%%" becomes "%", while "%q" stays as
// written. Id 1 has no resource.
TEST(LauncherReport, FillsTheTemplatesInOrder) {
  EXPECT_EQ(launcher::FormatReport(*launcher::LoadStringResource(launcher::kMsgMissing),
                                   "/usr/bin/qlzip", 172, "/opt/q/qlcl32.dll"),
            "ERROR(/usr/bin/qlzip,172): missing /opt/q/qlcl32.dll\n"
            "The Quellar Command Line Support Add-On has not been properly set up.\n"
            "Please re-install the software\n");
  EXPECT_EQ(launcher::FormatReport(*launcher::LoadStringResource(launcher::kMsgNotInstalled),
                                   "/usr/bin/qlunzip", 139, "ignored"),
            "ERROR(/usr/bin/qlunzip,139): Quellar is not installed.\n"
            "You must install Quellar in order to use the Quellar Command Line Support Add-On\n");
  EXPECT_EQ(launcher::FormatReport("100%% %s %q", "a", 1, "b"), "100% a %q");
  EXPECT_FALSE(launcher::LoadStringResource(1));
}

}  // namespace
}  // namespace orv
