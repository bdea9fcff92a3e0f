/*
 * Runs the verification or the restore of one backup set from its directory. TRestoreRun::Run
 * claims a work marker and, for a restore, reads the database's server entry and current files.
 * ReadVolume then checks the signature, asks about mismatches and reads the set's directory, and
 * CopyOutAndTest copies each archive into the work directory, checks its members and tests them
 * all. A verification ends there and a dry run shows its plan. A restore unpacks into a staging
 * directory beside the database, applies the agreed server and DBLIST.PAR changes, and moves each
 * file in, setting aside what it replaces and moving everything back when a move fails.
 */
#include "backup/restore_tool.h"

#include <errno.h>

#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "backup/archive_members.h"
#include "backup/archivers.h"
#include "backup/backup_texts.h"
#include "backup/backup_tool.h"
#include "backup/db_summary.h"
#include "backup/set_files.h"
#include "backup/verify.h"
#include "backup/work_marker.h"
#include "journal/journal.h"
#include "platform/db_directory.h"
#include "platform/diagnostics.h"
#include "platform/directory.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/free_space.h"
#include "platform/safe_dir.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "text/display_text.h"
#include "text/wire_paths.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv::backup {

using std::string;

namespace {

string Lrm() { return string(texts::kLRM); }

// A stored name (a parent's, a database's Persian name) for display.
string StoredNameText(const string& stored) {
  // A leading '~' marks a name kept in the server text form; any other name is converted as ANSI
  // text.
  if (!stored.empty() && stored.front() == '~') return ServerTextToDisplay(stored.substr(1));
  return AnsiToDisplay(stored);
}

// True only when the answer is Yes; `consent` is passed on to ShowQuestion.
bool Ask(const string& text, TMsgDlgType kind = TMsgDlgType::mtConfirmation,
         TConsent consent = TConsent::kOrdinary) {
  return ShowQuestion(text, kind, mbYesNo, consent) == mrYes;
}

// The local date as YYYY/MM/DD, used at the start of each LogMissingFiles diagnostic line.
string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm l{};
  localtime_r(&now, &l);
  char b[48];
  std::snprintf(b, sizeof b, "%04d/%02d/%02d", l.tm_year + 1900, l.tm_mon + 1, l.tm_mday);
  return b;
}

// Room for `bytes` with a margin: a sixteenth more and a megabyte.
uint64_t Margin(uint64_t bytes) {
  // Example: 32 MiB gives 2 MiB plus 1 MiB more, 35 MiB in all. A value within `more` of
  // UINT64_MAX gives UINT64_MAX rather than wrapping.
  const uint64_t more = bytes / 16 + (1u << 20);
  return bytes > UINT64_MAX - more ? UINT64_MAX : bytes + more;
}

// One DBLIST.PAR record as the checks compare it: the number is the 16-bit value at offset 0, the
// name is read by ReadShortString from offset 2 with length 60, and the connection is the 32-bit
// value at offset 63. `bytes` views the record inside the vector it was cut from, so that vector
// must outlive it.
struct TParentRecord {
  uint16_t number = 0;
  string name;  // raw str[60]
  uint32_t connection = 0;
  std::span<const uint8_t> bytes;
};
// Only whole records are taken; a partial tail is ignored.
std::vector<TParentRecord> ParentRecords(const std::vector<uint8_t>& raw) {
  std::vector<TParentRecord> out;
  for (size_t at = 0; at + kParentRecordSize <= raw.size(); at += kParentRecordSize) {
    std::span<const uint8_t> r(raw.data() + at, kParentRecordSize);
    out.push_back({Get16(r, 0), ReadShortString(r, 2, 60), Get32(r, 63), r});
  }
  return out;
}

// Holds one run's state. The steps fill it in order (paths, marker, server entry, signature,
// entries, archive copies), and later steps read what earlier ones set, so the steps are meant to
// be called only through Run.
class TRestoreRun {
 public:
  TRestoreRun(const TRestoreOptions& o, TRestoreHost& host) : o_(o), host_(host) {}
  bool Run();

 private:
  bool Restore() const { return o_.mode == TRestoreMode::kRestore; }
  bool ReadVolume();
  bool ConsistencyChecks();
  bool CheckParentLists();
  bool CopyOutAndTest();
  bool Cancelled(TProgress& progress);
  bool ApplyServerChanges();
  bool UnpackAndMoveIn();
  TRestorePlan Plan() const;
  void LogMissingFiles(const std::set<string>& restored);

  // References into the caller's objects; RunRestore keeps both alive for the whole run.
  const TRestoreOptions& o_;
  TRestoreHost& host_;
  string set_dir_, work_dir_, db_dir_;
  // Claimed in Run. Its Suffix names this run's archive copies in the work directory and the
  // staging and set-aside directories beside the database.
  TWorkMarker marker_;
  TServerDBInfo info_;
  TCurrentSystem current_;
  TSignature sig_;
  std::vector<TArchiveEntry> entries_;
  std::vector<string> archives_;  // their copies in the work directory
  uint64_t declared_ = 0;         // what their members declare, added up
  // Changes agreed during the checks, made once every archive has passed its test.
  std::optional<uint32_t> new_special_;
  std::optional<std::vector<uint8_t>> new_parent_table_;
};

