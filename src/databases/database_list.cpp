/*
 * Manages the server's list of databases as a grid of rows, with the current row kept as an index
 * into rows read from the server, and carries out the list's commands: add, introduce, delete,
 * edit, rebuild children and show children. Add and introduce run a dialog loop through the host,
 * where each attempt either succeeds, ends the command, or throws so the same dialog comes back
 * with the offending box marked in the fields. Add records every file and directory it creates in
 * a TAttemptFiles, which removes them when the attempt unwinds without being kept. Each successful
 * change goes through AfterChange, which refreshes the session list, rereads the rows and
 * reselects the database by its definition path.
 */
#include "databases/database_list.h"

#include <algorithm>
#include <set>

#include "databases/database_files.h"
#include "databases/db_common.h"
#include "databases/parent_table.h"
#include "platform/db_directory.h"
#include "platform/files.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "text/cp1256.h"
#include "text/display_text.h"
#include "text/text_helpers.h"
#include "text/wire_paths.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

// ---- texts ----

constexpr std::string_view kTooManyDatabases = "تعداد پايگاهها به حداکثر رسيده است.";
constexpr std::string_view kNoId = "شماره مشخصه پايگاه وارد نشده است.";
constexpr std::string_view kNoNameQuestion =
    "نام پايگاه وارد نشده است. تعريف پايگاه را تاييد ميکنيد؟";
constexpr std::string_view kNotEmpty =
    "محل ذکر شده خالي نيست. تعريف پايگاه جديد در اين محل ميسر نيست.";
constexpr std::string_view kCannotMakeDirectory = "بروز اشکال در ايجاد دايرکتوري ";
constexpr std::string_view kCannotCreateFile = "ايجاد فايل در محل ذکر شده ميسر نيست.";
constexpr std::string_view kInitialFilesIncomplete =
    "ايجاد فايلهاي ابتدايي در محل نصب پايگاه بطور کامل انجام نشد.";
constexpr std::string_view kOperationAborted = "Operation aborted";
// No path typed: the check would look at the program's own directory.
constexpr std::string_view kNoPath = "محل نصب پايگاه وارد نشده است.";
// The add request got no answer: the server may have added the database.
constexpr std::string_view kAddUnanswered =
    "پاسخ سرور به درخواست افزودن پايگاه دريافت نشد و ممکن است پايگاه افزوده شده باشد. "
    "فايلهاي ايجاد شده در محل نصب پايگاه باقي ماندند.";

// The texts DefinitionRefusal picks for the refusal codes 124 to 130 of the add, introduce and
// check requests.
constexpr std::string_view kBadId = "شماره مشخصه پايگاه صحيح نيست.";
constexpr std::string_view kBadServerPath = "محل نصب پايگاه از ديد سرور صحيح نيست.";
constexpr std::string_view kDuplicateId = "شماره مشخصه پايگاه تکراري است.";
constexpr std::string_view kDuplicateServerPath = "محل نصب پايگاه از ديد سرور تکراري است.";
constexpr std::string_view kMismatch = "محل پايگاه از ديد سرور با محل نصب پايگاه تطابق ندارد.";
constexpr std::string_view kMismatchNoStop = "محل پايگاه از ديد سرور با محل نصب پايگاه تطابق ندارد";
constexpr std::string_view kOtherServer = "پايگاه موجود در محل ذکر شده متعلق به سرور ديگري است";
constexpr std::string_view kParentAsChild =
    "پايگاه موجود در محل ذکر شده يک پايگاه پدر ميباشد و معرفي آن به شکل يک پايگاه فرزند مقدور "
    "نيست.";

constexpr std::string_view kNotFound = "محل ذکرشده يافت نشد.";
constexpr std::string_view kEmpty = "محل ذکرشده خالي است.";
constexpr std::string_view kLacksFile = "محل ذکر شده حاوي فايل ";
constexpr std::string_view kLacksFileEnd = " نميباشد.";
constexpr std::string_view kOwnedElsewhere = "پايگاه موجود در محل ذکرشده متعلق به سرور ديگري است.";
constexpr std::string_view kIsParent =
    "پايگاه موجود در محل ذکرشده يک پايگاه پدر است و نميتوان آنرا به عنوان يک پايگاه فرزند به "
    "سرور معرفي کرد.";
constexpr std::string_view kHasParents =
    "محل ذکرشده حاوي يک پايگاه فرزند ميباشد و نميتوان آنرا به عنوان يک پايگاه پدر به سرور "
    "معرفي کرد";
constexpr std::string_view kChildAsParentQuestion =
    "پايگاه موجود در محل ذکرشده يک پايگاه فرزند ميباشد ولي شما در حال معرفي آن به عنوان يک "
    "پايگاه پدر به سرور هستيد.\n"
    "از آنجائيکه اين عمل غيرقابل بازگشت ميباشد و پس از انجام آن ديگر نخواهيد توانست از اين "
    "پايگاه به شکل يک پايگاه فرزند استفاده کنيد، لطفا قبل از تصويب، جوانب امر را بطور کامل "
    "بررسي کنيد.\n\n"
    "تصويب معرفي پايگاه فرزند به عنوان پايگاه پدر";
// SERVER.INF's name runs beyond its field.
constexpr std::string_view kServerInfDamaged = "فايل SERVER.INF در محل ذکر شده آسيب ديده است.";

// Parts of the dialog ResolveMissingParents builds: this intro, then up to 13 numbered parent
// names, then the question line.
constexpr std::string_view kMissingParentsIntro =
    "پايگاه موجود در محل ذکرشده حاوي پدراني است که يا در فهرست پايگاههاي سرور وجود ندارند و يا "
    "افزودن فرزند جديد به آنها ميسر نيست. اين پايگاههاي پدر عبارتند از:";
constexpr std::string_view kMissingParentsQuestion = "بررسي عدم استفاده از پايگاههاي پدر";
constexpr std::string_view kHoldsRecords =
    "اين پايگاه حاوي رکورد در فايل اصلي ميباشد و بدون شناسايي دقيق پايگاههاي پدر قابل معرفي به "
    "سرور نميباشد.";
constexpr std::string_view kHoldsAppends =
    "اين پايگاه حاوي فايل تدوين ميباشد و بدون شناسايي دقيق پايگاههاي پدر قابل معرفي به سرور "
    "نيست.";
