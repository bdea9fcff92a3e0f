#include "backup/restore_tool.h"

#include <errno.h>

#include <ctime>
#include <map>
#include <set>

#include "backup/archivers.h"
#include "backup/backup_texts.h"
#include "backup/backup_tool.h"
#include "backup/db_summary.h"
#include "backup/set_files.h"
#include "backup/verify.h"
#include "backup/work_marker.h"
#include "platform/db_directory.h"
#include "platform/diagnostics.h"
#include "platform/directory.h"
#include "platform/file_moves.h"
#include "platform/files.h"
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
  if (!stored.empty() && stored.front() == '~') return ServerTextToDisplay(stored.substr(1));
  return AnsiToDisplay(stored);
}

bool Ask(const string& text, TMsgDlgType kind = TMsgDlgType::mtConfirmation) {
  return ShowMessageDlg(text, kind, mbYesNo) == mrYes;
}

string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm l{};
  localtime_r(&now, &l);
  char b[48];
  std::snprintf(b, sizeof b, "%04d/%02d/%02d", l.tm_year + 1900, l.tm_mon + 1, l.tm_mday);
  return b;
}

struct TParentRecord {
  uint16_t number = 0;
  string name;  // raw str[60]
  uint32_t connection = 0;
  std::span<const uint8_t> bytes;
};
std::vector<TParentRecord> ParentRecords(const std::vector<uint8_t>& raw) {
  std::vector<TParentRecord> out;
  for (size_t at = 0; at + kParentRecordSize <= raw.size(); at += kParentRecordSize) {
    std::span<const uint8_t> r(raw.data() + at, kParentRecordSize);
    out.push_back({Get16(r, 0), ReadShortString(r, 2, 60), Get32(r, 63), r});
  }
  return out;
}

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
  void LogMissingFiles(const std::set<string>& restored);

  const TRestoreOptions& o_;
  TRestoreHost& host_;
  string set_dir_, work_dir_, db_dir_;
  TWorkMarker marker_;
  TServerDBInfo info_;
  TCurrentSystem current_;
  TSignature sig_;
  std::vector<TArchiveEntry> entries_;
  std::vector<string> archives_;  // their copies in the work directory
  // Changes agreed during the checks, made once every archive has passed its test.
  std::optional<uint32_t> new_special_;
  std::optional<std::vector<uint8_t>> new_parent_table_;
};

bool TRestoreRun::Run() {
  set_dir_ = o_.set_dir;
  if (!set_dir_.empty() && set_dir_.back() != '/') set_dir_ += '/';
  work_dir_ = WorkDirPath();
  std::error_code ec;
  platform::EnsureDirectory(work_dir_, ec);
  if (!marker_.Claim(work_dir_)) {
    ShowError(texts::kNoRestoreMarker);
    return false;
  }
  if (Restore()) {
    if (GetDBInfo(1, o_.db, info_) != kDone) return false;
    db_dir_ =
        NormalisedDirectory(o_.db_dir.empty() ? WirePathToLocal(info_.DefinitionPath) : o_.db_dir);
    const TSessionSource src = ConnectedSource();
    current_.centre_f = src.centre_f;
    current_.centre_e = src.centre_e;
    current_.fdb_name = info_.PersianName;
    current_.edb_name = info_.LatinName;
    current_.dos_path = DisplayToAnsi(db_dir_);
    current_.db_path = info_.ServerPath;
    current_.is_parent = info_.IsParent != 0;
    current_.special = info_.SpecialNumber;
    current_.summary = ReadCurrentSummary(db_dir_);
  }
  if (!ReadVolume()) return false;
  if (!CopyOutAndTest()) return false;
  if (!Restore()) {
    ShowMessageDlg(texts::kVerifyDone, TMsgDlgType::mtInformation, mbOK);
    return true;
  }
  return UnpackAndMoveIn();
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
  sig_ = DecodeSignature(read.bytes);
  // One volume is all this system writes; an unfinished set asks for a second that is not
  // there.
  if (sig_.volume != 1 || sig_.complete != 1) {
    ShowError(string(texts::kVolumePrefix) + std::to_string(sig_.complete != 1 && sig_.volume == 1 ? 2 : sig_.volume) +
              string(texts::kVolumeSuffix));
    return false;
  }
  if (!ConsistencyChecks()) return false;
  string problem;
  auto entries = ReadDirectoryFile(SetPathsIn(set_dir_), sig_, problem);
  if (!entries) {
    ReportDiagnostic("backup set " + set_dir_ + ": " + problem);
    ShowError(texts::kDamagedSet);
    return false;
  }
  entries_ = std::move(*entries);
  return true;
}

