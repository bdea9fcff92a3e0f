/*
 * Reads and writes the import field-definition tables on disk: one directory file listing each
 * table's code and name, and one table file per code holding its field records, each followed by
 * its sub-field records. TImpFDTMngr opens the directory when constructed, rebuilding it from the
 * table files found in the folder when it is absent, and every later call re-reads the directory
 * bytes from disk rather than keeping a copy. Changes go through InsFDT, ModifyFDT and DelFDT,
 * which check positions and contents, then write the files whole. Each write is recorded in the
 * journal as done or failed.
 */
#include "import/fdt_file.h"

#include <algorithm>
#include <cstring>

#include "journal/journal.h"
#include "platform/byte_order.h"
#include "platform/diagnostics.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/import_files.h"
#include "platform/safe_dir.h"
#include "text/cp1256.h"
#include "text/file_helpers.h"
#include "text/text_helpers.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

constexpr std::string_view kDirName = "IFDTDIR.DEF";
constexpr char kDirSignature[] = "TIMU Import Field Definition Tables Directory File\x1A";
// The sizes are the signature literals' lengths without their terminating NUL, the 0x1A byte
// included.
constexpr size_t kDirSignatureSize = 51;
constexpr char kTableSignature[] = "TIMU Import Field Definition Table File\x1A";
constexpr size_t kTableSignatureSize = 40;
constexpr size_t kEntrySize = 63;
// The largest directory read is the signature plus 65536 entries, one per possible 16-bit code.
constexpr size_t kMaxDirectoryBytes = kDirSignatureSize + kEntrySize * 65536;
// A table file of 500 fields, each with the full 27 sub-fields, is the largest accepted.
constexpr size_t kMaxTableBytes =
    kTableSignatureSize + 2 + kFDTMaxFields * (kFieldRecordSize + 27 * kSubFieldRecordSize);

constexpr std::string_view kDirRights =
    "اختيارات شما براي دستيابي به فايل دايرکتوري \"جدول هاي تعريف فيلد\" کافي نيست.";
constexpr std::string_view kCannotMakeFolder =
    "امکان ايجاد زيرشاخه مربوط به \"جدول هاي تعريف فيلد\" وجود ندارد.";
constexpr std::string_view kCannotMakeDir =
    "امکان ايجاد فايل دايرکتوري \"جدول هاي تعريف فيلد\" وجود ندارد.";
constexpr std::string_view kBadDirSignature =
    "عبارت مشخصه فايل دايرکتوري \"جدول هاي تعريف فيلد\" صحيح نيست.";
constexpr std::string_view kCannotMakeTable = "ايجاد فايل \"جدول تعريف فيلد\" ميسر نيست.";
constexpr std::string_view kTableMissing = "فايل \"جدول تعريف فيلد\" يافت نشد.";
constexpr std::string_view kBadTable = "ساختار فايل \"جدول تعريف فيلد\" صحيح نيست.";
constexpr std::string_view kDuplicateCode = "کد درج شده تکراري ميباشد.";

// A length-prefixed string: byte 0 is the length, clamped to `capacity`, so a stored length of 200
// with capacity 30 yields 30 bytes.
std::string ShortStr(const uint8_t* p, size_t capacity) {
  return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], capacity));
}

// Writes no terminator and leaves the bytes past the text as the caller's buffer holds them, so
// callers hand in a zeroed record; longer text is cut to `capacity`.
void PutShortStr(uint8_t* p, std::string_view text, size_t capacity) {
  const size_t n = std::min(text.size(), capacity);
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, text.data(), n);
}

// An entry is the 16-bit code followed by the length-prefixed name, padded with zeros to 63 bytes.
std::string EncodeEntry(const TImpFDTDirEntry& entry) {
  uint8_t e[kEntrySize] = {};
  PutU16(e, entry.code);
  PutShortStr(e + 2, entry.name, kTableNameCapacity);
  return std::string(reinterpret_cast<const char*>(e), kEntrySize);
}

TImpFDTDirEntry DecodeEntry(const uint8_t* e) {
  return {GetU16(e), ShortStr(e + 2, kTableNameCapacity)};
}

// "IFDT" + the code's digits (at least four) + ".DEF", as the table of that code is named.
bool TableCodeOfName(const std::string& name, uint16_t& code) {
  // The shortest form is twelve characters, four digits between prefix and extension.
  if (name.size() < 4 + 4 + 4 || name.compare(0, 4, "IFDT") != 0 ||
      name.compare(name.size() - 4, 4, ".DEF") != 0) {
    return false;
  }
  const std::string digits = name.substr(4, name.size() - 8);
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Stops before the value can overflow and leaves codes that do not fit in 16 bits out.
    if (value > 65535) return false;
  }
  // Only a name that the code's own naming gives back is taken, so "IFDT0012.DEF" is accepted as
  // code 12 only if GetIFDTFileName(12) yields exactly that text.
  if (GetIFDTFileName(static_cast<int>(value)) != name) return false;
  code = static_cast<uint16_t>(value);
  return true;
}