bool TRestoreRun::Run() {
  set_dir_ = o_.set_dir;
  // The trailing "/" lets the set's file names be appended.
  if (!set_dir_.empty() && set_dir_.back() != '/') set_dir_ += '/';
  const std::optional<string> work = PrepareWorkDir();
  // PrepareWorkDir's failure ends the run without a message here.
  if (!work) return false;
  work_dir_ = *work;
  if (!marker_.Claim(work_dir_)) {
    ShowError(texts::kNoRestoreMarker);
    return false;
  }
  if (Restore()) {
    // Only a restore reads the server's entry for the database; a failed request ends the run with
    // no message here.
    if (GetDBInfo(1, o_.db, info_) != kDone) return false;
    // A directory given in the options is used in place of the server's definition path.
    db_dir_ =
        NormalisedDirectory(o_.db_dir.empty() ? WirePathToLocal(info_.DefinitionPath) : o_.db_dir);
    const TSessionSource src = ConnectedSource();
    current_.centre_f = src.centre_f;
    current_.centre_e = src.centre_e;
    current_.fdb_name = info_.PersianName;
    current_.edb_name = info_.LatinName;
    // The directory is converted back to ANSI so that it compares with the dos_path the set
    // stores.
    current_.dos_path = DisplayToAnsi(db_dir_);
    current_.db_path = info_.ServerPath;
    current_.is_parent = info_.IsParent != 0;
    current_.special = info_.SpecialNumber;
    // ReadCurrentSummary leaves unreadable values at their defaults, so a damaged database can
    // still be restored.
    current_.summary = ReadCurrentSummary(db_dir_);
  }
  if (!ReadVolume()) return false;
  if (!CopyOutAndTest()) return false;
  // A verification ends once every archive has passed its test.
  if (!Restore()) {
    ShowMessageDlg(texts::kVerifyDone, TMsgDlgType::mtInformation, mbOK);
    return true;
  }
  // A dry run shows what would change and leaves the database untouched.
  if (o_.check_only) {
    host_.ShowPlan(Plan());
    return true;
  }
  return UnpackAndMoveIn();
}

// Works from the archive copies in the work directory, so it runs only after CopyOutAndTest. Each
// member is listed with its size and, when a file of that name exists (found through
// FindInDirectory), the size of the file it would replace. An archive that cannot be listed goes
// into `unlisted`.
TRestorePlan TRestoreRun::Plan() const {
  TRestorePlan plan;
  plan.db_dir = db_dir_;
  plan.special = new_special_;
  plan.parent_names = new_parent_table_.has_value();
  // Up to 65536 records of 41 bytes are read on each side for the comparison.
  constexpr size_t kSearchFieldsLimit = 41 * 65536;
  for (size_t i = 0; i < entries_.size() && i < archives_.size(); ++i) {
    const string sub = EntrySubdirectory(entries_[i].subdir).value_or("");
    const auto members = ListArchiveMembers(archives_[i]);
    if (!members) {
      plan.unlisted.push_back(entries_[i].name);
      continue;
    }
    // `sub` ends with "/", which is cut off before the subdirectory is looked up.
    const string dir =
        sub.empty() ? db_dir_ : platform::FindInDirectory(db_dir_, sub.substr(0, sub.size() - 1)) + "/";
    for (const TArchiveMember& m : *members) {
      TPlannedFile f{sub + m.name, m.size, std::nullopt};
      const string existing = platform::FindInDirectory(dir, m.name);
      std::error_code ec;
      if (platform::FileExists(existing)) f.replaces = platform::FileSize(existing, ec);
      plan.files.push_back(std::move(f));
      // Only SFIELDS.DEF in the database directory itself, and only for a definitions backup, is
      // compared. When the restored copy differs from the current one (a missing current file
      // counts as empty), the plan warns that the dictionary will be emptied, which
      // UnpackAndMoveIn then does through ResetDictionary.
      if (sig_.kind != kDefinitionsBackup || !sub.empty()) continue;
      std::string upper = m.name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper != "SFIELDS.DEF") continue;
      auto restored = ReadArchiveMember(archives_[i], m.name, kSearchFieldsLimit);
      auto current = platform::ReadWholeFile(existing, ec, kSearchFieldsLimit);
      plan.dictionary_emptied = restored && !SameSearchFields(*restored, current.value_or(std::vector<uint8_t>{}));
    }
  }
  return plan;
}

bool TRestoreRun::ReadVolume() {
  const TSignatureRead read = ReadSignatureFile(set_dir_ + string(kSignatureFile));
  switch (read.open) {
    case TOpenResult::kOk:
      break;
    case TOpenResult::kNotFound:
      ShowError(string(texts::kNoSetPrefix) + set_dir_ + Lrm() + string(texts::kNoSetSuffix));
      return false;
    case TOpenResult::kPathNotFound:
      ShowError(set_dir_ + string(texts::kSetDirMissing));
      return false;
    case TOpenResult::kOtherError:
      // An error that SafetyReasonText explains gets the refused-path text; any other error shows
      // only its number.
      if (!SafetyReasonText(read.ec).empty()) {
        ShowError(RefusedPathText(set_dir_ + string(kSignatureFile), read.ec));
        return false;
      }
      ShowError(string(texts::kOpenErrorPrefix) + std::to_string(read.error) +
                string(texts::kOpenErrorSuffix));
      return false;
  }
  switch (CheckSignature(read.bytes)) {
    case TSignatureProblem::kNone:
      break;
    case TSignatureProblem::kShort:
    case TSignatureProblem::kMagic:
      ShowError(string(texts::kDiskettePrefix) + set_dir_ + string(texts::kDisketteNoSet));
      return false;
    case TSignatureProblem::kKind:
      ShowError(string(texts::kNotOursPrefix) + set_dir_ + string(texts::kNotOursSuffix));
      return false;
    case TSignatureProblem::kSize:
      ShowError(string(texts::kBadSizePrefix) + set_dir_ + string(texts::kBadSizeSuffix));
      return false;
  }
  // Decoded only after CheckSignature reported no problem.
  sig_ = DecodeSignature(read.bytes);
  // One volume is all this system writes; an unfinished set asks for a second that is not
  // there.
  if (sig_.volume != 1 || sig_.complete != 1) {
    // Shows the volume the run would need: 2 when volume 1 is unfinished, otherwise the
    // signature's own volume number. Example: volume 1 with complete 0 asks for 2; volume 3 shows
    // 3.
    ShowError(string(texts::kVolumePrefix) + std::to_string(sig_.complete != 1 && sig_.volume == 1 ? 2 : sig_.volume) +
              string(texts::kVolumeSuffix));
    return false;
  }
  // The mismatch questions and the identification come before the directory file is parsed.
  if (!ConsistencyChecks()) return false;
  string problem;
  auto entries = ReadDirectoryFile(SetPathsIn(set_dir_), sig_, problem);
  if (!entries) {
    // The parser's detail goes to the diagnostics log; the user sees only the damaged-set message.
    ReportDiagnostic("backup set " + set_dir_ + ": " + problem);
    ShowError(texts::kDamagedSet);
    return false;
  }
  entries_ = std::move(*entries);
  // The archives are copied into the work directory: there must be room for all of them.
  std::error_code ec;
  // The check is skipped when the free space cannot be measured.
  const auto free = platform::FreeSpace(work_dir_, ec);
  const uint64_t needed = Margin(sig_.data_size);
  if (free && *free < needed) {
    ShowError(string(texts::kWorkNoRoom) + std::to_string(needed) + string(texts::kNoRoomFree) +
              std::to_string(*free));
    return false;
  }
  return true;
}

