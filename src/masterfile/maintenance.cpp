/*
 * Runs the master file's check and reorganization as dialog-driven walks over MFNs 1 to the
 * range's highest. Each starts with RecoverSwitch and OpenMaster, then creates the log in the
 * database directory. Each record is read by ReadRecord, and damaged ones pass through NoteDamaged
 * into the outcome and the log. TWalkProgress paces the progress window and turns Ctrl+C or the
 * cancel button into a stop. The reorganization keeps its state in TReorgRun, whose Abandon
 * removes MST.NEW and XRF.NEW on the failures from their creation up to the switch; SwitchIn
 * replaces the old files last.
 */
#include "masterfile/maintenance.h"

#include <cmath>
#include <memory>
#include <new>

#include "journal/journal.h"
#include "masterfile/database_defs.h"
#include "masterfile/master_log.h"
#include "masterfile/master_texts.h"
#include "masterfile/master_writer.h"
#include "platform/byte_order.h"
#include "platform/interrupt.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv::master {
namespace {

namespace txt = master_text;

// Some failing calls may leave ec empty, but the error text and the number shown need a nonzero
// code, so io_error is used then.
std::error_code OrIoError(std::error_code ec) {
  return ec ? ec : std::make_error_code(std::errc::io_error);
}

// Finishes a switch-over an earlier reorganization left half done; false when the command
// cannot go on.
bool RecoverSwitch(const std::string& dir, TFileOps& ops, TMaintenanceOutcome& outcome) {
  std::error_code ec;
  // The state is kept in outcome.recovered so a caller can tell what was found; only kFailed and
  // kUnknown stop the command.
  outcome.recovered = FinishInterruptedSwitch(dir, ops, ec);
  switch (outcome.recovered) {
    case TSwitchState::kNone:
      return true;
    case TSwitchState::kCompleted:
      ShowMessageDlg(txt::kSwitchCompleted, TMsgDlgType::mtInformation, mbOK);
      return true;
    case TSwitchState::kRolledBack:
      ShowMessageDlg(txt::kSwitchRolledBack, TMsgDlgType::mtInformation, mbOK);
      return true;
    case TSwitchState::kFailed:
      ShowError(IOErrorText(OrIoError(ec), TFileAction::kRenaming, dir) + "\r" +
                std::string(txt::kSwitchFailed));
      return false;
    case TSwitchState::kUnknown:
      ShowError(txt::kSwitchUnknown);
      return false;
  }
  return false;
}

// Opens the two files and finds the MFNs to walk; shows the failure and returns false.
bool OpenMaster(const std::string& dir, TMasterFiles& files, TMfnRange& range) {
  std::error_code ec;
  std::string name;
  if (!files.Open(dir, ec, name)) {
    // The file named with its place: which of the database's files is missing or unreadable.
    const std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
    ShowError(txt::AccessError(OrIoError(ec).value(), name) + "\n" + path);
    return false;
  }
  TControlRecord control;
  if (!files.ReadControl(control, ec)) {
    // The size is taken before Close so the message can tell a file too short for its control
    // record from a read error.
    const uint64_t size = files.MasterSize();
    files.Close();
    const std::string master = platform::JoinPath(dir, "MASTER.DAT");
    // A file too short for its control record is no read error of the system's.
    ShowError(size < kControlSize ? txt::NoControlRecord(master, size)
                                  : IOErrorText(OrIoError(ec), TFileAction::kReading, master));
    return false;
  }
  if (!files.ComputeRange(control, range, ec)) {
    files.Close();
    ShowError(
        IOErrorText(OrIoError(ec), TFileAction::kReading, platform::JoinPath(dir, "XREF.DAT")));
    return false;
  }
  return true;
}

bool CreateLog(TMasterLog& log, const TMaintenanceSettings& s, TLogKind kind,
               const TMfnRange& range, std::error_code& ec) {
  // The head, the notes and an empty line are written in that order; the first failure ends the
  // chain with ec set by it.
  if (!log.Create(platform::JoinPath(s.dir, kLogName), ec)) return false;
  const std::string date = s.date.empty() ? TodayShortDate() : s.date;
  return log.Write(LogHead(kind, date, s.shown_dir.empty() ? s.dir : s.shown_dir, range.highest),
                   ec) &&
         log.Write(LogNotes(range), ec) && log.Write("\r\n", ec);
}

// Moves the progress bar and lets window messages through, by time; false when cancelled.
class TWalkProgress {
 public:
  TWalkProgress(TProgress& progress, std::chrono::milliseconds every, int64_t highest)
      : progress_(progress), every_(every), highest_(highest) {}