// An empty result means the table may be stored; otherwise it is the first reason found, for the
// diagnostics.
std::string CheckTable(const TImpFieldTable& fields) {
  if (fields.size() > kFDTMaxFields) {
    return std::to_string(fields.size()) + " fields (at most 500)";
  }
  for (const TImportFieldEntry& f : fields) {
    std::string why = CheckSubFields(f);
    if (!why.empty()) return "field " + std::to_string(f.fld_Tag) + ": " + why;
  }
  return {};
}

}  // namespace

void EncodeFieldRecord(const TImportFieldEntry& f, uint8_t* r) {
  std::memset(r, 0, kFieldRecordSize);
  PutU16(r, f.fld_Tag);
  PutShortStr(r + 2, f.fld_Name, kFieldNameCapacity);
  r[33] = f.fld_Repeatable;
  r[34] = f.fld_Dir;
  r[35] = f.fld_LastSubField;
  PutU32(r + 36, f.fld_SubFieldSet);
  PutU32(r + 40, f.fld_RightSubFieldSet);
  r[44] = f.fld_MakeWholeSubField;
  r[45] = f.fld_WholeSubFieldChar;
  r[46] = f.fld_Flags;
  // The count byte is capped at 27 and EncodeTableFile writes only that many sub-field records.
  r[47] = static_cast<uint8_t>(std::min(f.SubFields.size(), kFDTMaxSubFields));
}

void EncodeSubFieldRecord(const TImportSubFieldEntry& s, uint8_t* r) {
  std::memset(r, 0, kSubFieldRecordSize);
  r[0] = s.sf_Char;
  PutShortStr(r + 1, s.sf_Name, kFieldNameCapacity);
  r[32] = s.sf_Dir;
  PutU16(r + 33, s.sf_ParentTag);
  r[35] = s.sf_TextChar;
  r[36] = s.sf_MFNChar;
}

// Returns the record's sub-field count so that the reader knows how many sub-field records follow
// it.
uint8_t DecodeFieldRecord(const uint8_t* r, TImportFieldEntry& f) {
  f = TImportFieldEntry();
  f.fld_Tag = GetU16(r);
  f.fld_Name = ShortStr(r + 2, kFieldNameCapacity);
  f.fld_Repeatable = r[33];
  f.fld_Dir = r[34];
  f.fld_LastSubField = r[35];
  f.fld_SubFieldSet = GetU32(r + 36);
  f.fld_RightSubFieldSet = GetU32(r + 40);
  f.fld_MakeWholeSubField = r[44];
  f.fld_WholeSubFieldChar = r[45];
  f.fld_Flags = r[46];
  return r[47];
}

void DecodeSubFieldRecord(const uint8_t* r, TImportSubFieldEntry& s) {
  s = TImportSubFieldEntry();
  s.sf_Char = r[0];
  s.sf_Name = ShortStr(r + 1, kFieldNameCapacity);
  s.sf_Dir = r[32];
  s.sf_ParentTag = GetU16(r + 33);
  s.sf_TextChar = r[35];
  s.sf_MFNChar = r[36];
}

// Identifiers must lie in '@'..'Z' and rise strictly, which also rules out duplicates and puts any
// '@' first; 27 is '@' plus the 26 letters.
std::string CheckSubFields(const TImportFieldEntry& f) {
  if (f.SubFields.size() > kFDTMaxSubFields) {
    return std::to_string(f.SubFields.size()) + " sub-fields (at most 27)";
  }
  int last = -1;
  for (const TImportSubFieldEntry& s : f.SubFields) {
    if (s.sf_Char < '@' || s.sf_Char > 'Z') {
      return "sub-field identifier " + std::to_string(s.sf_Char) + " outside @..Z";
    }
    if (s.sf_Char <= last) return "sub-field identifiers not in ascending order";
    last = s.sf_Char;
  }
  return {};
}