bool TRestoreRun::ConsistencyChecks() {
  const TSessionSource src = ConnectedSource();
  const string go_on = string(texts::kGoOn);
  // Restoring a set made on another server or centre is agreed to on purpose; verifying one
  // changes nothing.
  const TConsent foreign = Restore() ? TConsent::kForeignSet : TConsent::kOrdinary;
  // Each mismatch is a Yes/No question, and No ends the run.
  if (sig_.server_name != src.server_name &&
      !Ask("عدم تطابق در نام سرور:\r\rنام سرور پشتيبان: " + AnsiToDisplay(sig_.server_name) +
           "\rنام سرور موجود  : " + AnsiToDisplay(src.server_name) + "\r" + go_on,
           TMsgDlgType::mtConfirmation, foreign)) {
    return false;
  }
  auto centre_question = [&](const string& set, const string& now) {
    return Ask("عدم تطابق در نام مرکز اطلاع رساني\r\rنام مرکز اطلاع رساني پشتيبان: " + set + "\r" +
               "نام مرکز اطلاع رساني موجود  : " + now + "\r" + go_on,
               TMsgDlgType::mtConfirmation, foreign);
  };
  // The Latin centre names are compared only when both Persian names are empty, so two equal
  // Persian names hide any Latin difference.
  if (sig_.centre_f != src.centre_f &&
      !centre_question(ServerTextToDisplay(sig_.centre_f), ServerTextToDisplay(src.centre_f))) {
    return false;
  }
  if (sig_.centre_f.empty() && src.centre_f.empty() && sig_.centre_e != src.centre_e &&
      !centre_question(AnsiToDisplay(sig_.centre_e), AnsiToDisplay(src.centre_e))) {
    return false;
  }
  // A verification asks only about the server and the centre.
  if (!Restore()) return true;
  // The database number, names and paths are asked about with ordinary consent, unlike the
  // foreign-set consent above.
  if (sig_.db_id != o_.db &&
      !Ask("عدم تطابق در شماره پايگاه\r\rشماره پايگاه پشتيبان: " + std::to_string(sig_.db_id) +
           "\r" + "شماره پايگاه موجود  : " + std::to_string(o_.db) + "\r" + go_on)) {
    return false;
  }
  auto name_question = [&](const string& set, const string& now) {
    return Ask("عدم تطابق در نام پايگاه\r\rنام پايگاه پشتيبان: " + set + "\r" +
               "نام پايگاه موجود  : " + now + "\r" + go_on);
  };
  // A database's Persian name is kept in the server text form itself, without the mark of a
  // stored name.
  if (sig_.fdb_name != current_.fdb_name &&
      !name_question(ServerTextToDisplay(sig_.fdb_name), ServerTextToDisplay(current_.fdb_name))) {
    return false;
  }
  // As with the centre, the Latin names count only when both Persian names are empty.
  if (sig_.fdb_name.empty() && current_.fdb_name.empty() && sig_.edb_name != current_.edb_name &&
      !name_question(AnsiToDisplay(sig_.edb_name), AnsiToDisplay(current_.edb_name))) {
    return false;
  }
  if (sig_.db_path != current_.db_path &&
      !Ask("عدم تطابق در محل نصب پايگاه از ديد سرور\r\rمحل نصب پايگاه پشتيبان: " +
           AnsiToDisplay(sig_.db_path) + Lrm() + "\r" + "محل نصب پايگاه موجود  : " +
           AnsiToDisplay(current_.db_path) + Lrm() + "\r" + go_on)) {
    return false;
  }
  if (sig_.dos_path != current_.dos_path &&
      !Ask("عدم تطابق در محل نصب پايگاه هنگام تعريف\r\rمحل نصب پايگاه پشتيبان: " +
           AnsiToDisplay(sig_.dos_path) + Lrm() + "\r" + "محل نصب پايگاه موجود  : " +
           AnsiToDisplay(current_.dos_path) + Lrm() + "\r" + go_on)) {
    return false;
  }
  // A parent database takes only a parent set and a child only a child set; both cases are refused
  // without a question.
  if (current_.is_parent && sig_.is_parent == 0) {
    ShowError(texts::kParentIsChildSet);
    return false;
  }
  if (!current_.is_parent && sig_.is_parent == 1) {
    ShowError(texts::kChildIsParentSet);
    return false;
  }
  // Only a child compares parent lists.
  if (!current_.is_parent && !CheckParentLists()) return false;
  // Replacing a parent that has children and records with a full set needs the severe warning's
  // approval.
  if (current_.is_parent && sig_.kind == kFullBackup && !info_.ChildIDs.empty() &&
      current_.summary.records > 0 && !ConfirmSevereWarning()) {
    return false;
  }
  // The identification comes after all the questions; declining it ends the run.
  if (!host_.ShowIdentification(BuildIdentification(sig_, &current_))) return false;
  // A differing special number is taken from a full set only when the current parent holds no
  // records. It is kept in new_special_ and reaches the server only after unpacking.
  if (sig_.kind == kFullBackup && current_.is_parent && sig_.special != current_.special) {
    if (current_.summary.records > 0) {
      ShowError(texts::kSpecialRefused);
      return false;
    }
    if (!Ask(string(texts::kSpecialAdopt), TMsgDlgType::mtWarning)) return false;
    new_special_ = sig_.special;
  }
  return true;
}

