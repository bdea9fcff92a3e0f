/*
 * Holds the fixed UTF-8 texts of the label windows and messages as constexpr string_views. They
 * fall into the file's signature and its check message, window captions and command hints, the
 * editor's captions and validation messages, and the generation dialog's field captions.
 */
#pragma once
// The texts of the label layouts' windows and messages (UTF-8).

#include <string_view>

namespace orv::labels {

inline constexpr std::string_view kSignature = "TIMU Label Page Layout Definition File Ver. 2";
// Shown by LocateLabelFile when the server folder cannot be found, before the command is
// abandoned.
inline constexpr std::string_view kMsgFileNotFound = "فايل تدوين برچسبها يافت نشد";
inline constexpr std::string_view kMsgBadSignature = "عبارت مشخصه فايل جانمايي برچسب صحيح نيست. احتمالا اين فايل متعلق به نسخههاي قديمي است.";
inline constexpr std::string_view kCaptionLabelPrn = "برچسب";
// Title of the layout editor dialog.
inline constexpr std::string_view kCaptionEditor = "تدوين برچسب";
// Title of the generation dialog.
inline constexpr std::string_view kCaptionGenerate = "توليد برچسبها";
inline constexpr std::string_view kColumnName = "عنوان";
inline constexpr std::string_view kHintAdd = "افزودن يک تعريف برچسب(Insert)";
inline constexpr std::string_view kHintEdit = "ويرايش تعريف برچسب تحت مکاننما(Enter)";
inline constexpr std::string_view kHintDelete = "حذف تعريف برچسب تحت مکاننما(Delete)";
inline constexpr std::string_view kHintCopy = "کپي تعريف برچسب تحت مکاننما";
inline constexpr std::string_view kHintReload = "بازخواني اطلاعات";
// Shown by Add and Copy when the file already holds kMaxLabelLayouts layouts; the command is then
// abandoned.
inline constexpr std::string_view kMsgTooManyLayouts = "تعداد فرم هاي جانمايي تعريف شده برچسب به حداکثر رسيده است.";
// The question Copy asks before appending. Any answer other than Yes copies nothing.
inline constexpr std::string_view kMsgConfirmCopy = "تاييد کپي(تکرار) فرم تحت مکان نما.";
// The copy's name had to be cut to the 60 bytes a name holds.
inline constexpr std::string_view kMsgCopyNameCut =
    "نام فرم کپي شده براي جا شدن در 60 حرف کوتاه شد: ";
// Captions of the editor's add, delete and generate buttons; kEditSave is the caption of its save
// button.
inline constexpr std::string_view kEditAddRect = "افزودن يک برچسب";
inline constexpr std::string_view kEditDeleteRect = "حذف برچسب تحت مکاننما";
inline constexpr std::string_view kEditGenerate = "تعريف خودکار برچسبها";
inline constexpr std::string_view kEditSave = "ذخيره اطلاعات";
// Captions of the editor's name rows. kLabelPageHeight also labels the page-height row and begins
// the test sheet's page-height mark text.
inline constexpr std::string_view kLabelNameF = "نام فارسي :";
inline constexpr std::string_view kLabelNameE = "نام لاتين :";
inline constexpr std::string_view kLabelPageHeight = "ارتفاع صفحه :";
inline constexpr std::string_view kMsgNoName = "نامي براي نوع برچسب انتخاب نشده";
inline constexpr std::string_view kMsgBadPageHeight = "ارتفاع مناسبي براي صفحه تعيين نگرديده.";
inline constexpr std::string_view kMsgNoRects = "هيچ برچسبي تعريف نشده است";
inline constexpr std::string_view kMsgUnsaved = "تغييرات اعمال شده ذخيره نشدهاند،تاييد ذخيره تعييرات پيش از خروج";
inline constexpr std::string_view kMsgConfirmGenerate = "اين عمل منجر به حذف تعاريف موجود برچسبها ميگردد. تاييد مي کنيد؟";
inline constexpr std::string_view kGenLeft = "حاشيه سمت چپ کاغذ : ";
inline constexpr std::string_view kGenTop = "حاشيه بالاي کاغذ : ";
inline constexpr std::string_view kGenWidth = "عرض يک برچسب : ";
inline constexpr std::string_view kGenHeight = "ارتفاع يک برچسب : ";
inline constexpr std::string_view kGenInnerLeft = "حاشيه چپ درون يک برچسب : ";
inline constexpr std::string_view kGenInnerRight = "حاشيه راست درون يک برچسب : ";
inline constexpr std::string_view kGenInnerTop = "حاشيه بالاي درون يک برچسب : ";
inline constexpr std::string_view kGenInnerBottom = "حاشيه پايين درون يک برچسب : ";
inline constexpr std::string_view kGenCols = "تعداد برچسبها در هر سطر : ";
inline constexpr std::string_view kGenRows = "تعداد برچسبها در هر ستون  : ";
inline constexpr std::string_view kGenGapV = "فاصله بين دو برچسب در هر ستون : ";
inline constexpr std::string_view kGenGapH = "فاصله بين دو برچسب در هر سطر : ";
inline constexpr std::string_view kRectItem = "برچسب";
// Carries its own double quotes, and is passed to ConfirmDelete by Delete.
inline constexpr std::string_view kPageItem = "\"صفحه برچسب\"";

}  // namespace orv::labels