// Layout: signature, 16-bit field count, then each field record followed at once by its own
// sub-field records. The count is cast without a check, so callers run CheckTable first.
std::string EncodeTableFile(const TImpFieldTable& fields) {
  std::string out(kTableSignature, kTableSignatureSize);
  uint8_t count[2];
  PutU16(count, static_cast<uint16_t>(fields.size()));
  out.append(reinterpret_cast<const char*>(count), 2);
  uint8_t r[kFieldRecordSize];
  for (const TImportFieldEntry& f : fields) {
    EncodeFieldRecord(f, r);
    out.append(reinterpret_cast<const char*>(r), kFieldRecordSize);
    for (size_t i = 0; i < r[47]; ++i) {
      uint8_t s[kSubFieldRecordSize];
      EncodeSubFieldRecord(f.SubFields[i], s);
      out.append(reinterpret_cast<const char*>(s), kSubFieldRecordSize);
    }
  }
  return out;
}

TImpFDTMngr::TImpFDTMngr(std::string folder) : folder_(std::move(folder)) {
  // Adds the trailing '/' that DirectoryPath and TablePath join names onto; an empty folder
  // becomes "/".
  if (folder_.empty() || folder_.back() != '/') folder_ += '/';
  // Callers read Ready() to learn whether the directory could be opened or made.
  ready_ = OpenFDTDir();
}

std::string TImpFDTMngr::DirectoryPath() const { return folder_ + std::string(kDirName); }

std::string TImpFDTMngr::TablePath(uint16_t code) const { return folder_ + GetIFDTFileName(code); }

bool TImpFDTMngr::OpenFDTDir() {
  platform::File f;
  int result = ResetWithMode(f, DirectoryPath(), fmOpenRead);
  // The folder without its trailing '/', for the existence check and creation.
  std::string folder = folder_.substr(0, folder_.size() - 1);
  // A missing folder is "path not found".
  if (result == 2 && !platform::DirectoryExists(folder)) result = 3;
  switch (result) {
    case 0: {
      f.Close();
      std::string bytes;
      // The first read is not quiet, so a bad signature or read fault is shown to the user here.
      return ReadDirectoryBytes(bytes);
    }
    case 5:
      ShowErrorAndAbort(kDirRights);
    case 3: {
      std::error_code ec;
      if (!platform::EnsureDirectory(folder, ec)) {
        ShowError(kCannotMakeFolder);
        return false;
      }
      return RebuildFDTDir();
    }
    // The folder exists but holds no directory file: it is rebuilt from the table files found
    // there.
    case 2:
      return RebuildFDTDir();
    default:
      ShowErrorAndAbort("خطاي شماره " + std::to_string(result) +
                        " در دستيابي به فايل دايرکتوري \"جدول هاي تعريف فيلد\".");
  }
}

