// orvane-cli: the master file's check and reorganization, on a database of a server (logged
// in, the database taken for administration as the window takes it, released at the end) or
// on a database directory at hand (--dir: a copy, or the directory of a server that is down).
// Progress goes to standard error, the summary to standard output.
#include <cstdio>

#include "cli/cli.h"
#include "databases/active_database.h"
#include "masterfile/maintenance.h"
#include "masterfile/master_log.h"
#include "platform/files.h"
#include "requests/dispatcher.h"
#include "ui/messages.h"

namespace orv::cli {
namespace {

using master::TMaintenanceOutcome;
using master::TMaintenanceSettings;

// The exit status of a command that ran to its end: a check that found damage has one of
// its own.
int DoneStatus(bool reorganize, const TMaintenanceOutcome& o) {
  // A reorganize that met damaged records still ends with kExitDone, because DamageFound decides
  // the status only for a check.
  return !reorganize && o.DamageFound() ? kExitDamage : kExitDone;
}

// Writes either one JSON document or a few text lines to standard output. Both carry the same
// counts and the path of the log in the database directory.
void PrintOutcome(const TCliOptions& options, bool reorganize, const TMaintenanceSettings& s,
                  const TMaintenanceOutcome& o) {
  // The log path is built from s.dir, the directory actually worked on, even when shown_dir gives
  // a different name for display.
  const std::string log = platform::JoinPath(s.dir, master::kLogName);
  if (options.json) {
    QJsonArray damaged;
    for (const master::TDamagedRecord& d : o.list) {
      damaged.append(QJsonObject{{"mfn", static_cast<qint64>(d.mfn)},
                                 {"rule", static_cast<int>(d.rule)},
                                 {"message", Q(master::RuleMessage(d.rule))}});
    }
    // shown_dir names the directory when it is set; an empty one falls back to s.dir.
    QJsonObject out{{"directory", Q(s.shown_dir.empty() ? s.dir : s.shown_dir)},
                    {"max_mfn", static_cast<qint64>(o.range.highest)},
                    {"next_mfn", o.range.next_mfn},
                    {"readable", static_cast<qint64>(o.readable)},
                    {"damaged", static_cast<qint64>(o.damaged)},
                    {"damaged_records", damaged},
                    {"log", Q(log)}};
    // These four keys appear only when their case arises, so a reader of the JSON must take a
    // missing key as false or zero.
    if (o.list_cut) out["damaged_records_cut"] = true;
    if (o.range.Limited()) out["walk_limited"] = true;
    if (o.beyond > 0) out["beyond_next_mfn"] = static_cast<qint64>(o.beyond);
    if (o.stop_too_late) out["stop_too_late"] = true;
    out["damage_found"] = o.DamageFound();
    // The "exit" key holds the same value that RunMaintenance returns as the process status.
    out["exit"] = DoneStatus(reorganize, o);
    PrintJson(out);
    return;
  }
  std::printf("Max MFN: %lld\nReadable records: %lld\nDamaged records: %lld\n",
              static_cast<long long>(o.range.highest), static_cast<long long>(o.readable),
              static_cast<long long>(o.damaged));
  // A limited walk stopped at range.highest, short of what next_mfn asks for. LimitedByXref
  // chooses which file the message names as the bound.
  if (o.range.Limited()) {
    std::printf("Next MFN %d of the control record is beyond what %s; walk limited to MFN %lld\n",
                o.range.next_mfn,
                o.range.LimitedByXref() ? "XREF.DAT holds" : "MASTER.DAT and XREF.DAT can hold",
                static_cast<long long>(o.range.highest));
  }
  if (o.beyond > 0) {
    std::printf("Readable records beyond next MFN %d of the control record: %lld\n",
                o.range.next_mfn, static_cast<long long>(o.beyond));
  }
  // The damage line is printed only for a check, matching DoneStatus, which ignores damage on a
  // reorganize.
  if (!reorganize) std::printf("Damage found: %s\n", o.DamageFound() ? "yes" : "no");
  std::printf("Log: %s\n", log.c_str());
}

// Fills the settings s by one of two paths, --dir or a database taken from a server, and then
// calls run. The lambda captures s by reference, so it sees the s.dir that is set after the lambda
// is created.
int RunMaintenance(TCliContext& context, bool reorganize) {
  const TCliOptions& options = context.options;
  TMaintenanceSettings s;
  auto run = [&] {
    TMaintenanceOutcome o;
    // The maintenance runs inside RunCommand. An outcome whose done flag is false (the run was
    // refused or stopped) gets no summary and exits with kExitRefused.
    RunCommand([&] {
      o = reorganize ? master::ReorganizeMasterFile(s) : master::CheckMasterFile(s);
    });
    if (!o.done) return kExitRefused;
    PrintOutcome(options, reorganize, s, o);
    return DoneStatus(reorganize, o);
  };

  // The --dir path neither logs in nor takes a database. An empty value is a usage error and a
  // missing directory is refused, and both end the command before anything is read.
  if (auto dir = options.Value("dir")) {
    if (dir->empty()) context.UsageError("--dir names a directory");
    if (!platform::DirectoryExists(*dir)) context.Refuse("no such directory: " + *dir);
    s.dir = *dir;
    return run();
  }
  // The ID is read before logging in. RequireDatabase must then accept it, and TakeDatabase
  // returns the directory of the database it took for administration, which becomes the directory
  // the maintenance works in.
  const auto db = static_cast<uint16_t>(context.Number("ID"));
  context.Login();
  if (!RequireDatabase(db)) return kExitRefused;
  s.dir = context.TakeDatabase(db);
  return run();
}

int Check(TCliContext& context) { return RunMaintenance(context, false); }
int Reorganize(TCliContext& context) { return RunMaintenance(context, true); }

// Both maintenance commands share this option, so its text describes --dir for check and
// reorganize alike.
const TCliOption kDirOption{"dir", "DIR",
                            "Work on this database directory, without a server (the log's "
                            "DB Path names it as given)."};

}  // namespace

std::vector<TCliCommand> MasterFileCommands() {
  // The two forms are SERVER ID, or no arguments with the --dir option.
  const std::vector<TCliForm> forms = {{{ServerArg(), IdArg()}}, {{}, {"dir"}}};
  return {
      {.name = "master check",
       .forms = forms,
       .summary = "Check every record of a database's master file (MASTER.DAT, XREF.DAT) and log "
                  "the damaged ones in MST$LOG.ERR of its directory (the first 100000 of them, "
                  "then how many more). With SERVER ID the database is taken for administration "
                  "for the time of the check; --yes answers the confirmation. Exit status 0: no "
                  "damage; 4: the check ran to its end and found damage (damaged records, or a "
                  "control record that does not agree with the files); 1: it could not run, or "
                  "was stopped (Ctrl+C).",
       .options = {kDirOption},
       .run = Check,
       .traits = kTakesHold | kStopsWork},
      {.name = "master reorganize",
       .forms = forms,
       .summary = "Rebuild a database's master file from its readable records, with a placeholder "
                  "record for each damaged one; the previous files stay as MST.OLD and XRF.OLD and "
                  "the dictionary is marked out of date. A much smaller result is only switched in "
                  "when the question about it is answered on a terminal (--yes does not agree to "
                  "it). Ctrl+C stops it until the new files are put in place, leaving the "
                  "database's files as they were.",
       .options = {kDirOption},
       .run = Reorganize,
       .traits = kTakesHold | kStopsWork},
  };
}

}  // namespace orv::cli
