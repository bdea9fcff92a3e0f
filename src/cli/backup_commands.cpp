// orvane-cli: backups. "backup create" captures each database on the server, writes its set
// (verified before it replaces an old one) into the target directory and any further copies,
// and releases it; "backup identify" shows what a set holds; "backup verify" and "backup
// restore" run the checks and the decompressor as the windows do (restore asks before it
// overwrites; --yes agrees).
#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "backup/backup_list.h"
#include "backup/backup_set.h"
#include "backup/backup_texts.h"
#include "backup/backup_tool.h"
#include "backup/identify.h"
#include "backup/restore_tool.h"
#include "backup/rotation.h"
#include "backup/verify.h"
#include "cli/cli.h"
#include "databases/active_database.h"
#include "databases/db_checks.h"
#include "platform/files.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "text/display_text.h"
#include "text/wire_paths.h"
#include "ui/messages.h"

namespace orv::cli {
namespace {

using backup::TIdentification;

// A write beyond a file-size limit fails with an error to report instead of ending us.
void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

// Splits on commas, passes each piece to ParseNumber in the range 1 to 65535, and stops at the
// first piece that fails. With "3,12" the pieces are "3" and "12", and start ends at 5, past the
// end. A trailing comma leaves an empty last piece, because the loop also runs while start equals
// the size. Duplicates are kept, and ids is appended to, not cleared.
bool ParseIds(const std::string& text, std::vector<uint16_t>& ids) {
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(',', start), text.size());
    long long id = 0;
    if (!ParseNumber(text.substr(start, end - start), 1, 65535, id)) return false;
    ids.push_back(static_cast<uint16_t>(id));
    start = end + 1;
  }
  return !ids.empty();
}

// An empty text stays empty rather than becoming "/".
std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// Captures a database for the backup: its definition path proven with a fresh probe.
bool Capture(uint16_t id) {
  // The server's info gives the definition path, which is turned into a local one. A path not
  // found as a non-empty directory stops with an error, and the capture carries the number of a
  // fresh probe written there.
  TServerDBInfo info;
  if (GetDBInfo(1, id, info) != kDone) return false;
  std::string path = WirePathToLocal(info.DefinitionPath);
  if (CheckDefinitionPath(path) != TPathState::kNotEmpty) {
    ShowError("محل نصب پايگاه (هنگام تعريف) يافت نشد.");
    return false;
  }
  std::optional<uint16_t> probe = WriteProbe(path);
  if (!probe) return false;
  return CaptureDatabase(1, id, *probe) == kDone;
}

