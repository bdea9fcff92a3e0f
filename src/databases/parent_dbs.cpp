/*
 * Edits a child database's parent table through TParentTableEditor. Load reads DBLIST.PAR into
 * display rows and makes the first row current. Each command checks the current row, reads the
 * file again through ReadSound, changes the entries, writes the whole table back and then calls
 * Load. Names come from the host's dialog through AskNames, which keeps asking until
 * ParseParentNumber and StoredName accept them. Connect and Disconnect pass the change to the
 * server through AttachParentDB and DetachParentDB, then reload. Code after each ShowErrorAndAbort
 * call runs as though that call does not return.
 */
#include "databases/parent_dbs.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "databases/database_files.h"
#include "databases/db_common.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "text/cp1256.h"
#include "text/display_text.h"
#include "text/digits.h"
#include "text/storable.h"
#include "text/text_helpers.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

constexpr std::string_view kIsParentItself =
    "اين پايگاه خود يک پايگاه پدر است و نميتوان براي آن پايگاه پدر تعريف کرد.";
constexpr std::string_view kCannotEdit = "خطا حين اصلاح جدول پايگاههاي پدر.";
// "خطاي سيستماتيک در ساختار فايلها", stored in the server text form.
constexpr std::string_view kBadHeaderStored =
    "\xA1\xAF\x91\xFD\x20\xA8\xFE\xA8\x97\xF5\x91\x97\xFE\xED\x20\xA2\xA4\x20\xA8\x91\xA1\x97\x91"
    "\xA4\x20\xEA\x91\xFE\xF3\xFA\x91";
// A name runs beyond its field, a record is cut short, or there are more than 250 entries.
constexpr std::string_view kTableDamaged =
    "فايل DBLIST.PAR در محل نصب پايگاه آسيب ديده است و قابل اصلاح نيست.";
constexpr std::string_view kFieldTableDamaged = "فايل FDT.DEF در محل نصب پايگاه آسيب ديده است.";
constexpr std::string_view kBuildTableDamaged = "فايل FST0.DEF در محل نصب پايگاه آسيب ديده است.";
constexpr std::string_view kTooManyParents = "تعداد پايگاههاي پدر اين پايگاه به حداکثر رسيده است.";
constexpr std::string_view kNoName = "نام پايگاه وارد نشده است. تاييد ميکنيد؟";
constexpr std::string_view kBadNumber = "شماره مناسبي وارد نشده است.";
constexpr std::string_view kDuplicateNumber = "شماره پايگاه پدر تکراري است.";
// "~" and the Persian name would not fit the 60 bytes of the stored name.
constexpr std::string_view kPersianNameTooLong = "نام فارسي پايگاه پدر طولاني تر از 59 حرف است.";
// The entry is no longer where the table showed it (the file changed meanwhile).
constexpr std::string_view kEntryGone = "اين پايگاه پدر در فايل DBLIST.PAR يافت نشد.";
constexpr std::string_view kDeleteConnected =
    "اين پايگاه پدر داراي اتصال فيزيکي و کامل به يکي از پايگاههاي سرور ميباشد. لازم است قبل از "
    "حذف، اتصال آنرا قطع کنيد.";
constexpr std::string_view kUsedByFields =
    "اين پايگاه پدر در تعريف فيلدهاي پايگاه بکار رفته است و قابل حذف نيست.";
constexpr std::string_view kUsedByDictionary =
    "اين پايگاه پدر در جدول ساخت واژهنامه پايگاه بکار رفته است و قابل حذف نيست.";
constexpr std::string_view kDeleteQuestion = "تاييد حذف پايگاه پدر تحت مکان نما.";
constexpr std::string_view kAlreadyConnected =
    "اين پايگاه در حال حاضر داراي اتصال فيزيکي و کامل به يکي از پايگاههاي سرور ميباشد.";
constexpr std::string_view kNoParentsOnServer = "هيچ پايگاه پدري در سرور تعريف نشده است.";
constexpr std::string_view kPickedInUse =
    "پايگاه انتخاب شده قبل به يکي از پايگاههاي پدر متصل شده است.";
