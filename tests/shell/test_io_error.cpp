// The I/O error text: the error's number, the system's description (in Persian where the
// windows show it), what was being done and to which file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "ui/io_error.h"

namespace orv {
namespace {

class IOErrorTextTest : public ::testing::Test {
 protected:
  // Turns Persian system texts off after each test, so a test that switches them on does not leave
  // later tests reading Persian.
  void TearDown() override { SetPersianSystemTexts(false); }
};

// With Persian texts off, the message is built from the error number, the C library's description,
// the action and the path; switching them on changes every part except the number and the path.
TEST_F(IOErrorTextTest, NamesTheFileAndWhatWasBeingDone) {
  const std::error_code missing(ENOENT, std::generic_category());
  EXPECT_EQ(IOErrorText(missing, TFileAction::kReading, "/in/books.iso"),
            "I/O error 2 (No such file or directory) while reading /in/books.iso");
  SetPersianSystemTexts(true);
  EXPECT_EQ(IOErrorText(missing, TFileAction::kReading, "/in/books.iso"),
            "خطاي ورودي/خروجي 2 (چنين فايل يا پوشهاي وجود ندارد) هنگام خواندن /in/books.iso");
}

TEST_F(IOErrorTextTest, TheErrorsFilesMeetHavePersianTexts) {
  SetPersianSystemTexts(true);
  const struct {
    int value;
    const char* persian;
  } cases[] = {
      {EACCES, "اجازه دسترسي وجود ندارد"},
      {ENOSPC, "فضاي خالي روي ديسک باقي نمانده است"},
      {EISDIR, "اين نام يک پوشه است"},
      {EROFS, "ديسک فقط خواندني است"},
      {EIO, "خطاي ورودي/خروجي دستگاه"},
      {ELOOP, "پيوند نمادين پذيرفته نميشود"},
  };
  for (const auto& c : cases) {
    // Each value is checked under both the generic and the system category, so the Persian text
    // depends on the error value and not on which category carries it.
    EXPECT_EQ(SystemErrorText(std::error_code(c.value, std::generic_category())), c.persian);
    EXPECT_EQ(SystemErrorText(std::error_code(c.value, std::system_category())), c.persian);
  }
  // An error no file meets keeps the system's own text.
  const std::error_code other(EPROTO, std::generic_category());
  // EPROTO is not among the translated errors, so the result falls back to the error_code's own
  // message().
  EXPECT_EQ(SystemErrorText(other), other.message());
}

TEST_F(IOErrorTextTest, ThePersianLocaleIsFoundAsTheCLibraryFindsItsMessages) {
  const char* saved[3];
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string copies[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    // The setenv calls below can invalidate getenv's pointer, so the value is copied into
    // copies[i] and saved[i] points at that copy; nullptr records that the variable was unset.
    saved[i] = v ? (copies[i] = v).c_str() : nullptr;
  }
  const struct {
    const char* all;
    const char* messages;
    const char* lang;
    bool persian;
  } cases[] = {
      {"", "", "fa_IR.UTF-8", true},     {"", "", "en_US.UTF-8", false},
      {"C", "", "fa_IR.UTF-8", false},   {"", "fa_IR", "en_GB", true},
      {"", "", "fa", true},              {"", "", "fake", false},
      {"", "", "", false},
  };
  // The cases show the lookup order: a nonempty LC_ALL wins ("C" hides a Persian LANG), then
  // LC_MESSAGES, then LANG. An empty value counts as absent, and "fa" matches while "fake" does
  // not.
  for (const auto& c : cases) {
    setenv("LC_ALL", c.all, 1);
    setenv("LC_MESSAGES", c.messages, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(PersianLocale(), c.persian) << c.all << "/" << c.messages << "/" << c.lang;
  }
  // Restores or unsets each variable, so the process environment is unchanged for later tests.
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      setenv(names[i], saved[i], 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

}  // namespace
}  // namespace orv