constexpr std::string_view kHoldsEdits =
    "اين پايگاه حاوي فايل اصلاح ميباشد و بدون شناسايي دقيق پايگاههاي پدر قابل معرفي به سرور "
    "نيست.";
// The server named records that DBLIST.PAR does not hold (or one twice).
constexpr std::string_view kParentRecordsMismatch =
    "شماره رکوردهاي پايگاههاي پدر که سرور اعلام کرده است با فايل DBLIST.PAR مطابقت ندارد.";
// A file of the directory is shorter than its own counts.
constexpr std::string_view kFileDamaged = "فايل %s در محل نصب پايگاه آسيب ديده است.";

constexpr std::string_view kDeleteQuestion = "تاييد حذف پايگاه تحت مکان نما.";
constexpr std::string_view kParentFileUnreadable = "بررسي فايل پدران (DBLIST.PAR) ميسر نيست.";
constexpr std::string_view kConnectedQuestion =
    "اين پايگاه داراي پايگاه پدر است و در حال حاضر به آن متصل نيز ميباشد. در اين حالت پس از حذف "
    "پايگاه براي معرفي دوباره آن، وجود دقيقا همين پايگاههاي پدر )با همين اطلاعات( لازم خواهد "
    "بود.\n"
    "براي اينکه بتوانيد اين پايگاه را بطور مستقل )بدون نياز به وجود پايگاههاي پدر( پس از حذف، "
    "دوباره به سرور معرفي کنيد لازم است\n"
    "قبل از حذف، تمامي اطلاعات ارجاعي آنرا به فرم غيرارجاعي )Unlinked( بدل کنيد و اتصال با "
    "پايگاههاي پدر را توسط ابزاري که براي همين منظور در فهرست پايگاههاي پدر تعبيه شده است، قطع "
    "کنيد.\n\n"
    "تصويب حذف پايگاه از فهرست پايگاهها";
constexpr std::string_view kParentInUseDelete =
    "اين پايگاه، \"پدر\" ميباشد و در حال حاضر توسط پايگاه(هاي) فرزند در حال استفاده است.";
constexpr std::string_view kParentInUseChange =
    "اين پايگاه، \"پدر\" ميباشد و در حال حاضر توسط پايگاه)هاي( فرزند در حال استفاده است.";
constexpr std::string_view kLongWorkDelete =
    "اين پايگاه در حال انجام کار مهم و احتمال طولاني ميباشد و قابل حذف نيست.";
constexpr std::string_view kLongWorkChangeId =
    "اين پايگاه در حال انجام کار مهم و احتمالا طولاني ميباشد و شماره مشخصه آن قابل اصلاح نيست.";
constexpr std::string_view kLongWorkToParent =
    "اين پايگاه در حال انجام کار مهم و احتمال طولاني ميباشد و تبديل آن به يک پايگاه پدر ميسر "
    "نيست.";
constexpr std::string_view kUsesParentsChangeId =
    "اين پايگاه داراي پدر ميباشد و در حال حاضر از آنها استفاده نيز ميکند.";
constexpr std::string_view kUsesParentsToParent =
    "اين پايگاه داراي پدر ميباشد و در حال حاضر از آنها استفاده نيز ميکند(به آنها متصل است).";
constexpr std::string_view kIsParentAlready =
    "اين پايگاه يک پايگاه پدر ميباشد و نميتوان آنرا به يک پايگاه فرزند تبديل کرد.";
constexpr std::string_view kToParentQuestion =
    "از آنجائيکه اين عمل غيرقابل بازگشت ميباشد و پس از انجام آن ديگر نخواهيد توانست از اين "
    "پايگاه به شکل يک پايگاه فرزند استفاده کنيد، لطفا قبل از تصويب، جوانب امر را بطور کامل "
    "بررسي کنيد.\n\n"
    "تصويب تغيير حالت پايگاه از فرزند به پدر";
constexpr std::string_view kPathNotFound = "محل ذکر شده يافت نشد.";
constexpr std::string_view kPathEmpty = "محل ذکر شده خالي است.";
constexpr std::string_view kCannotWriteProbe = "امکان ايجاد فايل در محل ذکر شده وجود ندارد.";

constexpr std::string_view kIsChild = "اين پايگاه يک پايگاه فرزند است.";
constexpr std::string_view kNoChildren = "اين پايگاه فاقد فرزند است.";
constexpr std::string_view kRebuildQuestion = "تاييد بازسازي فهرست پايگاههاي فرزند.";

// ProposedId proposes nothing (0) once the largest id in the list has reached this value.
constexpr uint16_t kLastProposableId = 65500;

// Puts the file name where "%s" stands in kFileDamaged; only the first "%s" is replaced.
std::string FileDamaged(std::string_view name) {
  std::string text(kFileDamaged);
  text.replace(text.find("%s"), 2, name);
  return text;
}

// The message of a refusal of the add, introduce and check requests.
std::string_view DefinitionRefusal(uint16_t error, bool check) {
  // Only codes 124 to 130 get a text; any other code gives an empty view, and callers only use the
  // text inside the ranges they check first. For 128, `check` picks between the two mismatch
  // texts.
  switch (error) {
    case 124:
      return kBadId;
    case 125:
      return kBadServerPath;
    case 126:
      return kDuplicateId;
    case 127:
      return kDuplicateServerPath;
    case 128:
      return check ? kMismatch : kMismatchNoStop;
    case 129:
      return kOtherServer;
    case 130:
      return kParentAsChild;
    default:
      return {};
  }
}

// Only a Yes answer counts; No or closing the dialog gives false.
bool Confirmed(std::string_view text, TMsgDlgType kind = TMsgDlgType::mtConfirmation) {
  return ShowMessageDlg(text, kind, mbYesNo) == mrYes;
}

// What one attempt of the add wrote, taken back when the attempt fails.
class TAttemptFiles {
 public:
  // Runs on normal return and during exception unwinding alike, so a failed attempt leaves nothing
  // behind unless Keep was called first.
  ~TAttemptFiles() {
    if (!keep_) TakeBack();
  }
  // Paths are recorded in creation order, and TakeBack walks them in reverse.
  void Created(std::string path) { files_.push_back(std::move(path)); }
  // Only one directory is held; a second call replaces the first.
  void CreatedDirectory(std::string path) { directory_ = std::move(path); }
  void Keep() { keep_ = true; }