// Finds a difference between the current and the set's parent lists, matching records by number. A
// different count is checked first. For each current parent, a parent the set lacks or (in a full
// backup) a different connection ends the scan. A different name in a definitions backup is noted
// and the scan goes on.
bool TRestoreRun::CheckParentLists() {
  const std::vector<TParentRecord> now = ParentRecords(current_.summary.parents);
  const std::vector<TParentRecord> set = ParentRecords(sig_.summary.parents);
  enum class TDiff { kNone, kCount, kMissing, kSpecial, kNames } diff = TDiff::kNone;
  string name;
  if (now.size() != set.size()) {
    diff = TDiff::kCount;
  } else {
    for (const TParentRecord& c : now) {
      auto it = std::find_if(set.begin(), set.end(),
                             [&](const TParentRecord& s) { return s.number == c.number; });
      if (it == set.end()) {
        diff = TDiff::kMissing;
        name = StoredNameText(c.name);
        break;
      }
      if (sig_.kind == kFullBackup && it->connection != c.connection) {
        diff = TDiff::kSpecial;
        name = StoredNameText(c.name);
        break;
      }
      if (sig_.kind == kDefinitionsBackup && it->name != c.name) diff = TDiff::kNames;
    }
  }
  bool asked = false;
  switch (diff) {
    case TDiff::kNone:
      return true;
    case TDiff::kCount:
      // Each question is asked once, and No ends the run.
      asked = Ask(string(texts::kParentsCount), TMsgDlgType::mtWarning);
      break;
    case TDiff::kMissing:
      asked = Ask(string(texts::kParentMissing) + name + string(texts::kShowParentList),
                  TMsgDlgType::mtError);
      break;
    case TDiff::kSpecial:
      // A different connection is refused without a question.
      ShowError(string(texts::kParentSpecial) + name);
      return false;
    case TDiff::kNames:
      asked = Ask(string(texts::kParentNames), TMsgDlgType::mtError);
      break;
  }
  if (!asked) return false;
  std::vector<TParentRow> rows;
  for (const TParentRecord& s : set) rows.push_back({StoredNameText(s.name), s.number});
  // The set's names may be adopted only for a name difference in a database with no records and no
  // entry files. For any other difference the list is only shown, and the run ends whatever the
  // answer.
  const bool allow = diff == TDiff::kNames &&
                     current_.summary.records + current_.summary.entry_files == 0;
  if (!host_.ShowParentList(rows, allow) || !allow) return false;
  // Confirmed: the set's names go into DBLIST.PAR once every archive has passed its test.
  std::error_code ec;
  const platform::TSafeDir db = platform::TSafeDir::Open(db_dir_, ec);
  const std::optional<string> par = db.IsOpen() ? db.FindName("DBLIST.PAR") : std::nullopt;
  // The current file is read again and patched in a copy, so records beyond the compared ones keep
  // their bytes.
  auto table = par ? db.ReadWhole(*par, kParentRecordSize * 65536, ec) : std::nullopt;
  if (!table) return true;  // as before: written only when the file opens
  for (size_t i = 0; i < now.size(); ++i) {
    auto it = std::find_if(set.begin(), set.end(),
                           [&](const TParentRecord& s) { return s.number == now[i].number; });
    // Record i of the parsed list sits one record further into the file, because ReadParentRecords
    // dropped the file's first record. Example: i = 0 patches bytes 71 to 131.
    const size_t at = (i + 1) * kParentRecordSize;
    if (it == set.end() || at + kParentRecordSize > table->size()) continue;
    // Bytes 2 to 62 of the set's record replace the current record's bytes there; the number at 0
    // and the connection at 63 stay. Records beyond the file's end are skipped.
    std::copy(it->bytes.begin() + 2, it->bytes.begin() + 63, table->begin() + static_cast<std::ptrdiff_t>(at + 2));
  }
  new_parent_table_ = std::move(*table);
  return true;
}

// Until the archives are unpacked the run may be cancelled: nothing has changed yet.
bool TRestoreRun::Cancelled(TProgress& progress) {
  // Always returns false so that callers can return its result directly; the message depends on
  // the mode.
  progress.Close();
  ShowMessageDlg(Restore() ? texts::kRestoreCancelled : texts::kVerifyCancelled,
                 TMsgDlgType::mtInformation, mbOK);
  return false;
}