bool TRestoreRun::ConsistencyChecks() {
  const TSessionSource src = ConnectedSource();
  const string go_on = string(texts::kGoOn);
  if (sig_.server_name != src.server_name &&
      !Ask("عدم تطابق در نام سرور:\r\rنام سرور پشتيبان: " + AnsiToDisplay(sig_.server_name) +
           "\rنام سرور موجود  : " + AnsiToDisplay(src.server_name) + "\r" + go_on)) {
    return false;
  }
  auto centre_question = [&](const string& set, const string& now) {
    return Ask("عدم تطابق در نام مرکز اطلاع رساني\r\rنام مرکز اطلاع رساني پشتيبان: " + set + "\r" +
               "نام مرکز اطلاع رساني موجود  : " + now + "\r" + go_on);
  };
  if (sig_.centre_f != src.centre_f &&
      !centre_question(ServerTextToDisplay(sig_.centre_f), ServerTextToDisplay(src.centre_f))) {
    return false;
  }
  if (sig_.centre_f.empty() && src.centre_f.empty() && sig_.centre_e != src.centre_e &&
      !centre_question(AnsiToDisplay(sig_.centre_e), AnsiToDisplay(src.centre_e))) {
    return false;
  }
  if (!Restore()) return true;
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
  if (current_.is_parent && sig_.is_parent == 0) {
    ShowError(texts::kParentIsChildSet);
    return false;
  }
  if (!current_.is_parent && sig_.is_parent == 1) {
    ShowError(texts::kChildIsParentSet);
    return false;
  }
  if (!current_.is_parent && !CheckParentLists()) return false;
  if (current_.is_parent && sig_.kind == kFullBackup && !info_.ChildIDs.empty() &&
      current_.summary.records > 0 && !ConfirmSevereWarning()) {
    return false;
  }
  if (!host_.ShowIdentification(BuildIdentification(sig_, &current_))) return false;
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
      asked = Ask(string(texts::kParentsCount), TMsgDlgType::mtWarning);
      break;
    case TDiff::kMissing:
      asked = Ask(string(texts::kParentMissing) + name + string(texts::kShowParentList),
                  TMsgDlgType::mtError);
      break;
    case TDiff::kSpecial:
      ShowError(string(texts::kParentSpecial) + name);
      return false;
    case TDiff::kNames:
      asked = Ask(string(texts::kParentNames), TMsgDlgType::mtError);
      break;
  }
  if (!asked) return false;
  std::vector<TParentRow> rows;
  for (const TParentRecord& s : set) rows.push_back({StoredNameText(s.name), s.number});
  const bool allow = diff == TDiff::kNames &&
                     current_.summary.records + current_.summary.entry_files == 0;
  if (!host_.ShowParentList(rows, allow) || !allow) return false;
  // Confirmed: the set's names go into DBLIST.PAR once every archive has passed its test.
  const string path = platform::FindInDirectory(db_dir_, "DBLIST.PAR");
  std::error_code ec;
  auto table = platform::ReadWholeFile(path, ec, kParentRecordSize * 65536);
  if (!table) return true;  // as before: written only when the file opens
  for (size_t i = 0; i < now.size(); ++i) {
    auto it = std::find_if(set.begin(), set.end(),
                           [&](const TParentRecord& s) { return s.number == now[i].number; });
    const size_t at = (i + 1) * kParentRecordSize;
    if (it == set.end() || at + kParentRecordSize > table->size()) continue;
    std::copy(it->bytes.begin() + 2, it->bytes.begin() + 63, table->begin() + static_cast<std::ptrdiff_t>(at + 2));
  }
  new_parent_table_ = std::move(*table);
  return true;
}

// Until the archives are unpacked the run may be cancelled: nothing has changed yet.
bool TRestoreRun::Cancelled(TProgress& progress) {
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
    progress->ProcessEvents();
    if (!progress->Running()) return Cancelled(*progress);
    const string archive = work_dir_ + WithRunSuffix(e.name, marker_.Suffix());
    std::error_code ec;
    if (!CopyArchiveOut(paths.data, e, archive, ec)) {
      progress->Close();
      string text = string(texts::kErrorNumberPrefix) + std::to_string(ec.value()) +
                    string(texts::kDuringRestoreBlock);
      if (ec == std::errc::no_space_on_device || ec == std::errc::file_too_large) {
        text += string(texts::kDiskFull);
      }
      ShowError(text);
      return false;
    }
    archives_.push_back(archive);
  }
  size_t failed = 0;
  string detail;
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

