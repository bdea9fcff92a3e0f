#pragma once
// The conversion methods of incoming files, one file per kind in the IMPFDT folder:
//
//   TAGTEXT.DEF  116-byte records      ISO.DEF, DBF.DEF  89-byte records
//
// Record 0 is a header (the file's signature text, 1Ah, zero bytes to the end of the
// record); records 1 to n are the methods in list order. A method of ISO 2709 or DBF files:
// u16 number, name (length byte + 60), separator, standard, direction-by-content flag, kind
// of content, u16 field table code, 20 zero bytes. A tagged-text method: u16 number, name
// (61), u16 header field, header start text (length byte + 20), header lines, tag column,
// tag width, content column, separator, standard, direction flag, kind, u16 table code,
// 20 zero bytes.
//
// Every change writes the whole new file beside the old one and renames it over it, so a
// failed write never leaves a half-moved file. A file whose size is no whole number of
// records keeps its whole records; the odd bytes at the end are dropped with the next change.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "requests/operation_records.h"

namespace orv {

enum class TMethodKind : int { kIso = 1, kTagged = 2, kDbf = 3 };

constexpr size_t kIsoMethodSize = 89;
constexpr size_t kTextMethodSize = 116;
constexpr int kMethodListMax = 249;  // the list shows at most this many methods

// The method in its common form: the fields of one kind's record (the tagged-text settings
// are unused for ISO 2709 and DBF).
struct TConvMethod {
  TMethodKind kind = TMethodKind::kIso;
  TIsoImportDef iso;    // ISO 2709 and DBF
  TTextImportDef text;  // tagged text

  uint16_t Number() const { return kind == TMethodKind::kTagged ? text.Number : iso.Number; }
  const std::string& Name() const { return kind == TMethodKind::kTagged ? text.Name : iso.Name; }
  uint16_t FieldTable() const {
    return kind == TMethodKind::kTagged ? text.FieldTable : iso.FieldTable;
  }
};

size_t MethodRecordSize(TMethodKind kind);
std::string MethodFileName(TMethodKind kind);  // "ISO.DEF", "TAGTEXT.DEF", "DBF.DEF"
std::string MethodKindName(TMethodKind kind);  // "ISO 2709", "Tagged Format", "DBF"
std::string MethodFileHeader(TMethodKind kind);
std::string EncodeMethod(const TConvMethod& method);  // the record's bytes
// Reads a record of the kind's size.
TConvMethod DecodeMethod(TMethodKind kind, std::string_view record);

// The manager of one kind's file. Every operation opens the file, works and closes it.
// Positions count from 1.
class TImpDefMngr {
 public:
  // `folder` is the IMPFDT folder (a "/" is added when missing). Opens or creates the file;
  // the manager is usable only when that succeeded (the failure has been shown).
  TImpDefMngr(TMethodKind kind, std::string folder);
  bool Ready() const { return ready_; }
  TMethodKind Kind() const { return kind_; }
  std::string Path() const;

  int Count();
  bool Read(int position, TConvMethod& method);
  bool Insert(int position, const TConvMethod& method);
  bool Modify(int position, const TConvMethod& method);
  bool Delete(int position);
  // Every method, in file order (nullopt after a message).
  std::optional<std::vector<TConvMethod>> ReadAll();
  // The method with this number (the first one), or nullopt.
  std::optional<TConvMethod> Find(uint16_t number);

 private:
  bool Open();
  bool Load(std::string& bytes);
  bool Store(const std::string& bytes);
  std::string OpName(const char* op) const;
  bool PositionError(const char* op);

  TMethodKind kind_;
  std::string folder_;
  bool ready_ = false;
};

// The managers by their own names.
struct TImpIsoDefMngr : TImpDefMngr {
  explicit TImpIsoDefMngr(std::string folder) : TImpDefMngr(TMethodKind::kIso, folder) {}
};
struct TImpTxtDefMngr : TImpDefMngr {
  explicit TImpTxtDefMngr(std::string folder) : TImpDefMngr(TMethodKind::kTagged, folder) {}
};
struct TImpDBFDefMngr : TImpDefMngr {
  explicit TImpDBFDefMngr(std::string folder) : TImpDefMngr(TMethodKind::kDbf, folder) {}
};

}  // namespace orv
