// The database-definition requests: the server's database list, the probe files, parents
// and children, opening and capturing, and the activity checks before a disturbing change.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core.h"
#include "errors.h"
#include "payload_reader.h"
#include "platform/files.h"
#include "platform/safe_dir.h"
#include "requests/request_rec.h"
#include "text_util.h"

namespace orv::srv {
namespace {

// Capacity of the short strings that carry paths; a normalised server path longer than this in
// wire form is refused by NormalizeServerPath.
constexpr size_t kPathCapacity = 255;
// Capacity of the English and other-language database names in definitions, in GetDBInfo and in
// the parent entries of GetParentDBList.
constexpr size_t kNameCapacity = 60;

// Ids 0 and 0xFFFF are not accepted as database numbers; CheckLocation and ChangeDBNumber refuse
// them with the bad-id error.
bool ValidId(uint16_t id) { return id != 0 && id != 0xFFFF; }

// The fields that add and introduce share.
struct TDefinition {
  uint8_t parent = 0;
  std::string name_e, name_f, def_path, server_path;
};

// Reads the shared payload in a fixed order: a parent flag byte, the two names, the definition
// path and the server path. Callers answer a false result as an unknown request before any other
// check runs.
bool ReadDefinition(std::span<const uint8_t> payload, TDefinition& d) {
  TPayloadReader in(payload);
  d.parent = in.Byte();
  d.name_e = in.ShortStr(kNameCapacity);
  d.name_f = in.ShortStr(kNameCapacity);
  d.def_path = in.ShortStr(kPathCapacity);
  d.server_path = in.ShortStr(kPathCapacity);
  return in.Ok();
}

// A new database's append and edit directories are written beside its other files; the
// server keeps the ones in use under DATENT/. Taking a database on, it puts copies there
// when DATENT/ has none yet. Failures leave the database as it was: nothing reads DATENT/
// before data entry starts. Other accounts may write into the directory: nothing is read
// or written through a link (a DATENT/ that is a link is left alone), nothing is read from
// a pipe, and a copy is no more open than the file it copies.
void AdoptDataEntryFiles(const std::string& dir) {
  // Any failure below returns or skips one file quietly; the database is added or introduced
  // whether or not the copies were made.
  std::error_code ec;
  const platform::TSafeDir db = platform::TSafeDir::Open(dir, ec);
  if (!db.IsOpen()) return;
  platform::TSafeDir datent;
  // A DATENT entry of any other kind, such as a link or a plain file, stops the adoption here.
  switch (db.KindOf("DATENT")) {
    case platform::TEntryKind::kMissing:
      datent = db.MakeDir("DATENT", 0755, ec);
      break;
    case platform::TEntryKind::kDirectory:
      datent = db.OpenDir("DATENT", ec);
      break;
    default:
      return;
  }
  if (!datent.IsOpen()) return;
  // Each file is handled on its own: one missing or failing source does not stop the other from
  // being copied.
  for (const char* name : {"APPDIR.EDT", "EDTDIR.EDT"}) {
    // An existing entry of any kind under DATENT/ is kept, so a copy is made only the first time.
    if (datent.KindOf(name) != platform::TEntryKind::kMissing) continue;
    platform::File source = db.OpenRead(name, ec);
    struct stat st {};
    // Sources larger than 1 MiB, or whose size cannot be read from the open descriptor, are
    // skipped; the size comes from the descriptor already opened, not from a second lookup by
    // name.
    if (!source.IsOpen() || ::fstat(source.Fd(), &st) != 0 || st.st_size > (1 << 20)) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    // A short read skips the file, so no partial copy is created.
    if (source.ReadAt(0, bytes.data(), bytes.size(), ec) != static_cast<long long>(bytes.size())) {
      continue;
    }
    // Masking with 0666 drops execute and special bits, so the copy never has more permission than
    // the source's read and write bits.
    platform::File copy = datent.CreateNew(name, st.st_mode & 0666, ec);
    if (!copy.IsOpen()) continue;
    // When writing or syncing fails, the half-written copy is closed and removed, so the next
    // adoption finds the name missing and tries again.
    if (!copy.Write(bytes.data(), bytes.size(), ec) || !copy.Sync(ec)) {
      copy.Close();
      datent.Remove(name, ec);
    }
  }
}

// A database id travels in the whole of LongParam in some requests.
bool IdFromLong(uint32_t v, uint16_t* id) {
  // Values above 0xFFFF are refused rather than truncated: 0x00010005 would otherwise become id 5
  // and act on the wrong database.
  if (v > 0xFFFF) return false;
  *id = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

// A linear search over the list; the pointer points into data_.databases and stays valid only
// until SaveDatabases replaces that vector.
TDatabase* TServerCore::FindDatabase(uint16_t id) {
  for (TDatabase& db : data_.databases) {
    if (db.id == id) return &db;
  }
  return nullptr;
}

const TDatabase* TServerCore::FindDatabase(uint16_t id) const {
  for (const TDatabase& db : data_.databases) {
    if (db.id == id) return &db;
  }
  return nullptr;
}

// Turns a client's path into the local absolute directory form stored in TDatabase::server_path,
// or nullopt. Empty, blank or NUL-containing input is refused before any file-system call.
std::optional<std::string> TServerCore::NormalizeServerPath(const std::string& raw) const {
  namespace fs = std::filesystem;
  if (raw.empty() || raw.find('\0') != std::string::npos || IsBlank(raw)) return std::nullopt;
  // Clients may write the server's paths with backslashes. The path travels in code page
  // 1256 and names a directory of this file system (UTF-8 names).
  std::string p = raw;
  // Example: a raw "lib\\books" becomes "lib/books", is taken relative to the databases directory,
  // is normalised, gets a trailing slash and must then exist as a directory.
  std::replace(p.begin(), p.end(), '\\', '/');
  fs::path path(WirePathToLocal(p, databases_dir_));
  std::string s = path.lexically_normal().string();
  // The stored form always ends in one slash, so two spellings that differ only in a trailing
  // slash compare equal in SamePath's string test.
  if (s.empty() || s.back() != '/') s.push_back('/');
  // The limit applies to the wire form sent back to clients, not to the local UTF-8 length,
  // because replies carry the path in the 255-byte short string.
  if (PathToWire(s).size() > kPathCapacity) return std::nullopt;
  struct stat st;
  // The directory must already exist; a missing path or a non-directory gives nullopt and thus the
  // bad-path refusal.
  if (::stat(s.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return s;
}

bool TServerCore::SamePath(const std::string& a, const std::string& b) const {
  if (a == b) return true;
  // Two spellings of one directory (a link, a bind mount) are the same path too.
  struct stat sa, sb;
  // Falls back to comparing device and inode; when either path cannot be stat'ed, differing
  // strings count as different.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::optional<TReply> TServerCore::CheckLocation(uint16_t id, uint16_t probe,
                                                 const std::string& raw_path,
                                                 std::string* path) {
  // The order of the checks fixes which refusal a client sees when several apply: id first, then
  // duplicate id, path, duplicate path and finally the probe file.
  if (!ValidId(id)) return TReply::Error(err::kBadDatabaseId);
  if (FindDatabase(id)) return TReply::Error(err::kDuplicateId);
  std::optional<std::string> norm = NormalizeServerPath(raw_path);
  if (!norm) return TReply::Error(err::kBadServerPath);
  // Every listed database is compared, so a directory reached through a link or mount as well as
  // by its own name is refused as a duplicate.
  for (const TDatabase& db : data_.databases) {
    if (SamePath(db.server_path, *norm)) return TReply::Error(err::kDuplicatePath);
  }
  // The probe number from the request must match the probe file in the directory, which ties the
  // request to the installation the client saw.
  if (!ProbeMatches(*norm, probe)) return TReply::Error(err::kProbeMismatch);
  *path = *norm;
  return std::nullopt;
}

// Counts distinct other connections holding the database open or captured; the caller's own
// connection is never counted. Example: opens {3, 5}, capture by 5, caller 3 gives the set {5}, so
// 1.
uint16_t TServerCore::StationsUsing(uint16_t id, uint32_t conn) const {
  std::set<uint32_t> others;
  if (auto it = opens_.find(id); it != opens_.end()) {
    for (uint32_t o : it->second) {
      if (o != conn) others.insert(o);
    }
  }
  if (auto it = captures_.find(id); it != captures_.end() && it->second != conn) {
    others.insert(it->second);
  }
  return static_cast<uint16_t>(others.size());
}

// Counts the children that have at least one station other than `conn` open or captured; each
// child counts once however many stations use it.
uint16_t TServerCore::DatabasesUsing(uint16_t id, uint32_t conn) const {
  const TDatabase* db = FindDatabase(id);
  if (!db) return 0;
  uint16_t n = 0;
  for (uint16_t child : db->children) {
    if (StationsUsing(child, conn) > 0) ++n;
  }
  return n;
}

// Returns a refusal or nullopt. A capture by another connection, or a non-zero critical counter
// from the test hook (index 6), refuses even when forced; force cannot override them.
std::optional<TReply> TServerCore::CheckActivity(uint16_t id, uint32_t conn, bool force) {
  if (auto it = captures_.find(id); it != captures_.end() && it->second != conn) {
    return TReply::Error(err::kCriticalUse);
  }
  TActivity extra;
  if (auto it = activity_.find(id); it != activity_.end()) extra = it->second;
  if (extra.counters[6] != 0) return TReply::Error(err::kCriticalUse);
  uint32_t stations = StationsUsing(id, conn);
  uint32_t databases = DatabasesUsing(id, conn);
  uint32_t total = stations;
  // Counters 0 to 4 from the hook add to the other stations; they only decide whether the reply is
  // a refusal and are not reported in it.
  for (int i = 0; i < 5; ++i) total += extra.counters[static_cast<size_t>(i)];
  uint32_t d = std::min<uint32_t>(databases + extra.counters[5], 0xFFFF);
  uint32_t s = std::min<uint32_t>(stations + extra.stations, 0xFFFF);
  if (!force) {
    // LongParam packs the child-database count in the low word and the station count in the high
    // word. Example: 1 child in use, 2 stations and no hook values give 1 | (2 << 16) =
    // 0x00020001.
    if (total > 0 || d > 0 || s > 0) return TReply::Error(err::kInUse, d | (s << 16));
    return std::nullopt;
  }
  // Forced: the other stations' work on the database and on its children stops.
  auto stop = [&](uint16_t db_id) {
    auto it = opens_.find(db_id);
    if (it == opens_.end()) return;
    // Only the other connections' opens are dropped; the caller's own open stays, and an emptied
    // set is erased so that opens_ holds no empty entries.
    std::erase_if(it->second, [&](uint32_t o) { return o != conn; });
    if (it->second.empty()) opens_.erase(it);
  };
  stop(id);
  if (const TDatabase* db = FindDatabase(id)) {
    // The children's opens by other stations end as well, since their use was counted in
    // DatabasesUsing.
    for (uint16_t child : db->children) stop(child);
  }
  if (auto it = activity_.find(id); it != activity_.end()) {
    // Counters 0 to 5 and the extra stations are cleared; the critical counter at index 6 is left,
    // so it still refuses until the hook is reset.
    for (int i = 0; i < 6; ++i) it->second.counters[static_cast<size_t>(i)] = 0;
    it->second.stations = 0;
  }
  return std::nullopt;
}

// Stores `next` and, when the list changed, the bumped list version, all in one transaction.
// data_.databases is replaced only after a commit, and on failure the in-memory version is put
// back, so memory and store agree either way.
bool TServerCore::SaveDatabases(std::vector<TDatabase>& next, bool list_changed) {
  uint16_t version = data_.settings.db_list_version;
  if (list_changed) data_.settings.db_list_version = NextVersion(version);
  // Settings are written only when the version moved; when it did not, the settings row is left
  // untouched.
  bool ok = store_->Begin() && store_->SaveDatabases(next) &&
            (!list_changed || store_->SaveSettings(data_.settings)) && store_->Commit();
  if (!ok) {
    store_->Rollback();
    data_.settings.db_list_version = version;
    return false;
  }
  data_.databases = std::move(next);
  return true;
}

// Writes the database's server info file into its directory from the current machine name and the
// database's parent flag, special number and id; callers rewrite it whenever one of these changes.
bool TServerCore::WriteServerInfFor(const TDatabase& db) {
  TServerInf inf;
  inf.server_name = data_.settings.machine_name;
  inf.parent_word = db.is_parent ? 1 : 0;
  inf.special = db.special;
  inf.id = db.id;
  std::error_code ec;
  return WriteServerInf(db.server_path, inf, ec);
}

// Drops every hold and hook value kept for the id; the database list itself is not touched here.
void TServerCore::ForgetDatabase(uint16_t id) {
  opens_.erase(id);
  captures_.erase(id);
  activity_.erase(id);
}

// Draws from the core's generator until the value is non-zero, since IntroduceDatabase treats a
// special of 0 in an info file as no number at all.
uint32_t TServerCore::NewSpecialNumber() {
  uint32_t v;
  do {
    v = static_cast<uint32_t>(rng_());
  } while (v == 0);
  return v;
}

// Param carries the proposed id and the low word of LongParam the probe; on success the reply
// returns the normalised path in wire form so that the client can show it.
TReply TServerCore::CheckNewDBLocation(TCall& c) {
  TPayloadReader in(c.payload);
  std::string raw = in.ShortStr(kPathCapacity);
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  std::string path;
  if (auto refusal = CheckLocation(c.h.Param, c.Lo(), raw, &path)) return *refusal;
  TReply r;
  TPayloadWriter w;
  w.ShortStr(PathToWire(path), kPathCapacity);
  r.data = w.Take();
  return r;
}

TReply TServerCore::AddDatabase(TCall& c) {
  TDefinition d;
  if (!ReadDefinition(c.payload, d)) return TReply::Error(err::kUnknownRequest);
  // The limit is checked before the location, so a full list refuses even a bad path with the
  // too-many error.
  if (data_.databases.size() >= kMaxDatabases) return TReply::Error(err::kTooManyDatabases);
  TDatabase db;
  db.id = c.h.Param;
  // On success CheckLocation writes the normalised path straight into db.server_path.
  if (auto refusal = CheckLocation(db.id, c.Lo(), d.server_path, &db.server_path)) {
    return *refusal;
  }
  db.name_e = d.name_e;
  db.name_f = d.name_f;
  db.def_path = d.def_path;
  db.is_parent = d.parent != 0;
  db.special = NewSpecialNumber();
  // The info file and the DATENT copies are written before the list is saved, so the directory is
  // ready by the time the database appears in the list.
  if (!WriteServerInfFor(db)) return TReply::Error(err::kFileCreate);
  AdoptDataEntryFiles(db.server_path);
  // New databases join the end of the list; the client's row number is not needed.
  std::vector<TDatabase> next = data_.databases;
  next.push_back(std::move(db));
  // Passing true counts the list version up, which makes clients that hold the old version reload
  // the list.
  if (!SaveDatabases(next, true)) return TReply::Error(err::kFileCreate);
  return {};
}

// Takes on a directory that already holds a database, unlike AddDatabase. An existing info file
// decides whether the database belongs to another server and whether it may come in as a child.
TReply TServerCore::IntroduceDatabase(TCall& c) {
  TDefinition d;
  if (!ReadDefinition(c.payload, d)) return TReply::Error(err::kUnknownRequest);
  if (data_.databases.size() >= kMaxDatabases) return TReply::Error(err::kTooManyDatabases);
  TDatabase db;
  db.id = c.h.Param;
  if (auto refusal = CheckLocation(db.id, c.Lo(), d.server_path, &db.server_path)) {
    return *refusal;
  }
  db.is_parent = d.parent != 0;
  std::optional<TServerInf> inf = ReadServerInf(db.server_path);
  // An info file with an empty server name is accepted, as is no info file at all.
  if (inf && !inf->server_name.empty() && inf->server_name != data_.settings.machine_name) {
    return TReply::Error(err::kOtherServer);
  }
  // A database recorded as a parent cannot come in as a child; the reverse case is handled by the
  // connected-entries check below.
  if (inf && inf->parent_word != 0 && !db.is_parent) return TReply::Error(err::kParentAsChild);

  // Every connected parent entry must name a parent of this server with the special
  // number the entry recorded; the others are reported by their record numbers.
  TParentTable table = TParentTable::Read(db.server_path);
  if (table.Status() == TParentTable::TStatus::kDamaged) return TReply::Error(err::kFileRead);
  std::vector<uint16_t> unknown;
  std::vector<uint16_t> parents;
  bool connected = false;
  // Entries are numbered from 1, and those record numbers are the ones reported for unknown
  // parents.
  for (size_t i = 1; i <= table.Count(); ++i) {
    TParentEntry e = table.Entry(i);
    if (!e.Connected()) continue;
    connected = true;
    const TDatabase* p = FindDatabase(e.server_id);
    // A parent is known only if it is listed, is a parent, has the entry's special number, is not
    // the database itself, has room for another child and was not already named by an earlier
    // entry; a second entry naming the same parent is reported as unknown.
    bool known = p && p->is_parent && p->special == e.connection && p->id != db.id &&
                 p->children.size() < kMaxChildren &&
                 std::find(parents.begin(), parents.end(), p->id) == parents.end();
    if (known) {
      parents.push_back(p->id);
    } else {
      unknown.push_back(static_cast<uint16_t>(i));
    }
  }
  if (!unknown.empty()) {
    TPayloadWriter w;
    for (uint16_t n : unknown) w.Word(n);
    // The refusal's LongParam is the count of unknown entries and its data one word per record
    // number; for example entries 2 and 5 give LongParam 2 and words 2, 5.
    return TReply::Error(err::kUnknownParents, static_cast<uint32_t>(unknown.size()), w.Take());
  }
  // A database with connected parent entries cannot come in as a parent.
  if (connected && db.is_parent) return TReply::Error(err::kChildHasParents);

  db.name_e = d.name_e;
  db.name_f = d.name_f;
  db.def_path = d.def_path;
  // The special number already recorded in the info file is kept, so the parent tables of its
  // children that recorded it still match; only a missing or zero one gets a new number.
  db.special = inf && inf->special != 0 ? inf->special : NewSpecialNumber();
  if (!WriteServerInfFor(db)) return TReply::Error(err::kFileCreate);
  AdoptDataEntryFiles(db.server_path);
  std::vector<TDatabase> next = data_.databases;
  // The new id is added to each accepted parent's children, without adding a duplicate.
  for (TDatabase& p : next) {
    if (std::find(parents.begin(), parents.end(), p.id) != parents.end() &&
        std::find(p.children.begin(), p.children.end(), db.id) == p.children.end()) {
      p.children.push_back(db.id);
    }
  }
  uint16_t id = db.id;
  next.push_back(std::move(db));
  if (!SaveDatabases(next, true)) return TReply::Error(err::kFileCreate);
  TReply r;
  // The success reply echoes the id in Param.
  r.Param = id;
  return r;
}

TReply TServerCore::DeleteDatabase(TCall& c) {
  uint16_t id;
  // The id travels in the whole LongParam and Param non-zero means force; an id above 0xFFFF reads
  // as an unavailable database.
  if (!IdFromLong(c.h.LongParam, &id)) return TReply::Error(err::kDatabaseUnavailable);
  TDatabase* db = FindDatabase(id);
  if (!db) return TReply::Error(err::kDatabaseUnavailable);
  // A parent with children must lose them first, and this check comes before the activity check.
  if (db->is_parent && !db->children.empty()) return TReply::Error(err::kParentHasChildren);
  if (auto refusal = CheckActivity(id, c.conn, c.h.Param != 0)) return *refusal;
  std::vector<TDatabase> next;
  for (const TDatabase& other : data_.databases) {
    if (other.id == id) continue;
    next.push_back(other);
    // The deleted id is removed from every other database's children, so no parent keeps pointing
    // at it.
    std::erase(next.back().children, id);
  }
  if (!SaveDatabases(next, true)) return TReply::Error(err::kFileCreate);
  // Holds are dropped only after the store committed, so a failed save leaves them in place.
  ForgetDatabase(id);
  return {};
}

// Param names the database. Renaming counts the list version up because the names appear in the
// list.
TReply TServerCore::SetDBNames(TCall& c) {
  TPayloadReader in(c.payload);
  std::string name_e = in.ShortStr(kNameCapacity);
  std::string name_f = in.ShortStr(kNameCapacity);
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  if (!FindDatabase(c.h.Param)) return TReply::Error(err::kDatabaseUnavailable);
  std::vector<TDatabase> next = data_.databases;
  for (TDatabase& db : next) {
    if (db.id == c.h.Param) {
      db.name_e = name_e;
      db.name_f = name_f;
    }
  }
  if (!SaveDatabases(next, true)) return TReply::Error(err::kFileCreate);
  return {};
}

// A damaged table is refused with a read error rather than taken as having no connections.
std::optional<TReply> TServerCore::RefuseIfConnectedToParents(const TDatabase& db) {
  TParentTable table = TParentTable::Read(db.server_path);
  if (table.Status() == TParentTable::TStatus::kDamaged) return TReply::Error(err::kFileRead);
  for (size_t i = 1; i <= table.Count(); ++i) {
    if (table.Entry(i).Connected()) return TReply::Error(err::kChildHasParents);
  }
  return std::nullopt;
}

// The low word of LongParam is the current id and the high word the wanted one: 0x00070003 asks to
// move database 3 to 7. Param non-zero forces.
TReply TServerCore::ChangeDBNumber(TCall& c) {
  const uint16_t current = c.Lo();
  const uint16_t wanted = c.Hi();
  TDatabase* db = FindDatabase(current);
  if (!db) return TReply::Error(err::kDatabaseUnavailable);
  if (!ValidId(wanted)) return TReply::Error(err::kBadDatabaseId);
  // Asking for the same number succeeds at once, without the activity or parent checks.
  if (wanted == current) return {};
  if (FindDatabase(wanted)) return TReply::Error(err::kDuplicateId);
  // Only a database tied to no other, neither as parent nor as child by its table or by any
  // children list, may be renumbered, since those links record its id.
  if (!db->children.empty()) return TReply::Error(err::kParentHasChildren);
  if (auto refusal = RefuseIfConnectedToParents(*db)) return *refusal;
  for (const TDatabase& p : data_.databases) {
    if (std::find(p.children.begin(), p.children.end(), current) != p.children.end()) {
      return TReply::Error(err::kChildHasParents);
    }
  }
  if (auto refusal = CheckActivity(current, c.conn, c.h.Param != 0)) return *refusal;

  std::vector<TDatabase> next = data_.databases;
  for (TDatabase& d : next) {
    if (d.id == current) {
      d.id = wanted;
      // The info file is rewritten with the new id before the list is saved.
      if (!WriteServerInfFor(d)) return TReply::Error(err::kFileCreate);
    }
  }
  if (!SaveDatabases(next, true)) return TReply::Error(err::kFileCreate);
  // What this server holds for the database follows it to its new number.
  if (auto it = opens_.find(current); it != opens_.end()) {
    opens_[wanted] = std::move(it->second);
    opens_.erase(current);
  }
  if (auto it = captures_.find(current); it != captures_.end()) {
    captures_[wanted] = it->second;
    captures_.erase(current);
  }
  activity_.erase(current);
  return {};
}

// The id is in the whole LongParam and Param forces. A database that is already a parent is
// refused with the parent-as-child error.
TReply TServerCore::ConvertChildToParent(TCall& c) {
  uint16_t id;
  if (!IdFromLong(c.h.LongParam, &id)) return TReply::Error(err::kDatabaseUnavailable);
  TDatabase* db = FindDatabase(id);
  if (!db) return TReply::Error(err::kDatabaseUnavailable);
  if (db->is_parent) return TReply::Error(err::kParentAsChild);
  if (auto refusal = RefuseIfConnectedToParents(*db)) return *refusal;
  if (auto refusal = CheckActivity(id, c.conn, c.h.Param != 0)) return *refusal;
  std::vector<TDatabase> next = data_.databases;
  for (TDatabase& d : next) {
    if (d.id == id) {
      d.is_parent = true;
      // The info file's parent word is rewritten to match the new flag.
      if (!WriteServerInfFor(d)) return TReply::Error(err::kFileCreate);
    }
  }
  if (!SaveDatabases(next, true)) return TReply::Error(err::kFileCreate);
  return {};
}

// The low word of LongParam names the database and the high word is the probe. Only the definition
// path changes, so the list version stays.
TReply TServerCore::SetDBInstallPath(TCall& c) {
  TPayloadReader in(c.payload);
  std::string def_path = in.ShortStr(kPathCapacity);
  if (!in.Ok()) return TReply::Error(err::kUnknownRequest);
  TDatabase* db = FindDatabase(c.Lo());
  if (!db) return TReply::Error(err::kDatabaseUnavailable);
  if (!ProbeMatches(db->server_path, c.Hi())) return TReply::Error(err::kProbeMismatch);
  std::vector<TDatabase> next = data_.databases;
  for (TDatabase& d : next) {
    if (d.id == c.Lo()) d.def_path = def_path;
  }
  if (!SaveDatabases(next, false)) return TReply::Error(err::kFileCreate);
  return {};
}

// Rebuilds the parent's children list from the other databases' parent tables, replacing whatever
// it held.
TReply TServerCore::RebuildChildList(TCall& c) {
  uint16_t id;
  if (!IdFromLong(c.h.LongParam, &id)) return TReply::Error(err::kDatabaseUnavailable);
  TDatabase* db = FindDatabase(id);
  if (!db) return TReply::Error(err::kDatabaseUnavailable);
  if (!db->is_parent) return TReply::Error(err::kNotAParent);
  if (auto refusal = CheckActivity(id, c.conn, c.h.Param != 0)) return *refusal;
  // The children are the databases whose parent tables are connected to this one.
  std::vector<uint16_t> children;
  for (const TDatabase& other : data_.databases) {
    // Once kMaxChildren children are found, the remaining databases are skipped.
    if (other.id == id || children.size() >= kMaxChildren) continue;
    TParentTable table = TParentTable::Read(other.server_path);
    for (size_t i = 1; i <= table.Count(); ++i) {
      TParentEntry e = table.Entry(i);
      // A match needs both the parent's id and its current special number, so tables that recorded
      // an older special number are not counted.
      if (e.server_id == id && e.connection == db->special) {
        children.push_back(other.id);
        break;
      }
    }
  }
  std::vector<TDatabase> next = data_.databases;
  for (TDatabase& d : next) {
    if (d.id == id) d.children = children;
  }
  if (!SaveDatabases(next, false)) return TReply::Error(err::kFileCreate);
  return {};
}

// The low word is the id and the high word the probe; Param forces. Without force, any other
// station or child in use refuses the open, and a forced open ends the others' opens.
TReply TServerCore::OpenDatabase(TCall& c) {
  const uint16_t id = c.Lo();
  TDatabase* db = FindDatabase(id);
  if (!db) return TReply::Error(err::kDatabaseUnavailable);
  if (auto it = captures_.find(id); it != captures_.end() && it->second != c.conn) {
    return TReply::Error(err::kCriticalUse);
  }
  if (!ProbeMatches(db->server_path, c.Hi())) return TReply::Error(err::kProbeMismatch);
  if (auto refusal = CheckActivity(id, c.conn, c.h.Param != 0)) return *refusal;
  opens_[id].insert(c.conn);
  return {};
}

// Closing is idempotent: an unknown holder or a repeated close succeeds, and only an unknown id is
// refused.
TReply TServerCore::CloseDatabase(TCall& c) {
  uint16_t id;
  if (!IdFromLong(c.h.LongParam, &id) || !FindDatabase(id)) {
    return TReply::Error(err::kDatabaseUnavailable);
  }
  // Closing what this connection does not hold (any more) has nothing to release.
  if (auto it = opens_.find(id); it != opens_.end()) {
    it->second.erase(c.conn);
    if (it->second.empty()) opens_.erase(it);
  }
  return {};
}

TReply TServerCore::AttachParentDB(TCall& c) {
  const uint16_t child_id = c.Lo();
  const uint16_t parent_id = c.Hi();
  // Param counts rows from 0 while the parent table counts from 1: Param 0 is entry 1.
  const size_t row = size_t{c.h.Param} + 1;
  TDatabase* child = FindDatabase(child_id);
  if (!child) return TReply::Error(err::kDatabaseUnavailable);
  TDatabase* parent = FindDatabase(parent_id);
  if (!parent) return TReply::Error(err::kParentNotFound);
  if (!parent->is_parent) return TReply::Error(err::kNotAParent);
  if (child->is_parent || child_id == parent_id) return TReply::Error(err::kParentAsChild);
  TParentTable table = TParentTable::Read(child->server_path);
  if (table.Status() == TParentTable::TStatus::kDamaged) return TReply::Error(err::kFileRead);
  if (row > table.Count()) return TReply::Error(err::kParentRow);
  // The chosen row must be free, no other row may already name this parent, and the parent must
  // not already list the child.
  if (table.Entry(row).Connected()) return TReply::Error(err::kAlreadyConnected);
  for (size_t i = 1; i <= table.Count(); ++i) {
    if (table.Entry(i).server_id == parent_id) return TReply::Error(err::kParentTwice);
  }
  if (std::find(parent->children.begin(), parent->children.end(), child_id) !=
      parent->children.end()) {
    return TReply::Error(err::kChildTwice);
  }
  if (parent->children.size() >= kMaxChildren) return TReply::Error(err::kTooManyChildren);
  // The child's table is written first, recording the parent's special number and id; a failed
  // write leaves the list unchanged.
  table.SetConnection(row, parent->special, parent_id);
  std::error_code ec;
  if (!table.Write(child->server_path, ec)) return TReply::Error(err::kFileCreate);
  std::vector<TDatabase> next = data_.databases;
  for (TDatabase& d : next) {
    if (d.id == parent_id) d.children.push_back(child_id);
  }
  // Attaching does not count the list version up.
  if (!SaveDatabases(next, false)) return TReply::Error(err::kFileCreate);
  return {};
}

// The low word is the child, the high word the parent and Param the 0-based row. The row must be
// connected to exactly that parent, otherwise the parent-not-found refusal is given.
TReply TServerCore::DetachParentDB(TCall& c) {
  const uint16_t child_id = c.Lo();
  const uint16_t parent_id = c.Hi();
  const size_t row = size_t{c.h.Param} + 1;
  TDatabase* child = FindDatabase(child_id);
  if (!child) return TReply::Error(err::kDatabaseUnavailable);
  TParentTable table = TParentTable::Read(child->server_path);
  if (table.Status() == TParentTable::TStatus::kDamaged) return TReply::Error(err::kFileRead);
  if (row > table.Count()) return TReply::Error(err::kParentRow);
  TParentEntry e = table.Entry(row);
  if (!e.Connected() || e.server_id != parent_id) return TReply::Error(err::kParentNotFound);
  // Zero special number and zero id mark the row as free again.
  table.SetConnection(row, 0, 0);
  std::error_code ec;
  if (!table.Write(child->server_path, ec)) return TReply::Error(err::kFileCreate);
  std::vector<TDatabase> next = data_.databases;
  for (TDatabase& d : next) {
    if (d.id == parent_id) std::erase(d.children, child_id);
  }
  if (!SaveDatabases(next, false)) return TReply::Error(err::kFileCreate);
  return {};
}

// The id is in the whole LongParam and the probe in Param. Capturing again by the same connection
// succeeds; opens by other stations do not block a capture.
TReply TServerCore::CaptureDatabase(TCall& c) {
  uint16_t id;
  if (!IdFromLong(c.h.LongParam, &id)) return TReply::Error(err::kDatabaseUnavailable);
  TDatabase* db = FindDatabase(id);
  if (!db) return TReply::Error(err::kDatabaseUnavailable);
  if (auto it = captures_.find(id); it != captures_.end() && it->second != c.conn) {
    return TReply::Error(err::kCriticalUse);
  }
  if (!ProbeMatches(db->server_path, c.h.Param)) return TReply::Error(err::kProbeMismatch);
  captures_[id] = c.conn;
  return {};
}

TReply TServerCore::ReleaseDatabase(TCall& c) {
  uint16_t id;
  if (!IdFromLong(c.h.LongParam, &id) || !FindDatabase(id)) {
    return TReply::Error(err::kDatabaseUnavailable);
  }
  auto it = captures_.find(id);
  // Only the capturing connection may release; anyone else, or no capture, gets the not-captured
  // refusal.
  if (it == captures_.end() || it->second != c.conn) return TReply::Error(err::kNotCaptured);
  captures_.erase(it);
  return {};
}

// Param names the database and the whole LongParam is the new special number; the info file is
// rewritten before the list is saved.
TReply TServerCore::SetDBSpecialNumber(TCall& c) {
  if (!FindDatabase(c.h.Param)) return TReply::Error(err::kDatabaseUnavailable);
  std::vector<TDatabase> next = data_.databases;
  for (TDatabase& d : next) {
    if (d.id == c.h.Param) {
      d.special = c.h.LongParam;
      if (!WriteServerInfFor(d)) return TReply::Error(err::kFileCreate);
    }
  }
  if (!SaveDatabases(next, false)) return TReply::Error(err::kFileCreate);
  return {};
}

// Reply data: the two names, the server path in wire form, the definition path, a parent byte, the
// special number, then a count byte and one word per child.
TReply TServerCore::GetDBInfo(TCall& c) {
  const TDatabase* db = FindDatabase(c.h.Param);
  if (!db) return TReply::Error(err::kDatabaseUnavailable);
  TPayloadWriter w;
  w.ShortStr(db->name_e, kNameCapacity).ShortStr(db->name_f, kNameCapacity);
  w.ShortStr(PathToWire(db->server_path), kPathCapacity).ShortStr(db->def_path, kPathCapacity);
  w.Byte(db->is_parent ? 1 : 0).Long(db->special);
  // The count travels in one byte, so at most 255 children are sent even if the list holds more.
  size_t n = std::min<size_t>(db->children.size(), 255);
  w.Byte(static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) w.Word(db->children[i]);
  TReply r;
  r.data = w.Take();
  return r;
}

// Param of the reply is the entry count; each entry is its number, name, recorded special number
// and server id, connected or not.
TReply TServerCore::GetParentDBList(TCall& c) {
  const TDatabase* db = FindDatabase(c.h.Param);
  if (!db) return TReply::Error(err::kDatabaseUnavailable);
  TParentTable table = TParentTable::Read(db->server_path);
  if (table.Status() == TParentTable::TStatus::kDamaged) return TReply::Error(err::kFileRead);
  TPayloadWriter w;
  for (size_t i = 1; i <= table.Count(); ++i) {
    TParentEntry e = table.Entry(i);
    w.Word(e.number).ShortStr(e.name, kNameCapacity).Long(e.connection).Word(e.server_id);
  }
  TReply r;
  r.Param = static_cast<uint16_t>(table.Count());
  r.data = w.Take();
  return r;
}

// Reply data is the eight counters as words: the hook values, with the server's own findings added
// to counter 0 and counter 5.
TReply TServerCore::GetDBProcessCounts(TCall& c) {
  const uint16_t id = c.h.Param;
  if (!FindDatabase(id)) return TReply::Error(err::kDatabaseUnavailable);
  std::array<uint16_t, 8> counters{};
  if (auto it = activity_.find(id); it != activity_.end()) counters = it->second.counters;
  // Saturating add: 0xFFF0 plus 0x20 gives 0xFFFF, not a wrapped small value.
  auto add = [](uint16_t a, uint32_t b) {
    return static_cast<uint16_t>(std::min<uint32_t>(a + b, 0xFFFF));
  };
  // What the server sees itself: other stations working in the database (ordinary
  // processes) and child databases in use (databases using it).
  counters[0] = add(counters[0], StationsUsing(id, c.conn));
  counters[5] = add(counters[5], DatabasesUsing(id, c.conn));
  TPayloadWriter w;
  for (uint16_t v : counters) w.Word(v);
  TReply r;
  r.data = w.Take();
  return r;
}

}  // namespace orv::srv
