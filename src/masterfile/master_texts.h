#pragma once
// The texts of the master file check and reorganization (UTF-8).

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::master_text {

// The check.
constexpr std::string_view kConfirmCheck = "تاييد انجام آزمايش صحت فايل اصلي پايگاه.";
constexpr std::string_view kChecking = "در حال آزمايش صحت فايل اصلي ...";
constexpr std::string_view kCheckDone = "آزمايش صحت فايل اصلي به پايان رسيد.";

// The reorganization.
constexpr std::string_view kConfirmReorganize = "تاييد انجام عمليات بازسازي فايل اصلي پايگاه.";
constexpr std::string_view kNoCriterion =
    "بازسازي فايل اصلي پايگاه مستلزم وجود \"شناسه معيار\" ميباشد.";
constexpr std::string_view kCriterionNotInFdt =
    "فيلد جزيي متناظر با شناسه معيار پايگاه، در فيلدهاي پايگاه وجود ندارد.";
constexpr std::string_view kDictionaryWarning =
    "توجه: بازسازي پايگاه منجر به \"حذف\" واژه نامه خواهد شد. آيا تاييد ميکنيد؟";
constexpr std::string_view kReorganizing = "در حال بازسازي فايل اصلي ...";
constexpr std::string_view kMasterFull = "اندازه فايل اصلي (Master.Dat) به حداکثر رسيده است.";
constexpr std::string_view kReorganizeDone = "بازسازي فايل اصلي به پايان رسيد.";
constexpr std::string_view kPlaceholderFa = "رکورد معيوب تيمو، شماره ";
constexpr std::string_view kPlaceholderDeletedFa = "رکورد معيوب حذف شده تيمو، شماره ";
constexpr std::string_view kPlaceholderEn = "Timu Detected Damaged Record #";
constexpr std::string_view kPlaceholderDeletedEn = "Timu Detected Deleted Damaged Record #";

// "خطاي شماره N حين دستيابي به فايل NAME"
inline std::string AccessError(int number, std::string_view name) {
  return "خطاي شماره " + std::to_string(number) + " حين دستيابي به فايل " + std::string(name);
}
// "The master file is shorter than its control record: PATH (N bytes)"
inline std::string NoControlRecord(std::string_view path, uint64_t size) {
  return "فايل اصلي کوتاهتر از رکورد کنترل آن است: \u200E" + std::string(path) + "\u200E (" +
         std::to_string(size) + " بايت)";
}
// The name as these messages have always shown it: "RRE.GOL$TSM", "WEN.TSM", "WEN.FRX".
inline std::string CreateError(int number, std::string_view shown_name) {
  return "خطاي شماره " + std::to_string(number) + " حين تشکيل فايل " + std::string(shown_name);
}
inline std::string WriteNewMasterError(int number) {
  return "خطاي شماره " + std::to_string(number) + " حين نوشتن در فايل WEN.TSM";
}
// "...\r[تعداد رکوردهاي معيوب: N]" when N is not 0.
inline std::string WithDamagedCount(std::string_view text, int64_t count) {
  std::string s(text);
  if (count != 0) s += "\r[تعداد رکوردهاي معيوب: " + std::to_string(count) + "]";
  return s;
}

// What this program adds: a control record that disagrees with XREF.DAT, and a switch-over
// of files that was interrupted.
inline std::string BeyondNextMfn(int64_t count, int32_t next_mfn) {
  return "\r[رکوردهاي سالم بعد از شماره ثبت شده در رکورد کنترل (" + std::to_string(next_mfn) +
         "): " + std::to_string(count) + "]";
}
inline std::string WalkLimited(int64_t highest, bool by_xref) {
  return std::string("\r[شماره بعدي رکورد کنترل از گنجايش ") +
         (by_xref ? "فايل XREF.DAT" : "فايلهاي MASTER.DAT و XREF.DAT") +
         " بيشتر است؛ آزمايش تا رکورد " + std::to_string(highest) + " انجام شد]";
}
// A check or reorganization stopped by the administrator, and what it left.
inline std::string CheckStopped(int64_t last_mfn, int64_t damaged) {
  return "آزمايش صحت فايل اصلي لغو شد؛ فايلهاي پايگاه تغيير نکردند.\r[آزمايش تا رکورد " +
         std::to_string(last_mfn) + " انجام شد و نتيجه آن در فايل MST$LOG.ERR ثبت است]" +
         (damaged != 0 ? "\r[تعداد رکوردهاي معيوب تا اين رکورد: " + std::to_string(damaged) + "]"
                       : std::string());
}
constexpr std::string_view kReorganizeStopped =
    "بازسازي فايل اصلي لغو شد؛ فايلهاي MASTER.DAT و XREF.DAT پايگاه تغيير نکردند و فايلهاي "
    "MST.NEW و XRF.NEW حذف شدند.";
// A stop asked for while the new files were being put in place, too late to undo.
constexpr std::string_view kStopTooLate =
    "\r[درخواست لغو هنگام جايگزيني فايلها رسيد؛ بازسازي کامل شد]";
inline std::string FewerRecords(int64_t readable, int64_t before) {
  return "توجه: فايل اصلي بازسازي شده فقط " + std::to_string(readable) +
         " رکورد سالم خواهد داشت، در حالي که فايل فعلي دست کم " + std::to_string(before) +
         " رکورد دارد. آيا جايگزيني فايل اصلي را تاييد ميکنيد؟";
}
constexpr std::string_view kSwitchCompleted =
    "بازسازي قبلي فايل اصلي اين پايگاه نيمه تمام مانده بود و اکنون کامل شد.";
constexpr std::string_view kSwitchRolledBack =
    "بازسازي قبلي فايل اصلي اين پايگاه نيمه تمام مانده بود؛ فايلهاي قبلي پايگاه برقرار ماندند.";
constexpr std::string_view kSwitchUnknown =
    "بازسازي قبلي فايل اصلي اين پايگاه نيمه تمام مانده است و وضعيت فايلها قابل تشخيص نيست؛ "
    "فايلهاي MASTER.DAT، XREF.DAT، MST.NEW، XRF.NEW، MST.OLD و XRF.OLD را بررسي کنيد.";
constexpr std::string_view kSwitchFailed =
    "جايگزيني فايلهاي اصلي پايگاه کامل نشد؛ اجراي بعدي آزمايش يا بازسازي آن را کامل ميکند.";
constexpr std::string_view kSwitchUndone =
    "جايگزيني فايلهاي اصلي پايگاه کامل نشد؛ فايلهاي قبلي پايگاه برقرار ماندند.";

// Choice buttons of the question about a much smaller master file.
constexpr std::string_view kReplace = "جايگزيني";
constexpr std::string_view kKeep = "انصراف";

}  // namespace orv::master_text