constexpr std::string_view kNotConnected =
    "اين پايگاه در حال حاضر به هيچيک از پايگاههاي سرور اتصال فيزيکي ندارد.";
constexpr std::string_view kHoldsRecords = "اين پايگاه حاوي رکورد در فايل اصلي ميباشد.";
constexpr std::string_view kHoldsAppends = "اين پايگاه داراي فايل تدوين ميباشد.";
constexpr std::string_view kHoldsEdits = "اين پايگاه داراي فايل اصلاح ميباشد.";
constexpr std::string_view kDisconnectQuestion = "تاييد حذف اتصال فيزيکي پايگاه پدر.";
constexpr std::string_view kParentTableTitle = "فهرست پايگاههاي پدر";
constexpr int kParentTableMargin = 200;

// True only when the user answers Yes; any other result of the dialog counts as No.
bool Confirmed(std::string_view text) {
  return ShowMessageDlg(text, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

// DBName is the stored CP1256 name turned into UTF-8 with direction marks for display. FDBName
// keeps the stored bytes unchanged so that Rename can show them again in the dialog.
TParentRow RowOf(const TParentRecord& r) {
  TParentRow row;
  row.DBID = r.number;
  row.DBName = Cp1256ToUtf8(StoredNameToMarkedDisplay(r.name));
  row.DBRelDBID = r.server_id;
  row.FDBName = r.name;
  row.DBParentRandNum = r.connection;
  return row;
}

// Linear search by parent number. Callers treat entries.end() as a sign that the file changed
// after Load.
std::vector<TParentRecord>::iterator FindNumber(std::vector<TParentRecord>& entries,
                                                uint16_t number) {
  return std::find_if(entries.begin(), entries.end(),
                      [&](const TParentRecord& e) { return e.number == number; });
}

// Whether the fields of the database link a sub-field to the parent number.
bool FieldsLinkTo(const std::string& dir, uint16_t number) {
  // Collects the parent numbers that the field table links sub-fields to. A damaged or unreadable
  // field table stops the command instead of being taken as "no link".
  std::set<uint16_t> links;
  const TFileFacts fdt = ReadFieldParentLinks(dir, links);
  if (fdt == TFileFacts::kDamaged || fdt == TFileFacts::kUnreadable) {
    ShowErrorAndAbort(kFieldTableDamaged);
  }
  return links.count(number) != 0;
}

}  // namespace

// AsciiDigits first turns Persian or Arabic-Indic digits into ASCII. from_chars must then consume
// the whole text, so "12a" fails, and the value must lie in 1..65535. For example, "0", "-5" and
// "70000" all give nullopt, and so does an empty field.
std::optional<uint16_t> ParseParentNumber(std::string_view typed) {
  const std::string ascii = AsciiDigits(typed);
  std::string_view text = ascii;
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < 1 || v > 65535) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(v);
}

void RequireChildDatabase(bool is_parent) {
  if (is_parent) ShowErrorAndAbort(kIsParentItself);
}

void TParentTableEditor::SetCurrent(int row) {
  // Any index outside the rows, including any index on an empty table, leaves no current row (-1).
  // Rename, Delete, Connect and Disconnect then return false at once.
  current_ = (row >= 0 && row < static_cast<int>(rows_.size())) ? row : -1;
}

int TParentTableEditor::RowOfNumber(uint16_t number) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].DBID == number) return static_cast<int>(i);
  }
  return -1;
}

// A server id of 0 means "not connected", so it matches no row, not even rows that are themselves
// unconnected.
int TParentTableEditor::RowConnectedTo(uint16_t server_id) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (server_id != 0 && rows_[i].DBRelDBID == server_id) return static_cast<int>(i);
  }
  return -1;
}

// Returns the table only when its entries are exactly the file's (ok, missing or empty). Every
// other state ends the command with its own message. A table read from a damaged file, with cut
// names or missing entries, is therefore never written back.
TParentTable TParentTableEditor::ReadSound() const {
  TParentTable table = ReadParentTable(dir_);
  switch (table.state) {
    case TParentTableState::kOk:
    case TParentTableState::kMissing:
    case TParentTableState::kEmptyFile:
      return table;
    case TParentTableState::kUnreadable:
      ShowErrorAndAbort(kCannotEdit);
    case TParentTableState::kBadHeader:
      ShowErrorAndAbort(ServerTextToDisplay(kBadHeaderStored));
    case TParentTableState::kDamaged:
      break;
  }
  ShowErrorAndAbort(kTableDamaged);
}