 private:
  // Files are removed newest first and the directory last, after it has been emptied of the
  // attempt's files. Removal errors go into `ec` and are ignored, so a failed removal never masks
  // the exception that triggered it.
  void TakeBack() {
    std::error_code ec;
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) platform::RemoveFile(*it, ec);
    if (!directory_.empty()) platform::RemoveDirectory(directory_, ec);
  }
  std::vector<std::string> files_;
  std::string directory_;
  bool keep_ = false;
};

// A path with its trailing separator taken off (but "/" stays).
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // For example "/data/db//" gives "/data/db", while "/" is left as it is because the loop stops
  // at size 1.
  return path;
}

// A step of an attempt fails over what the box `box` holds.
[[noreturn]] void FailAt(TDefinitionFields& fields, TDefinitionBox box, std::string_view text) {
  // The box is set before FailStep throws, so the dialog shown again by AskDefinitionUntil can
  // point at it. Being [[noreturn]], a call to it also ends a switch case without falling through.
  fields.fault = box;
  FailStep(text);
}

// A refusal about a path, with the path on a line of its own.
std::string NamingPath(std::string_view text, std::string_view path) {
  // For example, text "X" and path "/db/" give "X\n/db/".
  std::string out(text);
  out += "\n";
  out += path;
  return out;
}

// The box a refusal of the add, introduce and check requests is about.
TDefinitionBox RefusedField(uint16_t error, bool personal) {
  // 129 and unknown codes fall to the default: the server path box on a personal-library server
  // (where it is the only path box), otherwise the definition path box.
  switch (error) {
    case 124:
    case 126:
      return TDefinitionBox::kId;
    case 125:
    case 127:
    case 128:
      return TDefinitionBox::kServerPath;
    case 130:
      return TDefinitionBox::kParent;
    default:
      return personal ? TDefinitionBox::kServerPath : TDefinitionBox::kDefinitionPath;
  }
}

}  // namespace

// ---- the list as shown and printed ----

const std::vector<TReportColumn>& DatabaseListColumns() {
  using A = TReportAlign;
  // Built once on the first call and shared afterward; the order here must match the order of the
  // texts DatabaseListTexts returns for each row.
  static const std::vector<TReportColumn> columns = {
      {"DBID", "ID", 35, A::kCenter, A::kCenter},
      {"EDBName", "نام لاتين پايگاه", 105, A::kLeft, A::kCenter},
      {"FDBName", "نام پايگاه", 105, A::kLeft, A::kCenter},
      {"DBPath", "محل نصب از ديد سرور", 140, A::kLeft, A::kCenter},
      {"DosPath", "محل نصب هنگام تعريف", 140, A::kLeft, A::kCenter},
      {"DBIsParent", "پايگاه پدر", 55, A::kCenter, A::kCenter},
      {"DBChildCount", "تعداد فرزندان", 80, A::kCenter, A::kCenter},
  };
  return columns;
}

std::string PathForDisplay(std::string_view path) {
  // A right-to-left grid would put a path's leading "/" at its far end without them.
  constexpr std::string_view kLeftToRightMark = "\u200E";
  // The marks are added only for display; the stored DBPath and DosPath stay unmarked, so
  // comparisons such as AfterChange's use the bare path.
  return std::string(kLeftToRightMark) + std::string(path) + std::string(kLeftToRightMark);
}

std::vector<std::string> DatabaseListTexts(const TDatabaseRow& row) {
  // One text per column of DatabaseListColumns, in the same order; paths get the left-to-right
  // marks and the parent flag becomes a yes or no word.
  return {std::to_string(row.DBID),
          row.EDBName,
          row.FDBName,
          PathForDisplay(row.DBPath),
          PathForDisplay(row.DosPath),
          row.DBIsParent ? "بله" : "خير",
          std::to_string(row.DBChildCount)};
}

TReportBasicParams DatabaseListReport(const std::vector<TDatabaseRow>& rows) {
  // A margin of zero and the same columns as the grid, so the printout matches what is shown.
  TReportBasicParams params;
  params.title = std::string(kDatabaseListTitle);
  params.margin = 0;
  params.columns = DatabaseListColumns();
  for (const TDatabaseRow& r : rows) params.rows.push_back(DatabaseListTexts(r));
  return params;
}

// ---- the rows ----

void TDatabaseList::SetCurrent(int row) {
  // Any out-of-range row, negative or past the end, leaves no current row (-1) instead of being
  // clamped.
  current_ = (row >= 0 && row < static_cast<int>(rows_.size())) ? row : -1;
}

// Linear search that returns the first row with that id, or -1 when none has it.
int TDatabaseList::RowOf(uint16_t id) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].DBID == id) return static_cast<int>(i);
  }
  return -1;
}

// nullptr when there is no current row; the pointer becomes invalid once rows_ is refilled.
const TDatabaseRow* TDatabaseList::CurrentRow() const {
  return current_ >= 0 && current_ < static_cast<int>(rows_.size())
             ? &rows_[static_cast<size_t>(current_)]
             : nullptr;
}

void TDatabaseList::Refill() {
  // The row number (1-based) to come back to: 1 when no row is current.
  const int remembered = current_ < 0 ? 1 : current_ + 1;
  // Marks the host busy for the whole reread and clears the mark in the destructor, even if
  // ReadDatabaseRows throws.
  struct TBusy {
    TDBsDefineHost& host;
    explicit TBusy(TDBsDefineHost& h) : host(h) { host.SetBusy(true); }
    ~TBusy() { host.SetBusy(false); }
  } busy(host_);
  // The list is emptied and left with no current row before the read, so nothing points into stale
  // rows during it.
  rows_.clear();
  current_ = -1;
  rows_ = ReadDatabaseRows();
  const int count = static_cast<int>(rows_.size());
  // The remembered row is kept when it still exists, otherwise the last row is chosen. For
  // example, current_ 4 gives remembered 5; with 10 rows current_ becomes 4 again, with 3 rows it
  // becomes 2. With no rows the result is -1.
  current_ = remembered < count ? remembered - 1 : count - 1;
  // Refreshed on every reread, because Add and Introduce decide from it whether the server is a
  // personal-library one (kind 0).
  server_kind_ = ConnectedServerKind();
}

