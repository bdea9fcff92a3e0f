/*
 * Builds the texts shown for file and system errors, in Persian or English according to one
 * process-wide flag. SystemErrorText translates errno values through a table and falls back to the
 * library message. IOErrorText combines the I/O words, the number and that message, and its file
 * variant adds the action and the file. Errors of the platform's safety category skip all this and
 * get a fixed Persian reason.
 */
#include "ui/io_error.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/safe_dir.h"

namespace orv {
namespace {

// The flag is atomic so that any thread may read it; it starts false, so texts stay English until
// SetPersianSystemTexts(true).
std::atomic<bool> g_persian{false};

// Pairs an errno value with its Persian wording; the table is searched in order.
struct TErrnoText {
  int value;
  std::string_view persian;
};

// The errors that files and directories meet.
constexpr TErrnoText kPersianTexts[] = {
    {EPERM, "اين عمل مجاز نيست"},
    {ENOENT, "چنين فايل يا پوشهاي وجود ندارد"},
    {EIO, "خطاي ورودي/خروجي دستگاه"},
    {ENXIO, "دستگاه يا آدرس وجود ندارد"},
    {EBADF, "شماره فايل نادرست است"},
    {ENOMEM, "حافظه کافي نيست"},
    {EACCES, "اجازه دسترسي وجود ندارد"},
    {EBUSY, "دستگاه يا منبع در حال استفاده است"},
    {EEXIST, "فايل از قبل وجود دارد"},
    {EXDEV, "انتقال فايل از يک ديسک به ديسک ديگر ممکن نيست"},
    {ENOTDIR, "بخشي از مسير پوشه نيست"},
    {EISDIR, "اين نام يک پوشه است"},
    {EINVAL, "مقدار نادرست"},
    {ENFILE, "تعداد فايلهاي باز سيستم بيش از حد است"},
    {EMFILE, "تعداد فايلهاي باز بيش از حد است"},
    {ETXTBSY, "فايل در حال اجرا است"},
    {EFBIG, "فايل بيش از حد بزرگ است"},
    {ENOSPC, "فضاي خالي روي ديسک باقي نمانده است"},
    {ESPIPE, "جابجايي در اين فايل ممکن نيست"},
    {EROFS, "ديسک فقط خواندني است"},
    {EMLINK, "تعداد پيوندها بيش از حد است"},
    {EPIPE, "ارتباط با برنامه ديگر قطع شده است"},
    {ENAMETOOLONG, "نام فايل بيش از حد طولاني است"},
    {ENOTEMPTY, "پوشه خالي نيست"},
    {ELOOP, "پيوند نمادين پذيرفته نميشود"},
    {EOVERFLOW, "مقدار براي نوع داده بيش از حد بزرگ است"},
    {ENOTSUP, "اين عمل پشتيباني نميشود"},
    {ETIMEDOUT, "زمان انتظار به پايان رسيد"},
    {ESTALE, "فايل شبکه ديگر معتبر نيست"},
    {EDQUOT, "سهميه ديسک به پايان رسيده است"},
    {EAGAIN, "منبع موقتا در دسترس نيست"},
    {EINTR, "عمل قطع شد"},
};

// A value outside the enum gives an empty view, so the sentence just lacks its action words.
std::string_view ActionText(TFileAction action, bool persian) {
  switch (action) {
    case TFileAction::kOpening:
      return persian ? "هنگام باز کردن" : "while opening";
    case TFileAction::kReading:
      return persian ? "هنگام خواندن" : "while reading";
    case TFileAction::kWriting:
      return persian ? "هنگام نوشتن" : "while writing";
    case TFileAction::kCreating:
      return persian ? "هنگام ايجاد" : "while creating";
    case TFileAction::kRenaming:
      return persian ? "هنگام تغيير نام" : "while renaming";
    case TFileAction::kDeleting:
      return persian ? "هنگام حذف" : "while deleting";
    case TFileAction::kCopying:
      return persian ? "هنگام کپي" : "while copying";
    case TFileAction::kListing:
      return persian ? "هنگام خواندن فهرست" : "while listing";
    case TFileAction::kMakingDirectory:
      return persian ? "هنگام ايجاد پوشه" : "while creating the directory";
    case TFileAction::kSaving:
      return persian ? "هنگام ذخيره" : "while saving";
  }
  return {};
}

// Accepts exactly "fa", or "fa" followed by '_', '.' or '@'. So "fa_IR.UTF-8" counts as Persian,
// while "fr" and "far" do not.
bool PersianName(const char* value) {
  return value && value[0] == 'f' && value[1] == 'a' &&
         (value[2] == '\0' || value[2] == '_' || value[2] == '.' || value[2] == '@');
}

}  // namespace

void SetPersianSystemTexts(bool persian) { g_persian = persian; }

std::string_view IOErrorWords() { return g_persian ? "خطاي ورودي/خروجي" : "I/O error"; }
std::string_view FileActionText(TFileAction action) { return ActionText(action, g_persian); }
bool PersianSystemTexts() { return g_persian; }

// An empty variable is skipped, but a set one decides alone: LC_ALL=C with LANG=fa_IR gives false.
bool PersianLocale() {
  // The first of these that is set and not empty decides, as for the C library's messages.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return PersianName(value);
  }
  return false;
}