// The error message names dir_ followed directly by the file name.
void TParentTableEditor::Write(const std::vector<TParentRecord>& entries) const {
  std::error_code ec;
  if (!WriteParentTable(dir_, entries, ec)) {
    ShowErrorAndAbort(
        IOErrorText(ec, TFileAction::kWriting, dir_ + std::string(kParentTableFileName)));
  }
}

// Rows and the current row are cleared first, so an abort inside ReadSound leaves an empty table
// rather than stale rows.
void TParentTableEditor::Load() {
  rows_.clear();
  current_ = -1;
  TParentTable table = ReadSound();
  // A missing or empty file is replaced by one that holds only the header, so later reads return
  // kOk. The entries stay empty in both cases.
  if (table.state == TParentTableState::kMissing || table.state == TParentTableState::kEmptyFile) {
    std::error_code ec;
    if (!WriteParentTable(dir_, {}, ec)) ShowErrorAndAbort(kCannotEdit);
  }
  for (const TParentRecord& r : table.entries) rows_.push_back(RowOf(r));
  if (!rows_.empty()) current_ = 0;
}

// A Persian name wins over a Latin one; name_en is used only when name_fa is empty. The Persian
// text is checked for characters the server form cannot hold, turned into CP1256 and made into the
// stored form. It is refused when the result is longer than the 60-byte field.
std::optional<std::string> TParentTableEditor::StoredName(const TNameFields& fields) const {
  if (!fields.name_fa.empty()) {
    if (auto c = UnstorableCharacter(fields.name_fa, TTextForm::kServer)) {
      ShowError(StorableProblem("نام فارسي پايگاه پدر", fields.name_fa, TTextForm::kServer,
                                kParentNameCapacity, 1));
      return std::nullopt;
    }
    const std::string stored = MakeStoredName(Utf8ToCp1256(fields.name_fa), {});
    if (stored.size() > kParentNameCapacity) {
      ShowError(kPersianNameTooLong);
      return std::nullopt;
    }
    return stored;
  }
  // A Latin name is kept as typed, never cut.
  if (std::string problem = StorableProblem("نام لاتين پايگاه پدر", fields.name_en,
                                            TTextForm::kCodePage, kParentLatinNameCapacity);
      !problem.empty()) {
    ShowError(problem);
    return std::nullopt;
  }
  return CutName(fields.name_en, kParentLatinNameCapacity);
}

// After a rejected answer the dialog opens again with the fields as the user left them, because
// fields is passed by reference. Two empty names are accepted only after the user confirms.
// StoredName is called here only to check the names and show its message. Callers call it again
// for the value, which is why they dereference it directly.
bool TParentTableEditor::AskNames(bool lock_number, TNameFields& fields, uint16_t& number) {
  for (;;) {
    if (!host_.AskName(lock_number, fields)) return false;
    std::optional<uint16_t> n = ParseParentNumber(fields.number);
    if (!n) {
      ShowError(kBadNumber);
      continue;
    }
    if (fields.name_fa.empty() && fields.name_en.empty() && !Confirmed(kNoName)) continue;
    if (!StoredName(fields)) continue;
    number = *n;
    return true;
  }
}

