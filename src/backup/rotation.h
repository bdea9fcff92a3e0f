#pragma once
// Rotated backups: each run's set in a dated folder of its own under DIR/ID/ (ID the
// database's number), and the oldest beyond a count removed once the new set has passed its
// test. A folder is one of these sets only when its name is a date of this form and it holds
// the marker file written when it was made; nothing else under DIR/ID/ is ever touched (a
// foreign folder, a file, a link, a pipe: each is left alone and named in a warning).
//
//   DIR/12/2026-12-14T031500Z/ORVANE.SET   the marker: this program made the folder
//                             BACK.SGN, BACK.DIR, BACK.DAT
//
// The folder's name is the UTC time the run began (it sorts by date); a second run within
// the same second takes "-01", "-02"... after it. The marker says "writing" until the set
// has passed its test, then "verified": only verified sets count and are removed; a folder
// left "writing" (a run that was killed, or one still running) is left alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_set.h"

namespace orv {
class TProgress;
}

namespace orv::backup {

class TBackupTool;

// How many sets a rotation may keep.
constexpr unsigned kMaxKeep = 1000;
// The marker file in each set folder.
constexpr std::string_view kSetMarkerFile = "ORVANE.SET";

// The folder name for a run that began at `unix_seconds` (UTC), with the collision number
// (0: none, else "-01".."-99").
std::string SetFolderName(int64_t unix_seconds, int collision = 0);
// Whether `name` is a folder name SetFolderName makes.
bool IsSetFolderName(std::string_view name);
// "2026-12-14T031500Z" as "2026-12-14 03:15:00 UTC" (the collision number kept).
std::string SetFolderDate(std::string_view name);

enum class TMarkerState { kNone, kWriting, kVerified };
// The marker's text, and the state it says (kNone when it is not one of ours).
std::string MarkerText(uint16_t db, std::string_view folder, TMarkerState state);
TMarkerState ParseMarker(std::string_view text, uint16_t* db = nullptr);

// What a rotated backup into one place did.
struct TRotationResult {
  std::string set_dir;               // the new set's folder (with "/"); empty when none
  std::vector<std::string> removed;  // the old sets' folders removed
  std::vector<std::string> left;     // entries left alone (each a line naming it and why)
};

// Writes one copy of the tool's set as a rotated set under root/ID/ and, once it passed its
// test, removes the oldest verified sets beyond `keep` (the new one counted). A failed or
// cancelled copy removes its own folder and nothing else. Messages are shown; the entries
// left alone are named in one warning. `keep` must be 1..kMaxKeep (refused otherwise, with
// the limit).
bool WriteRotatedCopy(TBackupTool& tool, uint16_t db, const std::string& root, unsigned keep,
                      TRotationResult* result = nullptr);

// The directory rotated sets of `db` go into: root/ID/.
std::string RotationDirectory(const std::string& root, uint16_t db);

// One set found by ListRotatedSets.
struct TListedSet {
  std::string path;    // the folder, with "/"
  std::string folder;  // its name: the time the run began
  uint16_t db = 0;     // the database the place is for
  TMarkerState state = TMarkerState::kNone;
  std::optional<TSignature> signature;
  uint64_t bytes = 0;                 // BACK.SGN, BACK.DIR and BACK.DAT together
  std::vector<std::string> problems;  // what the set lacks (none when whole)
  std::optional<bool> verified;       // after VerifyListedSets
  std::string detail;                 // why it did not verify
};
struct TSetListing {
  std::vector<TListedSet> sets;  // oldest first, by database
  std::vector<std::string> left;  // entries that are not rotated sets
};

// The rotated sets under `dir`: either a root (its numbered folders, one per database) or
// one database's folder DIR/ID itself. nullopt with `problem` when `dir` cannot be read.
std::optional<TSetListing> ListRotatedSets(const std::string& dir, std::string& problem);
// Tests every whole set as the backup tests a new one (its archives through the
// decompressor); `progress` may cancel (false then). Sets with problems are not tested.
bool VerifyListedSets(TSetListing& listing, TProgress* progress = nullptr);

}  // namespace orv::backup
