/*
 * Builds one database's backup set and writes it to one or more target directories. Make looks the
 * database up, checks every target, asks for confirmation, prepares a private work directory and
 * claims a marker in it. BuildArchives then compresses each file group that has regular files into
 * a numbered archive, filling entries_, total_ and set_mode_. WriteCopy, run per target only after
 * Make succeeds, writes BACK.DAT, BACK.DIR and BACK.SGN under ".new" names, verifies them, then
 * moves any old set aside and the new one in. BackUpDatabase runs this sequence.
 */
#include "backup/backup_tool.h"

#include <signal.h>
#include <sys/stat.h>

#include "backup/archivers.h"
#include "backup/backup_texts.h"
#include "backup/db_summary.h"
#include "backup/set_files.h"
#include "backup/verify.h"
#include "databases/db_common.h"
#include "journal/journal.h"
#include "platform/db_directory.h"
#include "platform/diagnostics.h"
#include "platform/directory.h"
#include "platform/file_identity.h"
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

// Takes the session's details from the dispatcher's server entry 1. With no dispatcher or no such
// entry, the source is returned default-constructed.
TSessionSource ConnectedSource() {
  TSessionSource s;
  TRequestDispatcher* d = RequestDispatcher();
  if (!d) return s;
  if (const TRDServerEntry* e = d->Server(1)) {
    s.server_kind = e->ServerKind;
    s.server_name = e->MachineName;
    s.centre_f = e->NameF;
    s.centre_e = e->NameE;
  }
  return s;
}