void TDatabaseList::RereadCurrent() {
  // With no current row, nothing is read.
  if (current_ < 0 || current_ >= static_cast<int>(rows_.size())) return;
  TDatabaseRow& row = rows_[static_cast<size_t>(current_)];
  TServerDBInfo info;
  // If the server read fails, the row keeps its old texts and its `known` flag unchanged.
  if (GetDBInfo(1, row.DBID, info) != kDone) return;
  row.EDBName = AnsiToDisplay(info.LatinName);
  row.FDBName = ServerTextToDisplay(info.PersianName);
  row.DBPath = AnsiToDisplay(info.ServerPath);
  row.DosPath = WirePathToLocal(info.DefinitionPath);
  row.DBIsParent = info.IsParent != 0;
  row.DBChildCount = static_cast<int>(info.ChildIDs.size());
  // Marks the row as read from the server's own answer.
  row.known = true;
}

uint16_t TDatabaseList::ProposedId() const {
  // Starts from 0, so an empty list proposes 1.
  int largest = 0;
  for (const TDatabaseRow& r : rows_) largest = std::max<int>(largest, r.DBID);
  // For example, ids 3 and 7 give 8, while a largest id of 65500 gives 0, which AddAttempt and
  // IntroduceAttempt then refuse with kNoId.
  return largest < kLastProposableId ? static_cast<uint16_t>(largest + 1) : 0;
}

void TDatabaseList::AfterChange(const std::string& definition_path) {
  // The session's copy of the list is refreshed first, and only then are the grid's rows reread.
  RefreshSessionDBList(TMsgDlgType::mtWarning);
  Refill();
  for (size_t i = 0; i < rows_.size(); ++i) {
    // The first row whose definition path equals the given one becomes current. With an empty path
    // no row is matched, and the row Refill chose stays current.
    if (!definition_path.empty() && rows_[i].DosPath == definition_path) {
      current_ = static_cast<int>(i);
      break;
    }
  }
}

// ---- add ----

std::optional<TAttempt> TDBsDefineHost::AskDefinitionUntil(bool introduce, bool personal_server,
                                                           TDefinitionFields& fields,
                                                           const TDefinitionAttempt& attempt) {
  // The fields outlive each round, so what was typed and the box that failed are shown again. The
  // loop ends on Cancel (nullopt) or when the attempt returns anything other than kAgain.
  for (;;) {
    if (!AskDefinition(introduce, personal_server, fields)) return std::nullopt;
    const TAttempt result = attempt(fields);
    if (result != TAttempt::kAgain) return result;
  }
}

bool TDatabaseList::Add() {
  // Checked before any dialog, against the rows as last read.
  if (rows_.size() >= kMaxServerDatabases) ShowErrorAndAbort(kTooManyDatabases);
  server_kind_ = ConnectedServerKind();
  TDefinitionFields fields;
  // The dialog opens with the next free id already filled in.
  fields.id = std::to_string(ProposedId());
  const std::optional<TAttempt> outcome = host_.AskDefinitionUntil(
      false, server_kind_ == 0, fields, [this](TDefinitionFields& f) { return TryAdd(f); });
  const bool added = outcome == TAttempt::kDone;
  // Even when nothing was added the list is refreshed; the empty path leaves the remembered row
  // current.
  AfterChange(added ? fields.definition_path : std::string());
  return added;
}

TAttempt TDatabaseList::TryAdd(TDefinitionFields& fields) {
  // Cleared at the start of each attempt, so only a failure of this attempt marks a box.
  fields.fault = TDefinitionBox::kNone;
  try {
    const std::optional<int32_t> id = ParseTypedInteger(fields.id);
    if (!id) {
      fields.fault = TDefinitionBox::kId;
      FailStep(kBadId);
    }
    // Only the low 16 bits of the typed number are kept: 65537 becomes 1, and 65536 becomes 0,
    // which AddAttempt then refuses as no id.
    AddAttempt(fields, static_cast<uint16_t>(static_cast<uint32_t>(*id) & 0xFFFF));
    return TAttempt::kDone;
  } catch (const EStepFailed& failure) {
    // An empty text means the message was already shown during the step, as for a path without
    // access or a path too long.
    if (!failure.text.empty()) ShowError(failure.text);
  } catch (const EAbort&) {
    // Unlike introduce, an abort during add only brings the dialog back (kAgain) after this
    // message; it does not end the command.
    ShowError(kOperationAborted);
  }
  return TAttempt::kAgain;
}

