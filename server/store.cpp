/*
 * Keeps the server's state in an SQLite file, with one table per part of the state and a key/value
 * table for the settings. Open creates the file with owner-only permissions, turns on write-ahead
 * logging, creates any missing tables and checks the stored schema version. Load reads every table
 * into a fresh TServerData, trimming texts and lists to the sizes the state types allow, and only
 * then replaces the caller's data. Each Save runs its body through InTransaction, which nests by a
 * depth counter so that a caller can group several saves between Begin and Commit.
 */
#include "store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orv::srv {
namespace {

// Stored under the settings key "schema" by SaveSettings; Open refuses a file that holds any other
// value there.
constexpr int kSchemaVersion = 1;

// Every statement says IF NOT EXISTS, so running the whole script on each Open leaves an existing
// file as it is. The ord columns keep list order; for users, ord is the 0-based index, so user
// number n is stored at ord n - 1.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value);
CREATE TABLE IF NOT EXISTS databases(ord INTEGER NOT NULL, id INTEGER PRIMARY KEY,
  name_e BLOB, name_f BLOB, server_path BLOB, def_path BLOB, is_parent INTEGER,
  special INTEGER);
CREATE TABLE IF NOT EXISTS children(parent_id INTEGER NOT NULL, ord INTEGER NOT NULL,
  child_id INTEGER NOT NULL, PRIMARY KEY(parent_id, ord));
CREATE TABLE IF NOT EXISTS users(ord INTEGER PRIMARY KEY, name BLOB, salt BLOB, digest BLOB,
  flags INTEGER, level INTEGER, rights BLOB);
CREATE TABLE IF NOT EXISTS schemes(ord INTEGER PRIMARY KEY, key INTEGER, name BLOB,
  options BLOB);
CREATE TABLE IF NOT EXISTS repository(name BLOB PRIMARY KEY, first BLOB, second BLOB);
CREATE TABLE IF NOT EXISTS circ_servers(ord INTEGER PRIMARY KEY, name BLOB, path BLOB);
CREATE TABLE IF NOT EXISTS banks(id INTEGER PRIMARY KEY, direction INTEGER, name BLOB,
  method INTEGER, separator INTEGER, uniq INTEGER, sorted INTEGER, precision INTEGER);
CREATE TABLE IF NOT EXISTS word_lists(kind INTEGER PRIMARY KEY, count INTEGER, offsets BLOB,
  text BLOB);
)sql";