bool TRestoreRun::CopyOutAndTest() {
  std::unique_ptr<TProgress> progress = UserInterface().CreateProgress();
  progress->ShowProgress(Restore() ? texts::kUnpacking : texts::kTesting, true);
  const TSetPaths paths = SetPathsIn(set_dir_);
  for (const TArchiveEntry& e : entries_) {
    // Events are taken between archives, so a cancel takes effect before the next copy begins.
    progress->ProcessEvents();
    if (!progress->Running()) return Cancelled(*progress);
    // The run suffix keeps this run's copies apart from other runs' copies in the same work
    // directory.
    const string archive = work_dir_ + WithRunSuffix(e.name, marker_.Suffix());
    std::error_code ec;
    if (!CopyArchiveOut(paths.data, e, archive, ec)) {
      progress->Close();
      string text = string(texts::kErrorNumberPrefix) + std::to_string(ec.value()) +
                    string(texts::kDuringRestoreBlock);
      // A full disk or a file that grows too large gets the disk-full text added.
      if (ec == std::errc::no_space_on_device || ec == std::errc::file_too_large) {
        text += string(texts::kDiskFull);
      }
      ShowError(text);
      return false;
    }
    // The copy is recorded before its members are checked.
    archives_.push_back(archive);
    // What the archive holds must be files of its own group, of declared sizes.
    const std::optional<TFileGroup> group = GroupOfEntry(sig_.kind, e);
    const TArchiveMembers members = group ? ReadArchiveMembers(archive, *group) : TArchiveMembers();
    if (!members.ok) {
      progress->Close();
      ReportDiagnostic("backup set " + set_dir_ + ": " + e.name + ": " + members.problem);
      // An archive that cannot be read fails as its test would; one that can holds files
      // that do not belong.
      ShowError(members.unreadable ? string(texts::kTestFailed) + archive + "\r" + members.problem
                                   : string(texts::kForeignMembers) + "\r" + e.name);
      return false;
    }
    // The declared sizes are added with saturation at UINT64_MAX.
    declared_ = members.declared > UINT64_MAX - declared_ ? UINT64_MAX : declared_ + members.declared;
  }
  // What the archives declare must fit beside the database's files, with a margin, before
  // anything is tested or unpacked.
  if (Restore()) {
    std::error_code ec;
    const auto free = platform::FreeSpace(db_dir_, ec);
    // Example: archives declaring 160 MiB need 160 + 10 + 1 = 171 MiB free in the database's file
    // system.
    const uint64_t needed = Margin(declared_);
    if (free && *free < needed) {
      progress->Close();
      ShowError(string(texts::kNoRoom) + std::to_string(needed) + string(texts::kNoRoomFree) +
                std::to_string(*free));
      return false;
    }
  }
  size_t failed = 0;
  string detail;
  // TestArchives tests every copy, updating the window; on failure `failed` holds the index of the
  // archive that failed and `detail` holds the decompressor's detail.
  const TTestResult tested =
      TestArchives(archives_, failed, detail, ProgressWatch(*progress, archives_.size()));
  if (tested == TTestResult::kCancelled) return Cancelled(*progress);
  progress->Close();
  if (tested == TTestResult::kFailed) {
    ShowError(string(texts::kTestFailed) + archives_[failed] + "\r" + detail);
    return false;
  }
  return true;
}

// The special number goes to the server before DBLIST.PAR is written, and current_ follows the
// server only after the request is done.
bool TRestoreRun::ApplyServerChanges() {
  if (new_special_) {
    if (SetDBSpecialNumber(1, o_.db, *new_special_) != kDone) return false;
    current_.special = *new_special_;
  }
  if (new_parent_table_) {
    std::error_code ec;
    const platform::TSafeDir db = platform::TSafeDir::Open(db_dir_, ec);
    // An existing DBLIST.PAR keeps its spelling; a new file is named DBLIST.PAR.
    const string name = db.IsOpen() ? db.FindName("DBLIST.PAR").value_or("DBLIST.PAR") : "DBLIST.PAR";
    if (!db.IsOpen() ||
        !db.WriteReplacing(name, new_parent_table_->data(), new_parent_table_->size(), 0644, ec)) {
      ShowError(IOErrorText(ec, TFileAction::kWriting, db_dir_ + name));
      return false;
    }
  }
  return true;
}

// The regular files of a staging directory and of its subdirectories, relative to it
// ("A.DEF", "PRNDEF/X"); links and anything else are left out.
void ListStaging(const platform::TSafeDir& staging, std::vector<string>& out) {
  std::vector<platform::TSafeEntry> list;
  std::error_code ec;
  if (!staging.List(list, ec)) return;
  for (const platform::TSafeEntry& e : list) {
    if (e.kind == platform::TEntryKind::kFile) {
      out.push_back(e.name);
    } else if (e.kind == platform::TEntryKind::kDirectory) {
      // Only one level of subdirectory is listed; entries deeper down are left out.
      const platform::TSafeDir sub = staging.OpenDir(e.name, ec);
      std::vector<platform::TSafeEntry> inner;
      if (!sub.IsOpen() || !sub.List(inner, ec)) continue;
      for (const platform::TSafeEntry& f : inner) {
        if (f.kind == platform::TEntryKind::kFile) out.push_back(e.name + "/" + f.name);
      }
    }
  }
}