void TDatabaseList::AddAttempt(TDefinitionFields& fields, uint16_t id) {
  // Server kind 0 is the personal-library server, where one path box stands for both paths, so
  // path failures point at the server path box.
  const bool personal = server_kind_ == 0;
  const TDefinitionBox path_field =
      personal ? TDefinitionBox::kServerPath : TDefinitionBox::kDefinitionPath;
  // Checked before the names question, so a bad id never reaches the confirmation dialog.
  if (id == 0) FailAt(fields, TDefinitionBox::kId, kNoId);
  if (std::string problem = DatabaseNamesProblem(fields.name_fa, fields.name_en);
      !problem.empty()) {
    FailAt(fields, TDefinitionBox::kNames, problem);
  }
  // With both names empty the user must accept going on; declining aborts the attempt, which
  // TryAdd turns back into the dialog, with the names box marked.
  if (fields.name_fa.empty() && fields.name_en.empty() &&
      !Confirmed(kNoNameQuestion, TMsgDlgType::mtWarning)) {
    fields.fault = TDefinitionBox::kNames;
    AbortCommand();
  }
  // On a personal-library server the one path typed is the definition path too: taken over
  // before the check, which must never look at an empty path (the program's own directory).
  if (personal) fields.definition_path = fields.server_path;
  // Checked only after the personal-library copy, since on such a server the server path box is
  // the source.
  if (fields.definition_path.empty()) FailAt(fields, path_field, kNoPath);

  // Declared before anything is created, so every file and directory made from here on is taken
  // back if a later step throws.
  TAttemptFiles attempt;
  std::string& path = fields.definition_path;
  // The path must be missing (so it is created here) or empty. A non-empty directory is refused,
  // and for no access or too long the message has already been shown, so an empty text is passed.
  switch (CheckDefinitionPath(path)) {
    case TPathState::kNotEmpty:
      FailAt(fields, path_field, NamingPath(kNotEmpty, path));
    case TPathState::kNoAccess:
    case TPathState::kTooLong:
      FailAt(fields, path_field, "");
    case TPathState::kMissing: {
      // The separator is taken off before creating the directory, and the same form is recorded,
      // so TakeBack removes exactly the directory that was made.
      const std::string dir = WithoutTrailingSeparator(path);
      std::error_code ec;
      if (!platform::MakeDirectory(dir, ec)) {
        FailAt(fields, path_field, std::string(kCannotMakeDirectory) + dir);
      }
      attempt.CreatedDirectory(dir);
      break;
    }
    case TPathState::kEmpty:
      break;
  }
  // The probe number returned is later sent to the server, both for the location check and in the
  // definition.
  std::optional<uint16_t> probe = WriteProbe(path);
  if (!probe) FailAt(fields, path_field, NamingPath(kCannotCreateFile, path));
  // The probe file is recorded as created right away, so it is removed if any later step fails.
  attempt.Created(path + "INITCHK.TMP");
  if (personal) fields.server_path = path;

  if (auto problem = PathTravelProblem(fields.server_path)) {
    FailAt(fields, TDefinitionBox::kServerPath, *problem);
  }
  if (auto problem = PathTravelProblem(path)) FailAt(fields, path_field, *problem);
  // An empty result from a non-empty path is read as a path too long for the request.
  std::string server_path = PathForServer(fields.server_path);
  if (server_path.empty() && !fields.server_path.empty()) {
    FailAt(fields, TDefinitionBox::kServerPath, kPathTooLong);
  }
  std::string server_form;
  uint16_t error = 0;
  // Codes 124 to 128 go back to the dialog with the matching box marked. Any other failure has
  // already been reported by the operation and aborts the attempt, which also removes the files
  // made so far.
  if (CheckNewDBLocation(1, id, server_path, *probe, server_form, error) != kDone) {
    std::string_view refusal = DefinitionRefusal(error, true);
    if (error >= 124 && error <= 128) FailAt(fields, RefusedField(error, personal), refusal);
    AbortCommand();  // shown by the operation
  }
  // When the server answers with its own form of the path, that form is used in the request and
  // also shown in the dialog's box.
  if (!server_form.empty()) {
    server_path = server_form;
    fields.server_path = AnsiToDisplay(server_form);
  }

  std::vector<std::string> written;
  std::error_code ec;
  // Files written before a failure are recorded as well, so an incomplete set is removed together
  // with the probe and the directory.
  const TCreateFilesResult created = CreateInitialFiles(path, written, ec);
  for (std::string& f : written) attempt.Created(std::move(f));
  if (created == TCreateFilesResult::kCannotCreate) {
    FailAt(fields, path_field, NamingPath(kInitialFilesIncomplete, path));
  }
  if (created == TCreateFilesResult::kWriteError) {
    FailAt(fields, path_field, IOErrorText(ec, TFileAction::kWriting, path));
  }

  TDatabaseDefinition db;
  db.DBID = id;
  db.ProbeNumber = *probe;
  // The 1-based number of the current row, or 0 when no row is current.
  db.RowNumber = static_cast<uint16_t>(current_ + 1);
  db.IsParent = fields.parent;
  db.LatinName = LatinNameForServer(fields.name_en);
  db.PersianName = PersianNameForServer(fields.name_fa);
  db.DefinitionPath = PathForServer(path);
  db.ServerPath = server_path;
  // Only after the server has accepted the database are the created files kept.
  if (AddDatabase(1, db, error) == kDone) {
    attempt.Keep();
    return;
  }
  if (error == 0) {
    // No answer: the server may have added the database. Nothing is taken back.
    attempt.Keep();
    FailStep(kAddUnanswered);
  }
  // These refusals go back to the dialog with the refused box marked, using the text without the
  // stop variant of the mismatch message.
  if (error >= 124 && error <= 128) {
    FailAt(fields, RefusedField(error, personal), DefinitionRefusal(error, false));
  }
  // The abort unwinds through `attempt`, whose destructor removes the files and directory made by
  // this attempt.
  AbortCommand();  // refused and shown by the operation; this attempt's files go
}

// ---- introduce ----

bool TDatabaseList::Introduce() {
  server_kind_ = ConnectedServerKind();
  TDefinitionFields fields;
  fields.id = std::to_string(ProposedId());
  // Same dialog loop as add, opened in introduce mode on an existing database directory.
  const std::optional<TAttempt> outcome = host_.AskDefinitionUntil(
      true, server_kind_ == 0, fields, [this](TDefinitionFields& f) { return TryIntroduce(f); });
  if (outcome != TAttempt::kDone) return false;
  AfterChange(fields.definition_path);
  return true;
}

TAttempt TDatabaseList::TryIntroduce(TDefinitionFields& fields) {
  // Here an abort means kEnd, so the dialog is not shown again, unlike add, where an abort brings
  // it back.
  fields.fault = TDefinitionBox::kNone;
  try {
    return IntroduceAttempt(fields);
  } catch (const EStepFailed& failure) {
    if (!failure.text.empty()) ShowError(failure.text);
    return TAttempt::kAgain;
  } catch (const EAbort&) {
    // The missing parents' procedure ended the command after its message.
    return TAttempt::kEnd;
  }
}