  // Each call first takes a pending Ctrl+C as a stop. With a nonzero interval, only MFNs 1, 257,
  // 513 and so on, whose low eight bits equal 1, look at the clock. Of those, only MFN 1 or one a
  // full interval after the last update reaches the window. With a zero interval every MFN does.
  bool Step(int64_t m) {
    if (platform::InterruptPending() && platform::TakeInterrupt()) return false;
    if (every_.count() > 0 && (m & 255) != 1) return true;
    const auto now = std::chrono::steady_clock::now();
    if (m != 1 && every_.count() > 0 && now - last_ < every_) return true;
    last_ = now;
    progress_.ProcessEvents();
    if (!progress_.Running()) return false;
    // Rounded percentage of highest: MFN 257 of 1000 gives 25.7, shown as 26. highest_ is at least
    // m, since Step is called only for m from 1 to highest.
    progress_.SetPosition(static_cast<int>(std::lround(static_cast<double>(m) * 100.0 /
                                                       static_cast<double>(highest_))));
    return true;
  }

 private:
  TProgress& progress_;
  std::chrono::milliseconds every_;
  int64_t highest_;
  std::chrono::steady_clock::time_point last_{};
};

// Counts a damaged record, keeps it in the outcome's list and writes its log line, as far as
// the bounds of each go; false when the log cannot be written.
bool NoteDamaged(TMaintenanceOutcome& o, const TMaintenanceSettings& s, TMasterLog& log,
                 int64_t m, TRule rule, std::error_code& ec) {
  // Every damaged record is counted, even past both limits, so EndLog can say how many went
  // unlisted.
  ++o.damaged;
  if (o.list.size() < s.list_limit) {
    o.list.push_back({m, rule});
  } else {
    o.list_cut = true;
  }
  // Past log_limit nothing is written and success is returned. With a limit of 3, the fourth
  // damaged record only counts toward the omitted line.
  return o.damaged > s.log_limit || log.Write(LogLine(m, rule), ec);
}

// The log's last lines: the damaged records it did not list, and where a stopped walk ended.
bool EndLog(TMasterLog& log, const TMaintenanceOutcome& o, const TMaintenanceSettings& s,
            bool stopped, std::error_code& ec) {
  if (o.damaged > s.log_limit && !log.Write(LogOmitted(o.damaged - s.log_limit, s.log_limit), ec)) {
    return false;
  }
  // The stop line carries walked, the last MFN read, so a stopped log says where it ended.
  return !stopped || log.Write(LogStopped(o.walked), ec);
}

}  // namespace

// The counts line comes first; the notes for a limited walk, for readable records beyond the next
// MFN and for a late stop follow only when they apply.
std::string FinalMessage(bool reorganize, const TMaintenanceOutcome& o) {
  std::string text =
      txt::WithDamagedCount(reorganize ? txt::kReorganizeDone : txt::kCheckDone, o.damaged);
  if (o.range.Limited()) text += txt::WalkLimited(o.range.highest, o.range.LimitedByXref());
  if (o.beyond > 0) text += txt::BeyondNextMfn(o.beyond, o.range.next_mfn);
  if (o.stop_too_late) text += txt::kStopTooLate;
  return text;
}