bool TRestoreRun::UnpackAndMoveIn() {
  const bool definitions = sig_.kind == kDefinitionsBackup;
  std::error_code ec;
  // The database directory is opened once; everything below happens in it, without
  // following links.
  const platform::TSafeDir db = platform::TSafeDir::Open(db_dir_, ec);
  if (!db.IsOpen()) {
    ShowError(RefusedPathText(db_dir_, ec));
    return false;
  }
  // The current SFIELDS.DEF, up to 256 MiB, is kept so that after the move the code can decide
  // whether the dictionary must be reset; when it is missing the kept copy stays empty.
  std::vector<uint8_t> old_sfields;
  if (definitions) {
    if (auto name = db.FindName("SFIELDS.DEF")) {
      if (auto b = db.ReadWhole(*name, 256u << 20, ec)) old_sfields = std::move(*b);
    }
  }
  // The subdirectories the set fills must be directories of the database, not links.
  std::map<string, platform::TSafeDir> targets;  // "" / "PRNDEF" / "DATENT" as the set names them
  for (const TArchiveEntry& e : entries_) {
    string sub = *EntrySubdirectory(e.subdir);
    // The trailing "/" is removed so that the key matches the subdirectory names ListStaging
    // returns.
    if (!sub.empty()) sub.pop_back();
    if (targets.count(sub)) continue;
    if (sub.empty()) {
      targets.emplace(sub, platform::TSafeDir::Open(db_dir_, ec));
      continue;
    }
    const std::optional<string> name = db.FindName(sub);
    // An existing name that is a link or not a directory is refused before anything is unpacked.
    if (name && db.KindOf(*name) != platform::TEntryKind::kDirectory) {
      const platform::TEntryKind kind = db.KindOf(*name);
      ShowError(RefusedPathText(db.PathOf(*name),
                                platform::MakeSafetyError(kind == platform::TEntryKind::kLink
                                                              ? platform::TUnsafe::kLink
                                                              : platform::TUnsafe::kNotDirectory)));
      return false;
    }
    targets.emplace(sub, platform::TSafeDir());  // opened (or made) when the files move in
  }
  // Unpacked beside the database's files (one file system), then moved in. The staging and
  // set-aside directories are made afresh for this run (whatever had their names is removed,
  // never followed) and are this user's only.
  const string staging_name = "RESTORE" + marker_.Suffix();
  const string aside_name = "REPLACED" + marker_.Suffix();
  // Leftovers of an earlier run with the same suffix are removed; errors here are ignored.
  db.RemoveTree(staging_name, ec);
  db.RemoveTree(aside_name, ec);
  const platform::TSafeDir staging = db.MakeDir(staging_name, 0700, ec);
  if (!staging.IsOpen()) {
    ShowError(RefusedPathText(db.PathOf(staging_name), ec));
    return false;
  }
  // Removes a directory tree of the database directory, ignoring errors.
  auto drop = [&](const string& name) {
    std::error_code ignored;
    db.RemoveTree(name, ignored);
  };
  std::unique_ptr<TProgress> progress = UserInterface().CreateProgress();
  progress->ShowProgress(texts::kUnpacking, true);
  std::vector<platform::ProcessSpec> jobs;
  for (size_t i = 0; i < entries_.size(); ++i) {
    string sub = *EntrySubdirectory(entries_[i].subdir);
    if (!sub.empty()) {
      sub.pop_back();
      // Each subdirectory is made in staging before any archive is unpacked into it.
      if (staging.KindOf(sub) == platform::TEntryKind::kMissing) staging.MakeDir(sub, 0700, ec);
    }
    // The decompressor starts in the staging directory itself: a path to it that someone
    // changes meanwhile cannot lead it elsewhere.
    jobs.push_back(UnpackSpec(archives_[i], sub.empty() ? "." : sub, staging.Fd()));
  }
  // The window names the first archive. The batch runs ArchiverParallelism() decompressors at once
  // and watches the window for a cancel.
  progress->SetText(string(texts::kUnpacking) + ": " + entries_.front().name);
  const std::vector<platform::ProcessResult> results =
      platform::RunProcesses(jobs, ArchiverParallelism(), ProgressWatch(*progress, jobs.size()));
  if (platform::BatchCancelled(results)) {
    // A cancel during unpacking removes the staging directory; the database has not changed yet.
    drop(staging_name);
    return Cancelled(*progress);
  }
  // From here on (no more looks at the window) the files are moved in and the run goes to
  // its end.
  for (size_t i = 0; i < results.size(); ++i) {
    // A job whose start error is ECANCELED does not count as a failure here.
    if (!results[i].Succeeded() && results[i].start_error != ECANCELED) {
      progress->Close();
      drop(staging_name);
      ShowError(string(texts::kUnpackFailed) + archives_[i] + "\r" +
                DetailLine(TArchiver::kDecompressor, results[i]));
      return false;
    }
  }
  // The unpacked files reach the disk before any file of the database is replaced.
  if (!platform::SyncFileSystem(db_dir_, ec)) {
    progress->Close();
    drop(staging_name);
    ShowError(IOErrorText(ec));
    return false;
  }
  // The agreed changes on the server and in DBLIST.PAR only once everything is unpacked.
  progress->Close();
  // If a server or DBLIST.PAR change fails, the staging directory is removed and no file is moved
  // in.
  if (!ApplyServerChanges()) {
    drop(staging_name);
    return false;
  }
  std::vector<string> files;
  ListStaging(staging, files);
  // The set-aside directory is made only after the staging directory is complete and the changes
  // are applied.
  const platform::TSafeDir aside = db.MakeDir(aside_name, 0700, ec);
  if (!aside.IsOpen()) {
    drop(staging_name);
    ShowError(RefusedPathText(db.PathOf(aside_name), ec));
    return false;
  }
  // Each file moved in; whatever it replaces (a file, or a link of that name, which moves as
  // itself) is set aside until every move has succeeded.
  struct TMove {
    const platform::TSafeDir* from;  // the staging directory (or its subdirectory)
    const platform::TSafeDir* to;    // the database directory (or its subdirectory)
    const platform::TSafeDir* aside;
    string name;
    string replaced;  // the replaced entry's own name; "" when nothing was replaced
  };
  std::map<string, platform::TSafeDir> staging_subs, aside_subs;
  std::vector<TMove> done;
  bool failed = false;
  std::error_code why;
  for (const string& rel : files) {
    const size_t slash = rel.rfind('/');
    const string sub = slash == string::npos ? "" : rel.substr(0, slash);
    const string name = rel.substr(slash == string::npos ? 0 : slash + 1);
    auto target = targets.find(sub);
    if (target == targets.end()) continue;  // no archive of the set unpacks there
    // A target subdirectory is opened, or made with mode 0755, at its first file; one that cannot
    // be opened or made stops the moves.
    if (!target->second.IsOpen()) {
      const std::optional<string> own = db.FindName(sub);
      target->second = own ? db.OpenDir(*own, why) : db.MakeDir(sub, 0755, why);
      if (!target->second.IsOpen()) {
        failed = true;
        break;
      }
    }
    const platform::TSafeDir* from = &staging;
    const platform::TSafeDir* set_aside = &aside;
    if (!sub.empty()) {
      // The staging and set-aside subdirectories are opened once for each subdirectory; one that
      // did not open stops the moves.
      if (!staging_subs.count(sub)) staging_subs.emplace(sub, staging.OpenDir(sub, why));
      if (!aside_subs.count(sub)) aside_subs.emplace(sub, aside.MakeDir(sub, 0700, why));
      from = &staging_subs[sub];
      set_aside = &aside_subs[sub];
      if (!from->IsOpen() || !set_aside->IsOpen()) {
        failed = true;
        break;
      }
    }
    TMove m{from, &target->second, set_aside, name, ""};
    // A replaced file whose name differs in case is set aside too: one file per name.
    if (const std::optional<string> existing = m.to->FindName(name)) {
      // A directory of the same name is never replaced: the moves stop with is_a_directory.
      if (m.to->KindOf(*existing) == platform::TEntryKind::kDirectory) {
        why = std::make_error_code(std::errc::is_a_directory);
        failed = true;
        break;
      }
      // The old entry goes into the set-aside directory under its own name before the new file
      // takes its place.
      if (!m.to->Rename(*existing, *m.aside, *existing, why)) {
        failed = true;
        break;
      }
      m.replaced = *existing;
    }
    if (!m.from->Rename(name, *m.to, name, why)) {
      // When the new file cannot move in, the entry just set aside is put back at once, because it
      // is not yet in `done`.
      if (!m.replaced.empty()) m.aside->Rename(m.replaced, *m.to, m.replaced, ec);
      failed = true;
      break;
    }
    done.push_back(m);
  }
  // The undo runs newest first: each new file goes back into staging, then its replaced entry goes
  // back into place. Errors during the undo are ignored.
  if (failed) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      it->to->Rename(it->name, *it->from, it->name, ec);
      if (!it->replaced.empty()) it->aside->Rename(it->replaced, *it->to, it->replaced, ec);
    }
    drop(staging_name);
    drop(aside_name);
    ReportDiagnostic("restore: moving the files in failed: " + why.message());
    ShowError(texts::kMoveInFailed);
    return false;
  }
  // The database directory and every opened target are synced so the renames reach the disk.
  db.Sync(ec);
  for (auto& [sub, dir] : targets) {
    if (dir.IsOpen()) dir.Sync(ec);
  }
  // Removing the set-aside directory deletes the replaced files now that every move has succeeded.
  drop(staging_name);
  drop(aside_name);
  std::set<string> restored(files.begin(), files.end());
  LogMissingFiles(restored);

  // For a definitions backup the dictionary is reset only when the restored SFIELDS.DEF differs
  // from the copy read before unpacking.
  if (definitions) {
    const std::optional<string> name = db.FindName("SFIELDS.DEF");
    auto now = name ? db.ReadWhole(*name, 256u << 20, ec) : std::nullopt;
    if (now && !SameSearchFields(*now, old_sfields) && !ResetDictionary(db_dir_, *now)) {
      ShowError(texts::kDictionaryResetFailed);
      return false;
    }
  }
  ShowMessageDlg(texts::kRestoreDone, TMsgDlgType::mtInformation, mbOK);
  return true;
}