int BackupCreate(TCliContext& context) {
  const TCliOptions& o = context.options;
  std::vector<uint16_t> ids;
  const auto to = o.Value("to");
  const std::string kind_text = o.Value("kind").value_or("full");
  if (!ParseIds(*o.Value("db"), ids)) context.UsageError("--db takes ids from 1 to 65535, parted by commas");
  if (kind_text != "full" && kind_text != "definitions") context.UsageError("--kind is full or definitions");
  long long keep = 0;
  // keep stays 0 without --keep, which means no rotation.
  if (o.Value("keep") && !ParseNumber(*o.Value("keep"), 1, backup::kMaxKeep, keep)) {
    context.UsageError("--keep takes a count from 1 to " + std::to_string(backup::kMaxKeep));
  }
  IgnoreFileSizeSignal();
  const uint8_t kind = kind_text == "full" ? backup::kFullBackup : backup::kDefinitionsBackup;
  context.Login();
  // Every database is checked before any is captured; one refusal ends the command with nothing
  // held.
  for (uint16_t id : ids) {
    if (!RequireDatabase(id)) return kExitRefused;
  }
  // As in the backup window, a child's parents (and theirs) join the list.
  {
    // The list is used here only to add parents: this host never gives a target, and ids is
    // replaced by the list's rows in their order.
    struct TNoPicker final : backup::TBackupListHost {
      std::optional<std::string> ChooseTarget(uint16_t, const std::string&) override {
        return std::nullopt;
      }
    } no_picker;
    backup::TBackupList list(no_picker);
    if (!list.AddDatabases(ids)) return FailureStatus();
    std::vector<uint16_t> all;
    for (const backup::TBackupRow& r : list.Rows()) all.push_back(r.bu_DBID);
    for (uint16_t id : all) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
        std::fprintf(stderr, "database %u joins as a parent\n", id);
      }
    }
    ids = all;
  }
  // One database: its set goes into DIR itself; several: each into DIR/ID/. Rotated: each
  // run's set into a dated folder under DIR/ID/ (made by the rotation).
  auto target_for = [&](const std::string& dir, uint16_t id) {
    // For DIR "/b" and database 5: one database without --keep gives "/b/", while several
    // databases or --keep give "/b/5/". ids already includes any parents that joined.
    std::string t = WithSlash(dir);
    if (ids.size() > 1 || keep > 0) t += std::to_string(id) + "/";
    return t;
  };
  // captured holds the databases still taken, so the final loop releases whatever a failure left
  // held; capturing stops at the first failure, and then nothing is written.
  std::vector<uint16_t> captured;
  int status = kExitDone;
  for (uint16_t id : ids) {
    if (!Capture(id)) {
      status = FailureStatus();
      break;
    }
    captured.push_back(id);
  }
  QJsonArray sets;
  if (status == kExitDone) {
    for (uint16_t id : ids) {
      std::fprintf(stderr, "backup of database %u...\n", id);
      backup::TBackupTool tool(id, kind, backup::WorkDirPath());
      // targets[0] is for --to and the rest follow --copy-to in order; roots below keeps the same
      // order, so roots[i] is the directory targets[i] came from.
      const std::vector<std::string> targets = [&] {
        std::vector<std::string> t{target_for(*to, id)};
        for (const std::string& c : o.Values("copy-to")) t.push_back(target_for(c, id));
        return t;
      }();
      // A target inside the database's directory is refused before anything is packed or
      // made there; one that is not there yet is made, as a nightly job's dated directory
      // would need.
      bool ok = tool.Make(targets);
      std::vector<std::string> written;
      QJsonArray removed, left_alone;
      const std::vector<std::string> roots = [&] {
        std::vector<std::string> r{*to};
        for (const std::string& c : o.Values("copy-to")) r.push_back(c);
        return r;
      }();
      // Once a write fails, the remaining targets are skipped, as is every target when Make
      // failed.
      for (size_t i = 0; i < targets.size(); ++i) {
        if (!ok) break;
        const std::string& t = targets[i];
        if (keep > 0) {
          backup::TRotationResult rotation;
          // A rotated copy is given the root directory itself, not targets[i]; the rotation
          // chooses the dated folder and reports it as set_dir.
          ok = backup::WriteRotatedCopy(tool, id, roots[i], static_cast<unsigned>(keep), &rotation);
          if (ok) written.push_back(rotation.set_dir);
          for (const std::string& r : rotation.removed) {
            std::fprintf(stderr, "removed the old set %s\n", r.c_str());
            removed.append(Q(r));
          }
          for (const std::string& l : rotation.left) left_alone.append(Q(l));
          continue;
        }
        std::error_code ec;
        platform::EnsureDirectory(t, ec);
        ok = tool.WriteCopy(t);
        if (ok) written.push_back(t);
      }
      // The database is released as soon as its set is done and dropped from captured, so the
      // final loop does not release it a second time.
      ReleaseDatabase(1, id);
      std::erase(captured, id);
      QJsonArray dirs;
      for (const std::string& w : written) dirs.append(Q(w));
      // verified is the combined result of Make and every write, so a set that failed before any
      // write shows false with no targets.
      QJsonObject set{{"db", id}, {"kind", Q(kind_text)}, {"archives", static_cast<int>(tool.Entries().size())},
                      {"bytes", static_cast<qint64>(tool.TotalSize())}, {"targets", dirs},
                      {"verified", ok}};
      if (keep > 0) {
        set["removed"] = removed;
        set["left_alone"] = left_alone;
      }
      sets.append(set);
      if (!o.json) {
        std::printf("%u\t%s\t%zu archives\t%llu bytes\t%s\t%s\n", id, kind_text.c_str(),
                    tool.Entries().size(), static_cast<unsigned long long>(tool.TotalSize()),
                    ok ? "verified" : "FAILED", written.empty() ? "-" : written.front().c_str());
      }
      // A failed set ends the run; later databases are not backed up and stay in captured, to be
      // released below.
      if (!ok) {
        status = kExitRefused;
        break;
      }
    }
  }
  // Releases the databases still held after a failed capture or a failed set.
  for (uint16_t id : captured) ReleaseDatabase(1, id);
  if (o.json) PrintJson(QJsonObject{{"sets", sets}, {"ok", status == kExitDone}});
  return status;
}