bool TImpFDTMngr::RebuildFDTDir() {
  std::vector<platform::DirEntry> entries;
  std::error_code ec;
  platform::ListDirectory(folder_, entries, ec);
  // The order a listing of the folder shows them in: by name.
  std::sort(
      entries.begin(), entries.end(),
      [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
  std::string bytes(kDirSignature, kDirSignatureSize);
  // The caption is stored in CP1256, the encoding of stored names, so each rebuilt entry's name is
  // the caption plus the file name, cut to the name capacity.
  const std::string caption = Utf8ToCp1256("جدول تعريف فيلد ");
  for (const platform::DirEntry& e : entries) {
    uint16_t code = 0;
    // Only regular, visible files whose names parse back to a code become entries.
    if (!e.is_regular || e.hidden || !TableCodeOfName(e.name, code)) continue;
    bytes += EncodeEntry({code, (caption + e.name).substr(0, kTableNameCapacity)});
  }
  if (!platform::WriteFileAtomically(DirectoryPath(), bytes.data(), bytes.size(), ec)) {
    ShowError(kCannotMakeDir);
    return false;
  }
  return true;
}

// `quiet` suppresses messages for the lookups that treat an unreadable directory as empty.
bool TImpFDTMngr::ReadDirectoryBytes(std::string& bytes, bool quiet) {
  std::error_code ec;
  auto data = platform::ReadWholeEntry(DirectoryPath(), ec, kMaxDirectoryBytes);
  if (!data) {
    if (!quiet) ShowError(IOErrorText(ec, TFileAction::kReading, DirectoryPath()));
    return false;
  }
  bytes.assign(data->begin(), data->end());
  if (bytes.size() < kDirSignatureSize ||
      std::memcmp(bytes.data(), kDirSignature, kDirSignatureSize) != 0) {
    if (!quiet) ShowError(kBadDirSignature);
    return false;
  }
  // A piece of an entry at the end is no entry.
  bytes.resize(kDirSignatureSize + (bytes.size() - kDirSignatureSize) / kEntrySize * kEntrySize);
  return true;
}

bool TImpFDTMngr::WriteDirectoryBytes(const std::string& bytes) {
  std::error_code ec;
  if (!platform::WriteFileAtomically(DirectoryPath(), bytes.data(), bytes.size(), ec)) {
    const std::string text = IOErrorText(ec, TFileAction::kWriting, DirectoryPath());
    journal::RecordWork("import field tables save", DirectoryPath(), journal::kFailed, text);
    ShowError(text);
    return false;
  }
  journal::RecordWork("import field tables save", DirectoryPath(), journal::kDone);
  return true;
}

// An unreadable directory counts as empty.
int TImpFDTMngr::FDTCount() {
  std::string bytes;
  if (!ReadDirectoryBytes(bytes, true)) return 0;
  return static_cast<int>((bytes.size() - kDirSignatureSize) / kEntrySize);
}

// Positions are 1-based, as the list shows them; false both for an unreadable directory and for a
// position out of range.
bool TImpFDTMngr::ReadFDTDirEntry(int position, TImpFDTDirEntry& entry) {
  std::string bytes;
  if (!ReadDirectoryBytes(bytes, true)) return false;
  const size_t count = (bytes.size() - kDirSignatureSize) / kEntrySize;
  if (position < 1 || static_cast<size_t>(position) > count) return false;
  entry = DecodeEntry(reinterpret_cast<const uint8_t*>(bytes.data()) + kDirSignatureSize +
                      (position - 1) * kEntrySize);
  return true;
}

std::vector<TImpFDTDirEntry> TImpFDTMngr::ReadDirectory() {
  std::vector<TImpFDTDirEntry> out;
  std::string bytes;
  if (!ReadDirectoryBytes(bytes, true)) return out;
  for (size_t p = kDirSignatureSize; p + kEntrySize <= bytes.size(); p += kEntrySize) {
    out.push_back(DecodeEntry(reinterpret_cast<const uint8_t*>(bytes.data()) + p));
  }
  return out;
}

// Returns the 1-based position of the first entry with `code`, or 0 when none has it.
int TImpFDTMngr::FindCode(uint16_t code) {
  std::vector<TImpFDTDirEntry> all = ReadDirectory();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].code == code) return static_cast<int>(i + 1);
  }
  return 0;
}

// `fields` is cleared first and again on any refusal, so after a false return it is always empty.
bool TImpFDTMngr::LoadFDT(int position, TImpFDTDirEntry& entry, TImpFieldTable& fields) {
  fields.clear();
  if (!ReadFDTDirEntry(position, entry)) return false;
  std::error_code ec;
  auto data = platform::ReadWholeEntry(TablePath(entry.code), ec, kMaxTableBytes);
  if (!data) {
    ShowError(ec == std::errc::no_such_file_or_directory
                  ? std::string(kTableMissing) + "\r\n" + TablePath(entry.code)
                  : IOErrorText(ec, TFileAction::kReading, TablePath(entry.code)));
    return false;
  }
  const std::vector<uint8_t>& b = *data;
  // The details go to diagnostics; the user sees only the general message about the table's
  // structure.
  auto refuse = [&](const std::string& why) {
    ReportDiagnostic(TablePath(entry.code) + ": " + why);
    fields.clear();
    ShowError(kBadTable);
    return false;
  };
  if (b.size() < kTableSignatureSize + 2 ||
      std::memcmp(b.data(), kTableSignature, kTableSignatureSize) != 0) {
    return refuse("no table signature");
  }
  const size_t count = GetU16(b.data() + kTableSignatureSize);
  if (count > kFDTMaxFields) return refuse(std::to_string(count) + " fields (at most 500)");
  size_t p = kTableSignatureSize + 2;
  fields.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // `p` never passes the size, so this subtraction cannot wrap.
    if (b.size() - p < kFieldRecordSize) return refuse("the file ends inside a field record");
    TImportFieldEntry f;
    const size_t subs = DecodeFieldRecord(b.data() + p, f);
    p += kFieldRecordSize;
    if (subs > kFDTMaxSubFields) {
      return refuse("field " + std::to_string(f.fld_Tag) + ": " + std::to_string(subs) +
                    " sub-fields (at most 27)");
    }
    // Dividing the bytes left, rather than multiplying the count, keeps the check free of
    // overflow.
    if ((b.size() - p) / kSubFieldRecordSize < subs) {
      return refuse("the file ends inside the sub-fields of field " + std::to_string(f.fld_Tag));
    }
    f.SubFields.resize(subs);
    for (size_t k = 0; k < subs; ++k, p += kSubFieldRecordSize) {
      DecodeSubFieldRecord(b.data() + p, f.SubFields[k]);
    }
    // Sub-field identifiers are checked as stored so that the editor only ever receives a table
    // whose identifiers are in range and ascending.
    std::string why = CheckSubFields(f);
    if (!why.empty()) return refuse("field " + std::to_string(f.fld_Tag) + ": " + why);
    fields.push_back(std::move(f));
  }
  return true;
}