// Compares in upper case. Each regular file of the database that matches a group's mask but was
// not restored gets one diagnostic line and is left in place. Example: a restored "prndef/x"
// covers "PRNDEF/X".
void TRestoreRun::LogMissingFiles(const std::set<string>& restored) {
  std::set<string> upper;
  for (const string& r : restored) {
    string u = r;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper.insert(u);
  }
  std::error_code ec;
  const platform::TSafeDir db = platform::TSafeDir::Open(db_dir_, ec);
  if (!db.IsOpen()) return;
  for (const TFileGroup& g : FileGroups(sig_.kind)) {
    // Files of a subdirectory are compared under "SUB/" so that they match the staging-relative
    // names.
    const string sub = g.subdir.empty() ? "" : string(g.subdir) + "/";
    platform::TSafeDir subdir;
    const platform::TSafeDir* dir = &db;
    if (!g.subdir.empty()) {
      const std::optional<string> name = db.FindName(g.subdir);
      // A group whose subdirectory is missing or does not open is skipped.
      if (!name) continue;
      subdir = db.OpenDir(*name, ec);
      if (!subdir.IsOpen()) continue;
      dir = &subdir;
    }
    std::vector<platform::TSafeEntry> list;
    if (!dir->List(list, ec)) continue;
    for (const platform::TSafeEntry& e : list) {
      if (e.kind != platform::TEntryKind::kFile || !MatchesMask(e.name, g.mask)) continue;
      string u = sub + e.name;
      for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (!upper.count(u)) {
        ReportDiagnostic(Today() + " restore " + db_dir_ + ": " + sub + e.name +
                         " is not in the backup set; left as it was");
      }
    }
  }
}

}  // namespace

