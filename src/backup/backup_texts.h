/*
 * Holds the backup subsystem's user-visible messages as UTF-8 string_view constants, grouped into
 * backup, restore and verification, identification, and rotated backups. Many texts are pieces
 * joined at run time around a path, a name or a number: a Prefix with its Suffix, or lettered
 * parts A, B, C in order. A path joined into a right-to-left sentence is followed by kLRM, so the
 * left-to-right path does not disorder the words after it. A "\r" inside a text, as in
 * kDoneAnotherCopy, is the line break used in message dialogs.
 */
#pragma once
// The subsystem's own texts (UTF-8), shared by the workflows, the windows and the console.

#include <string_view>

namespace orv::backup::texts {

// Backup.
constexpr std::string_view kBackupCaption = "تهيه پشتيبان";
// Padded with a space at each end. The two texts after it name the two kinds of backup: all files,
// and definition files only.
constexpr std::string_view kKindCaption = " نوع پشتيبان ";
constexpr std::string_view kKindFull = "تمام فايلها";
constexpr std::string_view kKindDefinitions = "فقط فايلهاي تعريف";
constexpr std::string_view kPickerCaption = "انتخاب پايگاه";
constexpr std::string_view kPathCaption = "انتخاب مسير";
constexpr std::string_view kPathLabel = "مسير فايل پشتيبان";
// kAddOne and kRemoveOne carry the key that does the same thing, Insert or Delete, in brackets at
// the end of the text.
constexpr std::string_view kAddOne = "افزودن يک پايگاه(Insert)";
constexpr std::string_view kAddAll = "افزودن تمامي پايگاهها";
constexpr std::string_view kRemoveOne = "حذف پايگاه تحت مکاننما(Delete)";
constexpr std::string_view kNoneChecked = "هيچ پايگاهي انتخاب نشده";
constexpr std::string_view kConfirmRemove = "تاييد حذف پايگاه تحت مکاننما";
constexpr std::string_view kConfirmLeave = "تاييد خروج و انصراف از تهيه پشتيبان";
// Ends with a space; Make appends the normalised database directory and then kLRM, so the question
// names the directory being backed up.
constexpr std::string_view kConfirmBackup = "تاييد تهيه پشتيبان از اطلاعات موجود در ";
// Shown by Make when the marker cannot be claimed in the work directory; nothing has been
// compressed at that point.
constexpr std::string_view kNoMarker = "امکان ايجاد فايل فشرده جديد وجود ندارد.";
// Make appends one line per file group, each starting with "\n", naming the path and mask that
// were looked for, when no group has a regular file to pack.
constexpr std::string_view kNothingToSave = "هيچ فايلي براي ذخيره وجود ندارد.";
// Followed by the database directory, the failing group's pattern and a literal ")", then "\r" and
// a detail line about the compressor's failure.
constexpr std::string_view kCompressFailed = "خطا در فشرده سازي فايل)هاي( ";
// Progress caption both while the groups are compressed and while each copy is written.
constexpr std::string_view kCreating = "در حال ايجاد فايل پشتيبان";
// Shown after a more specific message whenever a target is refused or a copy cannot be written, so
// each failure ends with this text.
constexpr std::string_view kSetFailed = "اشکال در ايجاد فايل پشتيبان";
// Two sentences split by "\r"; the second asks whether another copy of the same backup should be
// made.
constexpr std::string_view kDoneAnotherCopy =
    "عمليات تهيه پشتيبان با موفقيت پايان يافت\rآيا قصد داريد کپي ديگري از همين پشتيبان تهيه "
    "نماييد؟";
// A path goes between kWrongPathPrefix and kWrongPathSuffix. The prefix also opens the message for
// a target inside the database directory.
constexpr std::string_view kWrongPathPrefix = "مسير وارد شده، ";
constexpr std::string_view kWrongPathSuffix = " نادرست است.";
// kAccessError and kCreateError are followed by the target directory and a set file's name, for
// example t + "BACK.SGN".
constexpr std::string_view kAccessError = "خطا حين دستيابي به فايل ";
constexpr std::string_view kCreateError = "خطا حين تشکيل فايل ";
// kFilePrefix with kNotFoundSuffix, and kCannotReadPrefix with kCannotReadSuffix, each enclose a
// file name.
constexpr std::string_view kFilePrefix = "فايل ";
constexpr std::string_view kNotFoundSuffix = " يافت نشد.";
constexpr std::string_view kCannotReadPrefix = "امکان خواندن از فايل ";
constexpr std::string_view kCannotReadSuffix = " وجود ندارد.";
// kOldSetPrefix comes before the target path and kLRM, and kOldSetOtherDatabase after them. The
// other kOldSet texts start with a space and follow the path and kLRM directly.
constexpr std::string_view kOldSetPrefix = "اطلاعات موجود در ";
constexpr std::string_view kOldSetOtherDatabase = " متعلق به پايگاه ديگري است.";
constexpr std::string_view kOldSetNotOurs = " مربوط به اين نرم افزار نيست.";
// CheckOldSet shows this when the set already in the target is a full backup and a
// definitions-only backup is being made.
constexpr std::string_view kOldSetWasFull =
    " قبلا جهت تهيه پشتيبان از تمامي فايلهاي پايگاه )نه فقط فايلهاي تعريف( بکار رفته است.";
// The reverse case: the set in the target holds definitions only and a full backup is being made.
constexpr std::string_view kOldSetWasDefinitions =
    " قبلا جهت تهيه پشتيبان فقط از فايلهاي تعريف بکار رفته است.";
// Mended faults: refusals that did not exist before.
constexpr std::string_view kTooManyParents =
    "پايگاه بيش از 250 پايگاه پدر دارد و امکان تهيه پشتيبان از آن وجود ندارد.";
// Shown when the archives' sizes, alone or summed, pass kMaxDataSize. This is checked both while
// the archives are built and again before a copy is written.
constexpr std::string_view kSetTooLarge =
    "حجم فايلهاي فشرده بيش از 4 گيگابايت است و امکان ذخيره آنها در يک فايل پشتيبان وجود "
    "ندارد.";
// Followed by the archive's path, when the compressor reported success but the archive was not
// written.
constexpr std::string_view kEmptyArchive = "فايل فشرده ايجاد نشد: ";
// WriteCopy follows this with "\r" and the verifier's detail. The new copy's temporary files are
// removed and the old set is left in place.
constexpr std::string_view kVerifyFailed =
    "فايل پشتيبان پس از ايجاد بررسي شد و سالم نيست. پشتيبان تهيه نشد.";
// Shown when compression is cancelled, or when writing or testing a copy is cancelled before
// anything in the target is replaced.
constexpr std::string_view kBackupCancelled =
    "عمليات تهيه پشتيبان لغو شد. پشتيبان موجود در مسير انتخاب شده تغيير نکرد.";
constexpr std::string_view kVerified = "فايل پشتيبان پس از ايجاد بررسي شد و سالم است.";
// A target inside the database's directory: the next backup would pack this one's BACK.DAT.
constexpr std::string_view kTargetInsideDatabase =
    " درون محل نصب پايگاه است و پشتيبانهاي بعدي اين پايگاه، فايلهاي پشتيبان موجود در آن را هم "
    "ذخيره ميکنند. مسير ديگري (بيرون از ";
// What identification finds missing beside a signature.
constexpr std::string_view kSetIncomplete = "پشتيبان موجود در اين مسير کامل نيست:";
// Listed under kSetIncomplete when the set's completion mark is not recorded. kSetFileMissing
// starts with a space and follows a file's name.
constexpr std::string_view kSetNotFinished =
    "تهيه اين پشتيبان به پايان نرسيده است (علامت تکميل آن ثبت نشده است).";
constexpr std::string_view kSetFileMissing = " وجود ندارد يا قابل خواندن نيست.";
constexpr std::string_view kSetDataSizeA = "فايل BACK.DAT ";
constexpr std::string_view kSetDataSizeB = " بايت است، در حالي که امضاي پشتيبان ";
constexpr std::string_view kSetDataSizeC = " بايت ذکر ميکند.";
constexpr std::string_view kSetDirectoryBad =
    "فهرست فايلهاي فشرده (BACK.DIR) با امضاي پشتيبان و فايل BACK.DAT سازگار نيست";

// Detail lines of a program that failed (compressor "->", decompressor "<-").
constexpr std::string_view kCompressDetail2 = "(2 Dos Error)-> فايل يافت نشد.";
// Only the error codes 2, 3, 5, 6 and 8 have detail texts of their own here, each once for the
// compressor and once for the decompressor.
constexpr std::string_view kCompressDetail3 = "(3 Dos Error)-> مسير (Path) يافت نشد.";
constexpr std::string_view kCompressDetail5 = "(5 Dos Error)-> دستيابي حاصل نشد (Access Denied).";
constexpr std::string_view kCompressDetail6 = "(6 Dos Error)-> Invalid Handle";
constexpr std::string_view kCompressDetail8 = "(8 Dos Error)-> حافظه کافي نيست.";
constexpr std::string_view kUnpackDetail2 = "(2 Dos Error)<- فايل يافت نشد.";
constexpr std::string_view kUnpackDetail3 = "(3 Dos Error)<- مسير (Path)يافت نشد";
constexpr std::string_view kUnpackDetail5 = "(5 Dos Error)<- دستيابي حاصل نشد (Acess Deinied).";
constexpr std::string_view kUnpackDetail6 = "(6 Dos Error)<- Invalid Handle";
constexpr std::string_view kUnpackDetail8 = "(8 Dos Error)<- حافظه کافي نيست.";

// Restore and verification.
constexpr std::string_view kRestoreDone = "عمليات بازيابي با موفقيت انجام گرفت";
// Confirmation shown once a backup set has passed its verification.
constexpr std::string_view kVerifyDone = "عمليات تعيين صحت فايل پشتيبان با موفقيت انجام گرفت";
constexpr std::string_view kVerifyCaption = "بررسي صحت فايل پشتيبان";
constexpr std::string_view kRestoreCaption = "بازيابي پشتيبان";
constexpr std::string_view kNoRestoreMarker = "امکان بازيابي فايل فشرده جديد وجود ندارد.";
// The directory's name goes between kNoSetPrefix and kNoSetSuffix. kSetDirMissing starts with a
// space and follows a name directly.
constexpr std::string_view kNoSetPrefix = "دايرکتوري ";
constexpr std::string_view kNoSetSuffix = " فاقد اطلاعات پشتيبان است.";
constexpr std::string_view kSetDirMissing = " وجود ندارد يا نادرست است.";
constexpr std::string_view kOpenErrorPrefix = "خطاي ";
constexpr std::string_view kOpenErrorSuffix = "در حين بازيابي.";
// kDiskettePrefix and kBadSizePrefix each take a volume's directory name, followed by
// kDisketteNoSet or kBadSizeSuffix.
constexpr std::string_view kDiskettePrefix = "ديسکت )دايرکتوري) ";
constexpr std::string_view kDisketteNoSet = " فاقد اطلاعات پشتيبان است.";
constexpr std::string_view kNotOursPrefix = "پشتيبان موجود در ";
constexpr std::string_view kNotOursSuffix = " مربوط به اين نرمافزار نيست.";
constexpr std::string_view kBadSizePrefix = "ديسکت )دايرکتوري)  ";
constexpr std::string_view kBadSizeSuffix = " فاقد اطلاعات پشتيبان صحيح است.";
// The volume number goes between kVolumePrefix and kVolumeSuffix.
constexpr std::string_view kVolumePrefix = "ديسکت داخل درايو ديسکت شماره ";
constexpr std::string_view kVolumeSuffix = " ميباشد.";
// Together with kSetIdMismatch, tells that a volume's date, or its series, differs from that of
// the other volumes.
constexpr std::string_view kDateMismatch =
    "تاريخ تهيه اين ديسکت پشتيبان با تاريخ تهيه ساير ديسکتها مطابقت ندارد.";
constexpr std::string_view kSetIdMismatch = "اين ديسکت مربوط به يک سري ديگر از ديسکتهاي پشتيبان است.";
constexpr std::string_view kDamagedSet = "پشتيبان داراي اشکال است.";
// Followed by the error's number and then kDuringRestore or kDuringRestoreBlock.
constexpr std::string_view kErrorNumberPrefix = "خطاي شماره ";
constexpr std::string_view kDuringRestore = "در حين بازيابي";
constexpr std::string_view kDuringRestoreBlock = " در حين بازيابي (Block).";
constexpr std::string_view kDiskFull = " هارد ديسک پر شده است.";
// Also the progress text that WriteCopy shows while a newly written copy is read back and tested.
constexpr std::string_view kTesting = "آزمايش صحت فايل فشرده...";
constexpr std::string_view kUnpacking = "باز کردن فايل فشرده...";
// kTestFailed and kUnpackFailed end with a space for the name joined after them.
constexpr std::string_view kTestFailed = "خطا در آزمايش صحت فايل فشرده ";
constexpr std::string_view kUnpackFailed = "خطا در باز کردن فايل فشرده ";
constexpr std::string_view kGoOn = "ادامه عمليات بازيابي؟";
// Both texts refuse a restore when the set's parent or child kind is not the kind of the selected
// database.
constexpr std::string_view kParentIsChildSet =
    "ديسکت پشتيبان مربوط به يک پايگاه فرزند ميباشد و امکان بازيابي آن بر روي پايگاه انتخاب "
    "شده وجود ندارد.";
constexpr std::string_view kChildIsParentSet =
    "ديسکت پشتيبان مربوط به يک پايگاه پدر ميباشد و امکان بازيابي آن بر روي پايگاه انتخاب شده "
    "وجود ندارد.";
// Both texts concern a special number that differs between set and database. kSpecialRefused ends
// the restore; kSpecialAdopt asks for confirmation, because the database is empty and can take the
// set's number.
constexpr std::string_view kSpecialRefused =
    "اطلاعات موجود در پايگاه، با اطلاعات پشتيبان تطابق ندارد (شماره ويژه آنها يکسان نيست). "
    "امکان بازيابي پشتيبان وجود ندارد.";
constexpr std::string_view kSpecialAdopt =
    "پايگاه موجود با پشتيبان تطابق ندارد (شماره ويژه آنها يکسان نيست)، اما بدليل خالي بودن "
    "پايگاه، امکان تطبيق آن با پشتيبان وجود دارد. تاييد انجام عمل تطبيق.";
// kParentsCount and kParentNames end with a question offering the set's list of parents.
// kParentMissing and kParentSpecial end with "\r" so the parent's name follows on its own line,
// and kShowParentList starts with "\r" to add the same question after that name.
constexpr std::string_view kParentsCount =
    "تعداد پايگاههاي پدر ديسکت پشتيبان با پايگاه موجود برابر نيست و امکان بازيابي وجود ندارد. "
    "آيا مايل به ملاحظه فهرست پايگاههاي پدر در پشتيبان هستيد؟";
constexpr std::string_view kParentMissing =
    "بازيابي به علت عدم وجود يکي از پايگاههاي پدر در پشتيبان متوقف ميگردد.\rنام پايگاه پدر:\r";
constexpr std::string_view kShowParentList = "\rآيا مايل به ملاحظه فهرست پايگاههاي پدر در پشتيبان هستيد؟";
constexpr std::string_view kParentSpecial =
    "بازيابي به علت عدم تطابق پايگاه پدر متوقف ميگردد (شماره ويژه آنها يکسان نيست).\rنام پايگاه "
    "پدر:\r";
constexpr std::string_view kParentNames =
    "اسامي پايگاههاي پدر موجود در پشتيبان با اسامي پايگاههاي فعلي موجود در سيستم تطابق ندارد. "
    "آيا مايل به ملاحظه فهرست پايگاههاي پدر در پشتيبان هستيد؟";
// Caption and two column titles of the list of the set's parent databases: the parent's name and
// its tag number.
constexpr std::string_view kParentListCaption = "فهرست پايگاههاي فايل پشتيبان";
constexpr std::string_view kParentNameColumn = "نام پايگاه پدر";
constexpr std::string_view kParentTagColumn = "شماره مشخصه";
constexpr std::string_view kConfirmRestore = "تاييد بازيابي";
constexpr std::string_view kLeave = "خروج";
// kSevere1, kSevere2 and kSevere3 are three paragraphs of one warning under this caption, about
// restoring a parent that has records and attached children. kSevereApprove and kSevereCancel are
// its two choices.
constexpr std::string_view kSevereCaption = "اخطار شديد";
constexpr std::string_view kSevere1 =
    "پايگاه پدر موجود داراي رکورد ميباشد و يک يا چند پايگاه فرزند نيز به آن متصل هستند. "
    "بازيابي پايگاه پدر در چنين شرايطي معمولا فقط هنگام بازيابي کامل و همزمان پايگاههاي پدر و "
    "فرزند مربوط به يک تاريخ صورت ميگيرد.";
constexpr std::string_view kSevere2 =
    "از آنجاييکه احتمالا پايگاههاي فرزند در حال استفاده از رکوردهاي اين پايگاه پدر ميباشند "
    "بازيابي يک پشتيبان غيرمنطبق (مثلا يک پشتيبان قديمي که داراي رکورد کمتر و يا رکوردهاي "
    "جابجا شده است) منجر به عدم تطابق و بههمريختگي فيلدهاي ارجاعي پايگاههاي فرزند خواهد شد.";
constexpr std::string_view kSevere3 =
    "با توجه به اينکه در صورت اشتباه هيچ ابزاري براي يافتن خرابيهاي بوجود آمده وجود ندارد، "
    "لازم است قبل از ادامه عمليات جوانب امر را کاملا بررسي نماييد. ";
constexpr std::string_view kSevereApprove = "تصويب بازيابي پايگاه پدر";
constexpr std::string_view kSevereCancel = "انصراف از بازيابي پايگاه پدر";
// Mended faults.
constexpr std::string_view kDictionaryResetFailed =
    "خالي کردن واژهنامه پايگاه انجام نشد. واژهنامه پايگاه بايد دوباره ساخته شود.";
constexpr std::string_view kVerifyCancelled = "عمليات تعيين صحت فايل پشتيبان لغو شد.";
constexpr std::string_view kRestoreCancelled = "عمليات بازيابي لغو شد. فايلهاي پايگاه تغيير نکردند.";
// Shown when the restored files could not be moved into place; the text states that the database's
// previous files are unchanged.
constexpr std::string_view kMoveInFailed =
    "جايگزيني فايلهاي پايگاه انجام نشد؛ فايلهاي پيشين پايگاه بدون تغيير باقي ماندند.";
// Mended faults: hostile files in a database directory or a backup set.
constexpr std::string_view kPassedOver =
    "اين موارد دايرکتوري پايگاه فايل عادي نيستند و در پشتيبان قرار نگرفتند:";
// Refusal of a restore whose set contains files other than the database's own.
constexpr std::string_view kForeignMembers =
    "پشتيبان فايلهايي جز فايلهاي پايگاه دارد و امکان بازيابي آن وجود ندارد.";
// Followed by the bytes needed, then kNoRoomFree and the bytes free. kWorkNoRoom opens the same
// form of message for copying the set's archives.
constexpr std::string_view kNoRoom =
    "فضاي خالي کافي براي باز کردن فايلهاي پشتيبان وجود ندارد. فضاي لازم (بايت): ";
constexpr std::string_view kNoRoomFree =
    "، فضاي خالي (بايت): ";
constexpr std::string_view kWorkNoRoom =
    "فضاي خالي کافي براي کپي فايلهاي فشرده پشتيبان وجود ندارد. فضاي لازم (بايت): ";

// Identification.
constexpr std::string_view kIdentifyCaption = "شناسايي فايل پشتيبان";
constexpr std::string_view kIdentifierCaption = "اطلاعات فايل پشتيبان";
constexpr std::string_view kNotOurSet = "فايل پشتيبان متعلق به اين نرمافزار نميباشد.";
constexpr std::string_view kNotOurKind = "اطلاعات موجود در ديسک پشتيبان مربوط به اين نرمافزار نميباشد.";
// Title line of a set, one for each kind: full, or definition files only.
constexpr std::string_view kTitleFull = "ديسکت پشتيبان نرم افزار تاويسک (کامل)";
constexpr std::string_view kTitleDefinitions = "ديسکت پشتيبان نرم افزار تاويسک (فايلهاي تعريف)";
// Followed by the volume's number; kLastVolume is appended when that volume is the last one.
constexpr std::string_view kVolumeCaption = "شماره ديسکت: ";
constexpr std::string_view kLastVolume = " (آخرين ديسکت)";
constexpr std::string_view kCurrentSystem = "سيستم موجود";
constexpr std::string_view kDateCaption = "تاريخ تهيه : ";
constexpr std::string_view kCentreCaption = "مرکز اطلاع رساني: ";
constexpr std::string_view kDatabaseCaption = "پايگاه:";
constexpr std::string_view kDosPathCaption = "محل نصب پايگاه هنگام تعريف: ";
constexpr std::string_view kDBPathCaption = "محل نصب پايگاه از ديد سرور: ";
constexpr std::string_view kKindLineCaption = "نوع پايگاه: ";
// kParentKind opens a bracket before the special number, and kChildKind opens one before the count
// of parents.
constexpr std::string_view kParentKind = "پدر (شماره ويژه = ";
// The bracket opens as in the parent's line: a right-to-left line shows "(" at the right of
// what it encloses, where a ")" would face the wrong way.
constexpr std::string_view kChildKind = "فرزند (تعداد پايگاه پدر = ";
// These captions are padded with spaces so that their colons line up in one column, with the
// values after them.
constexpr std::string_view kFieldsCaption = "تعداد فيلدهاي اصلي           :";
constexpr std::string_view kSearchCaption = "تعداد مداخل جستجو            : ";
constexpr std::string_view kRecordsCaption = "تعداد رکوردهاي پايگاه        : ";
constexpr std::string_view kLastSearchCaption = "شماره آخرين رکورد قابل جستجو : ";
constexpr std::string_view kDictionaryStale = "واژهنامه بهنگام نيست";
constexpr std::string_view kEntryFilesCaption = "تعداد فايلهاي تدوين          : ";
constexpr std::string_view kEditFilesCaption = "تعداد فايلهاي اصلاح           : ";
constexpr std::string_view kSetsCaption = "تعداد مجموعه رکوردهاي برگزيده: ";
// Two lines split by "\r": a warning that the current system becomes the backup's state, then the
// confirmation question.
constexpr std::string_view kRestoreQuestion =
    "بازيابي اطلاعات پشتيبان منجر به تبديل سيستم موجود به وضعيت پشتيبان خواهد شد. \rآيا "
    "بازيابي پشتيبان را تاييد ميکنيد؟";
constexpr std::string_view kOK = "تاييد";
constexpr std::string_view kCancel = "لغو";

// Rotated backups: dated folders under DIR/ID/, the oldest removed beyond a count.
constexpr std::string_view kKeepSets = "نگهداري آخرين";
// kKeepSets is the text before the number of sets kept, and kKeepSetsAfter the text after it.
constexpr std::string_view kKeepSetsAfter = "پشتيبان در پوشه هاي تاريخ دار";
// Followed by the maximum number of rotated sets that are kept.
constexpr std::string_view kKeepLimit = "تعداد پشتيبانهاي نگهداري شده حداکثر ";
// Heads a list of entries left untouched. The texts after it give each entry's reason: a folder
// that is not a set, a file that is not a set, a missing ORVANE.SET marker, a marker of another
// database, other files (followed by their names), or an unfinished set.
constexpr std::string_view kLeftAlone =
    "موارد زير پشتيبان دوره اي ساخته اين برنامه نيستند و دست نخورده ماندند:";
constexpr std::string_view kNotASetFolder = "پوشه اي که پشتيبان دوره اي نيست";
constexpr std::string_view kNotASetFile = "فايلي که پشتيبان دوره اي نيست";
constexpr std::string_view kNoSetMarker = "پوشه بدون فايل نشانه ORVANE.SET";
constexpr std::string_view kMarkerOtherDatabase = "نشانه آن متعلق به پايگاه ديگري است";
constexpr std::string_view kSetHoldsOthers = "پوشه فايلهاي ديگري نيز دارد: ";
constexpr std::string_view kUnfinishedSet = "پشتيبان ناتمام (آزمايش آن پايان نيافته است)";

// U+200E LEFT-TO-RIGHT MARK, an invisible character. Placed after a path, it keeps the path's
// direction from running into the right-to-left text that follows.
constexpr std::string_view kLRM = "\u200E";

}  // namespace orv::backup::texts