std::string SystemErrorText(const std::error_code& ec) {
  // Only the generic and system categories are looked up in the errno table; other categories keep
  // their own message.
  if (g_persian && (ec.category() == std::generic_category() ||
                    ec.category() == std::system_category())) {
    for (const TErrnoText& t : kPersianTexts) {
      if (t.value == ec.value()) return std::string(t.persian);
    }
  }
  // An errno missing from the table falls back to the library's untranslated text.
  return ec.message();
}

std::string SafetyReasonText(const std::error_code& ec) {
  // An empty result means the error is not a safety error, and both IOErrorText overloads test for
  // exactly that.
  if (ec.category() != platform::SafetyCategory()) return "";
  switch (static_cast<platform::TUnsafe>(ec.value())) {
    case platform::TUnsafe::kLink:
      return "پيوند نمادين (symbolic link) است و دنبال نميشود";
    case platform::TUnsafe::kNotRegular:
      return "فايل عادي نيست (لوله، دستگاه يا سوکت) و باز نميشود";
    case platform::TUnsafe::kNotDirectory:
      return "دايرکتوري نيست";
    case platform::TUnsafe::kForeignOwner:
      return "متعلق به کاربر ديگري است";
    case platform::TUnsafe::kWritableByOthers:
      return "کاربران ديگر امکان نوشتن در آن را دارند";
    case platform::TUnsafe::kOpenToOthers:
      return "براي کاربران ديگر باز است (فقط براي مالک آن: chmod 600)";
    case platform::TUnsafe::kUnsafeName:
      return "نام ساده يک فايل نيست";
  }
  return ec.message();
}

std::string IOErrorText(const std::error_code& ec) {
  if (std::string reason = SafetyReasonText(ec); !reason.empty()) return reason;
  // The raw number is always shown; the text in parentheses appears only when the message is not
  // empty.
  std::string text = std::string(IOErrorWords()) + ' ' + std::to_string(ec.value());
  const std::string what = SystemErrorText(ec);
  if (!what.empty()) text += " (" + what + ")";
  return text;
}

std::string IOErrorText(const std::error_code& ec, TFileAction action, std::string_view file) {
  // A file refused as unsafe: the file and why, in words.
  if (std::string reason = SafetyReasonText(ec); !reason.empty()) {
    // A safety reason replaces the number, the message and the action: only the file and the
    // reason are shown.
    return std::string(file) + ": " + reason;
  }
  const bool persian = g_persian;
  // The result reads: I/O words, number, message, action words, then the file.
  std::string text = IOErrorText(ec);
  text += ' ';
  text += ActionText(action, persian);
  text += ' ';
  // The windows isolate the path's left-to-right run when they show the message.
  text += file;
  return text;
}

std::string RefusedPathText(const std::string& path, const std::error_code& ec) {
  // Left-to-right marks keep the path from being reordered into the Persian words around it. The
  // closing words are Persian whatever the flag.
  return "\u200e" + path + "\u200e: " + IOErrorText(ec) + "؛ بکار نميرود.";
}

}  // namespace orv