TAttempt TDatabaseList::IntroduceAttempt(TDefinitionFields& fields) {
  const bool personal = server_kind_ == 0;
  const TDefinitionBox path_field =
      personal ? TDefinitionBox::kServerPath : TDefinitionBox::kDefinitionPath;
  // The id is checked here rather than in the caller; the same low-16-bit masking as in add
  // follows.
  const std::optional<int32_t> typed = ParseTypedInteger(fields.id);
  if (!typed) FailAt(fields, TDefinitionBox::kId, kBadId);
  const auto id = static_cast<uint16_t>(static_cast<uint32_t>(*typed) & 0xFFFF);
  if (id == 0) FailAt(fields, TDefinitionBox::kId, kNoId);
  if (std::string problem = DatabaseNamesProblem(fields.name_fa, fields.name_en);
      !problem.empty()) {
    FailAt(fields, TDefinitionBox::kNames, problem);
  }
  if (fields.name_fa.empty() && fields.name_en.empty() &&
      !Confirmed(kNoNameQuestion, TMsgDlgType::mtWarning)) {
    fields.fault = TDefinitionBox::kNames;
    return TAttempt::kAgain;
  }
  // On a personal-library server the server path box is copied into the definition path, as in
  // add.
  if (personal) fields.definition_path = fields.server_path;
  std::string& path = fields.definition_path;
  if (path.empty()) FailAt(fields, path_field, kNoPath);
  // The reverse of add: the directory must already exist and hold files. Missing or empty
  // directories are refused, each message naming the path.
  switch (CheckDefinitionPath(path)) {
    case TPathState::kMissing:
      FailAt(fields, path_field, NamingPath(kNotFound, path));
    case TPathState::kEmpty:
      FailAt(fields, path_field, NamingPath(kEmpty, path));
    case TPathState::kNoAccess:
    case TPathState::kTooLong:
      FailAt(fields, path_field, "");  // said already
    case TPathState::kNotEmpty:
      break;
  }
  // The first required database file that is absent is named in the refusal.
  if (auto missing = FirstMissingDatabaseFile(path)) {
    FailAt(fields, path_field, NamingPath(std::string(kLacksFile) + std::string(*missing) +
                                    std::string(kLacksFileEnd),
                                path));
  }
  // A damaged SERVER.INF is refused before its server name is compared with anything.
  const TServerInfFacts inf = ReadServerInfFacts(path);
  if (inf.damaged) FailAt(fields, path_field, NamingPath(kServerInfDamaged, path));
  // An empty server name is accepted; a name that differs from the connected server's machine name
  // is refused.
  if (!inf.server_name.empty() && inf.server_name != ConnectedServerMachineName()) {
    FailAt(fields, path_field, NamingPath(kOwnedElsewhere, path));
  }
  // A directory marked as a parent can only be introduced as a parent.
  if (inf.parent_word != 0 && !fields.parent) FailAt(fields, TDefinitionBox::kParent, kIsParent);
  // An unreadable parent table counts as no parent entries.
  const size_t parents = CountParentEntries(path).value_or(0);
  if (parents > 0 && fields.parent) FailAt(fields, TDefinitionBox::kParent, kHasParents);
  // Turning a plain child into a parent asks first; declining returns to the dialog with the
  // parent box marked.
  if (inf.parent_word == 0 && parents == 0 && fields.parent &&
      !Confirmed(kChildAsParentQuestion)) {
    fields.fault = TDefinitionBox::kParent;
    return TAttempt::kAgain;
  }
  // An early probe, so an unwritable directory fails before the path checks and before any server
  // request.
  if (!WriteProbe(path)) FailAt(fields, path_field, NamingPath(kCannotCreateFile, path));
  if (personal) fields.server_path = path;
  if (auto problem = PathTravelProblem(fields.server_path)) {
    FailAt(fields, TDefinitionBox::kServerPath, *problem);
  }
  if (auto problem = PathTravelProblem(path)) FailAt(fields, path_field, *problem);
  const std::string server_path = PathForServer(fields.server_path);
  if (server_path.empty() && !fields.server_path.empty()) {
    FailAt(fields, TDefinitionBox::kServerPath, kPathTooLong);
  }

  // Repeats only after ResolveMissingParents has cleared the parent records the server named; each
  // round writes a fresh probe and sends the definition again.
  for (;;) {
    std::optional<uint16_t> probe = WriteProbe(path);
    if (!probe) FailAt(fields, path_field, NamingPath(kCannotCreateFile, path));
    TDatabaseDefinition db;
    db.DBID = id;
    db.ProbeNumber = *probe;
    db.RowNumber = static_cast<uint16_t>(current_ + 1);
    db.IsParent = fields.parent;
    db.LatinName = LatinNameForServer(fields.name_en);
    db.PersianName = PersianNameForServer(fields.name_fa);
    db.DefinitionPath = PathForServer(path);
    db.ServerPath = server_path;
    uint16_t reply = 0;
    uint16_t error = 0;
    std::vector<uint16_t> missing;
    if (IntroduceDatabase(1, db, reply, error, missing) == kDone) return TAttempt::kDone;
    // The refusal range here reaches 130: 129 marks the path box (through RefusedField's default)
    // and 130 marks the parent box.
    if (error >= 124 && error <= 130) {
      FailAt(fields, RefusedField(error, personal), DefinitionRefusal(error, false));
    }
    // With 131 the server names parent-table records in `missing`. If the user resolves them, the
    // definition is sent again; otherwise the command ends without showing the dialog again.
    if (error == 131) {
      if (ResolveMissingParents(path, missing)) continue;
      return TAttempt::kEnd;
    }
    // Any other failure has already been reported by the operation, so only the dialog is shown
    // again.
    return TAttempt::kAgain;  // shown by the operation: the dialog again
  }
}