// The suggested number is one more than the largest in the rows; for example, rows 3, 7 and 5
// suggest 8. When 65535 is already used, the field starts empty. The duplicate and capacity checks
// run against the loaded rows, then again against a fresh read, in case the file changed after
// Load.
bool TParentTableEditor::Add() {
  if (rows_.size() >= kMaxParentEntries) ShowErrorAndAbort(kTooManyParents);
  int largest = 0;
  for (const TParentRow& r : rows_) largest = std::max<int>(largest, r.DBID);
  TNameFields fields;
  fields.number = largest < 65535 ? std::to_string(largest + 1) : std::string();
  uint16_t number = 0;
  if (!AskNames(false, fields, number)) return false;
  if (RowOfNumber(number) >= 0) ShowErrorAndAbort(kDuplicateNumber);

  TParentRecord entry;
  entry.number = number;
  entry.name = *StoredName(fields);
  TParentTable table = ReadSound();
  if (FindNumber(table.entries, number) != table.entries.end()) {
    ShowErrorAndAbort(kDuplicateNumber);
  }
  if (table.entries.size() >= kMaxParentEntries) ShowErrorAndAbort(kTooManyParents);
  // Before the current row: it and the rows after it move one place on.
  const size_t at =
      std::min<size_t>(current_ < 0 ? 0 : static_cast<size_t>(current_), table.entries.size());
  table.entries.insert(table.entries.begin() + static_cast<std::ptrdiff_t>(at), entry);
  Write(table.entries);
  std::error_code ec;
  // DBLIST.PAR is written before FST<p>.DEF is created. If the creation fails, the table already
  // holds the entry, so the rows are reloaded to show it before the error ends the command.
  if (!CreateSubFieldSelectTable(dir_, number, ec)) {
    Load();
    ShowErrorAndAbort(IOErrorText(ec, TFileAction::kWriting, dir_));
  }
  Load();
  return true;
}

bool TParentTableEditor::Rename() {
  if (current_ < 0) return false;
  const TParentRow row = rows_[static_cast<size_t>(current_)];
  TNameFields fields;
  fields.number = std::to_string(row.DBID);
  // ShowStoredName tells whether the stored name is Persian and gives its text, which fills the
  // matching box. The other box stays empty.
  if (auto view = ShowStoredName(row.FDBName, true)) {
    (view->persian ? fields.name_fa : fields.name_en) = Cp1256ToUtf8(view->text);
  }
  uint16_t number = 0;
  if (!AskNames(true, fields, number)) return false;
  // The dialog locks the number, and the entry is found again by that number rather than by
  // position, so the right entry is renamed even if the file's order changed. Only the name
  // changes; the connection fields stay as the file has them.
  TParentTable table = ReadSound();
  auto it = FindNumber(table.entries, row.DBID);
  if (it == table.entries.end()) {
    Load();
    ShowErrorAndAbort(kEntryGone);
  }
  it->name = *StoredName(fields);
  Write(table.entries);
  Load();
  return true;
}

// Delete refuses, based on the loaded row, when the entry is connected, when field definitions
// link to its number, or when the dictionary build table uses it. Only after those checks does it
// ask for confirmation. Of DictionaryTableUsesParent's results, only kUnreadable stops the command
// here.
bool TParentTableEditor::Delete() {
  if (current_ < 0) return false;
  const TParentRow row = rows_[static_cast<size_t>(current_)];
  if (row.DBRelDBID != 0 || row.DBParentRandNum != 0) ShowErrorAndAbort(kDeleteConnected);
  if (FieldsLinkTo(dir_, row.DBID)) ShowErrorAndAbort(kUsedByFields);
  bool used = false;
  const TFileFacts fst0 = DictionaryTableUsesParent(dir_, row.DBID, used);
  if (fst0 == TFileFacts::kUnreadable) ShowErrorAndAbort(kBuildTableDamaged);
  if (used) ShowErrorAndAbort(kUsedByDictionary);
  if (!Confirmed(kDeleteQuestion)) return false;
  return Remove(row.DBID);
}

// The entry is checked again against a fresh read, because the caller's row may be stale: it must
// still exist and must not be connected. After the table is written without it, the FST, FSTFS and
// FSTFC files of that number are deleted.
bool TParentTableEditor::Remove(uint16_t number) {
  TParentTable table = ReadSound();
  auto it = FindNumber(table.entries, number);
  if (it == table.entries.end()) {
    Load();
    ShowErrorAndAbort(kEntryGone);
  }
  if (it->Connected()) {
    Load();
    ShowErrorAndAbort(kDeleteConnected);
  }
  table.entries.erase(it);
  Write(table.entries);
  DeleteParentFiles(dir_, number);
  Load();
  return true;
}