// One prepared statement, finalized by the destructor.
class TStatement {
 public:
  // When preparing fails, stmt_ is set to null; from then on the binders do nothing, Step returns
  // false and Valid reports false.
  TStatement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  // sqlite3_finalize accepts null, so a statement that never prepared needs no special case here.
  ~TStatement() { sqlite3_finalize(stmt_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  bool Valid() const { return stmt_ != nullptr; }
  // Each binder returns *this so binds can be chained; parameter indexes start at 1, as SQLite
  // numbers them.
  TStatement& Int(int i, int64_t v) {
    if (stmt_) sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  TStatement& Blob(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound string may be a temporary. An
    // empty string binds a zero-length blob.
    if (stmt_) sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& Text(int i, const char* v) {
    if (stmt_) sqlite3_bind_text(stmt_, i, v, -1, SQLITE_TRANSIENT);
    return *this;
  }
  // One step: true for a row (Row()) or for done.
  bool Step() {
    if (!stmt_) return false;
    // row_ remembers whether this step produced a row. Read loops are written as Step() && Row(),
    // so an error ends a loop the same way as running out of rows.
    int rc = sqlite3_step(stmt_);
    row_ = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
  }
  bool Row() const { return row_; }
  // Runs a statement that returns no rows, then makes it ready to run again.
  bool Run() {
    // The result is taken before the reset, and the reset and the clearing of bindings happen even
    // after a failure, so the same statement can be bound again for the next row.
    bool ok = Step();
    if (stmt_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
    return ok;
  }
  // SQLite gives 0 for a NULL column.
  int64_t ColInt(int i) const { return sqlite3_column_int64(stmt_, i); }
  std::string ColBlob(int i) const {
    // The blob pointer is taken before the byte count, the order SQLite needs. A zero-length or
    // NULL value comes back as a null pointer, which becomes an empty string; a TEXT column also
    // yields its bytes this way.
    const void* p = sqlite3_column_blob(stmt_, i);
    int n = sqlite3_column_bytes(stmt_, i);
    return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<size_t>(n))
                      : std::string();
  }
  int ColType(int i) const { return sqlite3_column_type(stmt_, i); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool row_ = false;
};

// Shortens to at most n bytes and leaves a shorter string alone: Cap("ABCDE", 3) gives "ABC".
std::string Cap(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// Makes the string exactly n bytes, padding with zero bytes or cutting: a missing "dr_search"
// (empty) becomes four zero bytes, so the field always has its fixed length.
std::string Fixed(std::string s, size_t n) {
  s.resize(n, '\0');
  return s;
}

}  // namespace

std::unique_ptr<TStore> TStore::Open(const std::string& path, std::string* error) {
  // The state holds the password hashes: the file is the server's own (mode 0600), and so
  // are the journal files SQLite makes beside it, which take the database file's mode.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // O_NOFOLLOW makes the open fail when path is a symbolic link, so the fchmod never reaches
  // another file.
  if (fd < 0) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  // Side files left by an earlier run may have another mode. lstat plus S_ISREG restricts the
  // chmod to regular files, because chmod follows links.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string side = path + suffix;
    struct stat st {};
    if (::lstat(side.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(side.c_str(), 0600);
  }
  sqlite3* db = nullptr;
  // NOMUTEX drops SQLite's per-connection locking; the store is used from a single thread.
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails; it is closed here, and
    // sqlite3_close accepts null.
    if (error) *error = db ? sqlite3_errmsg(db) : "cannot open the state database";
    sqlite3_close(db);
    return nullptr;
  }
  // The store owns the handle from here on, so its destructor closes the connection on every
  // failure return below.
  std::unique_ptr<TStore> store(new TStore(db));
  // Another connection holding a lock is waited on for up to 5000 ms before a statement fails as
  // busy.
  sqlite3_busy_timeout(db, 5000);
  if (!store->Exec("PRAGMA journal_mode=WAL") || !store->Exec("PRAGMA synchronous=NORMAL") ||
      !store->Exec(kSchema)) {
    if (error) *error = store->last_error_;
    return nullptr;
  }
  TStatement q(db, "SELECT value FROM settings WHERE key='schema'");
  // A failed query is an error. No row means the settings were never saved, which is how a new
  // file is recognised.
  if (!q.Step()) {
    if (error) *error = sqlite3_errmsg(db);
    return nullptr;
  }
  if (!q.Row()) {
    store->is_new_ = true;
  } else if (q.ColInt(0) != kSchemaVersion) {
    if (error) *error = "the state database has schema version " + std::to_string(q.ColInt(0));
    return nullptr;
  }
  return store;
}

TStore::~TStore() {
  // A clean close checkpoints the write-ahead log into the database file.
  sqlite3_close(db_);
}

// Runs one or more statements. On failure it keeps SQLite's message in last_error_ and frees it
// with sqlite3_free.
bool TStore::Exec(const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    last_error_ = msg ? msg : "SQLite error";
    sqlite3_free(msg);
    return false;
  }
  return true;
}

bool TStore::Begin() {
  // Only the outermost Begin opens a transaction. IMMEDIATE takes the write lock at the start, so
  // a busy database fails here rather than partway through the writes.
  if (depth_++ > 0) return true;
  return Exec("BEGIN IMMEDIATE");
}

// A Commit without a Begin returns false. An inner Commit only lowers the depth: after Begin,
// Begin (depth 2), the first Commit sends nothing and the second sends COMMIT. A failed COMMIT is
// rolled back and reported.
bool TStore::Commit() {
  if (depth_ == 0) return false;
  if (--depth_ > 0) return true;
  if (Exec("COMMIT")) return true;
  Exec("ROLLBACK");
  return false;
}

void TStore::Rollback() {
  // Any depth falls straight to 0, so a failure at an inner level undoes the caller's whole group.
  // The caller's later Commit then returns false.
  if (depth_ == 0) return;
  depth_ = 0;
  Exec("ROLLBACK");
}

// When the body fails, SQLite's message is recorded and everything since the outermost Begin is
// rolled back, an enclosing group included.
template <typename F>
bool TStore::InTransaction(F&& body) {
  if (!Begin()) return false;
  if (!body()) {
    last_error_ = sqlite3_errmsg(db_);
    Rollback();
    return false;
  }
  return Commit();
}

// Everything is read into out and moved into d at the end. A query error only ends that table's
// loop early, leaving a shorter list or the defaults, and the method always returns true.
bool TStore::Load(TServerData& d) {
  TServerData out;
  {
    TStatement q(db_, "SELECT key, value FROM settings");
    // Each value is kept both as an integer and as bytes, so num and str can take whichever form a
    // key needs; a missing key yields the default.
    std::map<std::string, std::pair<int64_t, std::string>> kv;
    while (q.Step() && q.Row()) {
      kv[q.ColBlob(0)] = {q.ColInt(1), q.ColBlob(1)};
    }
    auto num = [&](const char* k, int64_t def) {
      auto it = kv.find(k);
      return it == kv.end() ? def : it->second.first;
    };
    auto str = [&](const char* k) {
      auto it = kv.find(k);
      return it == kv.end() ? std::string() : it->second.second;
    };
    TSettings& s = out.settings;
    s.name_e = Cap(str("name_e"), 80);
    s.name_f = Cap(str("name_f"), 80);
    s.machine_name = Cap(str("machine_name"), 60);
    s.server_kind = static_cast<uint8_t>(num("server_kind", 1));
    s.center_kind = static_cast<uint8_t>(num("center_kind", 0));
    s.identity_value = static_cast<uint16_t>(num("identity_value", 0x0702));
    s.admin_password.salt = str("admin_salt");
    s.admin_password.digest = str("admin_digest");
    s.admin_concurrent = num("admin_concurrent", 0) != 0;
    s.web_needs_password = num("web_needs_password", 0) != 0;
    s.web_text_f = Cap(str("web_f"), 255);
    s.web_text_a = Cap(str("web_a"), 255);
    s.web_text_e = Cap(str("web_e"), 255);
    s.digital.active = static_cast<uint8_t>(num("dr_active", 0));
    s.digital.guest_url = Cap(str("dr_guest"), 128);
    s.digital.member_url = Cap(str("dr_member"), 128);
    s.digital.broker_user = Cap(str("dr_user"), 30);
    s.digital.broker_password = Cap(str("dr_password"), 30);
    s.digital.search_flags = Fixed(str("dr_search"), 4);
    s.digital.display_flags = Fixed(str("dr_display"), 7);
    s.db_list_version = static_cast<uint16_t>(num("db_list_version", 1));
    // 0 is left out because NextVersion never produces it.
    if (s.db_list_version == 0) s.db_list_version = 1;
    s.bank_list_version = static_cast<uint16_t>(num("bank_list_version", 1));
    s.import_version = static_cast<uint16_t>(num("import_version", 1));
    s.import_fingerprint = static_cast<uint64_t>(num("import_fingerprint", 0));
  }
  {
    TStatement q(db_,
                 "SELECT id, name_e, name_f, server_path, def_path, is_parent, special "
                 "FROM databases ORDER BY ord");
    // At most kMaxDatabases rows are taken, in ord order; any further rows stay in the file
    // unread.
    while (q.Step() && q.Row() && out.databases.size() < kMaxDatabases) {
      TDatabase db;
      db.id = static_cast<uint16_t>(q.ColInt(0));
      db.name_e = Cap(q.ColBlob(1), 60);
      db.name_f = Cap(q.ColBlob(2), 60);
      db.server_path = q.ColBlob(3);
      db.def_path = Cap(q.ColBlob(4), 255);
      db.is_parent = q.ColInt(5) != 0;
      db.special = static_cast<uint32_t>(q.ColInt(6));
      out.databases.push_back(std::move(db));
    }
    // Children are attached to their parent by id, at most kMaxChildren each. Rows whose parent
    // was not loaded are dropped.
    TStatement c(db_, "SELECT parent_id, child_id FROM children ORDER BY parent_id, ord");
    while (c.Step() && c.Row()) {
      auto parent = static_cast<uint16_t>(c.ColInt(0));
      for (TDatabase& db : out.databases) {
        if (db.id == parent && db.children.size() < kMaxChildren) {
          db.children.push_back(static_cast<uint16_t>(c.ColInt(1)));
        }
      }
    }
  }
  {
    TStatement q(db_, "SELECT name, salt, digest, flags, level, rights FROM users ORDER BY ord");
    while (q.Step() && q.Row() && out.users.size() < kMaxUsers) {
      TUser u;
      u.name = Cap(q.ColBlob(0), 30);
      u.password.salt = q.ColBlob(1);
      u.password.digest = q.ColBlob(2);
      u.flags = static_cast<uint8_t>(q.ColInt(3));
      u.level = static_cast<uint8_t>(q.ColInt(4));
      u.rights = q.ColBlob(5);
      // Rights are cut to whole 5-byte records, at most 450 of them: 12 bytes keep 2 records (10
      // bytes), and 3000 bytes (600 records) keep 2250.
      u.rights.resize(std::min(u.rights.size() / kRightsRecordSize, kMaxRightsRecords) *
                      kRightsRecordSize);
      out.users.push_back(std::move(u));
    }
  }
  {
    TStatement q(db_, "SELECT key, name, options FROM schemes ORDER BY ord");
    while (q.Step() && q.Row() && out.schemes.size() < kMaxSchemes) {
      // Options are forced to exactly kSchemeOptionsSize bytes.
      out.schemes.push_back({static_cast<uint16_t>(q.ColInt(0)), Cap(q.ColBlob(1), 30),
                             Fixed(q.ColBlob(2), kSchemeOptionsSize)});
    }
  }
  {
    TStatement q(db_, "SELECT name, first, second FROM repository");
    while (q.Step() && q.Row()) {
      out.repository[q.ColBlob(0)] = {Cap(q.ColBlob(1), 30), Cap(q.ColBlob(2), 30)};
    }
  }
  {
    TStatement q(db_, "SELECT name, path FROM circ_servers ORDER BY ord");
    while (q.Step() && q.Row() && out.circ_servers.size() < kMaxCircServers) {
      out.circ_servers.push_back({Cap(q.ColBlob(0), 100), Cap(q.ColBlob(1), 100)});
    }
  }
  {
    TStatement q(db_,
                 "SELECT id, direction, name, method, separator, uniq, sorted, precision "
                 "FROM banks ORDER BY id");
    while (q.Step() && q.Row()) {
      TBankHeader b;
      b.id = static_cast<uint16_t>(q.ColInt(0));
      b.direction = static_cast<uint8_t>(q.ColInt(1));
      b.name = Cap(q.ColBlob(2), 40);
      b.method = static_cast<uint8_t>(q.ColInt(3));
      b.separator = static_cast<uint8_t>(q.ColInt(4));
      b.unique = static_cast<uint8_t>(q.ColInt(5));
      b.sorted = static_cast<uint8_t>(q.ColInt(6));
      b.precision = static_cast<uint8_t>(q.ColInt(7));
      out.banks[b.id] = std::move(b);
    }
  }
  {
    TStatement q(db_, "SELECT kind, count, offsets, text FROM word_lists");
    while (q.Step() && q.Row()) {
      int64_t kind = q.ColInt(0);
      // Only kinds 0 and 1 index the two-entry array; any other kind is skipped.
      if (kind < 0 || kind > 1) continue;
      TWordList w;
      w.count = static_cast<uint16_t>(q.ColInt(1));
      w.offsets = q.ColBlob(2);
      w.text = q.ColBlob(3);
      // Offsets must be exactly 2 bytes per word: a count of 3 needs 6 bytes. A row that breaks
      // this, or whose text is over 65535 bytes, is skipped and that list stays empty.
      if (w.offsets.size() != size_t{w.count} * 2 || w.text.size() > 65535) continue;
      out.word_lists[static_cast<size_t>(kind)] = std::move(w);
    }
  }
  d = std::move(out);
  return true;
}

bool TStore::SaveSettings(const TSettings& s) {
  // One INSERT OR REPLACE statement is reused for every key through Run. The && chain stops at the
  // first failure, and InTransaction then rolls back the keys already written. Writing "schema"
  // here is what makes a later Open see the file as no longer new.
  return InTransaction([&] {
    TStatement q(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)");
    if (!q.Valid()) return false;
    auto num = [&](const char* k, int64_t v) { return q.Text(1, k).Int(2, v).Run(); };
    auto str = [&](const char* k, const std::string& v) { return q.Text(1, k).Blob(2, v).Run(); };
    return num("schema", kSchemaVersion) && str("name_e", s.name_e) &&
           str("name_f", s.name_f) && str("machine_name", s.machine_name) &&
           num("server_kind", s.server_kind) && num("center_kind", s.center_kind) &&
           num("identity_value", s.identity_value) &&
           str("admin_salt", s.admin_password.salt) &&
           str("admin_digest", s.admin_password.digest) &&
           num("admin_concurrent", s.admin_concurrent) &&
           num("web_needs_password", s.web_needs_password) && str("web_f", s.web_text_f) &&
           str("web_a", s.web_text_a) && str("web_e", s.web_text_e) &&
           num("dr_active", s.digital.active) && str("dr_guest", s.digital.guest_url) &&
           str("dr_member", s.digital.member_url) && str("dr_user", s.digital.broker_user) &&
           str("dr_password", s.digital.broker_password) &&
           str("dr_search", s.digital.search_flags) &&
           str("dr_display", s.digital.display_flags) &&
           num("db_list_version", s.db_list_version) &&
           num("bank_list_version", s.bank_list_version) &&
           num("import_version", s.import_version) &&
           num("import_fingerprint", static_cast<int64_t>(s.import_fingerprint));
  });
}

bool TStore::SaveDatabases(const std::vector<TDatabase>& dbs) {
  return InTransaction([&] {
    // The whole list is replaced. ord is the position in the vector, so ORDER BY ord in Load
    // restores the order.
    if (!Exec("DELETE FROM databases") || !Exec("DELETE FROM children")) return false;
    TStatement q(db_,
                 "INSERT INTO databases(ord, id, name_e, name_f, server_path, def_path, "
                 "is_parent, special) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    TStatement c(db_, "INSERT INTO children(parent_id, ord, child_id) VALUES(?, ?, ?)");
    if (!q.Valid() || !c.Valid()) return false;
    for (size_t i = 0; i < dbs.size(); ++i) {
      const TDatabase& db = dbs[i];
      if (!q.Int(1, static_cast<int64_t>(i)).Int(2, db.id).Blob(3, db.name_e)
               .Blob(4, db.name_f).Blob(5, db.server_path).Blob(6, db.def_path)
               .Int(7, db.is_parent).Int(8, db.special).Run()) {
        return false;
      }
      for (size_t k = 0; k < db.children.size(); ++k) {
        // Children are keyed by parent id and position, which keeps the connection order.
        if (!c.Int(1, db.id).Int(2, static_cast<int64_t>(k)).Int(3, db.children[k]).Run()) {
          return false;
        }
      }
    }
    return true;
  });
}

bool TStore::SaveUsersFrom(const std::vector<TUser>& users, size_t from) {
  return InTransaction([&] {
    TStatement del(db_, "DELETE FROM users WHERE ord >= ?");
    // Rows from the index from onwards are deleted and the tail is written again. With 5 users,
    // removing index 2 and calling with from = 2 deletes ord 2 to 4 and writes the remaining
    // indexes 2 and 3, so no stale last row is left.
    if (!del.Int(1, static_cast<int64_t>(from)).Run()) return false;
    for (size_t i = from; i < users.size(); ++i) {
      // Each SaveUserAt nests inside this transaction, so the deletion and the rewrites commit
      // together.
      if (!SaveUserAt(users, i)) return false;
    }
    return true;
  });
}

bool TStore::SaveUserAt(const std::vector<TUser>& users, size_t index) {
  // An index past the end returns false without touching the database.
  if (index >= users.size()) return false;
  return InTransaction([&] {
    const TUser& u = users[index];
    TStatement q(db_,
                 "INSERT OR REPLACE INTO users(ord, name, salt, digest, flags, level, rights) "
                 "VALUES(?, ?, ?, ?, ?, ?, ?)");
    // INSERT OR REPLACE on ord overwrites whatever was stored at that index. A statement that
    // failed to prepare makes Run return false.
    return q.Int(1, static_cast<int64_t>(index)).Blob(2, u.name).Blob(3, u.password.salt)
        .Blob(4, u.password.digest).Int(5, u.flags).Int(6, u.level).Blob(7, u.rights).Run();
  });
}

bool TStore::SaveSchemes(const std::vector<TScheme>& schemes) {
  return InTransaction([&] {
    // Deleted and rewritten in list order, so ord matches each scheme's position.
    if (!Exec("DELETE FROM schemes")) return false;
    TStatement q(db_, "INSERT INTO schemes(ord, key, name, options) VALUES(?, ?, ?, ?)");
    for (size_t i = 0; i < schemes.size(); ++i) {
      if (!q.Int(1, static_cast<int64_t>(i)).Int(2, schemes[i].key).Blob(3, schemes[i].name)
               .Blob(4, schemes[i].options).Run()) {
        return false;
      }
    }
    return true;
  });
}

bool TStore::SaveRepository(const std::map<std::string, TRepositoryEntry>& repo) {
  return InTransaction([&] {
    // Rewritten in the map's key order; name is the primary key.
    if (!Exec("DELETE FROM repository")) return false;
    TStatement q(db_, "INSERT INTO repository(name, first, second) VALUES(?, ?, ?)");
    for (const auto& [name, e] : repo) {
      if (!q.Blob(1, name).Blob(2, e.first).Blob(3, e.second).Run()) return false;
    }
    return true;
  });
}

bool TStore::SaveCircServers(const std::vector<TCircServer>& list) {
  return InTransaction([&] {
    if (!Exec("DELETE FROM circ_servers")) return false;
    TStatement q(db_, "INSERT INTO circ_servers(ord, name, path) VALUES(?, ?, ?)");
    for (size_t i = 0; i < list.size(); ++i) {
      if (!q.Int(1, static_cast<int64_t>(i)).Blob(2, list[i].name).Blob(3, list[i].path).Run()) {
        return false;
      }
    }
    return true;
  });
}

bool TStore::SaveBanks(const std::map<uint16_t, TBankHeader>& banks) {
  return InTransaction([&] {
    // Written in id order; the id becomes the row key that Load maps the banks by.
    if (!Exec("DELETE FROM banks")) return false;
    TStatement q(db_,
                 "INSERT INTO banks(id, direction, name, method, separator, uniq, sorted, "
                 "precision) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& [id, b] : banks) {
      if (!q.Int(1, id).Int(2, b.direction).Blob(3, b.name).Int(4, b.method)
               .Int(5, b.separator).Int(6, b.unique).Int(7, b.sorted).Int(8, b.precision)
               .Run()) {
        return false;
      }
    }
    return true;
  });
}

bool TStore::SaveWordList(int kind, const TWordList& list) {
  // kind is not checked here; Load ignores rows whose kind is not 0 or 1.
  return InTransaction([&] {
    TStatement q(db_,
                 "INSERT OR REPLACE INTO word_lists(kind, count, offsets, text) "
                 "VALUES(?, ?, ?, ?)");
    return q.Int(1, kind).Int(2, list.count).Blob(3, list.offsets).Blob(4, list.text).Run();
  });
}

}  // namespace orv::srv