TMaintenanceOutcome CheckMasterFile(const TMaintenanceSettings& s) {
  TMaintenanceOutcome o;
  TFileOps& ops = s.ops ? *s.ops : SystemFileOps();
  if (ShowMessageDlg(txt::kConfirmCheck, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return o;
  if (!RecoverSwitch(s.dir, ops, o)) return o;
  // Ctrl+C stops the walk; before and after it there is nothing to stop.
  platform::TInterruptScope interrupts;
  try {
    TMasterFiles files;
    if (!OpenMaster(s.dir, files, o.range)) return o;
    TMasterLog log;
    std::error_code ec;
    if (!CreateLog(log, s, TLogKind::kCheck, o.range, ec)) {
      ShowError(txt::CreateError(OrIoError(ec).value(), "RRE.GOL$TSM"));
      return o;
    }
    std::unique_ptr<TProgress> progress = UserInterface().CreateProgress();
    progress->ShowProgress(txt::kChecking, true);
    TWalkProgress walk(*progress, s.progress_every, o.range.highest);
    // Readable MFNs above next MFN - 1 lie beyond what the control record claims: with next MFN
    // 101, a readable MFN 150 counts in beyond. The value is widened so the subtraction is done in
    // 64 bits.
    const int64_t claimed = int64_t{o.range.next_mfn} - 1;
    TRecordView record;
    for (int64_t m = 1; m <= o.range.highest; ++m) {
      if (!walk.Step(m)) {
        o.cancelled = true;
        progress->Close();
        files.Close();
        // The log is ended with its stop line first; a failure to finish it is shown after the
        // stopped message, not instead of it.
        const bool logged = EndLog(log, o, s, true, ec) && log.Close(ec);
        ShowMessageDlg(txt::CheckStopped(o.walked, o.damaged), TMsgDlgType::mtInformation, mbOK);
        if (!logged) ShowError(IOErrorText(OrIoError(ec)));
        return o;
      }
      o.walked = m;
      const TRule rule = files.ReadRecord(m, record);
      if (rule == TRule::kNone) {
        ++o.readable;
        if (m > claimed) ++o.beyond;
        continue;
      }
      if (!NoteDamaged(o, s, log, m, rule, ec)) {
        progress->Close();
        ShowError(
            IOErrorText(OrIoError(ec), TFileAction::kWriting, platform::JoinPath(s.dir, kLogName)));
        return o;
      }
    }
    progress->Close();
    // A file that shrank during the walk ends the command with a read error on the directory; done
    // stays false and no final message is shown.
    if (files.Shrank()) {
      ShowError(
          IOErrorText(std::make_error_code(std::errc::io_error), TFileAction::kReading, s.dir));
      return o;
    }
    files.Close();
    if (!EndLog(log, o, s, false, ec) || !log.Close(ec)) {
      ShowError(
          IOErrorText(OrIoError(ec), TFileAction::kWriting, platform::JoinPath(s.dir, kLogName)));
      return o;
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory anywhere in the try ends the command with done still false.
    ShowOutOfMemory();
    return o;
  }
  o.done = true;
  ShowMessageDlg(FinalMessage(false, o), TMsgDlgType::mtInformation, mbOK);
  return o;
}

namespace {

// The reorganization's working state, so that every way out can clean up the same way.
struct TReorgRun {
  const TMaintenanceSettings& s;
  TFileOps& ops;
  TMaintenanceOutcome& o;
  TMasterFiles files;
  // Built with the same ops, so the new files are written through the interface a test can
  // replace.
  TMasterWriter writer;
  TMasterLog log;
  std::unique_ptr<TProgress> progress;

  TReorgRun(const TMaintenanceSettings& settings, TFileOps& file_ops, TMaintenanceOutcome& out)
      : s(settings), ops(file_ops), o(out), writer(file_ops) {}

  std::string Path(const char* name) const { return platform::JoinPath(s.dir, name); }

  // Leaves the database's files as they were: the working copies go.
  void Abandon() {
    if (progress) progress->Close();
    std::error_code ignored;
    // The stop line is written only when cancelled is set, as Stopped does before calling Abandon;
    // any error here is dropped.
    EndLog(log, o, s, o.cancelled, ignored);
    files.Close();
    writer.Close();
    // Removing a missing file counts as success, so Abandon may run before the writer has created
    // anything.
    ops.Remove(Path("MST.NEW"), ignored);
    ops.Remove(Path("XRF.NEW"), ignored);
    log.Close(ignored);
  }

  // Stopped by the administrator: the working copies go, and the message says so.
  TMaintenanceOutcome& Stopped() {
    o.cancelled = true;
    Abandon();
    ShowMessageDlg(txt::kReorganizeStopped, TMsgDlgType::mtInformation, mbOK);
    return o;
  }

  bool MarkDictionaryOutOfDate(std::error_code& ec) {
    platform::File f = ops.OpenReadWrite(Path("CTRLD.DAT"), ec);
    if (!f.IsOpen()) return false;
    const uint8_t zero[4] = {};
    // Four zero bytes go over the validity value at 33, the offset ReadDictionaryHeader reads. A
    // later reorganization then sees validity 0 and skips its dictionary warning. The write is
    // synced before SwitchIn runs.
    return ops.Write(f, kCtrldValidity, zero, sizeof zero, ec) && ops.Sync(f, ec);
  }
};

}  // namespace

namespace {

// The reorganization once the administrator has agreed to it.
TMaintenanceOutcome Reorganize(const TMaintenanceSettings& s) {
  TMaintenanceOutcome o;
  TFileOps& ops = s.ops ? *s.ops : SystemFileOps();
  if (!RecoverSwitch(s.dir, ops, o)) return o;

  std::error_code ec;
  TCriterion criterion;
  switch (FindCriterion(s.dir, criterion, ec)) {
    case TDefsResult::kCannotOpen:
      ShowError(txt::AccessError(OrIoError(ec).value(), "SFIELDS.DEF"));
      return o;
    case TDefsResult::kNotFound:
      ShowError(txt::kNoCriterion);
      return o;
    case TDefsResult::kFound:
      break;
  }
  switch (FindCriterionLanguage(s.dir, criterion, ec)) {
    case TDefsResult::kCannotOpen:
      ShowError(txt::AccessError(OrIoError(ec).value(), "FDT.DEF"));
      return o;
    case TDefsResult::kNotFound:
      ShowError(txt::kCriterionNotInFdt);
      return o;
    case TDefsResult::kFound:
      break;
  }
  TDictionaryHeader dictionary;
  if (!ReadDictionaryHeader(s.dir, dictionary, ec)) {
    ShowError(txt::AccessError(OrIoError(ec).value(), "CTRLD.DAT"));
    return o;
  }
  // The warning is asked only when both values are nonzero; a no ends the command before any file
  // is created.
  if (dictionary.validity != 0 && dictionary.last_searchable != 0 &&
      ShowMessageDlg(txt::kDictionaryWarning, TMsgDlgType::mtWarning, mbYesNo) != mrYes) {
    return o;
  }

  try {
    // Ctrl+C stops the reorganization until the new files are put in place; then it is too
    // late, and the reorganization completes.
    platform::TInterruptScope interrupts;
    TReorgRun run(s, ops, o);
    if (!OpenMaster(s.dir, run.files, o.range)) return o;
    // Taken before the walk. It lets an old master that holds data but has no live pointers still
    // call for at least one readable record below.
    const bool old_holds_data = run.files.MasterHoldsData();
    std::string which;
    // which tells which of the two files could not be created, and so which name the error shows.
    if (!run.writer.Create(run.Path("MST.NEW"), run.Path("XRF.NEW"), ec, which)) {
      const int number = OrIoError(ec).value();
      run.Abandon();
      ShowError(txt::CreateError(number, which == "MST" ? "WEN.TSM" : "WEN.FRX"));
      return o;
    }
    if (!CreateLog(run.log, s, TLogKind::kReorganize, o.range, ec)) {
      const int number = OrIoError(ec).value();
      run.Abandon();
      ShowError(txt::CreateError(number, "RRE.GOL$TSM"));
      return o;
    }
    run.progress = UserInterface().CreateProgress();
    run.progress->ShowProgress(txt::kReorganizing, true);
    TWalkProgress walk(*run.progress, s.progress_every, o.range.highest);
    const int64_t claimed = int64_t{o.range.next_mfn} - 1;
    TRecordView record;
    for (int64_t m = 1; m <= o.range.highest; ++m) {
      if (!walk.Step(m)) return run.Stopped();
      o.walked = m;
      const TRule rule = run.files.ReadRecord(m, record);
      TMasterWriter::TStatus status;
      if (rule == TRule::kNone) {
        ++o.readable;
        if (m > claimed) ++o.beyond;
        const TRecordBytes bytes{record.leader, record.directory, record.data, record.mfrl,
                                 record.base};
        status = run.writer.Add(m, bytes, record.deleted, ec);
      } else {
        // A damaged record is replaced by a placeholder built from the criterion. Its flag is set
        // only when the XREF pointer was read and is negative, since under kXrefRead that read
        // failed.
        const std::vector<uint8_t> p = PlaceholderRecord(m, record.pointer < 0 && rule != TRule::kXrefRead, criterion);
        // The placeholder is an 18-byte leader, one 6-byte directory entry and its data. The
        // directory therefore starts at 18, the data and the base at 24, and the vector's size is
        // the MFRL.
        const TRecordBytes bytes{p.data(), p.data() + kLeaderSize, p.data() + 24,
                                 static_cast<uint16_t>(p.size()), 24};
        status = run.writer.Add(m, bytes, false, ec);
        // The damaged record is noted only once its placeholder is in; a full or failed write is
        // handled below instead.
        if (status == TMasterWriter::TStatus::kOk && !NoteDamaged(o, s, run.log, m, rule, ec)) {
          run.Abandon();
          ShowError(IOErrorText(OrIoError(ec), TFileAction::kWriting,
                                platform::JoinPath(s.dir, kLogName)));
          return o;
        }
      }
      if (status == TMasterWriter::TStatus::kFull) {
        run.Abandon();
        ShowError(txt::kMasterFull);
        return o;
      }
      if (status == TMasterWriter::TStatus::kWriteFailed) {
        const int number = OrIoError(ec).value();
        run.Abandon();
        ShowError(txt::WriteNewMasterError(number));
        return o;
      }
    }
    run.progress->Close();
    if (run.files.Shrank()) {
      run.Abandon();
      ShowError(
          IOErrorText(std::make_error_code(std::errc::io_error), TFileAction::kReading, s.dir));
      return o;
    }
    if (!run.writer.Finish(ec)) {
      const int number = OrIoError(ec).value();
      run.Abandon();
      ShowError(txt::WriteNewMasterError(number));
      return o;
    }
    // A Ctrl+C that came after the walk's last Step is taken here, before the new files are
    // judged.
    if (platform::TakeInterrupt()) return run.Stopped();
    // A new master file with far fewer readable records than the old one holds means that
    // the old files were not understood (XREF.DAT lost or cut short): ask before replacing.
    const int64_t before =
        std::max<int64_t>(o.range.live_pointers, old_holds_data ? 1 : 0);
    if (o.readable * 2 < before) {
      TChoiceRequest q;
      q.window_name = "TReorgQuestion";
      q.caption = std::string(MessageTitle(TMsgDlgType::mtWarning));
      q.text = txt::FewerRecords(o.readable, before);
      q.kind = TMsgDlgType::mtWarning;
      q.buttons = {{"bt_Replace", std::string(txt::kReplace), mrYes},
                   {"bt_Keep", std::string(txt::kKeep), mrNo}};
      q.default_result = mrNo;
      q.cancel_result = mrNo;
      q.agree_result = mrNone;  // a console's --yes does not agree to this
      if (ShowChoice(q) != mrYes) {
        // Keeping the old files abandons the new ones without marking the run cancelled, so the
        // log gets no stop line.
        run.Abandon();
        return o;
      }
    }
    // The last moment to stop: from here on the database's files change.
    if (platform::TakeInterrupt()) return run.Stopped();
    // The dictionary is marked out of date before the switch; Abandon does not undo the mark.
    if (!run.MarkDictionaryOutOfDate(ec)) {
      const std::error_code failure = OrIoError(ec);
      run.Abandon();
      ShowError(
          IOErrorText(failure, TFileAction::kWriting, platform::JoinPath(s.dir, "CTRLD.DAT")));
      return o;
    }
    // The sizes are taken from the writer before it is closed; both pairs are closed before
    // SwitchIn renames them.
    const TSwitchSizes sizes{run.writer.MasterSize(), run.writer.XrefSize()};
    run.files.Close();
    run.writer.Close();
    switch (SwitchIn(s.dir, sizes, ops, ec)) {
      case TSwitchState::kCompleted:
        break;
      case TSwitchState::kRolledBack:
      case TSwitchState::kNone: {
        const std::error_code failure = OrIoError(ec);
        run.Abandon();
        ShowError(IOErrorText(failure, TFileAction::kRenaming, s.dir) + "\r" +
                  std::string(txt::kSwitchUndone));
        return o;
      }
      case TSwitchState::kFailed:
      // No Abandon here: the new files stay, for RecoverSwitch at the start of the next check or
      // reorganization to settle. Only the log is closed.
      case TSwitchState::kUnknown: {
        std::error_code ignored;
        run.log.Close(ignored);
        ShowError(IOErrorText(OrIoError(ec), TFileAction::kRenaming, s.dir) + "\r" +
                  std::string(txt::kSwitchFailed));
        return o;
      }
    }
    // A Ctrl+C taken now stops nothing; it only adds the late-stop note to the final message.
    o.stop_too_late = platform::TakeInterrupt();
    if (!EndLog(run.log, o, s, false, ec) || !run.log.Close(ec)) {
      ShowError(
          IOErrorText(OrIoError(ec), TFileAction::kWriting, platform::JoinPath(s.dir, kLogName)));
      return o;
    }
  } catch (const std::bad_alloc&) {
    ShowOutOfMemory();
    return o;
  }
  o.done = true;
  ShowMessageDlg(FinalMessage(true, o), TMsgDlgType::mtInformation, mbOK);
  return o;
}

}  // namespace

TMaintenanceOutcome ReorganizeMasterFile(const TMaintenanceSettings& s) {
  if (ShowMessageDlg(txt::kConfirmReorganize, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
    return {};
  }
  // Journaled once agreed to: done, cancelled (the files unchanged) or failed.
  journal::TJournaledWork journaled("master reorganize", "master file in " + s.dir);
  TMaintenanceOutcome o = Reorganize(s);
  // Done is called only for a completed, uncancelled run.
  if (o.done && !o.cancelled) journaled.Done();
  return o;
}

}  // namespace orv::master
