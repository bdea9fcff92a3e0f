/*
 * Makes and prunes rotated backup sets, and lists and tests the sets already on disk.
 * WriteRotatedCopy makes a fresh time-named folder under root/ID and writes its marker as writing.
 * It then has the tool write the copy there and rewrites the marker as verified. Only after that
 * does it call ScanPlace and RemoveSet to drop the oldest verified sets beyond keep.
 * ListRotatedSets reuses ScanPlace for each database folder and adds sizes, signatures and
 * problems, and VerifyListedSets then tests the sets without problems.
 */
#include "backup/rotation.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "backup/backup_texts.h"
#include "backup/backup_tool.h"
#include "backup/identify.h"
#include "backup/set_files.h"
#include "backup/verify.h"
#include "backup/work_marker.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/safe_dir.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv::backup {

using std::string;
using std::string_view;

namespace {

// First line of every marker; ParseMarker rejects any text whose first line differs.
constexpr string_view kMarkerHeading = "orvane rotated backup set";
// Upper bound both for a marker read from disk and for the text ParseMarker accepts.
constexpr size_t kMaxMarkerSize = 4096;
// Highest collision number tried within one second, matching the two digits IsSetFolderName allows
// after the dash.
constexpr int kMaxCollision = 99;
// The set's own files (and the names a copy passes through while it is written), which a
// removal of the set may take; anything else in its folder keeps the folder.
constexpr string_view kSetNames[] = {"BACK.SGN",     "BACK.DIR",     "BACK.DAT",
                                     "BACK.SGN.new", "BACK.DIR.new", "BACK.DAT.new",
                                     "BACK.SGN.old", "BACK.DIR.old", "BACK.DAT.old"};

// True only for a non-empty run of ASCII digits, so callers need not check for the empty string
// first.
bool IsDigits(string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A database folder's name: its number as written (1..65535, no leading zero).
std::optional<uint16_t> FolderDatabase(string_view name) {
  // Checks the length before stoul so no input can overflow it, and rejects a leading zero so that
  // only one spelling names a database ("12", never "012"). Example: "65536" passes these shape
  // tests but fails the range test below.
  if (!IsDigits(name) || name.size() > 5 || name[0] == '0') return std::nullopt;
  const unsigned long v = std::stoul(string(name));
  if (v < 1 || v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

// Puts texts::kLRM on both sides of the path before it appears in a message line.
string Lrm(const string& path) { return string(texts::kLRM) + path + string(texts::kLRM); }

// One left-alone line: the wrapped path, a colon, then the reason.
string LeftLine(const string& path, string_view why) { return Lrm(path) + ": " + string(why); }

// Reason an entry is not taken as a set. Links and other non-regular entries get the safety error
// texts, a plain file gets kNotASetFile, and any remaining kind, such as a directory with another
// name, gets kNotASetFolder.
string KindWhy(platform::TEntryKind kind) {
  switch (kind) {
    case platform::TEntryKind::kLink:
      return IOErrorText(platform::MakeSafetyError(platform::TUnsafe::kLink));
    case platform::TEntryKind::kOther:
      return IOErrorText(platform::MakeSafetyError(platform::TUnsafe::kNotRegular));
    case platform::TEntryKind::kFile:
      return string(texts::kNotASetFile);
    default:
      return string(texts::kNotASetFolder);
  }
}

// The marker of a set folder, read without following a link (kNone when there is none or it
// is not ours).
TMarkerState ReadMarker(const platform::TSafeDir& set, uint16_t* db) {
  std::error_code ec;
  // Checks the kind first so that a link or special entry carrying the marker's name is never
  // opened; a missing marker counts as kNone, the same as a foreign one.
  if (set.KindOf(kSetMarkerFile) != platform::TEntryKind::kFile) return TMarkerState::kNone;
  const auto bytes = set.ReadWhole(kSetMarkerFile, kMaxMarkerSize, ec);
  // The read error in ec is not reported: any failure just means the folder is not treated as a
  // set.
  if (!bytes) return TMarkerState::kNone;
  return ParseMarker(string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), db);
}

// A set folder found by ScanPlace: its name and what its marker says. Entries with kNone are never
// stored.
struct TFoundSet {
  string folder;
  TMarkerState state = TMarkerState::kNone;
};

// The entries of one database's folder: its rotated sets (oldest first) and, in `left`, the
// lines for everything else.
std::vector<TFoundSet> ScanPlace(const platform::TSafeDir& place, uint16_t db,
                                 std::vector<string>& left, std::error_code& ec) {
  std::vector<platform::TSafeEntry> list;
  std::vector<TFoundSet> sets;
  // A listing failure returns no sets and leaves ec set; left is not touched.
  if (!place.List(list, ec)) return sets;
  for (const platform::TSafeEntry& e : list) {
    const string path = place.PathOf(e.name);
    // Only directories with a set-shaped name are candidates; every other entry, files and links
    // included, is recorded and skipped.
    if (e.kind != platform::TEntryKind::kDirectory || !IsSetFolderName(e.name)) {
      left.push_back(LeftLine(path, KindWhy(e.kind)));
      continue;
    }
    std::error_code sub_ec;
    // An open failure is not reported separately: the folder then counts as having no marker.
    const platform::TSafeDir set = place.OpenDir(e.name, sub_ec);
    uint16_t marker_db = 0;
    const TMarkerState state = set.IsOpen() ? ReadMarker(set, &marker_db) : TMarkerState::kNone;
    if (state == TMarkerState::kNone) {
      left.push_back(LeftLine(path, texts::kNoSetMarker));
      continue;
    }
    // A marker naming another database keeps the folder out of this database's rotation.
    if (marker_db != db) {
      left.push_back(LeftLine(path, texts::kMarkerOtherDatabase));
      continue;
    }
    sets.push_back({e.name, state});
  }
  // Names are zero-padded UTC times, so name order is age order. A collision suffix sorts after
  // its plain name, e.g. "...000000Z" before "...000000Z-01", because the plain name is its
  // prefix.
  std::sort(sets.begin(), sets.end(),
            [](const TFoundSet& a, const TFoundSet& b) { return a.folder < b.folder; });
  return sets;
}

// Removes one old set: only when its folder holds nothing but the set's own files and its
// marker (the signature first, so that a removal cut short never leaves something that
// passes for a whole set; the marker last). Anything else there keeps the whole folder.
bool RemoveSet(const platform::TSafeDir& place, const string& folder, string& why) {
  std::error_code ec;
  // Reopens the folder rather than relying on the scan, so the check below sees what the folder
  // holds at removal time.
  const platform::TSafeDir set = place.OpenDir(folder, ec);
  std::vector<platform::TSafeEntry> list;
  if (!set.IsOpen() || !set.List(list, ec)) {
    why = IOErrorText(ec);
    return false;
  }
  // Every entry is checked before anything is deleted: one foreign name, or a directory even with
  // a set name, aborts with nothing removed.
  for (const platform::TSafeEntry& e : list) {
    const bool own = e.name == kSetMarkerFile ||
                     std::find(std::begin(kSetNames), std::end(kSetNames), e.name) != std::end(kSetNames);
    if (!own || e.kind == platform::TEntryKind::kDirectory) {
      why = string(texts::kSetHoldsOthers) + Lrm(e.name);
      return false;
    }
  }
  // Deletes in the order of kSetNames, BACK.SGN first.
  for (string_view n : kSetNames) {
    if (!set.Remove(n, ec)) {
      why = IOErrorText(ec, TFileAction::kDeleting, set.PathOf(n));
      return false;
    }
  }
  // Because the marker goes after the set files, a folder left half removed still carries it and
  // can be picked up by a later rotation.
  if (!set.Remove(kSetMarkerFile, ec)) {
    why = IOErrorText(ec, TFileAction::kDeleting, set.PathOf(kSetMarkerFile));
    return false;
  }
  // Now empty: what RemoveTree removes is the folder itself.
  if (!place.RemoveTree(folder, ec)) {
    why = IOErrorText(ec, TFileAction::kDeleting, place.PathOf(folder));
    return false;
  }
  return true;
}

// Shows all left-alone lines in one warning dialog, joined by carriage returns, and logs only
// their count; an empty list shows nothing.
void WarnLeftAlone(const std::vector<string>& left) {
  if (left.empty()) return;
  string text(texts::kLeftAlone);
  for (const string& l : left) text += "\r" + l;
  ReportDiagnostic("rotated backup: " + std::to_string(left.size()) + " entries left alone");
  ShowMessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}

// Appends one slash unless the path already ends in one; an empty path becomes "/".
string WithSlash(string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

}  // namespace

// Formats the time in UTC via gmtime_r. Example: 0 with collision 3 gives "1970-01-01T000000Z-03";
// a collision of 0 or below adds no suffix.
string SetFolderName(int64_t unix_seconds, int collision) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  string name(buf);
  if (collision > 0) {
    std::snprintf(buf, sizeof buf, "-%02d", collision);
    name += buf;
  }
  return name;
}

bool IsSetFolderName(string_view name) {
  // YYYY-MM-DDTHHMMSSZ, optionally -NN.
  if (name.size() != 18 && name.size() != 21) return false;
  // At each position 'd' requires a digit and any other character must match exactly. Only the
  // shape is checked, so a month of 13 still passes.
  static constexpr string_view kShape = "dddd-dd-ddTddddddZ";
  for (size_t i = 0; i < kShape.size(); ++i) {
    const char c = name[i];
    if (kShape[i] == 'd' ? !(c >= '0' && c <= '9') : c != kShape[i]) return false;
  }
  if (name.size() == 21) {
    // The 21-character form needs a dash and two digits other than "00", since collision 0 is
    // written without a suffix; this gives each name only one spelling.
    return name[18] == '-' && IsDigits(name.substr(19)) && name.substr(19) != "00";
  }
  return true;
}

string SetFolderDate(string_view name) {
  // A name of any other shape is returned unchanged. Example: "1970-01-01T000000Z-03" becomes
  // "1970-01-01 00:00:00 UTC (03)".
  if (!IsSetFolderName(name)) return string(name);
  string out = string(name.substr(0, 10)) + " " + string(name.substr(11, 2)) + ":" +
               string(name.substr(13, 2)) + ":" + string(name.substr(15, 2)) + " UTC";
  if (name.size() == 21) out += " (" + string(name.substr(19)) + ")";
  return out;
}

// Four newline-ended lines: heading, database number, folder name and state. Any state other than
// kVerified is written as writing.
string MarkerText(uint16_t db, string_view folder, TMarkerState state) {
  return string(kMarkerHeading) + "\ndatabase " + std::to_string(db) + "\nmade " + string(folder) +
         "\nstate " + (state == TMarkerState::kVerified ? "verified" : "writing") + "\n";
}

TMarkerState ParseMarker(string_view text, uint16_t* db) {
  // Splits the text on newlines; a final newline adds no empty line because the loop stops once
  // the text is used up.
  if (text.size() > kMaxMarkerSize) return TMarkerState::kNone;
  std::vector<string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  // Only the heading is matched by position; the other lines are matched by content, and a later
  // matching line overrides an earlier one.
  if (lines.size() < 4 || lines[0] != kMarkerHeading) return TMarkerState::kNone;
  std::optional<uint16_t> id;
  TMarkerState state = TMarkerState::kNone;
  for (string_view l : lines) {
    // The number follows FolderDatabase's rules, so a later "database 012" line clears an id set
    // by an earlier valid line.
    if (l.starts_with("database ")) id = FolderDatabase(l.substr(9));
    if (l == "state writing") state = TMarkerState::kWriting;
    if (l == "state verified") state = TMarkerState::kVerified;
  }
  // Without a valid database line the marker is foreign. With one but no state line, *db is still
  // set while kNone is returned.
  if (!id) return TMarkerState::kNone;
  if (db) *db = *id;
  return state;
}

// Example: root "/b" and db 12 give "/b/12/".
string RotationDirectory(const string& root, uint16_t db) {
  return WithSlash(root) + std::to_string(db) + "/";
}

bool WriteRotatedCopy(TBackupTool& tool, uint16_t db, const string& root_in, unsigned keep,
                      TRotationResult* result) {
  TRotationResult scratch;
  // A null result is served by a local scratch so the body can always write through out; it is
  // reset first so that a refusal returns empty fields.
  TRotationResult& out = result ? *result : scratch;
  out = {};
  if (keep < 1 || keep > kMaxKeep) {
    ShowError(string(texts::kKeepLimit) + std::to_string(kMaxKeep));
    return false;
  }
  const string root = WithSlash(root_in);
  // The tool may refuse the target before anything is made on disk.
  if (!tool.TargetAllowed(RotationDirectory(root, db))) {
    ShowError(texts::kSetFailed);
    return false;
  }
  std::error_code ec;
  // The root is the administrator's choice (made when missing); the database's folder in it
  // is made or entered without following a link.
  platform::EnsureDirectory(root, ec);
  // EnsureDirectory's error is not checked here; opening the root reports any failure.
  const platform::TSafeDir top = platform::TSafeDir::Open(root, ec);
  if (!top.IsOpen()) {
    ShowError(RefusedPathText(root, ec));
    ShowError(texts::kSetFailed);
    return false;
  }
  const string id = std::to_string(db);
  platform::TSafeDir place = top.OpenDir(id, ec);
  // A database folder is made only when nothing of that name exists; a link or file there makes
  // OpenDir fail and then keeps the kind check from passing.
  if (!place.IsOpen() && top.KindOf(id) == platform::TEntryKind::kMissing) {
    place = top.MakeDir(id, 0755, ec);
    // If the folder appeared between the kind check and MakeDir, it is opened instead.
    if (!place.IsOpen() && ec == std::errc::file_exists) place = top.OpenDir(id, ec);
  }
  if (!place.IsOpen()) {
    ShowError(RefusedPathText(top.PathOf(id), ec));
    ShowError(texts::kSetFailed);
    return false;
  }
  // A folder of its own, named by the time the run began; another run's folder of the same
  // second is never taken (MakeDir fails on any name in use). Within one second the new name
  // comes after every name already there, so that it also sorts as the newest when an older
  // set of that second was removed meanwhile and its name is free again.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // Example: with "...Z" and "...Z-03" already present for this second, first becomes 4 and the
  // new folder is "...Z-04".
  int first = 0;
  {
    const string plain = SetFolderName(now, 0);
    std::vector<platform::TSafeEntry> present;
    std::error_code list_ec;
    // A listing failure leaves first at 0; the MakeDir loop then finds a free name by trying.
    if (place.List(present, list_ec)) {
      for (const platform::TSafeEntry& e : present) {
        if (!IsSetFolderName(e.name) || e.name.compare(0, plain.size(), plain) != 0) continue;
        // stoi cannot fail here, because IsSetFolderName has already required two digits after the
        // dash.
        const int n = e.name.size() == plain.size() ? 0 : std::stoi(e.name.substr(plain.size() + 1));
        first = std::max(first, n + 1);
      }
    }
  }
  string folder;
  platform::TSafeDir set;
  // Tries names upward until one is made; any error other than file_exists stops at once and keeps
  // ec for the message.
  for (int n = first; n <= kMaxCollision && !set.IsOpen(); ++n) {
    folder = SetFolderName(now, n);
    set = place.MakeDir(folder, 0755, ec);
    if (!set.IsOpen() && ec != std::errc::file_exists) break;
  }
  // folder stays empty only when the loop never ran, i.e. first passed kMaxCollision because "-99"
  // exists; the last name is then used to word the error.
  if (folder.empty()) {  // every name of this second is taken
    folder = SetFolderName(now, kMaxCollision);
    ec = std::make_error_code(std::errc::file_exists);
  }
  if (!set.IsOpen()) {
    ShowError(IOErrorText(ec, TFileAction::kCreating, place.PathOf(folder)));
    ShowError(texts::kSetFailed);
    return false;
  }
  // Removes the new folder and everything in it; its errors are ignored because the run has
  // already failed.
  auto abandon = [&] {
    std::error_code ignored;
    place.RemoveTree(folder, ignored);
  };
  // Replaces the marker file; any error lands in the shared ec for the message.
  auto write_marker = [&](TMarkerState state) {
    const string text = MarkerText(db, folder, state);
    return set.WriteReplacing(kSetMarkerFile, text.data(), text.size(), 0644, ec);
  };
  // The writing marker goes in before any copy data, so a run killed mid-copy leaves a folder that
  // later scans report as unfinished and never remove.
  if (!write_marker(TMarkerState::kWriting)) {
    ShowError(IOErrorText(ec, TFileAction::kWriting, set.PathOf(kSetMarkerFile)));
    abandon();
    ShowError(texts::kSetFailed);
    return false;
  }
  const string set_dir = place.PathOf(folder) + "/";
  // WriteCopy's failure gets no extra message here; its folder is still removed.
  if (!tool.WriteCopy(set_dir)) {
    abandon();
    return false;
  }
  // The marker becomes verified, the only state rotation counts, only after WriteCopy succeeded.
  if (!write_marker(TMarkerState::kVerified)) {
    ShowError(IOErrorText(ec, TFileAction::kWriting, set.PathOf(kSetMarkerFile)));
    abandon();
    ShowError(texts::kSetFailed);
    return false;
  }
  out.set_dir = set_dir;
  // Only now may the oldest go: the verified sets beyond `keep`, the new one always kept
  // (whatever the clock said of the others' names).
  std::vector<TFoundSet> found = ScanPlace(place, db, out.left, ec);
  // Verified sets other than the new one, oldest first as ScanPlace sorted them.
  std::vector<string> verified;
  for (const TFoundSet& f : found) {
    // The new folder is skipped by name, so it is neither counted nor removable.
    if (f.folder == folder) continue;
    if (f.state == TMarkerState::kVerified) {
      verified.push_back(f.folder);
    } else {
      out.left.push_back(LeftLine(place.PathOf(f.folder), texts::kUnfinishedSet));
    }
  }
  // Example: keep 3 with five other verified sets gives others 2 and excess 3, so the three oldest
  // go. keep is at least 1 here, so keep - 1 cannot wrap.
  const size_t others = keep - 1;
  const size_t excess = verified.size() > others ? verified.size() - others : 0;
  for (size_t i = 0; i < excess; ++i) {
    string why;
    // A set that cannot be removed is named in the warning, and the run still succeeds.
    if (RemoveSet(place, verified[i], why)) {
      out.removed.push_back(place.PathOf(verified[i]) + "/");
    } else {
      out.left.push_back(LeftLine(place.PathOf(verified[i]), why));
    }
  }
  WarnLeftAlone(out.left);
  return true;
}

std::optional<TSetListing> ListRotatedSets(const string& dir, string& problem) {
  std::error_code ec;
  // Besides a failed listing of the root, a failed open here is the only way the call returns
  // nullopt.
  const platform::TSafeDir top = platform::TSafeDir::Open(dir, ec);
  if (!top.IsOpen()) {
    problem = RefusedPathText(dir, ec);
    return std::nullopt;
  }
  TSetListing listing;
  auto add_place = [&](const platform::TSafeDir& place, uint16_t db) {
    std::error_code list_ec;
    // Scan errors in one place are not reported; that place just adds no sets.
    for (const TFoundSet& f : ScanPlace(place, db, listing.left, list_ec)) {
      TListedSet s;
      s.path = place.PathOf(f.folder) + "/";
      s.folder = f.folder;
      s.db = db;
      s.state = f.state;
      std::error_code set_ec;
      const platform::TSafeDir set = place.OpenDir(f.folder, set_ec);
      std::vector<platform::TSafeEntry> files;
      // bytes sums only those of the three set files that are regular files; a folder that cannot
      // be read leaves it at 0.
      if (set.IsOpen() && set.List(files, set_ec)) {
        for (const platform::TSafeEntry& e : files) {
          if (e.kind == platform::TEntryKind::kFile &&
              (e.name == kSignatureFile || e.name == kDirectoryFile || e.name == kDataFile)) {
            s.bytes += e.size;
          }
        }
      }
      if (f.state != TMarkerState::kVerified) s.problems.push_back(string(texts::kUnfinishedSet));
      string why;
      // Without a readable signature, its reason becomes the set's problem and the further checks
      // are skipped.
      s.signature = ReadSignatureForIdentification(s.path, why);
      if (!s.signature) {
        s.problems.push_back(why);
      } else {
        // A signature naming another database than the place's is a problem, but the set is still
        // listed.
        if (s.signature->db_id != db) {
          s.problems.push_back(string(texts::kOldSetPrefix) + Lrm(s.path) +
                               string(texts::kOldSetOtherDatabase));
        }
        for (string& p : SetProblems(s.path, *s.signature)) s.problems.push_back(std::move(p));
      }
      listing.sets.push_back(std::move(s));
    }
  };
  // The place of one database itself (DIR/ID), or a root holding one per database.
  const string base = platform::BaseName(top.Path());
  // A top folder named by a database number, and not "/" itself, is taken as that database's place
  // only when it holds at least one set-shaped name; otherwise it is read as a root.
  if (const auto db = FolderDatabase(base); db && top.Path() != "/") {
    bool has_sets = false;
    std::vector<platform::TSafeEntry> list;
    if (top.List(list, ec)) {
      for (const platform::TSafeEntry& e : list) has_sets |= IsSetFolderName(e.name);
    }
    if (has_sets) {
      add_place(top, *db);
      return listing;
    }
  }
  std::vector<platform::TSafeEntry> list;
  if (!top.List(list, ec)) {
    problem = RefusedPathText(dir, ec);
    return std::nullopt;
  }
  // Numbered folders sort by value, e.g. "9" before "12"; when either name is not a number, the
  // pair falls back to name order.
  std::sort(list.begin(), list.end(), [](const platform::TSafeEntry& a, const platform::TSafeEntry& b) {
    const auto da = FolderDatabase(a.name), db = FolderDatabase(b.name);
    if (da && db) return *da < *db;
    return a.name < b.name;
  });
  for (const platform::TSafeEntry& e : list) {
    const auto db = FolderDatabase(e.name);
    // Only directories named by a valid number are places; everything else is listed as left
    // alone.
    if (!db || e.kind != platform::TEntryKind::kDirectory) {
      listing.left.push_back(LeftLine(top.PathOf(e.name), KindWhy(e.kind)));
      continue;
    }
    std::error_code sub_ec;
    const platform::TSafeDir place = top.OpenDir(e.name, sub_ec);
    if (!place.IsOpen()) {
      // A numbered folder that cannot be opened is recorded, and the rest of the root is still
      // listed.
      listing.left.push_back(LeftLine(top.PathOf(e.name), IOErrorText(sub_ec)));
      continue;
    }
    add_place(place, *db);
  }
  return listing;
}

bool VerifyListedSets(TSetListing& listing, TProgress* progress) {
  // A work directory and a claimed work marker are both required; if either fails, the call ends
  // with nothing tested.
  const std::optional<string> work = PrepareWorkDir();
  if (!work) return false;
  TWorkMarker marker;
  if (!marker.Claim(*work)) {
    ShowError(texts::kNoMarker);
    return false;
  }
  for (TListedSet& s : listing.sets) {
    // Sets with problems are marked unverified with their first problem as detail and are not
    // tested.
    if (!s.problems.empty()) {
      s.verified = false;
      s.detail = s.problems.front();
      continue;
    }
    // The marker's suffix goes into the names of the work copies.
    const TVerifyOutcome v = VerifySetFiles(SetPathsIn(s.path), *work, marker.Suffix(), progress);
    // A cancel returns false at once; sets not yet reached keep verified unset.
    if (v.cancelled) return false;
    s.verified = v.ok;
    s.detail = v.detail;
  }
  return true;
}

}  // namespace orv::backup