// Needs no login: the signature is read from DIR, and an incomplete set is reported after its
// lines, with exit 1.
int BackupIdentify(TCliContext& context) {
  const TCliOptions& o = context.options;
  std::string problem;
  auto s = backup::ReadSignatureForIdentification(context.Arg("DIR"), problem);
  if (!s) {
    ShowError(problem);
    return kExitRefused;
  }
  const TIdentification report = backup::BuildIdentification(*s, nullptr);
  // The signature alone does not make a set: the other two files must be there and agree.
  const std::vector<std::string> problems = backup::SetProblems(context.Arg("DIR"), *s);
  if (o.json) {
    QJsonArray lines;
    for (const std::string& l : backup::IdentificationText(report)) lines.append(Q(l));
    QJsonArray missing;
    for (const std::string& p : problems) missing.append(Q(p));
    PrintJson(QJsonObject{{"db", s->db_id},
                          {"kind", s->kind == backup::kFullBackup ? "full" : "definitions"},
                          {"date", Q(backup::DateCodeText(s->date_code))},
                          {"complete", problems.empty()},
                          {"problems", missing},
                          {"set_id", s->set_id},
                          {"archives", static_cast<qint64>(s->entry_count)},
                          {"bytes", static_cast<qint64>(s->data_size)},
                          {"records", s->summary.records},
                          {"special", static_cast<qint64>(s->special)},
                          {"lines", lines}});
  } else {
    // The text form prints the report lines, then the archive count and the BACK.DAT size the
    // signature records.
    for (const std::string& l : backup::IdentificationText(report)) std::printf("%s\n", l.c_str());
    std::printf("archives: %u, BACK.DAT: %u bytes\n", s->entry_count, s->data_size);
  }
  if (!problems.empty()) {
    ShowError(backup::SetProblemsText(problems));
    return kExitRefused;
  }
  return kExitDone;
}

