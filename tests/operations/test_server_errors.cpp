// The server's error texts and the two ways a failed request is shown.
#include <gtest/gtest.h>

#include "requests/server_errors.h"
#include "support/scripted_ui.h"

namespace orv::test {
namespace {

// The header line every message starts with, here for number 7; the case for 7 appends only its
// second line to it.
const std::string kFirstLine7 = "خطاي شماره7 هنگام اجراي درخواست در \"سرور\"";

// A message is the header line with the number, then CRLF and the error's text when one exists.
// Numbers 0, 222 and 65535 get the header alone, and 65000 gets an empty message.
TEST(ServerErrorsTest, MessageByNumber) {
  struct Case {
    uint16_t number;
    std::string message;
  } cases[] = {
      {7, kFirstLine7 + "\r\nدرخواست مفهوم نيست (UnknownCommand)"},
      {0, "خطاي شماره0 هنگام اجراي درخواست در \"سرور\""},
      {222, "خطاي شماره222 هنگام اجراي درخواست در \"سرور\""},
      {65535, "خطاي شماره65535 هنگام اجراي درخواست در \"سرور\""},
      {1, "خطاي شماره1 هنگام اجراي درخواست در \"سرور\"\r\n"
          "حافظه سرور براي انجام درخواست کافي نميباشد."},
      {18, "خطاي شماره18 هنگام اجراي درخواست در \"سرور\"\r\n"
           "نتيجه عمليات قبلي در سرور قابل شناسايي نميباشد (به \"درخواست\" ديگري نسبت داده شده "
           "است)."},
      // The text ends in a space.
      {140, "خطاي شماره140 هنگام اجراي درخواست در \"سرور\"\r\n"
            "خطا در فهرست فرزندان پايگاه پدر (شماره ويژه پايگاه پدر در پايگاههاي فرزند يافت "
            "نشد). "},
      {221, "خطاي شماره221 هنگام اجراي درخواست در \"سرور\"\r\n"
            "فايل حاوي مشخصات متناظر در آرشيو استفاده کنندگان يافت نشد."},
      {65000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(ServerErrorMessage(c.number), c.message);
  }
}

// ServerErrorText is empty at 0 and at 222 but not for any number the loop visits.
TEST(ServerErrorsTest, EveryNumberFromOneTo221HasItsWholeText) {
  EXPECT_TRUE(ServerErrorText(0).empty());
  EXPECT_TRUE(ServerErrorText(222).empty());
  for (uint16_t n = 1; n <= kServerErrorCount; ++n) {
    SCOPED_TRACE(n);
    std::string_view text = ServerErrorText(n);
    ASSERT_FALSE(text.empty());
    // Every message fits in 255 characters, although most take more than 255 bytes: none
    // loses the end of its text.
    std::string message = ServerErrorMessage(n);
    ASSERT_GE(message.size(), text.size());
    // The whole text must be the message's tail, so no cut inside ServerErrorMessage reaches the
    // text.
    EXPECT_EQ(message.substr(message.size() - text.size()), text);
  }
  // Number 27's message is longer than 255 bytes and still passes the loop above, so the limit
  // counts characters, not bytes.
  EXPECT_GT(ServerErrorMessage(27).size(), 255u);
}

TEST(ServerErrorsTest, CutsByCharactersNeverInsideOne) {
  std::string persian;
  for (int i = 0; i < 150; ++i) persian += "آب";  // 300 characters, 600 bytes
  // Each of these characters takes two bytes, so 255 characters come to 510 bytes.
  EXPECT_EQ(CutToCharacters(persian, 255).size(), 510u);
  // With one-byte characters, characters and bytes coincide.
  EXPECT_EQ(CutToCharacters(std::string(300, 'x'), 255), std::string(255, 'x'));
  // With a limit of 2, "a" and the whole two-byte sequence after it are kept (3 bytes), and "c" is
  // dropped.
  EXPECT_EQ(CutToCharacters("a\xD8\xA8" "c", 2), "a\xD8\xA8");
  // A string shorter than the limit comes back unchanged.
  EXPECT_EQ(CutToCharacters("short", 255), "short");
}

TEST(ServerErrorsTest, ShowServerErrorUsesTheProgramsErrorDialog) {
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "UnknownCommand");
  // The message for 65000 is empty, so only the call for 7 opens a dialog.
  ShowServerError(7);
  ShowServerError(65000);  // shows nothing
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, ServerErrorMessage(7));
  EXPECT_EQ(ui.shown[0].buttons, mbOK);
  EXPECT_EQ(ui.shown[0].style, kStyleProgram);
}

TEST(ServerErrorsTest, ShowClientErrorUsesTheSystemsDialog) {
  ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "");
  // A client error is a fixed English text with the number in it, shown in the system's dialog
  // style instead of the program's.
  ShowClientError(143);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Client Internal Error Number 143 (Request Execution Aborted).");
  EXPECT_EQ(ui.shown[0].buttons, mbOK);
  EXPECT_EQ(ui.shown[0].style, kStyleSystem);
}

}  // namespace
}  // namespace orv::test
