#pragma once
// The journal of administrative actions: every change this program makes on a server (from a
// window or from the console) and every backup, restore and master file repair, one entry per
// action, kept on this station.
//
// The journal is a file of JSON lines, journal.jsonl in $XDG_STATE_HOME/orvane (by default
// ~/.local/state/orvane), the directory private to its owner (0700) and the files too (0600).
// Each entry is one line written in one append and flushed before the action's caller goes on,
// so a crash never loses an entry that was written, and two programs writing at once never
// mix their lines. At 1 MiB the file is rotated: journal.jsonl.1 (the newest) to
// journal.jsonl.3 are kept, older entries dropped.
//
// An entry holds no password: the actions that set one journal the user whose password
// changed, never the password or its length.
//
// A journal that cannot be written never stops the work: the first failure is said once (a
// warning through the message interface), the others go to the diagnostic reporter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/messages.h"

namespace orv::journal {

// How an action ended.
constexpr std::string_view kDone = "done";
constexpr std::string_view kRefused = "refused";  // the server (or the work) refused it
constexpr std::string_view kFailed = "failed";    // it could not be carried out (no reply)

struct TEntry {
  std::string time;     // UTC, "2026-12-14T02:10:00Z"
  std::string station;  // this computer's name
  std::string server;   // the server's address, "HOST:PORT" ("" for work on local files)
  std::string server_name;  // the server's name as its list shows it
  std::string admin;        // the account the change was made as
  std::string action;       // what was done, a word pair ("user add", "db delete")
  std::string object;       // what it was done to ("user ALI", "database 12")
  std::string outcome;      // kDone, kRefused or kFailed
  std::string text;         // why it was refused or failed ("" when done)
};

// The file names and the size that rotates the file.
constexpr std::string_view kJournalFile = "journal.jsonl";
constexpr uint64_t kJournalRotateBytes = 1u << 20;
constexpr int kJournalKeptFiles = 3;
// The longest line the reader takes (longer lines are damaged), and the longest text a field
// is written with (a longer one is cut, at a character boundary, and marked with "...").
constexpr size_t kMaxLineBytes = 16u << 10;
constexpr size_t kMaxFieldBytes = 2048;

// The directory of the journal: $XDG_STATE_HOME/orvane, or $HOME/.local/state/orvane; "" when
// there is no home.
std::string JournalDirectory();

// One entry as its JSON line (without the line end), and back; nullopt for a line that is not
// an entry (not a JSON object of strings, a field missing, not UTF-8).
std::string EncodeEntry(const TEntry& entry);
std::optional<TEntry> DecodeEntry(std::string_view line);

// Whether this process journals at all (by default it does). A program that is no
// administration front end (the stand-in server, which writes its demo content with the same
// file code) turns it off.
void SetEnabled(bool enabled);

// Appends an entry, filling in its time and station when they are empty. Returns whether it
// was written (false also when journaling is off); a failure has been said (once per
// process) or reported.
bool Append(TEntry entry);

// The action to journal for a server: what the operations layer and the workflows call. The
// server's address and name come from the session; `outcome` and `text` as in TEntry.
void Record(std::string_view server, std::string_view server_name, std::string_view admin,
            std::string_view action, std::string_view object, std::string_view outcome,
            std::string_view text = {});

// The server the station is connected to, as the journal names it (empty when none). The
// operations layer provides it; work that is not one request (a backup, a restore, a master
// file reorganization) is journaled with it.
struct TServerInfo {
  std::string address;
  std::string name;
  std::string admin;
};
using TServerSource = TServerInfo (*)();
void SetServerSource(TServerSource source);
TServerInfo ConnectedServer();

// Journals one piece of work with the connected server (a definition file written on it).
void RecordWork(std::string_view action, std::string_view object, std::string_view outcome,
                std::string_view text = {});

// A piece of work journaled as one entry with the connected server: done when Done() is
// called, otherwise, when it goes out of scope, failed with the last error shown while it ran,
// or refused (declined, cancelled) with the last message shown. While it lives it stands
// between the work and the installed message interface, which it passes everything on to.
class TJournaledWork final : public TUserInterface {
 public:
  TJournaledWork(std::string action, std::string object);
  ~TJournaledWork() override;
  TJournaledWork(const TJournaledWork&) = delete;
  TJournaledWork& operator=(const TJournaledWork&) = delete;

  void Done() { done_ = true; }
  // Nothing is journaled (the work goes on elsewhere, which journals it).
  void Forget() { forget_ = true; }

  int ShowMessage(const TMessageRequest& request) override;
  int ShowChoice(const TChoiceRequest& request) override;
  std::unique_ptr<TProgress> CreateProgress() override;
  bool RightToLeft() const override;

 private:
  std::string action_, object_;
  std::string last_error_, last_message_;
  bool done_ = false;
  bool forget_ = false;
  TUserInterface* previous_;
};

// What the reader found: the entries, oldest first, and the lines it could not take.
struct TJournalRead {
  std::vector<TEntry> entries;
  size_t damaged = 0;       // lines that are not entries (skipped)
  std::vector<std::string> problems;  // files that could not be read, with the reason
};

// Reads the journal and its rotated files from `directory` ("" = JournalDirectory()). A
// missing journal is an empty one.
TJournalRead ReadJournal(const std::string& directory = {});

// Which entries to show.
struct TJournalFilter {
  std::string server;  // "" = all; else the entry's address or name contains it (any case)
  std::optional<int64_t> since;  // seconds since the epoch; entries at or after it
  std::string text;    // "" = all; else some field contains it (any case)
};
bool Matches(const TEntry& entry, const TJournalFilter& filter);

// A time as --since takes it: "YYYY-MM-DD", "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS", with
// "T" in place of the space too, in local time; with a final "Z", in UTC. Seconds since the
// epoch, or nullopt.
std::optional<int64_t> ParseTime(std::string_view text);
// An entry's stored time in seconds since the epoch, or nullopt.
std::optional<int64_t> EntryTime(const TEntry& entry);
// An entry's time in local time, "YYYY-MM-DD HH:MM:SS" (the stored text when it is not a time).
std::string LocalTime(const TEntry& entry);

// Tests: the rotation size in place of kJournalRotateBytes (0 restores it), and forgetting
// that a failure was already said.
void SetRotateBytesForTests(uint64_t bytes);
void ResetWarningForTests();

}  // namespace orv::journal
