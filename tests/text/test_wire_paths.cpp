// Paths between this file system (UTF-8 names) and the wire (code page 1256), on real
// directories: the characters the code page writes with another's byte are found again, and
// the ones it cannot write at all are named.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "text/cp1256.h"
#include "text/wire_paths.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(WirePaths, AWirePathFindsTheDirectoryItWasWrittenFrom) {
  test::TempDir temp;
  // A Persian yeh, Persian digits, a directory inside another, a plain Latin name.
  const std::string names[] = {"کتابخانه ملی", "جلد ۱/بخش ۲", "books 2"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string local = temp / name + "/";
    fs::create_directories(local);
    const std::optional<std::string> wire = LocalPathToWire(local);
    ASSERT_TRUE(wire.has_value());
    EXPECT_EQ(*wire, Utf8ToCp1256(local));
    EXPECT_EQ(WirePathToLocal(*wire), local);
    // A relative path from a base directory.
    EXPECT_EQ(WirePathToLocal(Utf8ToCp1256(name), temp.path()), temp / name);
  }
  // Nothing there: the plain conversion, which names nothing either.
  EXPECT_EQ(WirePathToLocal(Utf8ToCp1256(temp / "نیست")), temp / "نيست");
  // Two names that travel alike: the one the plain conversion names when it is there, else
  // neither.
  fs::create_directories(temp / "دو\u06F1");
  fs::create_directories(temp / "دو1");
  EXPECT_EQ(WirePathToLocal(Utf8ToCp1256(temp / "دو\u06F1")), temp / "دو1");
  fs::create_directories(temp / "ی\u06F2");
  fs::create_directories(temp / "ي\u06F2");
  EXPECT_EQ(WirePathToLocal(Utf8ToCp1256(temp / "ی\u06F2")), temp / "ي2");
}

TEST(WirePaths, ACharacterTheCodePageLacksIsNamed) {
  std::string lacking;
  EXPECT_FALSE(LocalPathToWire("/data/书目/x", &lacking).has_value());
  EXPECT_EQ(lacking, "书");
  EXPECT_FALSE(LocalPathToWire("/data/\xF0\x9F\x93\x9A", &lacking).has_value());
  EXPECT_EQ(lacking, "\xF0\x9F\x93\x9A");
  EXPECT_EQ(LocalPathToWire("/data/what?/"), "/data/what?/");
}

}  // namespace
}  // namespace orv
