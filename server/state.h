#pragma once
// What the server keeps across restarts. Texts are byte strings exactly as clients send
// them (names of databases and of the centre in the server text form, Latin names as
// typed); nothing here interprets them.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db_files.h"
#include "password_hash.h"

namespace orv::srv {

constexpr size_t kMaxDatabases = 250;
constexpr size_t kMaxChildren = 250;
constexpr size_t kMaxUsers = 32000;
constexpr size_t kMaxRightsRecords = 450;
constexpr size_t kRightsRecordSize = 5;
constexpr size_t kMaxSchemes = 250;
constexpr size_t kSchemeOptionsSize = 10;
constexpr size_t kMaxCircServers = 300;
constexpr size_t kMaxUserNamesPerRequest = 1000;

struct TDatabase {
  uint16_t id = 0;
  std::string name_e;       // at most 60
  std::string name_f;       // at most 60, server text form
  std::string server_path;  // normalised, ending in '/'
  std::string def_path;     // as the client gave it, at most 255
  bool is_parent = false;
  uint32_t special = 0;
  std::vector<uint16_t> children;  // connected child databases, in connection order
};

struct TUser {
  std::string name;  // at most 30; unique
  TPasswordHash password;
  uint8_t flags = 0;  // bit 0: several stations, bit 1: web data entry
  uint8_t level = 0;  // access level
  std::string rights;  // n x 5 bytes, passed through unchanged
};

struct TScheme {
  uint16_t key = 0;
  std::string name;     // at most 30
  std::string options;  // 10 bytes
};

struct TCircServer {
  std::string name;  // at most 100
  std::string path;  // at most 100
};

struct TRepositoryEntry {
  std::string first;   // at most 30
  std::string second;  // at most 30
};

struct TWordList {
  uint16_t count = 0;
  std::string offsets;  // count x u16
  std::string text;     // at most 65535 bytes
};

struct TDigitalResources {
  uint8_t active = 0;
  std::string guest_url;        // at most 128
  std::string member_url;       // at most 128
  std::string broker_user;      // at most 30
  std::string broker_password;  // at most 30
  std::string search_flags = std::string(4, '\0');
  std::string display_flags = std::string(7, '\0');
};

struct TSettings {
  std::string name_e;        // centre's Latin name, at most 80
  std::string name_f;        // centre's Persian name, server text form, at most 80
  std::string machine_name;  // at most 60; also what SERVER.INF names as the owner
  uint8_t server_kind = 1;   // 0 = personal-library server
  uint8_t center_kind = 0;
  uint16_t identity_value = 0x0702;
  TPasswordHash admin_password;
  bool admin_concurrent = false;
  bool web_needs_password = false;
  std::string web_text_f, web_text_a, web_text_e;  // at most 255 each
  TDigitalResources digital;
  uint16_t db_list_version = 1;
  uint16_t bank_list_version = 1;
  uint16_t import_version = 1;
  uint64_t import_fingerprint = 0;
};

struct TServerData {
  TSettings settings;
  std::vector<TDatabase> databases;  // in list order
  std::vector<TUser> users;          // user number n is users[n - 1]
  std::vector<TScheme> schemes;
  std::map<std::string, TRepositoryEntry> repository;  // by user name
  std::vector<TCircServer> circ_servers;
  std::map<uint16_t, TBankHeader> banks;  // the bank list; the files hold the terms
  std::array<TWordList, 2> word_lists;
};

// The next value of a list version: it goes up by one and skips 0, which a client that
// has not read the list yet sends.
inline uint16_t NextVersion(uint16_t v) {
  uint16_t n = static_cast<uint16_t>(v + 1);
  return n == 0 ? 1 : n;
}

}  // namespace orv::srv
