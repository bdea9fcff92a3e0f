/*
 * Carries out and resumes the rename sequence that puts a reorganization's new files in place.
 * TSwitcher decides every step from which of a pair's four names exist at that moment, and syncs
 * the directory after each rename. A step that ran before is therefore skipped when the sequence
 * runs again after an interruption. SwitchIn writes the journal, rolls forward, then concludes by
 * removing the .PRV files and finally the journal. FinishInterruptedSwitch parses a journal it
 * finds and lets Resume go forward when the new files still have the recorded sizes, and back
 * otherwise.
 */
#include "masterfile/master_switch.h"

#include <cstdio>
#include <vector>

#include "platform/files.h"

namespace orv::master {
namespace {

struct TPair {
  const char* current;
  const char* fresh;
  const char* old;
  const char* previous;
};
constexpr TPair kPairs[2] = {{"MASTER.DAT", "MST.NEW", "MST.OLD", "MST.PRV"},
                             {"XREF.DAT", "XRF.NEW", "XRF.OLD", "XRF.PRV"}};

struct TPairState {
  bool current, fresh, old, previous;
};

class TSwitcher {
 public:
  TSwitcher(const std::string& dir, TFileOps& ops) : dir_(dir), ops_(ops) {}

  std::string Path(const char* name) const { return platform::JoinPath(dir_, name); }
  bool Exists(const char* name) { return ops_.Exists(Path(name)); }
  TPairState State(const TPair& p) {
    return {Exists(p.current), Exists(p.fresh), Exists(p.old), Exists(p.previous)};
  }
  bool Move(const char* from, const char* to, std::error_code& ec) {
    // Each rename is made durable before the next one, so the directory's state after a crash
    // matches a prefix of the sequence.
    return ops_.Rename(Path(from), Path(to), ec) && ops_.SyncDirectory(dir_, ec);
  }
  bool Remove(const char* name, std::error_code& ec) { return ops_.Remove(Path(name), ec); }

  // Whether a switch can go on from here: every pair has its new file, its current file,
  // or both.
  bool CanRollForward() {
    for (const TPair& p : kPairs) {
      const TPairState s = State(p);
      if (!s.fresh && !s.current) return false;
    }
    return true;
  }

  bool RollForward(std::error_code& ec) {
    for (const TPair& p : kPairs) {
      const TPairState s = State(p);
      // Old becomes .PRV before current becomes .OLD, so no name is overwritten. If a crash came
      // after current became .OLD, the next pass sees only the new file and just renames it to
      // current.
      if (s.fresh && s.current) {
        if (s.old && !Move(p.old, p.previous, ec)) return false;
        if (!Move(p.current, p.old, ec)) return false;
        if (!Move(p.fresh, p.current, ec)) return false;
      } else if (s.fresh && !Move(p.fresh, p.current, ec)) {
        return false;
      }
    }
    return true;
  }

  bool Switched() {
    for (const TPair& p : kPairs) {
      const TPairState s = State(p);
      // Both pairs must have their current file and no new file left over.
      if (s.fresh || !s.current) return false;
    }
    return true;
  }

  // Removes the .PRV pair and the journal: the switch is over.
  bool Conclude(std::error_code& ec) {
    for (const TPair& p : kPairs) {
      if (!Remove(p.previous, ec)) return false;
    }
    // The journal goes last: while it exists, a later run resumes the switch and retries these
    // removals.
    return ops_.SyncDirectory(dir_, ec) && Remove(kJournalName, ec) &&
           ops_.SyncDirectory(dir_, ec);
  }

  // Whether the previous files can be put back: the current file of a pair that is already
  // switched, or moved away, has its .OLD beside it.
  bool CanRollBack() {
    for (const TPair& p : kPairs) {
      const TPairState s = State(p);
      // A pair with both its new and current file was not touched yet and needs nothing put back.
      if (s.fresh && s.current) continue;
      if (!s.old) return false;
      if (!s.fresh && !s.current) return false;
    }
    return true;
  }

  bool RollBack(std::error_code& ec) {
    for (const TPair& p : kPairs) {
      TPairState s = State(p);
      // A current file without its new file means the new file was already moved in. E.g. only
      // XREF.DAT and XRF.OLD present: XREF.DAT goes back to XRF.NEW, XRF.OLD to XREF.DAT, then
      // XRF.PRV (if present) to XRF.OLD.
      if (!s.fresh && s.current) {
        if (!Move(p.current, p.fresh, ec)) return false;
        s.fresh = true;
        s.current = false;
      }
      if (s.fresh && !s.current) {
        if (!Move(p.old, p.current, ec)) return false;
        s.old = false;
      }
      // .PRV is restored only once the .OLD name is free.
      if (!s.old && s.previous && !Move(p.previous, p.old, ec)) return false;
    }
    for (const TPair& p : kPairs) {
      // The new files are removed only after both pairs have their previous files back.
      if (!Remove(p.fresh, ec)) return false;
    }
    return ops_.SyncDirectory(dir_, ec) && Remove(kJournalName, ec) &&
           ops_.SyncDirectory(dir_, ec);
  }