// record is the current row's one-based position. AttachParentDB receives the zero-based index
// into rows_, which follows the file's order as of the last Load. Only server databases marked as
// parents are offered, and a parent already connected to another row is refused. The table is
// reloaded whatever the outcome, so the connection fields the server wrote are shown.
bool TParentTableEditor::Connect() {
  if (current_ < 0) return false;
  const size_t record = static_cast<size_t>(current_) + 1;
  const TParentRow row = rows_[record - 1];
  if (row.DBRelDBID != 0 || row.DBParentRandNum != 0) ShowErrorAndAbort(kAlreadyConnected);
  std::vector<TDatabaseRow> parents = ReadDatabaseRows();
  std::erase_if(parents, [](const TDatabaseRow& r) { return !r.DBIsParent; });
  if (parents.empty()) ShowErrorAndAbort(kNoParentsOnServer);
  std::optional<uint16_t> picked = host_.PickParent(parents);
  if (!picked) return false;
  if (RowConnectedTo(*picked) >= 0) ShowErrorAndAbort(kPickedInUse);
  const bool done = AttachParentDB(1, static_cast<uint16_t>(record - 1), *picked, id_) == kDone;
  Load();
  return done;
}

// Unlike Connect, Disconnect takes the entry from a fresh read at the current row's position, and
// the server id it passes to DetachParentDB comes from the file. Data checks apply only when
// fields link to this parent. Records in the master file, or append or edit files larger than
// their headers, block the disconnect. A size that cannot be found counts as zero.
bool TParentTableEditor::Disconnect() {
  if (current_ < 0) return false;
  const size_t record = static_cast<size_t>(current_) + 1;
  TParentTable table = ReadSound();
  if (record > table.entries.size()) return false;
  const TParentRecord entry = table.entries[record - 1];
  if (!entry.Connected()) ShowErrorAndAbort(kNotConnected);
  if (FieldsLinkTo(dir_, entry.number)) {
    // Data that may point into the parent keeps it connected.
    if (MasterFileHasRecords(dir_).value_or(false)) {
      // This case shows a warning and then calls AbortCommand, where the two cases below use
      // ShowErrorAndAbort.
      ShowMessageDlg(kHoldsRecords, TMsgDlgType::mtWarning, mbOK);
      AbortCommand();
    }
    if (PendingAppendSize(dir_).value_or(0) > kAppendDirectoryHeaderSize) {
      ShowErrorAndAbort(kHoldsAppends);
    }
    if (PendingEditSize(dir_).value_or(0) > kEditDirectoryHeaderSize) {
      ShowErrorAndAbort(kHoldsEdits);
    }
  }
  bool done = false;
  if (Confirmed(kDisconnectQuestion)) {
    done = DetachParentDB(1, static_cast<uint16_t>(record - 1), entry.server_id, id_) == kDone;
  }
  Load();
  return done;
}

// Built from the loaded rows in grid order, using ParentTableTexts so that the print matches the
// grid.
TReportBasicParams TParentTableEditor::Report() const {
  TReportBasicParams params;
  params.title = std::string(kParentTableTitle);
  params.margin = kParentTableMargin;
  params.columns = ParentTableColumns();
  for (const TParentRow& r : rows_) params.rows.push_back(ParentTableTexts(r));
  return params;
}

const std::vector<TReportColumn>& ParentTableColumns() {
  using A = TReportAlign;
  // Built once, on the first call, and returned by reference to every caller.
  static const std::vector<TReportColumn> columns = {
      {"DBID", "شماره(Tag)", 85, A::kCenter, A::kCenter},
      {"DBName", "نام پايگاه", 250, A::kLeft, A::kCenter},
      {"DBRelDBID", "شماره(ID)", 85, A::kCenter, A::kCenter},
  };
  return columns;
}

// An unconnected entry (server id 0) shows an empty ID column instead of 0.
std::vector<std::string> ParentTableTexts(const TParentRow& row) {
  return {std::to_string(row.DBID), row.DBName,
          row.DBRelDBID != 0 ? std::to_string(row.DBRelDBID) : std::string()};
}

}  // namespace orv
