#pragma once
// The records that the server operations exchange with the server, in their wire order.
// Texts are byte strings exactly as they travel: Persian texts in the server text form,
// Latin texts as typed; converting them for display is the caller's matter.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "requests/password.h"

namespace orv {

// Capacities of the fields and lists that replies are read into.
constexpr size_t kShortNameCapacity = 30;   // user, scheme, field and sub-field names
constexpr size_t kLongNameCapacity = 60;    // database and import-definition names
constexpr size_t kCenterNameCapacity = 80;  // information-centre names
constexpr size_t kCircTextCapacity = 100;   // circulation server name and path
constexpr size_t kURLCapacity = 128;        // digital-resources addresses
constexpr size_t kTextCapacity = 255;       // paths and long texts
constexpr size_t kBankNameCapacity = 40;    // a term bank's name as sent

constexpr size_t kMaxAccessSchemes = 250;
constexpr size_t kMaxUserNames = 1000;  // names asked for in one GetUserNames
constexpr size_t kMaxUserRights = 450;
constexpr size_t kMaxCircServers = 300;
constexpr size_t kMaxImportFields = 500;
constexpr size_t kMaxImportSubFields = 27;  // "*" and "A" to "Z"
constexpr size_t kMaxMissingParents = 250;
constexpr size_t kMaxParentDBs = 250;
constexpr size_t kMaxChildDBs = 250;

// A password as it travels: scrambled. Only From makes one, so a password can neither go
// out plain nor be scrambled twice. An empty password stays empty.
class TScrambledPassword {
 public:
  TScrambledPassword() = default;
  static TScrambledPassword From(std::string_view typed) {
    TScrambledPassword p;
    p.bytes_ = ScramblePassword(typed);
    return p;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// ---- Session ----

// What the identity request (0014h) tells about a server.
struct TServerIdentity {
  std::string NameE;        // at most 80
  std::string NameF;        // at most 80, server text form
  std::string MachineName;  // at most 60
  uint8_t ServerKind = 0;   // 0 = personal-library server
  uint8_t CenterKind = 0;
  uint16_t Value = 0;
};

// The login reply (0012h).
struct TLoginReply {
  bool LoggedIn = false;        // Param low byte non-zero, and the server did not refuse
  uint8_t KeptByte = 0;         // Param high byte, kept by the session
  bool AdminElsewhere = false;  // the administrator is connected from another station
  uint16_t Error = 0;           // the server's error number when it refused the request
};

// ---- Database definitions ----

// What AddDatabase and IntroduceDatabase send.
struct TDatabaseDefinition {
  uint16_t DBID = 0;
  uint16_t ProbeNumber = 0;
  uint16_t RowNumber = 0;
  bool IsParent = false;
  std::string LatinName;      // at most 60
  std::string PersianName;    // at most 60, server text form
  std::string DefinitionPath; // at most 255: the directory as this workstation reaches it
  std::string ServerPath;     // at most 255: the directory as the server sees it
};

// The two counts of a refusal 121 (the database is in use).
struct TInUseCounts {
  uint16_t Databases = 0;  // databases using it
  uint16_t Stations = 0;   // stations using it
};

// GetDBInfo's outputs.
struct TServerDBInfo {
  std::string LatinName;       // at most 60
  std::string PersianName;     // at most 60, server text form
  std::string ServerPath;      // at most 255
  std::string DefinitionPath;  // at most 255
  uint8_t IsParent = 0;
  uint32_t SpecialNumber = 0;
  std::vector<uint16_t> ChildIDs;  // at most 250
};

// One entry of a child database's parent table, as GetParentDBList returns it.
struct TParentDBEntry {
  uint16_t ParentNumber = 0;   // the number the child uses for this parent
  std::string Name;            // at most 60, stored name
  uint32_t ConnectionValue = 0;
  uint16_t ParentDBID = 0;     // the parent's id on the server; 0 = not connected
};

// The activity counters of a database.
struct TDBProcessCounts {
  uint16_t Ordinary = 0;
  uint16_t Waiting = 0;
  uint16_t Running = 0;
  uint16_t Executed = 0;
  uint16_t Asynchronous = 0;
  uint16_t UsingDatabases = 0;
  uint16_t Critical = 0;
  uint16_t TimeConsuming = 0;

  // The sum of the first five counters.
  uint32_t ActivityTotal() const {
    return uint32_t{Ordinary} + Waiting + Running + Executed + Asynchronous;
  }
};

// ---- Users and access ----

// An access scheme: on the wire u16 key, str name, 10 bytes of options.
struct TAccessScheme {
  uint16_t Key = 0;
  std::string Name;  // at most 30, server text form ("~" + Persian name, or a Latin name)
  std::array<uint8_t, 10> Options{};  // bit n is byte n / 8, bit n % 8
};

// A user's right in one database (5 bytes on the wire, passed through unchanged).
struct TUserRight {
  uint16_t DBID = 0;
  uint16_t SchemeKey = 0;
  uint8_t Priority = 0;
};

// The option flags of a user.
constexpr uint8_t kUserMultipleStations = 1u << 0;
constexpr uint8_t kUserWebDataEntry = 1u << 1;

// GetUserInfo's outputs.
struct TUserInfo {
  std::string Name;    // at most 30
  uint8_t Flags = 0;   // kUserMultipleStations, kUserWebDataEntry
  uint8_t Level = 0;   // access level: 0, 64, 128, 192 or 255 as sent
  std::vector<TUserRight> Rights;  // at most 450
};

// The digital-archive user mapped to a server user.
struct TRepositoryUser {
  std::string Name;      // at most 30
  std::string Password;  // at most 30
};

// ---- Server-wide settings ----

struct TWebAccess {
  bool NeedsPassword = false;
  std::string PersianText;  // at most 255, server text form
  std::string ArabicText;   // at most 255, server text form
  std::string EnglishText;  // at most 255
};

// The digital-resources service.
struct TDigitalResourcesRec {
  uint8_t Active = 0;
  std::string GuestURL;        // at most 128
  std::string MemberURL;       // at most 128
  std::string BrokerUser;      // at most 30
  std::string BrokerPassword;  // at most 30
  std::array<uint8_t, 4> SearchFlags{};
  std::array<uint8_t, 7> DisplayFlags{};
};

struct TCircServerEntry {
  std::string Name;  // at most 100
  std::string Path;  // at most 100
};

// ---- Term banks and word lists ----

// One term bank of the server's list.
struct TTextBankEntry {
  uint16_t BankID = 0;
  uint8_t Direction = 0;  // 1 = right to left
  std::string Name;       // stored name; at most 255 as read, at most 40 as sent
  uint8_t EvalType = 0;   // comparison method 0 to 4
  uint8_t Separator = 0;  // server text form; 0 = none
  uint8_t Unique = 0;
  uint8_t Sorted = 0;
  uint8_t Precious = 0;   // comparison length
  uint16_t Count = 0;     // number of terms
};

// A word list in its exchange form: each word a length byte and its characters, laid end
// to end in Text; Offsets[i] is where word i starts.
struct TWordList {
  std::vector<uint16_t> Offsets;
  std::vector<uint8_t> Text;

  size_t Count() const { return Offsets.size(); }
  // Word i without its length byte; cut at the end of the block, empty for an offset
  // outside it.
  std::string Word(size_t i) const;
};

// ---- Import and label definitions ----

// A name and a number of one of the import-definition lists.
struct TImportDefName {
  std::string Name;  // at most 60
  uint16_t Number = 0;
};

struct TImportDefLists {
  uint16_t Version = 0;  // the list stamp passed to the other import reads
  // The three lists of the reply, in the server's order (p, q and r entries).
  std::array<std::vector<TImportDefName>, 3> Lists;
};

// An ISO 2709 or DBF conversion method.
struct TIsoImportDef {
  uint16_t Number = 0;
  std::string Name;  // at most 60
  uint8_t Separator = 0;
  uint8_t Standard = 0;
  uint8_t DirByContent = 0;
  uint8_t ContentKind = 0;
  uint16_t FieldTable = 0;
};
using TDBFImportDef = TIsoImportDef;

// A tagged-text conversion method.
struct TTextImportDef {
  uint16_t Number = 0;
  std::string Name;  // at most 60
  uint16_t HeaderField = 0;
  std::array<uint8_t, 21> HeaderStart{};  // length byte + 20 characters, as on the wire
  uint8_t HeaderLines = 0;
  uint8_t TagColumn = 0;
  uint8_t TagWidth = 0;
  uint8_t ContentColumn = 0;
  uint8_t Separator = 0;
  uint8_t Standard = 0;
  uint8_t DirByContent = 0;
  uint8_t ContentKind = 0;
  uint16_t FieldTable = 0;
};

// A sub-field of an import field table. sf_Char, sf_TextChar and sf_MFNChar hold the
// stored form: GetImportFieldTable has shifted them (32 becomes 64, any other value goes
// up by 64).
struct TImportSubFieldEntry {
  uint8_t sf_Char = 0;
  std::string sf_Name;  // at most 30
  uint8_t sf_Dir = 0;
  uint16_t sf_ParentTag = 0;
  uint8_t sf_TextChar = 0;
  uint8_t sf_MFNChar = 0;
};

// A field of an import field table with its sub-fields.
struct TImportFieldEntry {
  uint16_t fld_Tag = 0;
  std::string fld_Name;  // at most 30
  uint8_t fld_Repeatable = 0;
  uint8_t fld_Dir = 0;
  uint8_t fld_LastSubField = 0;
  uint32_t fld_SubFieldSet = 0;       // bit k: the identifier 64 + k
  uint32_t fld_RightSubFieldSet = 0;  // bit k: the identifier 64 + k
  uint8_t fld_MakeWholeSubField = 0;
  uint8_t fld_WholeSubFieldChar = 0;
  uint8_t fld_Flags = 0;
  std::vector<TImportSubFieldEntry> SubFields;  // at most 27; the wire's count is its size
};

}  // namespace orv