// Cancel is both the default result and the close result, so only the approve button gives true.
bool ConfirmSevereWarning() {
  TChoiceRequest r;
  r.window_name = "TSevereWarning";
  r.caption = string(texts::kSevereCaption);
  r.text = string(texts::kSevere1) + "\r\r" + string(texts::kSevere2) + "\r\r" + string(texts::kSevere3);
  r.kind = TMsgDlgType::mtWarning;
  r.buttons = {{"bt_Approve", string(texts::kSevereApprove), mrYes},
               {"bt_Cancel", string(texts::kSevereCancel), mrCancel}};
  r.default_result = mrCancel;
  r.cancel_result = mrCancel;
  r.agree_result = mrYes;
  return ShowChoice(r) == mrYes;
}

// Two SFIELDS.DEF images agree when they hold the same number of whole 41-byte records and, from
// record 1 on, bytes 31 to 34 of each record match; record 0 and all other bytes are not compared.
// Example: sizes 82 and 100 both give 2 records, so only bytes 72 to 75 are compared.
bool SameSearchFields(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t na = a.size() / 41, nb = b.size() / 41;
  if (na != nb) return false;
  for (size_t i = 1; i < na; ++i) {
    for (size_t k = 31; k <= 34; ++k) {
      if (a[i * 41 + k] != b[i * 41 + k]) return false;
    }
  }
  return true;
}

// Writes four files anew. POSTING.DAT, NODE.DAT and LEAF.DAT get headers only; CTRLD.DAT gets a
// 61-byte header followed by one 61-byte record for each SFIELDS.DEF record after the first. The
// same random value below 65535 goes into all four headers.
bool ResetDictionary(const string& db_dir, const std::vector<uint8_t>& sfields) {
  const uint32_t r = platform::RandomBelow(65535);
  // The text is followed by byte 26 and padded with zeros up to `size`, so the text must be
  // shorter than `size`.
  auto header = [](std::string_view text, size_t size) {
    std::vector<uint8_t> b(size, 0);
    std::copy(text.begin(), text.end(), b.begin());
    b[text.size()] = 26;
    return b;
  };
  std::vector<uint8_t> posting = header("TIMU Dictionary Posting File", 40);
  Put32(posting, 32, 0);
  Put32(posting, 36, r);
  std::vector<uint8_t> node = header("TIMU Dictionary Node File", 36);
  Put32(node, 32, r);
  std::vector<uint8_t> leaf = header("TIMU Dictionary Leaf File", 36);
  Put32(leaf, 32, r);
  std::vector<uint8_t> ctrl = header("TIMU Dictionary Control File", 61);
  // Offset 29 becomes 0 and offset 33 becomes 255, so the summary reading afterwards reports the
  // last searchable record as 0.
  Put32(ctrl, 29, 0);
  Put32(ctrl, 33, 255);
  Put32(ctrl, 37, 36);
  Put32(ctrl, 41, 36);
  Put32(ctrl, 45, 40);
  Put32(ctrl, 49, r);
  for (size_t i = 1; i < sfields.size() / 41; ++i) {
    const uint8_t* s = sfields.data() + i * 41;
    std::vector<uint8_t> c(61, 0);
    // Each record takes bytes 31 to 34 of its SFIELDS.DEF record, and l (byte 32) spaces two
    // tables of ten 16-bit values. Example: l = 20 gives 1, 32, 63 and so on with 311 after them,
    // and 9, 52, 95 and so on with 439 after them.
    const uint8_t l = s[32];
    c[0] = s[31];
    c[14] = l;
    c[15] = s[33];
    c[16] = s[34];
    for (int k = 0; k < 10; ++k) Put16(c, 17 + 2 * static_cast<size_t>(k), static_cast<uint16_t>(1 + k * (l + 11)));
    Put16(c, 37, static_cast<uint16_t>(10 * (l + 11) + 1));
    for (int k = 0; k < 10; ++k) Put16(c, 39 + 2 * static_cast<size_t>(k), static_cast<uint16_t>(9 + k * (l + 23)));
    Put16(c, 59, static_cast<uint16_t>(10 * (l + 23) + 9));
    ctrl.insert(ctrl.end(), c.begin(), c.end());
  }
  std::error_code ec;
  const platform::TSafeDir db = platform::TSafeDir::Open(db_dir, ec);
  if (!db.IsOpen()) return false;
  // Each file keeps its existing spelling; the first write that fails ends the loop with false.
  for (auto& [name, bytes] : {std::pair<std::string_view, const std::vector<uint8_t>*>{"POSTING.DAT", &posting},
                              {"NODE.DAT", &node}, {"LEAF.DAT", &leaf}, {"CTRLD.DAT", &ctrl}}) {
    const string own = db.FindName(name).value_or(string(name));
    if (!db.WriteReplacing(own, bytes->data(), bytes->size(), 0644, ec)) return false;
  }
  return true;
}

bool RunRestore(const TRestoreOptions& options, TRestoreHost& host) {
  // A restore that may change the database is journaled, whatever becomes of it; a
  // verification or a dry run changes nothing.
  std::optional<journal::TJournaledWork> journaled;
  if (options.mode == TRestoreMode::kRestore && !options.check_only) {
    journaled.emplace("restore", "database " + std::to_string(options.db) + " from " +
                                     options.set_dir);
  }
  // The run reads the options and calls the host throughout, so both must outlive it.
  TRestoreRun run(options, host);
  const bool ok = run.Run();
  // The journal entry is marked done only when the restore succeeded.
  if (ok && journaled) journaled->Done();
  return ok;
}

}  // namespace orv::backup