// The rotated sets under a directory, each with its date, database, kind and size, and with
// --verify whether it still passes the test a backup gives a new set. Exit 1 when a set is
// incomplete or did not verify.
int BackupList(TCliContext& context) {
  const TCliOptions& o = context.options;
  const bool verify = o.Has("verify");
  IgnoreFileSizeSignal();
  std::string problem;
  // listing->left names what under DIR is not a rotated set; it is reported on standard error and
  // left untouched.
  std::optional<backup::TSetListing> listing = backup::ListRotatedSets(context.Arg("DIR"), problem);
  if (!listing) {
    ShowError(problem);
    return kExitRefused;
  }
  if (!listing->left.empty()) {
    std::fprintf(stderr, "%s\n", std::string(backup::texts::kLeftAlone).c_str());
    for (const std::string& l : listing->left) std::fprintf(stderr, "  %s\n", l.c_str());
  }
  if (verify) {
    std::fprintf(stderr, "testing %zu sets...\n", listing->sets.size());
    std::unique_ptr<TProgress> progress = UserInterface().CreateProgress();
    progress->ShowProgress(backup::texts::kTesting, true);
    // With --verify every listed set is tested before anything is printed; a test run that cannot
    // finish ends the command with the failure status.
    const bool done = backup::VerifyListedSets(*listing, progress.get());
    progress->Close();
    if (!done) return FailureStatus();
  }
  if (listing->sets.empty() && !o.json) {
    // In the text form an empty listing is only a note on standard error, and the exit stays 0.
    std::fprintf(stderr, "no rotated backup sets in %s\n", context.Arg("DIR").c_str());
  }
  bool all_good = true;
  QJsonArray sets;
  for (const backup::TListedSet& s : listing->sets) {
    const bool whole = s.problems.empty();
    // An untested whole set still counts as good; only an incomplete set or a failed test makes
    // the exit 1.
    const bool good = whole && (!s.verified || *s.verified);
    all_good &= good;
    const std::string kind = !s.signature ? "-"
                             : s.signature->kind == backup::kFullBackup ? "full"
                                                                       : "definitions";
    // The database's names as the set keeps them (a Persian name is a stored name).
    std::string name, name_en;
    if (s.signature) {
      const std::string& f = s.signature->fdb_name;
      name_en = AnsiToDisplay(s.signature->edb_name);
      // A stored name beginning with '~' loses that mark before conversion, and an empty stored
      // name falls back to the English one; without a signature both stay empty, and the text form
      // prints "-".
      name = f.empty() ? name_en : ServerTextToDisplay(f.front() == '~' ? f.substr(1) : f);
    }
    // An incomplete set is reported as such whatever its test; a whole set reads complete when
    // untested, else verified or FAILED.
    std::string state = !whole ? "incomplete" : !s.verified ? "complete"
                                            : *s.verified   ? "verified"
                                                            : "FAILED";
    if (o.json) {
      QJsonArray problems;
      for (const std::string& p : s.problems) problems.append(Q(p));
      QJsonObject j{{"db", s.db},
                    {"name", Q(name)},
                    {"name_en", Q(name_en)},
                    {"folder", Q(s.folder)},
                    {"path", Q(s.path)},
                    {"made", Q(backup::SetFolderDate(s.folder))},
                    {"kind", Q(kind)},
                    {"bytes", static_cast<qint64>(s.bytes)},
                    {"archives", s.signature ? static_cast<qint64>(s.signature->entry_count) : 0},
                    {"complete", whole},
                    {"problems", problems},
                    {"verified", s.verified ? QJsonValue(*s.verified) : QJsonValue()}};
      // detail explains a failed test and appears only then.
      if (s.verified && !*s.verified) j["detail"] = Q(s.detail);
      sets.append(j);
    } else {
      std::printf("%u\t%s\t%s\t%s\t%llu bytes\t%s\t%s\n", s.db, name.empty() ? "-" : name.c_str(),
                  backup::SetFolderDate(s.folder).c_str(), kind.c_str(),
                  static_cast<unsigned long long>(s.bytes), state.c_str(), s.path.c_str());
      if (!whole) {
        for (const std::string& p : s.problems) std::fprintf(stderr, "%s: %s\n", s.path.c_str(), p.c_str());
      } else if (s.verified && !*s.verified) {
        std::fprintf(stderr, "%s: %s\n", s.path.c_str(), s.detail.c_str());
      }
    }
  }
  // In JSON the whole listing goes out as one object once every set has been seen.
  if (o.json) {
    QJsonArray left;
    for (const std::string& l : listing->left) left.append(Q(l));
    PrintJson(QJsonObject{{"sets", sets}, {"left_alone", left}, {"ok", all_good}});
  }
  return all_good ? kExitDone : kExitRefused;
}