bool ResolveMissingParents(const std::string& dir, const std::vector<uint16_t>& records) {
  // The parent table must read soundly before the server's record numbers are checked against it.
  TParentTable table = ReadParentTable(dir);
  if (!table.Sound()) ShowErrorAndAbort(FileDamaged(kParentTableFileName));
  // The numbers come from the server: each must name a record of this table, once.
  std::set<uint16_t> seen;
  for (uint16_t r : records) {
    // Records are 1-based: 0, a number past the table's end, or a repeated number all count as a
    // mismatch.
    if (r < 1 || r > table.entries.size() || !seen.insert(r).second) {
      ShowErrorAndAbort(kParentRecordsMismatch);
    }
  }
  // A 131 refusal with no records listed is treated as a mismatch too.
  if (records.empty()) ShowErrorAndAbort(kParentRecordsMismatch);

  std::string text(kMissingParentsIntro);
  size_t shown = 0;
  // Lists at most 13 parents, in the server's order, by their stored names.
  for (uint16_t r : records) {
    if (shown == 13) break;
    ++shown;
    std::string number = std::to_string(shown);
    // Pads one-digit numbers to two places, so "1 - name" lines up with "10- name".
    if (number.size() < 2) number.append(2 - number.size(), ' ');
    const std::string& stored = table.entries[r - 1].name;
    text += "\n" + number + "- " + Cp1256ToUtf8(StoredNameToDisplay(stored));
  }
  text += "\n";
  text += kMissingParentsQuestion;
  // Anything other than Yes ends the introduce with nothing changed on disk.
  if (ShowMessageDlg(text, TMsgDlgType::mtInformation, mbYes | mbCancel) != mrYes) return false;

  // Collects the parent numbers held in the named records, which are then matched against the
  // links read from the field definitions.
  std::set<uint16_t> numbers;
  for (uint16_t r : records) numbers.insert(table.entries[r - 1].number);
  std::set<uint16_t> linked;
  // A damaged or unreadable FDT.DEF aborts the introduce, because the check for parents in use
  // cannot be made without it.
  const TFileFacts fdt = ReadFieldParentLinks(dir, linked);
  if (fdt == TFileFacts::kDamaged || fdt == TFileFacts::kUnreadable) {
    ShowErrorAndAbort(FileDamaged("FDT.DEF"));
  }
  // The parents count as used when any field links to one of their numbers.
  const bool used =
      std::any_of(numbers.begin(), numbers.end(), [&](uint16_t n) { return linked.count(n) != 0; });
  if (used) {
    // Fields use these parents: the database must hold nothing that refers to them.
    std::optional<bool> records_held = MasterFileHasRecords(dir);
    if (!records_held) ShowErrorAndAbort(FileDamaged("MASTER.DAT"));
    if (*records_held) ShowErrorAndAbort(kHoldsRecords);
    if (PendingAppendSize(dir).value_or(0) > kAppendDirectoryHeaderSize) {
      ShowErrorAndAbort(kHoldsAppends);
    }
    if (PendingEditSize(dir).value_or(0) > kEditDirectoryHeaderSize) ShowErrorAndAbort(kHoldsEdits);
  }

  // The named records lose their connection and server id before the table is written back, so the
  // next request no longer counts them as missing.
  for (uint16_t r : records) {
    table.entries[r - 1].connection = 0;
    table.entries[r - 1].server_id = 0;
  }
  std::error_code ec;
  // A write failure aborts with the I/O error naming DBLIST.PAR's full path.
  if (!WriteParentTable(dir, table.entries, ec)) {
    ShowErrorAndAbort(
        IOErrorText(ec, TFileAction::kWriting, dir + std::string(kParentTableFileName)));
  }
  // True makes IntroduceAttempt send the definition again with a fresh probe.
  return true;
}

// ---- delete ----

bool TDatabaseList::Delete() {
  // Without a current row there is nothing to delete.
  const TDatabaseRow* row = CurrentRow();
  if (!row) return false;
  const uint16_t id = row->DBID;
  // The id is taken before the question, so the row pointer is not needed afterward.
  if (!Confirmed(kDeleteQuestion)) return false;
  TServerDBInfo info;
  if (GetDBInfo(1, id, info) != kDone) return false;
  const std::string dir = WirePathToLocal(info.DefinitionPath);
  // An empty definition path skips the parent checks altogether.
  if (!dir.empty()) {
    TParentTable table = ReadParentTable(dir);
    // A missing parent table is accepted; one that exists but does not read soundly stops the
    // delete.
    if (table.state != TParentTableState::kMissing && !table.Sound()) {
      ShowErrorAndAbort(kParentFileUnreadable);
    }
    // Any connected parent record asks a second, stronger question.
    const bool connected = std::any_of(table.entries.begin(), table.entries.end(),
                                       [](const TParentRecord& e) { return e.Connected(); });
    if (connected && !Confirmed(kConnectedQuestion)) return false;
  }
  // Each server change below is preceded by ActivityCheck; a false result ends the command without
  // a request.
  if (!ActivityCheck(id)) return false;

  uint16_t error = 0;
  TInUseCounts in_use;
  // First try without forcing. Error 121 comes with counts of use: after the user accepts them,
  // the request is sent again with force set.
  uint16_t result = DeleteDatabase(1, id, false, error, in_use);
  if (result != kDone && error == 121) {
    if (!ConfirmInUse(in_use, TInUseQuestion::kDelete)) return false;
    result = DeleteDatabase(1, id, true, error, in_use);
  }
  // Codes 132 and 120 get their own messages; any other failure has already been shown and simply
  // returns false.
  if (result != kDone) {
    if (error == 132) ShowErrorAndAbort(kParentInUseDelete);
    if (error == 120) ShowErrorAndAbort(kLongWorkDelete);
    return false;
  }
  // With no path to select, the refreshed list keeps the remembered row, clamped to the new count.
  AfterChange({});
  return true;
}

// ---- edit ----