  bool NewFilesIntact(const TSwitchSizes& sizes) {
    const long long m = ops_.FileSize(Path(kPairs[0].fresh));
    const long long x = ops_.FileSize(Path(kPairs[1].fresh));
    // A negative size means the file is absent (it may already have been renamed) and is not held
    // against the switch. A file that is present must match the journal exactly.
    return (m < 0 || static_cast<uint64_t>(m) == sizes.master) &&
           (x < 0 || static_cast<uint64_t>(x) == sizes.xref);
  }

 private:
  std::string dir_;
  TFileOps& ops_;
};

// Goes on with a recorded switch: forward when the new files are whole, else back.
TSwitchState Resume(TSwitcher& s, const TSwitchSizes& sizes, std::error_code& ec) {
  if (s.NewFilesIntact(sizes) && s.CanRollForward()) {
    if (!s.RollForward(ec)) return TSwitchState::kFailed;
    // A failed cleanup still counts as completed when both pairs are in place; the journal, if it
    // is still there, makes a later run retry Conclude.
    if (!s.Conclude(ec)) return s.Switched() ? TSwitchState::kCompleted : TSwitchState::kFailed;
    return TSwitchState::kCompleted;
  }
  if (!s.CanRollBack()) return TSwitchState::kUnknown;
  if (!s.RollBack(ec)) return TSwitchState::kFailed;
  return TSwitchState::kRolledBack;
}

}  // namespace

std::string JournalText(const TSwitchSizes& sizes) {
  // E.g. sizes 4096 and 2048 give the three lines "MST$SWAP 1", "MST.NEW 4096", "XRF.NEW 2048",
  // each ending in CR LF.
  return "MST$SWAP 1\r\nMST.NEW " + std::to_string(sizes.master) + "\r\nXRF.NEW " +
         std::to_string(sizes.xref) + "\r\n";
}

bool ParseJournal(const std::string& text, TSwitchSizes& sizes) {
  unsigned long long m = 0, x = 0;
  int used = 0;
  // %n is not counted in sscanf's result, so 2 means both sizes were read. used must then equal
  // the text length, so any trailing bytes reject the journal.
  if (std::sscanf(text.c_str(), "MST$SWAP 1\r\nMST.NEW %llu\r\nXRF.NEW %llu\r\n%n", &m, &x,
                  &used) != 2 ||
      static_cast<size_t>(used) != text.size()) {
    return false;
  }
  sizes.master = m;
  sizes.xref = x;
  return true;
}

TSwitchState SwitchIn(const std::string& dir, const TSwitchSizes& sizes, TFileOps& ops,
                      std::error_code& ec) {
  TSwitcher s(dir, ops);
  // The journal exists and is synced before the first rename, so every later interruption leaves a
  // record for FinishInterruptedSwitch.
  if (!ops.WriteWhole(platform::JoinPath(dir, kJournalName), JournalText(sizes), ec) ||
      !ops.SyncDirectory(dir, ec)) {
    // Without a journal nothing has moved: the working copies are the caller's to remove.
    std::error_code ignored;
    ops.Remove(platform::JoinPath(dir, kJournalName), ignored);
    return TSwitchState::kRolledBack;
  }
  if (s.RollForward(ec)) {
    if (!s.Conclude(ec)) return s.Switched() ? TSwitchState::kCompleted : TSwitchState::kFailed;
    return TSwitchState::kCompleted;
  }
  // Put the previous files back if the directory lets us; else the next run finishes.
  std::error_code back;
  // The rollback uses its own error code so that ec keeps the forward failure.
  if (s.CanRollBack() && s.RollBack(back)) return TSwitchState::kRolledBack;
  return TSwitchState::kFailed;
}

TSwitchState FinishInterruptedSwitch(const std::string& dir, TFileOps& ops, std::error_code& ec) {
  ec.clear();
  const std::string journal = platform::JoinPath(dir, kJournalName);
  if (!ops.Exists(journal)) return TSwitchState::kNone;
  std::error_code read_ec;
  auto bytes = platform::ReadWholeFile(journal, read_ec, 4096);
  TSwitchSizes sizes;
  // An unreadable or malformed journal changes nothing and returns kUnknown.
  if (!bytes || !ParseJournal(std::string(bytes->begin(), bytes->end()), sizes)) {
    return TSwitchState::kUnknown;
  }
  TSwitcher s(dir, ops);
  return Resume(s, sizes, ec);
}

}  // namespace orv::master