// The restore's windows on a terminal: the report and the parent list printed on standard
// error; their questions answered as every question is.
class TConsoleRestoreHost final : public backup::TRestoreHost {
 public:
  // The report is printed without its question, which is then asked on its own as a yes/no
  // message.
  bool ShowIdentification(const TIdentification& report) override {
    std::string question = report.question;
    TIdentification lines = report;
    lines.question.clear();
    for (const std::string& l : backup::IdentificationText(lines)) std::fprintf(stderr, "%s\n", l.c_str());
    return ShowMessageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
  }
  bool ShowParentList(const std::vector<backup::TParentRow>& rows, bool allow_confirm) override {
    for (const backup::TParentRow& r : rows) std::fprintf(stderr, "%u\t%s\n", r.tag, r.name.c_str());
    // When confirming is not allowed, the list is only shown and the answer is false, with no
    // question asked.
    if (!allow_confirm) return false;
    return ShowMessageDlg(std::string(backup::texts::kConfirmRestore) + "?",
                          TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
  }
  // Keeps the plan RunRestore reports, which RestoreOrVerify then prints in place of the restored
  // message.
  void ShowPlan(const backup::TRestorePlan& found) override { plan = found; }

  std::optional<backup::TRestorePlan> plan;
};

// What a restore's dry run found: the files it would write (and those they replace) and the
// changes beside them.
void PrintPlan(const TCliOptions& o, uint16_t db, const backup::TRestorePlan& plan,
               uint32_t other_work) {
  // --json prints every file, with replaces null for a new one, and no text.
  if (o.json) {
    QJsonArray files, unlisted;
    for (const backup::TPlannedFile& f : plan.files) {
      files.append(QJsonObject{{"name", Q(f.name)},
                               {"size", static_cast<qint64>(f.size)},
                               {"replaces", f.replaces ? QJsonValue(static_cast<qint64>(*f.replaces))
                                                       : QJsonValue()}});
    }
    for (const std::string& a : plan.unlisted) unlisted.append(Q(a));
    PrintJson(QJsonObject{{"db", db},
                          {"check_only", true},
                          {"directory", Q(plan.db_dir)},
                          {"files", files},
                          {"unlisted_archives", unlisted},
                          {"special_number", plan.special ? QJsonValue(static_cast<qint64>(*plan.special))
                                                          : QJsonValue()},
                          {"parent_names", plan.parent_names},
                          {"dictionary_emptied", plan.dictionary_emptied},
                          {"other_stations_processes", static_cast<qint64>(other_work)}});
    return;
  }
  // The text form sums the sizes and counts the replacements: files of 100 and 50 bytes, one
  // replacing an old file, give 150 bytes and 1 replaced.
  uint64_t total = 0;
  size_t replaced = 0;
  for (const backup::TPlannedFile& f : plan.files) {
    total += f.size;
    if (f.replaces) ++replaced;
  }
  // other_work is nonzero only from a dry run's process count; a real run passes 0.
  if (other_work > 0) {
    std::printf("Other stations have %u processes in the database: a restore asks to stop them "
                "(--force-active agrees).\n",
                other_work);
  }
  std::printf("Check only: nothing was changed. A restore of database %u would write %zu files "
              "(%llu bytes) into %s, %zu of them replacing files there:\n",
              db, plan.files.size(), static_cast<unsigned long long>(total), plan.db_dir.c_str(),
              replaced);
  for (const backup::TPlannedFile& f : plan.files) {
    if (f.replaces) {
      std::printf("  %-24s %12llu bytes  replaces %llu bytes\n", f.name.c_str(),
                  static_cast<unsigned long long>(f.size),
                  static_cast<unsigned long long>(*f.replaces));
    } else {
      std::printf("  %-24s %12llu bytes  new\n", f.name.c_str(),
                  static_cast<unsigned long long>(f.size));
    }
  }
  for (const std::string& a : plan.unlisted) {
    std::printf("  the archive %s could not be listed without unpacking it\n", a.c_str());
  }
  // Each of these lines appears only when the plan holds that change.
  if (plan.special) std::printf("The database's special number would become %u.\n", *plan.special);
  if (plan.parent_names) std::printf("DBLIST.PAR would take the set's parent names.\n");
  if (plan.dictionary_emptied) {
    std::printf("The dictionary would be emptied: the set's search fields differ.\n");
  }
}

int RestoreOrVerify(TCliContext& context, backup::TRestoreMode mode) {
  const TCliOptions& o = context.options;
  long long id = 0;
  const bool restore = mode == backup::TRestoreMode::kRestore;
  const std::string& dir = context.Arg("DIR");
  // id stays 0 without --db, which verify accepts.
  if (o.Value("db") && !ParseNumber(*o.Value("db"), 1, 65535, id)) {
    context.UsageError("--db takes a database id from 1 to 65535");
  }
  IgnoreFileSizeSignal();
  // Before logging in, verify with --db compares the set's own database number; an unreadable
  // signature is not refused here but left to RunRestore.
  if (!restore && id != 0) {
    std::string problem;
    auto s = backup::ReadSignatureForIdentification(dir, problem);
    if (s && s->db_id != id) {
      context.Refuse("the set in " + dir + " is of database " + std::to_string(s->db_id));
    }
  }
  context.Login();
  // For a restore, the database from --db must pass RequireDatabase after login, before anything
  // is taken.
  if (restore && !RequireDatabase(static_cast<uint16_t>(id))) return kExitRefused;
  backup::TRestoreOptions options;
  options.mode = mode;
  options.set_dir = dir;
  options.db = static_cast<uint16_t>(id);
  // check_only applies only to a restore; verify ignores --check-only.
  options.check_only = restore && o.Has("check-only");
  TConsoleRestoreHost host;
  // Verify neither takes the database nor prints here; BackupVerify prints on success.
  if (!restore) return backup::RunRestore(options, host) ? kExitDone : FailureStatus();
  uint32_t other_work = 0;
  if (options.check_only) {
    // A dry run takes nothing: the database stays with whoever works in it (and no probe is
    // written into its directory); what a restore would stop is said instead.
    options.db_dir = o.Value("path").value_or("");
    TDBProcessCounts counts;
    // The processes other stations run in the database are counted, so the plan can say what a
    // real restore would stop.
    if (GetDBProcessCounts(1, static_cast<uint16_t>(id), counts) != kDone) return FailureStatus();
    other_work = counts.ActivityTotal();
  } else {
    // A real restore takes the database, and the directory TakeDatabase returns is where the set
    // is restored.
    options.db_dir = context.TakeDatabase(static_cast<uint16_t>(id), o.Value("path"));
  }
  const bool ok = backup::RunRestore(options, host);
  // A plan that is set means a dry run finished: the plan is printed instead of the restored
  // message.
  if (ok && host.plan) {
    PrintPlan(o, static_cast<uint16_t>(id), *host.plan, other_work);
  } else if (ok) {
    if (o.json) {
      PrintJson(QJsonObject{{"db", static_cast<int>(id)}, {"restored", true}});
    } else {
      std::printf("database %lld restored from %s\n", id, dir.c_str());
    }
  }
  return ok ? kExitDone : FailureStatus();
}

int BackupVerify(TCliContext& context) {
  // Prints the verified line only when the run succeeded.
  const int status = RestoreOrVerify(context, backup::TRestoreMode::kVerify);
  if (status == kExitDone) {
    if (context.options.json) {
      PrintJson(QJsonObject{{"verified", true}});
    } else {
      std::printf("%s verified\n", context.Arg("DIR").c_str());
    }
  }
  return status;
}

int BackupRestore(TCliContext& context) {
  return RestoreOrVerify(context, backup::TRestoreMode::kRestore);
}

}  // namespace