bool TDatabaseList::Edit() {
  // Edit works on the current row's id, read freshly from the server rather than from the cached
  // row.
  const TDatabaseRow* row = CurrentRow();
  if (!row) return false;
  const uint16_t id = row->DBID;
  TServerDBInfo info;
  if (GetDBInfo(1, id, info) != kDone) return false;
  TEditFields fields;
  fields.is_parent = info.IsParent != 0;
  fields.id = std::to_string(id);
  fields.name_fa = ServerTextToDisplay(info.PersianName);
  fields.name_en = AnsiToDisplay(info.LatinName);
  fields.definition_path = WirePathToLocal(info.DefinitionPath);
  // The path used to reselect the row afterward; it changes only when a new install path is
  // accepted.
  std::string definition_path = fields.definition_path;

  // The first dialog opens on the first page; failures that only need a retyped id or path reopen
  // it on the second.
  bool second_page = false;
  for (;;) {
    // Each pass carries out a single choice, and a successful change ends the edit.
    if (!host_.AskEdit(second_page, fields)) return false;
    uint16_t error = 0;
    TInUseCounts in_use;
    switch (fields.choice) {
      case TEditChoice::kId: {
        // A badly typed id shows the error and reopens the dialog without calling the server.
        const std::optional<int32_t> typed = ParseTypedInteger(fields.id);
        if (!typed) {
          // What was typed stays: the dialog again, on the new id.
          ShowError(kBadId);
          second_page = true;
          continue;
        }
        const auto new_id = static_cast<uint16_t>(static_cast<uint32_t>(*typed) & 0xFFFF);
        // The activity check and requests use the old id; new_id is the one requested.
        if (!ActivityCheck(id)) return false;
        // Same 121 confirm-and-force retry as delete.
        uint16_t result = ChangeDBNumber(1, id, new_id, false, error, in_use);
        if (result != kDone && error == 121) {
          if (!ConfirmInUse(in_use, TInUseQuestion::kChange)) return false;
          result = ChangeDBNumber(1, id, new_id, true, error, in_use);
        }
        if (result != kDone) {
          // Known refusals abort with their own texts, and ShowErrorAndAbort does not return, so
          // no case falls through. Other codes return false.
          switch (error) {
            case 124:
              ShowErrorAndAbort(kBadId);
            case 126:
              ShowErrorAndAbort(kDuplicateId);
            case 133:
              ShowErrorAndAbort(kUsesParentsChangeId);
            case 132:
              ShowErrorAndAbort(kParentInUseChange);
            case 120:
              ShowErrorAndAbort(kLongWorkChangeId);
            default:
              return false;
          }
        }
        break;
      }
      case TEditChoice::kName:
        // Bad names abort the edit rather than reopening the dialog.
        if (std::string problem = DatabaseNamesProblem(fields.name_fa, fields.name_en);
            !problem.empty()) {
          ShowErrorAndAbort(problem);
        }
        if (SetDBNames(1, id, LatinNameForServer(fields.name_en),
                       PersianNameForServer(fields.name_fa)) != kDone) {
          return false;
        }
        break;
      case TEditChoice::kToParent: {
        // Checked before the irreversible-change question, so a busy database never asks it.
        if (!ActivityCheck(id)) return false;
        if (!Confirmed(kToParentQuestion)) return false;
        // Same 121 confirm-and-force retry, followed by the code-specific messages.
        uint16_t result = ConvertChildToParent(1, id, false, error, in_use);
        if (result != kDone && error == 121) {
          if (!ConfirmInUse(in_use, TInUseQuestion::kChange)) return false;
          result = ConvertChildToParent(1, id, true, error, in_use);
        }
        if (result != kDone) {
          if (error == 133) ShowErrorAndAbort(kUsesParentsToParent);
          if (error == 130) ShowErrorAndAbort(kIsParentAlready);
          if (error == 120) ShowErrorAndAbort(kLongWorkToParent);
          return false;
        }
        break;
      }
      case TEditChoice::kPath: {
        std::string& path = fields.definition_path;
        std::string failure;
        std::optional<uint16_t> probe;
        // Starts as kMissing, so an empty path skips the probe and fails with the bare not-found
        // text, not naming a path.
        TPathState state = TPathState::kMissing;
        if (path.empty()) {
          failure = kPathNotFound;
        } else {
          state = CheckDefinitionPath(path);
          if (state == TPathState::kMissing) failure = NamingPath(kPathNotFound, path);
          if (state == TPathState::kEmpty) failure = NamingPath(kPathEmpty, path);
        }
        // Only a directory that holds files is probed; missing and empty ones already have a
        // failure text.
        if (state == TPathState::kNotEmpty) {
          probe = WriteProbe(path);
          if (!probe) failure = NamingPath(kCannotWriteProbe, path);
        }
        // Every path that got no probe reopens the dialog; for no access and too long the failure
        // text stays empty.
        if (!probe) {
          // Said already for kNoAccess and kTooLong.
          if (!failure.empty()) ShowError(failure);
          second_page = true;
          continue;
        }
        // A path that fails the travel check also reopens the dialog on the second page.
        if (auto problem = PathTravelProblem(path)) {
          ShowError(*problem);
          second_page = true;
          continue;
        }
        const std::string wire = PathForServer(path);
        // On 128 the mismatch is shown but the edit still ends through AfterChange, selecting by
        // the old path. Other refusals return false; success makes the new path the one to select.
        if (SetDBInstallPath(1, id, *probe, wire, error) != kDone) {
          if (error != 128) return false;
          ShowError(kMismatch);
        } else {
          definition_path = path;
        }
        break;
      }
    }
    // Reached after any choice that succeeded; the list is refreshed and the row found again by
    // its definition path.
    AfterChange(definition_path);
    return true;
  }
}

// ---- children ----

bool TDatabaseList::RebuildChildren() {
  // Works from the cached row, whose DBIsParent decides whether rebuilding is allowed.
  const TDatabaseRow* row = CurrentRow();
  if (!row) return false;
  const uint16_t id = row->DBID;
  // A child database has no child list to rebuild, so it aborts here.
  if (!row->DBIsParent) ShowErrorAndAbort(kIsChild);
  if (!ActivityCheck(id)) return false;
  if (!Confirmed(kRebuildQuestion)) return false;
  uint16_t error = 0;
  TInUseCounts in_use;
  // Same 121 confirm-and-force retry as the other changes.
  uint16_t result = RebuildChildList(1, id, false, error, in_use);
  if (result != kDone && error == 121) {
    if (!ConfirmInUse(in_use, TInUseQuestion::kChange)) return false;
    result = RebuildChildList(1, id, true, error, in_use);
  }
  if (result != kDone) return false;
  // Only the rows are reread; unlike AfterChange, the session list is not refreshed and no row is
  // reselected.
  Refill();
  return true;
}

void TDatabaseList::ShowChildren() {
  const TDatabaseRow* row = CurrentRow();
  if (!row) return;
  TServerDBInfo info;
  if (GetDBInfo(1, row->DBID, info) != kDone) return;
  // Uses the server's fresh parent flag, not the cached row's.
  if (info.IsParent == 0) ShowErrorAndAbort(kIsChild);
  if (info.ChildIDs.empty()) ShowErrorAndAbort(kNoChildren);
  std::vector<TChildRow> children;
  // Each child is looked up on the server in the order of ChildIDs.
  for (uint16_t child : info.ChildIDs) {
    TServerDBInfo c;
    // The first failed lookup stops the list, and the children read before it are still shown.
    if (GetDBInfo(1, child, c) != kDone) break;
    children.push_back({child, ServerTextToDisplay(c.PersianName), AnsiToDisplay(c.ServerPath)});
  }
  // The host shows the list; this method does not change rows_ or the current row.
  host_.ShowChildList(children);
}

}  // namespace orv