// Makes the path absolute and ends it with exactly one added "/" when it lacks one. An empty
// absolute path becomes "/".
string NormalisedDirectory(const string& path) {
  string p = platform::AbsolutePath(path);
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

TBackupTool::TBackupTool(uint16_t db, uint8_t kind, string work_dir)
    : db_(db), kind_(kind), work_dir_(std::move(work_dir)) {}

TBackupTool::~TBackupTool() = default;

// The order matters. GetDBInfo fills info_ and db_dir_ before TargetAllowed runs, because
// TargetAllowed lets every target pass while db_dir_ is empty. All targets, copies included, are
// refused or accepted before anything is created.
bool TBackupTool::Make(const std::vector<string>& targets) {
  // A backup that ends before its set is built is journaled here, with what stopped it; once
  // built, each copy written is journaled by WriteCopy.
  journal::TJournaledWork journaled("backup", "database " + std::to_string(db_));
  if (GetDBInfo(1, db_, info_) != kDone) return false;
  db_dir_ = NormalisedDirectory(WirePathToLocal(info_.DefinitionPath));
  for (const string& t : targets) {
    if (!TargetAllowed(t)) {
      ShowError(texts::kSetFailed);
      return false;
    }
  }
  // Archive paths are built as work_dir_ + name, so the work directory must end in "/".
  if (work_dir_.empty() || work_dir_.back() != '/') work_dir_ += '/';
  if (ShowMessageDlg(string(texts::kConfirmBackup) + db_dir_ + string(texts::kLRM),
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
    return false;
  }
  interrupts_.emplace();
  // The work directory is this user's own: archives in passage are nobody else's to read or
  // to replace.
  std::string refused;
  std::error_code ec;
  if (!platform::PreparePrivateDirectory(work_dir_, refused, ec)) {
    ShowError(RefusedPathText(refused, ec));
    return false;
  }
  // Claimed before BuildArchives, because every archive's name carries marker_.Suffix().
  if (!marker_.Claim(work_dir_)) {
    ShowError(texts::kNoMarker);
    return false;
  }
  const bool built = BuildArchives();
  if (built) journaled.Forget();
  return built;
}

// Fills entries_, total_ and set_mode_ for WriteCopy and returns true only when every group's
// archive was written and the sum fits kMaxDataSize. A group whose subdirectory is missing,
// unopenable or unlistable, or that has no matching regular file, is skipped and produces no
// archive.
bool TBackupTool::BuildArchives() {
  struct TGroupRun {
    TFileGroup group;
    string archive;
    string pattern;
  };
  std::vector<TGroupRun> runs;
  // The database directory is opened once; a group's subdirectory and its files are looked at
  // in it without following links. Only regular files are packed; anything else that
  // matches a group (a link, a pipe, a device) is passed over and named.
  std::error_code ec;
  const platform::TSafeDir db = platform::TSafeDir::Open(db_dir_, ec);
  if (!db.IsOpen()) {
    ShowError(RefusedPathText(db_dir_, ec));
    return false;
  }
  std::vector<string> passed_over;
  auto pass_over = [&](const string& name, const std::error_code& why) {
    passed_over.push_back(string(texts::kLRM) + name + string(texts::kLRM) + ": " + IOErrorText(why));
  };
  std::string looked_for;  // the files of every group, for the message when none is there
  // Starts at 0666 and is ANDed with each packed file's mode, keeping only permissions that every
  // file shares. For example, files at 0644 and 0640 give 0640.
  set_mode_ = 0666;
  // Counts only groups that produce an archive, so archive numbers run 1, 2, 3 with no gaps for
  // skipped groups.
  int k = 0;
  for (const TFileGroup& g : FileGroups(kind_)) {
    platform::TSafeDir sub;
    const platform::TSafeDir* dir = &db;
    string prefix;  // the group's directory as it is named, with "/"
    if (!g.subdir.empty()) {
      // The group's directory whatever the case of its name.
      const std::optional<string> name = db.FindName(g.subdir);
      looked_for += "\n" + db_dir_ + (name ? *name : string(g.subdir)) + "/" + string(g.mask);
      // A group's directory name that turns out to be a regular file is skipped without a message.
      if (!name || db.KindOf(*name) == platform::TEntryKind::kFile) continue;
      sub = db.OpenDir(*name, ec);
      if (!sub.IsOpen()) {
        pass_over(*name, ec);
        continue;
      }
      dir = &sub;
      prefix = *name + "/";
    } else {
      looked_for += "\n" + db_dir_ + string(g.mask);
    }
    std::vector<platform::TSafeEntry> list;
    if (!dir->List(list, ec)) continue;
    bool any = false;
    for (const platform::TSafeEntry& e : list) {
      if (!MatchesMask(e.name, g.mask)) continue;
      switch (e.kind) {
        case platform::TEntryKind::kFile:
          any = true;
          set_mode_ &= e.mode;
          break;
        case platform::TEntryKind::kLink:
          pass_over(prefix + e.name, platform::MakeSafetyError(platform::TUnsafe::kLink));
          break;
        case platform::TEntryKind::kOther:
          pass_over(prefix + e.name, platform::MakeSafetyError(platform::TUnsafe::kNotRegular));
          break;
        case platform::TEntryKind::kDirectory:  // directories never match
        case platform::TEntryKind::kMissing:
          break;
      }
    }
    if (!any) continue;
    ++k;
    // The archive lands in the work directory, and the pattern handed to the compressor is the
    // group's mask under its directory, for example db_dir_ + "SUB/" + mask.
    runs.push_back({g, work_dir_ + ArchiveName(g.extension, k, marker_.Suffix()),
                    db_dir_ + prefix + string(g.mask)});
  }
  if (!passed_over.empty()) {
    string text(texts::kPassedOver);
    for (const string& line : passed_over) text += "\r" + line;
    ReportDiagnostic("backup " + db_dir_ + ": " + std::to_string(passed_over.size()) +
                     " entries passed over (not regular files)");
    ShowMessageDlg(text, TMsgDlgType::mtWarning, mbOK);
  }
  if (runs.empty()) {
    ShowError(string(texts::kNothingToSave) + looked_for);
    return false;
  }
  // The jobs run up to ArchiverParallelism() at a time, and results[i] belongs to runs[i].
  std::vector<platform::ProcessSpec> jobs;
  for (const TGroupRun& r : runs) jobs.push_back(CompressSpec(r.archive, r.pattern));
  std::vector<platform::ProcessResult> results;
  {
    std::unique_ptr<TProgress> progress = UserInterface().CreateProgress();
    progress->ShowProgress(texts::kCreating, true);
    results = platform::RunProcesses(jobs, ArchiverParallelism(),
                                     ProgressWatch(*progress, jobs.size()));
    progress->Close();
  }
  // Stopped: the archives made so far go with the marker; nothing was written anywhere else.
  if (platform::BatchCancelled(results)) {
    ShowMessageDlg(texts::kBackupCancelled, TMsgDlgType::mtInformation, mbOK);
    return false;
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const TGroupRun& r = runs[i];
    // A job that never started because another failed is not reported itself. The failed job is
    // reported in its place.
    if (results[i].start_error == ECANCELED) continue;  // not started after another failed
    if (!ArchiveWritten(results[i], r.archive)) {
      string detail = DetailLine(TArchiver::kCompressor, results[i]);
      // The compressor exited successfully but left no usable archive, so the detail names the
      // archive instead of an error code.
      if (results[i].Succeeded()) detail = string(texts::kEmptyArchive) + r.archive;
      ShowError(string(texts::kCompressFailed) + db_dir_ + string(r.group.pattern) + ")" + "\r" +
                detail);
      return false;
    }
  }
  for (const TGroupRun& r : runs) {
    // A job that never started leaves the build incomplete, so it ends here.
    if (results[&r - runs.data()].start_error == ECANCELED) return false;
    const auto size = platform::FileSize(r.archive, ec);
    const auto mtime = platform::ModificationTime(r.archive, ec);
    if (!size || !mtime) {
      ShowError(IOErrorText(ec, TFileAction::kReading, r.archive));
      return false;
    }
    // Checked before the 32-bit casts below. Each archive alone and the running sum must both stay
    // within kMaxDataSize, and WriteCopy stores positions and the data size in uint32_t fields.
    if (*size > kMaxDataSize || total_ + *size > kMaxDataSize) {
      ShowError(texts::kSetTooLarge);
      return false;
    }
    TArchiveEntry e;
    e.name = platform::BaseName(r.archive);
    e.subdir = string(r.group.field);
    e.size = static_cast<uint32_t>(*size);
    e.first = 1;
    e.date_time = ToDosDateTime(*mtime);
    e.attributes = 0x20;
    entries_.push_back(e);
    total_ += *size;
  }
  return true;
}

// Fills a single-volume signature (volume 1, marked complete) from the database's info and the
// session's source. set_id is drawn from 0 to 49999. Returns nullopt, with problem set by
// ReadSummaryForBackup, when the database's summary cannot be read.
std::optional<TSignature> TBackupTool::NewSignature(string& problem) {
  TSignature s;
  s.magic = string(kMagic);
  s.volume = 1;
  s.complete = 1;
  s.set_id = static_cast<uint16_t>(platform::RandomBelow(50000));
  s.kind = kind_;
  s.date_code = TodayDateCode();
  const TSessionSource src = ConnectedSource();
  s.server_kind = src.server_kind;
  s.server_name = src.server_name;
  s.centre_f = src.centre_f;
  s.centre_e = src.centre_e;
  s.db_id = db_;
  s.edb_name = info_.LatinName;
  s.fdb_name = info_.PersianName;
  s.db_path = info_.ServerPath;
  s.dos_path = DisplayToAnsi(db_dir_);
  s.is_parent = info_.IsParent;
  s.special = info_.SpecialNumber;
  auto summary = ReadSummaryForBackup(db_dir_, problem);
  if (!summary) return std::nullopt;
  s.summary = std::move(*summary);
  return s;
}

// Decides whether an existing set in directory t may be replaced. There are three passes: no
// signature file; a signature too short or with a wrong magic; or one of the same kind with only a
// size problem. A set of an unknown kind, of another database, or of the other backup kind is
// refused with a message.
bool TBackupTool::CheckOldSet(const string& t) {
  const TSignatureRead old = ReadSignatureFile(t + string(kSignatureFile));
  if (old.open == TOpenResult::kNotFound) return true;
  if (old.open == TOpenResult::kPathNotFound) {
    ShowError(string(texts::kWrongPathPrefix) + t + string(texts::kWrongPathSuffix));
    return false;
  }
  if (old.open != TOpenResult::kOk) {
    ShowError(string(texts::kAccessError) + t + "BACK.SGN");
    return false;
  }
  const std::span<const uint8_t> b(old.bytes);
  const TSignatureProblem p = CheckSignature(b);
  if (p == TSignatureProblem::kShort || p == TSignatureProblem::kMagic) return true;
  if (b[sgn::kKind] == kind_ && p == TSignatureProblem::kSize) return true;
  const TSignature s = DecodeSignature(b);
  const string lrm(texts::kLRM);
  if (s.kind != kFullBackup && s.kind != kDefinitionsBackup) {
    ShowError(string("اطلاعات موجود در") + "\" " + t + lrm + string(texts::kOldSetNotOurs) + "\"");
    return false;
  }
  if (s.db_id != db_) {
    ShowError(string(texts::kOldSetPrefix) + t + lrm + string(texts::kOldSetOtherDatabase));
    return false;
  }
  if (s.kind == kFullBackup && kind_ == kDefinitionsBackup) {
    ShowError(t + lrm + string(texts::kOldSetWasFull));
    return false;
  }
  if (s.kind == kDefinitionsBackup && kind_ == kFullBackup) {
    ShowError(t + lrm + string(texts::kOldSetWasDefinitions));
    return false;
  }
  return true;
}

namespace {

// The names a copy is written under until it is complete, and the old set's while it is
// set aside.
string NewName(const string& path) { return path + ".new"; }
// For example, "/t/BACK.DAT" is written as "/t/BACK.DAT.new" and set aside as "/t/BACK.DAT.old".
// Every one of these names sits in the same target directory.
string OldName(const string& path) { return path + ".old"; }

}  // namespace

// Returns true when the database directory is not yet known or the target lies outside it.
// Otherwise it shows why the target is refused and returns false.
bool TBackupTool::TargetAllowed(const string& target) const {
  if (db_dir_.empty() || !platform::InsideDirectory(target, db_dir_)) return true;
  const string lrm(texts::kLRM);
  ShowError(string(texts::kWrongPathPrefix) + target + lrm + string(texts::kTargetInsideDatabase) +
            db_dir_ + lrm + ") انتخاب کنيد.");
  return false;
}

// Requires a successful Make, because it uses entries_, total_, set_mode_ and the archives in
// work_dir_. Each call makes a fresh signature, and so a new random set_id and today's date. On
// any failure, only this copy's ".new" files are removed, and any old set is restored or left
// untouched.
bool TBackupTool::WriteCopy(const string& target_in) {
  const string t = target_in.empty() || target_in.back() == '/' ? target_in : target_in + "/";
  journal::TJournaledWork journaled("backup", "database " + std::to_string(db_) + " to " + t);
  if (!TargetAllowed(t)) {
    ShowError(texts::kSetFailed);
    return false;
  }
  std::unique_ptr<TProgress> progress = UserInterface().CreateProgress();
  progress->ShowProgress(texts::kCreating, true);
  auto fail = [&](std::string_view text) {
    progress->Close();
    if (!text.empty()) ShowError(text);
    ShowError(texts::kSetFailed);
    return false;
  };
  // Until the new copy has passed its test it may be cancelled; the old set is not touched
  // before that.
  auto cancelled = [&] {
    progress->Close();
    ShowMessageDlg(texts::kBackupCancelled, TMsgDlgType::mtInformation, mbOK);
    return false;
  };
  if (!CheckOldSet(t)) return fail("");
  string problem;
  std::optional<TSignature> s = NewSignature(problem);
  if (!s) return fail(problem);
  if (total_ > kMaxDataSize) return fail(texts::kSetTooLarge);

  // A target that cannot hold the new set beside the old one is refused before anything is
  // written (a write that fails midway is caught below as well).
  {
    std::error_code space_ec;
    const auto free = platform::FreeSpace(t, space_ec);
    // Needs room for all the data, a signature of the largest size and one directory entry per
    // archive. For two archives, that is total_ + kMaxSignatureSize + 2 * kEntrySize. If the free
    // space cannot be found, the check is passed over.
    if (free && *free < total_ + kMaxSignatureSize + kEntrySize * entries_.size()) {
      return fail(IOErrorText(std::make_error_code(std::errc::no_space_on_device),
                              TFileAction::kWriting, t));
    }
  }
  // The target is opened once; the set's files are made afresh in it (never through a link)
  // for this user only until complete, then given the database files' own permissions.
  std::error_code ec;
  const platform::TSafeDir target = platform::TSafeDir::Open(t, ec);
  if (!target.IsOpen()) return fail(RefusedPathText(t, ec));
  const TSetPaths final_paths = SetPathsIn(t);
  const TSetPaths temp{NewName(final_paths.signature), NewName(final_paths.directory),
                       NewName(final_paths.data)};
  // The order is signature, directory, data; the indices 0, 1 and 2 below refer to this array.
  const string names[3] = {string(kSignatureFile), string(kDirectoryFile), string(kDataFile)};
  auto remove_temp = [&] {
    std::error_code ignored;
    for (const string& n : names) target.Remove(NewName(n), ignored);
  };
  auto create_temp = [&](const string& name) {
    platform::File f = target.CreateFresh(NewName(name), 0600, ec);
    if (f.IsOpen()) ::fchmod(f.Fd(), set_mode_ & 0666);
    return f;
  };
  // BACK.DAT: the archives end to end.
  {
    platform::File dat = create_temp(names[2]);
    if (!dat.IsOpen()) {
      remove_temp();
      return fail(string(texts::kCreateError) + t + "BACK.DAT");
    }
    uint64_t position = 0;
    // A working copy, so that positions set for this target never change entries_ for later
    // copies.
    std::vector<TArchiveEntry> entries = entries_;
    std::vector<uint8_t> dir_bytes;
    for (size_t i = 0; i < entries.size(); ++i) {
      TArchiveEntry& e = entries[i];
      platform::File in = platform::OpenFileNoFollow(work_dir_ + e.name, ec);
      if (!in.IsOpen() || !platform::CopyFileRange(in, 0, dat, position, e.size, ec)) {
        remove_temp();
        return fail(IOErrorText(ec, TFileAction::kCopying, work_dir_ + e.name));
      }
      // Each archive starts where the previous one ended. With sizes 100 and 50, the positions are
      // 0 and 100 and data_size is 150.
      e.position = static_cast<uint32_t>(position);
      position += e.size;
      std::vector<uint8_t> b = EncodeEntry(e);
      dir_bytes.insert(dir_bytes.end(), b.begin(), b.end());
      // Percent of archives copied: with four entries, the bar reads 25, 50, 75 and 100.
      progress->SetPosition(static_cast<int>((i + 1) * 100 / entries.size()));
      progress->ProcessEvents();
      if (!progress->Running()) {
        dat.Close();
        remove_temp();
        return cancelled();
      }
    }
    // BACK.DAT is synced before the directory and the signature that describe it are written.
    if (!dat.Sync(ec)) {
      remove_temp();
      return fail(IOErrorText(ec, TFileAction::kSaving, temp.data));
    }
    s->entry_count = static_cast<uint32_t>(entries.size());
    s->data_size = static_cast<uint32_t>(position);
    platform::File dir = create_temp(names[1]);
    if (!dir.IsOpen() || !dir.WriteAt(0, dir_bytes.data(), dir_bytes.size(), ec) || !dir.Sync(ec)) {
      remove_temp();
      return fail(IOErrorText(ec, TFileAction::kWriting, temp.directory));
    }
    // Encoded only now, once entry_count and data_size hold this copy's values.
    const std::vector<uint8_t> sig = EncodeSignature(*s);
    platform::File sg = create_temp(names[0]);
    if (!sg.IsOpen()) {
      remove_temp();
      return fail(string(texts::kCreateError) + t + "BACK.SGN");
    }
    if (!sg.WriteAt(0, sig.data(), sig.size(), ec) || !sg.Sync(ec)) {
      remove_temp();
      return fail(IOErrorText(ec, TFileAction::kWriting, temp.signature));
    }
  }
  // Read back and tested before it replaces anything.
  progress->SetText(texts::kTesting);
  progress->SetPosition(0);
  // The set is tested under its temporary names, so a copy that fails replaces nothing.
  const TVerifyOutcome verified = VerifySetFiles(temp, work_dir_, marker_.Suffix(), progress.get());
  if (verified.cancelled) {
    remove_temp();
    return cancelled();
  }
  if (!verified.ok) {
    remove_temp();
    progress->Close();
    ShowError(string(texts::kVerifyFailed) + "\r" + verified.detail);
    return false;
  }
  // The old set aside, the new one in (its signature last), the old one deleted.
  std::vector<int> aside;
  // Existing set files are renamed to ".old". If one rename fails, those already moved are renamed
  // back before returning.
  for (int i = 0; i < 3; ++i) {
    if (target.KindOf(names[i]) == platform::TEntryKind::kMissing) continue;
    if (!target.Rename(names[i], target, OldName(names[i]), ec)) {
      for (int j : aside) target.Rename(OldName(names[j]), target, names[j], ec);
      remove_temp();
      return fail(IOErrorText(ec, TFileAction::kRenaming, platform::JoinPath(t, names[i])));
    }
    aside.push_back(i);
  }
  // If a move fails, every final name is removed, the set-aside files are put back, and the error
  // of the failed move is the one reported.
  for (int i : {2, 1, 0}) {
    if (!target.Rename(NewName(names[i]), target, names[i], ec)) {
      const std::error_code why = ec;
      for (int j : {2, 1, 0}) target.Remove(names[j], ec);
      for (int j : aside) target.Rename(OldName(names[j]), target, names[j], ec);
      remove_temp();
      return fail(IOErrorText(why, TFileAction::kRenaming, platform::JoinPath(t, NewName(names[i]))));
    }
  }
  // The directory is synced before the old files are deleted, so the new names are recorded first.
  target.Sync(ec);
  for (int j : aside) target.Remove(OldName(names[j]), ec);
  last_set_id_ = s->set_id;
  progress->Close();
  journaled.Done();
  return true;
}

// The main target goes first in the list so that Make checks it together with the copies. One set
// of archives serves every target, and writing stops at the first copy that fails; earlier copies
// stay written.
bool BackUpDatabase(uint16_t db, uint8_t kind, const string& target,
                    const std::vector<string>& copies) {
  TBackupTool tool(db, kind, WorkDirPath());
  std::vector<string> targets = copies;
  targets.insert(targets.begin(), target);
  if (!tool.Make(targets)) return false;
  if (!tool.WriteCopy(target)) return false;
  for (const string& c : copies) {
    if (!tool.WriteCopy(c)) return false;
  }
  return true;
}

}  // namespace orv::backup
