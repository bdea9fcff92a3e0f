#pragma once
// The field definition tables of incoming files: IMPFDT/IFDTDIR.DEF (the directory of
// tables) and one IFDTnnnn.DEF per table, kept by TImpFDTMngr.
//
// IFDTDIR.DEF: the 51-byte signature, then 63-byte entries (u16 code, name: a length byte
// and 60 bytes). A table file: the 40-byte signature, u16 field count, then each 48-byte
// field record followed by its 37-byte sub-field records. Names are stored names; a length
// byte read from a file is taken as at most its field's capacity.
//
// Every change replaces a file only once its new version is complete (written beside it and
// renamed over it). A table with more than 500 fields, a field with more than 27 sub-fields,
// or sub-field identifiers outside "@".."Z" or not in ascending order is refused, read or
// written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "requests/operation_records.h"

namespace orv {

constexpr size_t kFDTMaxFields = 500;
constexpr size_t kFDTMaxSubFields = 27;
constexpr size_t kFieldRecordSize = 48;
constexpr size_t kSubFieldRecordSize = 37;
constexpr size_t kFieldNameCapacity = 30;
constexpr size_t kTableNameCapacity = 60;

using TImpFieldTable = std::vector<TImportFieldEntry>;

struct TImpFDTDirEntry {
  uint16_t code = 0;
  std::string name;  // a stored name, at most 60 bytes
};

// The 48-byte field record and the 37-byte sub-field record (names cut to 30 bytes).
void EncodeFieldRecord(const TImportFieldEntry& field, uint8_t* out48);
void EncodeSubFieldRecord(const TImportSubFieldEntry& sub, uint8_t* out37);
// Reads a record; the sub-field count of the field record is returned, the sub-fields are
// left empty.
uint8_t DecodeFieldRecord(const uint8_t* in48, TImportFieldEntry& field);
void DecodeSubFieldRecord(const uint8_t* in37, TImportSubFieldEntry& sub);
// Empty when the field's sub-fields are acceptable; else why not (English).
std::string CheckSubFields(const TImportFieldEntry& field);

// A whole table file's bytes.
std::string EncodeTableFile(const TImpFieldTable& fields);

class TImpFDTMngr {
 public:
  // `folder` is the IMPFDT folder (a trailing "/" is added when missing). Creation opens the
  // directory (OpenFDTDir); the manager is usable only when that succeeded.
  explicit TImpFDTMngr(std::string folder);
  bool Ready() const { return ready_; }
  const std::string& Folder() const { return folder_; }
  std::string DirectoryPath() const;
  std::string TablePath(uint16_t code) const;

  // Opens IFDTDIR.DEF; creates the folder and rebuilds the directory when missing.
  bool OpenFDTDir();
  // Makes a new directory from the table files in the folder.
  bool RebuildFDTDir();
  int FDTCount();
  // Positions count from 1.
  bool ReadFDTDirEntry(int position, TImpFDTDirEntry& entry);
  // Every entry, in order.
  std::vector<TImpFDTDirEntry> ReadDirectory();
  // The position of the table with this code, or 0.
  int FindCode(uint16_t code);
  bool LoadFDT(int position, TImpFDTDirEntry& entry, TImpFieldTable& fields);
  bool InsFDT(int position, const TImpFDTDirEntry& entry, const TImpFieldTable& fields);
  bool ModifyFDT(int position, std::string_view new_name, const TImpFieldTable& fields);
  bool DelFDT(int position);

 private:
  // The directory's bytes (signature checked); false after a message.
  bool ReadDirectoryBytes(std::string& bytes, bool quiet = false);
  bool WriteDirectoryBytes(const std::string& bytes);
  bool WriteTableFile(uint16_t code, const TImpFieldTable& fields);

  std::string folder_;
  bool ready_ = false;
};

}  // namespace orv
