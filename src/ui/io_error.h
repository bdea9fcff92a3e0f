#pragma once
// The text of an input/output error as the administrator sees it: "I/O error N", the system's
// description of it, what was being done and to which file, for example
//   I/O error 2 (No such file or directory) while reading /srv/in/books.iso
//   خطاي ورودي/خروجي 2 (چنين فايل يا پوشهاي وجود ندارد) هنگام خواندن /srv/in/books.iso
// The windows give the whole text in Persian (the file's name aside); the console gives it in
// English unless the locale is Persian.

#include <string>
#include <string_view>
#include <system_error>

namespace orv {

// What was being done to the file.
enum class TFileAction {
  kOpening,
  kReading,
  kWriting,
  kCreating,
  kRenaming,
  kDeleting,
  kCopying,
  kListing,          // reading a directory's entries
  kMakingDirectory,
  kSaving,           // flushing what was written to the disk
};

std::string IOErrorText(const std::error_code& ec, TFileAction action, std::string_view file);
// The same without the action and the file, where the message names them itself.
// "I/O error", or its Persian words when Persian texts are chosen; and what was being done
// ("while reading"), in the same language. For the texts of errors without a number.
std::string_view IOErrorWords();
std::string_view FileActionText(TFileAction action);

// The system's description of an error, in Persian when Persian texts are chosen (for the
// errors files meet; others keep the system's own text).
std::string SystemErrorText(const std::error_code& ec);

// Chooses the language of the system's descriptions: Persian for the windows, and for the
// console when its locale is Persian. English until chosen.
void SetPersianSystemTexts(bool persian);
bool PersianSystemTexts();
// Whether the locale of the environment (LC_ALL, LC_MESSAGES, LANG) is Persian.
bool PersianLocale();
// A file or directory refused as unsafe (platform/safe_dir.h) gets the reason in words
// instead of a number.
std::string IOErrorText(const std::error_code& ec);

// Why a file or a directory was refused as unsafe (a link, a pipe, another account's
// directory...); "" for any other error.
std::string SafetyReasonText(const std::error_code& ec);
// A path that is not used, and why: the path (between left-to-right marks) and the reason,
// the unsafe ones in words, any other error as IOErrorText gives it.
std::string RefusedPathText(const std::string& path, const std::error_code& ec);

}  // namespace orv