bool TRestoreRun::ApplyServerChanges() {
  if (new_special_) {
    if (SetDBSpecialNumber(1, o_.db, *new_special_) != kDone) return false;
    current_.special = *new_special_;
  }
  if (new_parent_table_) {
    const string path = platform::FindInDirectory(db_dir_, "DBLIST.PAR");
    std::error_code ec;
    if (!platform::WriteFileAtomically(path, new_parent_table_->data(), new_parent_table_->size(), ec)) {
      ShowError(IOErrorText(ec, TFileAction::kWriting, path));
      return false;
    }
  }
  return true;
}

// The files of a staging directory tree, relative to it ("A.DEF", "PRNDEF/X").
void ListTree(const string& root, const string& rel, std::vector<string>& out) {
  std::vector<platform::DirEntry> list;
  std::error_code ec;
  if (!platform::ListDirectory(root + rel, list, ec)) return;
  for (const platform::DirEntry& e : list) {
    if (e.is_link) continue;
    if (e.is_directory) {
      ListTree(root, rel + e.name + "/", out);
    } else if (e.is_regular) {
      out.push_back(rel + e.name);
    }
  }
}

bool TRestoreRun::UnpackAndMoveIn() {
  const bool definitions = sig_.kind == kDefinitionsBackup;
  std::vector<uint8_t> old_sfields;
  std::error_code ec;
  if (definitions) {
    if (auto b = platform::ReadWholeFile(platform::FindInDirectory(db_dir_, "SFIELDS.DEF"), ec)) {
      old_sfields = std::move(*b);
    }
  }
  // Unpacked beside the database's files (one file system), then moved in.
  const string staging = db_dir_ + "RESTORE" + marker_.Suffix() + "/";
  const string aside = db_dir_ + "REPLACED" + marker_.Suffix() + "/";
  platform::RemoveTree(staging, ec);
  platform::RemoveTree(aside, ec);
  if (!platform::EnsureDirectory(staging, ec)) {
    ShowError(IOErrorText(ec, TFileAction::kMakingDirectory, staging));
    return false;
  }
  std::unique_ptr<TProgress> progress = UserInterface().CreateProgress();
  progress->ShowProgress(texts::kUnpacking, true);
  std::vector<platform::ProcessSpec> jobs;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const string sub = *EntrySubdirectory(entries_[i].subdir);
    platform::EnsureDirectory(staging + sub, ec);
    jobs.push_back(UnpackSpec(archives_[i], staging + sub));
  }
  progress->SetText(string(texts::kUnpacking) + ": " + entries_.front().name);
  const std::vector<platform::ProcessResult> results =
      platform::RunProcesses(jobs, ArchiverParallelism(), ProgressWatch(*progress, jobs.size()));
  if (platform::BatchCancelled(results)) {
    platform::RemoveTree(staging, ec);
    return Cancelled(*progress);
  }
  // From here on (no more looks at the window) the files are moved in and the run goes to
  // its end.
  for (size_t i = 0; i < results.size(); ++i) {
    if (!results[i].Succeeded() && results[i].start_error != ECANCELED) {
      progress->Close();
      platform::RemoveTree(staging, ec);
      ShowError(string(texts::kUnpackFailed) + archives_[i] + "\r" +
                DetailLine(TArchiver::kDecompressor, results[i]));
      return false;
    }
  }
  // The unpacked files reach the disk before any file of the database is replaced.
  if (!platform::SyncFileSystem(staging, ec)) {
    progress->Close();
    platform::RemoveTree(staging, ec);
    ShowError(IOErrorText(ec, TFileAction::kSaving, staging));
    return false;
  }
  // The agreed changes on the server and in DBLIST.PAR only once everything is unpacked.
  progress->Close();
  if (!ApplyServerChanges()) {
    platform::RemoveTree(staging, ec);
    return false;
  }
  std::vector<string> files;
  ListTree(staging, "", files);
  // Each file moved in; a file it replaces is set aside until every move has succeeded.
  struct TMove {
    string from_staging, target, aside;  // aside empty: nothing was replaced
    string original;                     // the replaced file's name
  };
  std::vector<TMove> done;
  bool failed = false;
  std::error_code why;
  for (const string& rel : files) {
    const size_t slash = rel.rfind('/');
    string target_dir = db_dir_;
    string aside_dir = aside;
    if (slash != string::npos) {
      const string sub = rel.substr(0, slash);
      target_dir = platform::FindInDirectory(db_dir_, sub) + "/";
      aside_dir += sub + "/";
      platform::EnsureDirectory(target_dir, ec);
    }
    const string name = rel.substr(slash == string::npos ? 0 : slash + 1);
    TMove m{staging + rel, target_dir + name, ""};
    const string existing = platform::FindInDirectory(target_dir, name);
    if (platform::FileExists(existing)) {
      // A replaced file whose name differs in case is set aside too: one file per name.
      platform::EnsureDirectory(aside_dir, ec);
      m.aside = aside_dir + platform::BaseName(existing);
      if (!platform::MoveFile(existing, m.aside, why)) {
        failed = true;
        break;
      }
      m.original = existing;  // its own name, when its case differed
    }
    if (!platform::MoveFile(m.from_staging, m.target, why)) {
      if (!m.aside.empty()) platform::MoveFile(m.aside, existing, ec);
      failed = true;
      break;
    }
    done.push_back(m);
  }
  if (failed) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      platform::MoveFile(it->target, it->from_staging, ec);
      if (!it->aside.empty()) platform::MoveFile(it->aside, it->original, ec);
    }
    platform::RemoveTree(staging, ec);
    platform::RemoveTree(aside, ec);
    progress->Close();
    ReportDiagnostic("restore: moving the files in failed: " + why.message());
    ShowError(texts::kMoveInFailed);
    return false;
  }
  platform::SyncDirectory(db_dir_, ec);
  platform::RemoveTree(staging, ec);
  platform::RemoveTree(aside, ec);
  progress->Close();
  std::set<string> restored(files.begin(), files.end());
  LogMissingFiles(restored);

  if (definitions) {
    auto now = platform::ReadWholeFile(platform::FindInDirectory(db_dir_, "SFIELDS.DEF"), ec);
    if (now && !SameSearchFields(*now, old_sfields) && !ResetDictionary(db_dir_, *now)) {
      ShowError(texts::kDictionaryResetFailed);
      return false;
    }
  }
  ShowMessageDlg(texts::kRestoreDone, TMsgDlgType::mtInformation, mbOK);
  return true;
}

