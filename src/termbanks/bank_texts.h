#pragma once
// The messages of the term banks and word lists (UTF-8).

#include <string>
#include <string_view>

namespace orv::bank_text {

// The bank files.
constexpr std::string_view kIndexAccessError = "خطا در دستيابي به فايل انديس بانک عبارت.\r\n";
constexpr std::string_view kIndexSignatureError = "خطا در عبارت مشخصه فايل انديس بانک عبارت!";
constexpr std::string_view kTextAccessError = "خطا در دستيابي به فايل متون بانک عبارت.";
constexpr std::string_view kTextSignatureError = "خطا در عبارت مشخصه فايل متون بانک عبارت!";
constexpr std::string_view kDuplicateTerm = "عبارت وارد شده تکراري است.";
constexpr std::string_view kUniqueCannotUnsortBank =
    "به علت لزوم حذف خودکار عبارتهاي تکراري،انصراف از مرتب سازي اين بانک ميسر نيست.";
constexpr std::string_view kDefragmentFailed = "بازسازي فايلهاي بانک عبارت با خطا متوقف گرديد.";
constexpr std::string_view kListChanged = "فهرست بانکهاي عبارت )در شبکه( تغيير کرده است.";
constexpr std::string_view kListChangedOnRename =
    "فهرست بانکهاي عبارت (از ايستگاه کاري ديگري در شبکه( تغيير کرده است.";
constexpr std::string_view kListChangedOnDelete = "فهرست بانکهاي عبارت (در شبکه) تغيير کرده است.";
constexpr std::string_view kBankClaimedElsewhere =
    "اين بانک عبارت از يک ايستگاه کاري ديگر شبکه براي اصلاح انتخاب شده است.";
constexpr std::string_view kBankListReadError = "خطا در هنگام خواندن فهرست بانکهاي عبارت";
constexpr std::string_view kPrecisionRange = "عددي بين 10 و 250 وارد نماييد.";
// The refusal names its box: the box's caption, then the range.
constexpr std::string_view kPrecisionCaption = "دقت سنجش عبارتها (حرف)";
inline std::string PrecisionRangeText() {
  return std::string(kPrecisionCaption) + ": " + std::string(kPrecisionRange);
}
// A bank keeps one name: with both typed, the Latin one is not stored.
constexpr std::string_view kLatinNameDropped =
    "يک بانک عبارت تنها يک نام دارد: نام فارسي ذخيره ميشود و نام لاتين وارد شده ذخيره نميشود. "
    "تاييد ميکنيد؟";
constexpr std::string_view kConfirmDeleteBank =
    "تاييد حذف بانک عبارت تحت مکان نما (توجه: عمل حذف قابل جبران نيست).";
constexpr std::string_view kBankNameEmpty = "نام بانک عبارت نبايد خالي باشد.";
constexpr std::string_view kConfirmSortAgain =
    "اين بانک عبارت مرتب شده است. تاييد انجام دوباره عمل مرتب سازي.";
constexpr std::string_view kConfirmSort = "تاييد انجام عمل مرتب سازي.";
constexpr std::string_view kNotSorted = "اين بانک عبارت مرتب شده نيست.";
constexpr std::string_view kUniqueCannotUnsort =
    "به علت لزوم حذف خودکار عبارتهاي تکراري، انصراف از مرتب سازي اين بانک ميسر نيست.";
constexpr std::string_view kConfirmUnsort = "تاييد تغيير وضعيت بانک عبارت به حالت مرتب نشده.";
constexpr std::string_view kConfirmDefragment = "تاييد حذف پراکندگي از فايلهاي بانک عبارت.";
constexpr std::string_view kDefragmenting = "حذف پراکندگي از فايلهاي بانک عبارت...";
constexpr std::string_view kBankFull = "تعداد عبارتهاي موجود در اين بانک به حداکثر رسيده است.";
constexpr std::string_view kConfirmDeleteTerm = "تاييد حذف عبارت تحت مکان نما.";
constexpr std::string_view kImportFileMissing = "فايل مورد نظر يافت نشد";
constexpr std::string_view kImporting = "در حال فراخواني اطلاعات فايل";
constexpr std::string_view kTextFileMissing = "فايل متن يافت نشد.";
constexpr std::string_view kTextFileEmpty = "فايل متن خالي است.";
constexpr std::string_view kStartPhraseMissing = "عبارت شروع در فايل متن يافت نشد.";
constexpr std::string_view kEndPhraseMissing = "عبارت خاتمه در فايل متن يافت نشد.";
constexpr std::string_view kWordListReadError = "خطا در هنگام خواندن ليست واژهها";
constexpr std::string_view kWordMissing = "واژه مورد نظر خود را درج نماييد";
constexpr std::string_view kDuplicateWord = "واژه مورد نظر تکراري ميباشد";
constexpr std::string_view kConfirmDeleteWord = "تاييد حذف واژه تحت مکاننما";
constexpr std::string_view kWordListSaveError = "خطا هنگام ذخيره ليست";
constexpr std::string_view kSaveBeforeClosing = "قبل از خروج تغييرات ذخيره شوند؟";

// Mended cases.
constexpr std::string_view kIndexDamaged = "فايل انديس بانک عبارت معيوب است.\r\n";
constexpr std::string_view kBankIdRange = "شماره مشخصه بانک عبارت بايد عددي بين 1 و 9999 باشد.";
constexpr std::string_view kMaxLengthNumber = "حداکثر طول عبارتها بايد عددي بين 1 و 32000 باشد.";
constexpr std::string_view kMinLengthNumber = "حداقل طول عبارتها بايد عددي بين 1 و 32000 باشد.";
constexpr std::string_view kLengthRange = "حداقل طول عبارتها نبايد از حداکثر آن بيشتر باشد.";
constexpr std::string_view kTextFileTooBig = "فايل متن بزرگتر از حد مجاز است.";
constexpr std::string_view kWordListTooBig =
    "حجم ليست واژهها از 65535 بايت بيشتر است و ذخيره نميشود.";
constexpr std::string_view kWordNotListed = "واژه مورد نظر در ليست نيست";
constexpr std::string_view kConfirmReverse = "تاييد تغيير جهت عبارتهاي بانک عبارت.";
constexpr std::string_view kAdvancedDescription =
    "توجه : فقط بخشهايي از متن که بين عبارتهاي \"شروع\" و \"خاتمه\" قرار دارند فراخواني "
    "خواهند شد.";
constexpr std::string_view kSimpleDescription =
    "هر سطر از فايل متن در يکي از  سطرهاي بانک عبارت قرار خواهد گرفت (هر سطر يک عبارت جداگانه "
    "خواهد شد)";

// Why a text file to import is refused as a whole.
constexpr std::string_view kTextHoldsNul = "کاراکتر NUL دارد و فايل متني نيست.";
constexpr std::string_view kTextNotUtf8 =
    "متن UTF-8 معتبر نيست (براي فايلي با کدپيج 1256، آن را با همين کدپيج بخوانيد).";
// "Line N of the text file: " and why.
std::string TextLineProblem(size_t line, std::string_view why);

// "The import was stopped; the N terms read before it are in the bank."
std::string ImportStopped(size_t n);
// "N terms were duplicates and were not imported."
std::string DuplicatesSkipped(size_t n);
// "N terms were longer than allowed and were cut."
std::string TermsCut(size_t n);
// "A term holds at most 32000 bytes (the one typed takes N)."
std::string TermTooLong(size_t n);
// "N duplicate terms will be removed from the bank. Agree?"
std::string ConfirmRemoveDuplicates(size_t n);

}  // namespace orv::bank_text
