#pragma once
// The server's state database (SQLite, write-ahead log). Every change is written through
// in its own transaction before the server answers the request that made it, so a crash
// or a stop loses nothing that a client was told had been done.
//
// Not thread-safe: the server's one thread owns it.

#include <memory>
#include <string>

#include "state.h"

struct sqlite3;

namespace orv::srv {

class TStore {
 public:
  // Opens (creating when missing) the state database at `path`. Null with *error set when
  // it cannot be opened or is not a state database of this server.
  static std::unique_ptr<TStore> Open(const std::string& path, std::string* error);
  ~TStore();
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;

  // True when the database was just created (holds no settings yet).
  bool IsNew() const { return is_new_; }

  bool Load(TServerData& data);

  // Each replaces what it names; false when the transaction failed (nothing changed).
  bool SaveSettings(const TSettings& s);
  bool SaveDatabases(const std::vector<TDatabase>& dbs);
  // Rewrites the users from position `from` (0-based) to the end of the list.
  bool SaveUsersFrom(const std::vector<TUser>& users, size_t from);
  bool SaveUserAt(const std::vector<TUser>& users, size_t index);
  bool SaveSchemes(const std::vector<TScheme>& schemes);
  bool SaveRepository(const std::map<std::string, TRepositoryEntry>& repo);
  bool SaveCircServers(const std::vector<TCircServer>& list);
  bool SaveBanks(const std::map<uint16_t, TBankHeader>& banks);
  bool SaveWordList(int kind, const TWordList& list);

  // Several saves as one transaction: Begin, the saves, then Commit (or Rollback).
  bool Begin();
  bool Commit();
  void Rollback();

  const std::string& LastError() const { return last_error_; }

 private:
  explicit TStore(sqlite3* db) : db_(db) {}
  bool Exec(const char* sql);
  template <typename F>
  bool InTransaction(F&& body);

  sqlite3* db_;
  bool is_new_ = false;
  int depth_ = 0;  // open transactions started with Begin
  std::string last_error_;
};

}  // namespace orv::srv