// The command table: forms, options, help texts, handlers and traits for the five backup commands.
std::vector<TCliCommand> BackupCommands() {
  // One DIR argument serves identify, verify and restore.
  const TCliArg set_dir = DirArg("DIR", "the directory holding the backup set (BACK.SGN, BACK.DIR, BACK.DAT)");
  return {
      {.name = "backup create",
       .forms = {{{ServerArg()}, {"db", "to"}}},
       .summary = "Backs up databases: each is captured on the server, its files packed by the "
                  "compressor into a backup set in --to DIR (a child's parents join, as in the "
                  "window; DIR/ID/ for several databases) and any --copy-to directories, every "
                  "set read back and tested before it replaces an old one, and the database "
                  "released. A set that fails its test is a failed backup.",
       .options = {{"db", "ID[,ID...]", "The databases to back up."},
                   {"to", "DIR",
                    "The target directory (made when missing); not the database's own directory "
                    "nor anything inside it."},
                   {"kind", "full|definitions", "Every file group (default) or the definition files only."},
                   {"copy-to", "DIR", "A further copy of the same set (may be given more than once)."},
                   {"keep", "N",
                    "Rotated sets: each run's set goes into its own dated folder DIR/ID/DATE/ "
                    "(and so for every --copy-to), and once it has passed its test the oldest "
                    "sets there beyond N are removed (N from 1 to 1000). A failed run removes "
                    "nothing old; folders there that are not such sets are left alone and named."}},
       .run = &BackupCreate,
       .traits = kTakesHold},
      {.name = "backup list",
       .forms = {{{DirArg("DIR", "a directory of rotated sets (made by backup create --keep), or "
                                 "one database's folder DIR/ID in it")}}},
       .summary = "Lists the rotated backup sets under DIR (DIR/ID/DATE/): for each its date, "
                  "database (number and name), kind and size, and whether it is whole. With --verify each whole "
                  "set is also tested as a backup tests a new set (every archive through the "
                  "decompressor). No server is needed. Anything under DIR that is not such a "
                  "set is named and left alone. Exits 1 when a set is incomplete or did not "
                  "verify.",
       .options = {{"verify", nullptr, "Test every set's archives as well."}},
       .run = &BackupList},
      {.name = "backup identify",
       .forms = {{{set_dir}}},
       .summary = "Shows what the backup set in DIR holds: database, kind, date, the database's "
                  "state and the set's size. No server is needed. A set whose BACK.DIR or "
                  "BACK.DAT is missing, does not agree with its signature, or was never finished "
                  "is reported as incomplete (exit 1), saying what is missing.",
       .run = &BackupIdentify},
      {.name = "backup verify",
       .forms = {{{ServerArg(), set_dir}}},
       .summary = "Checks the backup set in DIR and tests every archive through the decompressor.",
       .options = {{"db", "ID", "The database the set must be of."}},
       .run = &BackupVerify},
      {.name = "backup restore",
       .forms = {{{ServerArg(), set_dir}, {"db"}}},
       .summary = "Restores the backup set in DIR onto database ID after every check and every "
                  "archive's test; the files are unpacked aside and moved in only when all are "
                  "there. Asks as the window does: --yes agrees to the ordinary questions, "
                  "--accept-foreign-set to restoring a set made on another server or centre, "
                  "--force-active to stopping other stations' work on the database. With "
                  "--check-only it asks every question, runs every check and test, and stops "
                  "before anything is changed, listing the files it would write.",
       .options = {{"db", "ID", "The database to restore onto."},
                   {"path", "DIR", "The database directory as this station reaches it."},
                   {"check-only", nullptr,
                    "A dry run: every check, question and test of the set, then the files that "
                    "would be written and replaced (with their sizes); nothing is changed, and "
                    "the database is not taken from whoever works in it."}},
       .run = &BackupRestore,
       .traits = kTakesHold | kStopsWork | kRestoresForeign},
  };
}

}  // namespace orv::cli