bool TImpFDTMngr::WriteTableFile(uint16_t code, const TImpFieldTable& fields) {
  const std::string bytes = EncodeTableFile(fields);
  std::error_code ec;
  if (!platform::WriteFileAtomically(TablePath(code), bytes.data(), bytes.size(), ec)) {
    journal::RecordWork("import field table save", TablePath(code), journal::kFailed,
                        IOErrorText(ec, TFileAction::kWriting, TablePath(code)));
    ShowError(kCannotMakeTable);
    return false;
  }
  journal::RecordWork("import field table save", TablePath(code), journal::kDone);
  return true;
}

bool TImpFDTMngr::InsFDT(int position, const TImpFDTDirEntry& entry, const TImpFieldTable& fields) {
  std::string bytes;
  if (!ReadDirectoryBytes(bytes)) return false;
  const size_t count = (bytes.size() - kDirSignatureSize) / kEntrySize;
  // `count + 1` is allowed so that a table can be appended after the last entry.
  if (position < 1 || static_cast<size_t>(position) > count + 1) {
    ShowError("DirIndex out of range in TImpFDTMngr.InsFDT");
    return false;
  }
  for (size_t p = kDirSignatureSize; p < bytes.size(); p += kEntrySize) {
    if (GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + p) == entry.code) {
      ShowError(kDuplicateCode);
      return false;
    }
  }
  // Nothing is written when the fields would not pass the checks a later load applies.
  if (std::string why = CheckTable(fields); !why.empty()) {
    ReportDiagnostic("InsFDT: " + why);
    ShowError(kBadTable);
    return false;
  }
  // The table file is written before its entry, so the directory is never changed to name a table
  // that could not be stored.
  if (!WriteTableFile(entry.code, fields)) return false;
  bytes.insert(kDirSignatureSize + (position - 1) * kEntrySize, EncodeEntry(entry));
  return WriteDirectoryBytes(bytes);
}

// The entry keeps its code; only its name changes, and the table file of that code is rewritten.
bool TImpFDTMngr::ModifyFDT(int position, std::string_view new_name, const TImpFieldTable& fields) {
  std::string bytes;
  if (!ReadDirectoryBytes(bytes)) return false;
  const size_t count = (bytes.size() - kDirSignatureSize) / kEntrySize;
  if (position < 1 || static_cast<size_t>(position) > count) {
    ShowErrorAndAbort("DirIndex out of range in TImpFDTMngr.ModifyFDT");
  }
  if (std::string why = CheckTable(fields); !why.empty()) {
    ReportDiagnostic("ModifyFDT: " + why);
    ShowError(kBadTable);
    return false;
  }
  const size_t at = kDirSignatureSize + (position - 1) * kEntrySize;
  TImpFDTDirEntry entry = DecodeEntry(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
  // The name is cut to the capacity the entry can store.
  entry.name = std::string(new_name.substr(0, kTableNameCapacity));
  bytes.replace(at, kEntrySize, EncodeEntry(entry));
  if (!WriteDirectoryBytes(bytes)) return false;
  // The directory entry is already written at this point; a missing table file is reported, not
  // recreated.
  if (!platform::FileExists(TablePath(entry.code))) {
    ShowError(kTableMissing);
    return false;
  }
  return WriteTableFile(entry.code, fields);
}

// Later entries move up one position, so positions held by callers past this one change.
bool TImpFDTMngr::DelFDT(int position) {
  std::string bytes;
  if (!ReadDirectoryBytes(bytes)) return false;
  const size_t count = (bytes.size() - kDirSignatureSize) / kEntrySize;
  if (position < 1 || static_cast<size_t>(position) > count) {
    ShowError("DirIndex out of range in TImpFDTMngr.DelFDT");
    return false;
  }
  const size_t at = kDirSignatureSize + (position - 1) * kEntrySize;
  const uint16_t code = GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
  bytes.erase(at, kEntrySize);
  if (!WriteDirectoryBytes(bytes)) return false;
  std::error_code ec;
  // The entry is removed first; the file is removed afterwards, and a failure to remove it is
  // ignored.
  platform::RemoveFile(TablePath(code), ec);  // a table file that can't go stays
  return true;
}

}  // namespace orv