void TRestoreRun::LogMissingFiles(const std::set<string>& restored) {
  std::set<string> upper;
  for (const string& r : restored) {
    string u = r;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper.insert(u);
  }
  for (const TFileGroup& g : FileGroups(sig_.kind)) {
    const string sub = g.subdir.empty() ? "" : string(g.subdir) + "/";
    std::vector<platform::DirEntry> list;
    std::error_code ec;
    const string dir = g.subdir.empty() ? db_dir_ : platform::FindInDirectory(db_dir_, g.subdir) + "/";
    if (!platform::ListDirectory(dir, list, ec)) continue;
    for (const platform::DirEntry& e : list) {
      if (!e.is_regular || e.is_link || !MatchesMask(e.name, g.mask)) continue;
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

bool ResetDictionary(const string& db_dir, const std::vector<uint8_t>& sfields) {
  const uint32_t r = platform::RandomBelow(65535);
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
  Put32(ctrl, 29, 0);
  Put32(ctrl, 33, 255);
  Put32(ctrl, 37, 36);
  Put32(ctrl, 41, 36);
  Put32(ctrl, 45, 40);
  Put32(ctrl, 49, r);
  for (size_t i = 1; i < sfields.size() / 41; ++i) {
    const uint8_t* s = sfields.data() + i * 41;
    std::vector<uint8_t> c(61, 0);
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
  for (auto& [name, bytes] : {std::pair<std::string_view, const std::vector<uint8_t>*>{"POSTING.DAT", &posting},
                              {"NODE.DAT", &node}, {"LEAF.DAT", &leaf}, {"CTRLD.DAT", &ctrl}}) {
    const string path = platform::FindInDirectory(db_dir, name);
    if (!platform::WriteFileAtomically(path, bytes->data(), bytes->size(), ec)) return false;
  }
  return true;
}

bool RunRestore(const TRestoreOptions& options, TRestoreHost& host) {
  TRestoreRun run(options, host);
  return run.Run();
}

}  // namespace orv::backup
