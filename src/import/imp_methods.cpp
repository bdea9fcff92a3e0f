/*
 * Stores one kind of import conversion method per file as fixed-size little-endian records, and
 * edits that file by rewriting it whole. EncodeMethod and DecodeMethod map a TConvMethod to and
 * from one record. Names and header text are kept as a length byte followed by a bounded byte
 * area. TImpDefMngr creates the file with just a header record when it is missing. After that,
 * each Count, Read, Insert, Modify or Delete loads the whole file through Load and works on the
 * bytes; Insert, Modify and Delete then write them back through Store. Record 0 is the header, so
 * method positions start at 1.
 */
#include "import/imp_methods.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "journal/journal.h"
#include "platform/files.h"
#include "platform/safe_dir.h"
#include "ui/messages.h"

namespace orv {
namespace {

// Little-endian: 0x1234 puts 0x34 at `at` and 0x12 at `at + 1`. The caller must already have sized
// `out` to hold both bytes.
void PutU16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}
uint16_t GetU16(std::string_view in, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(in[at]) |
                               (static_cast<uint8_t>(in[at + 1]) << 8));
}
// A length byte and at most `capacity` bytes; a length byte above the capacity is taken as
// the capacity.
void PutShortStr(std::string& out, size_t at, std::string_view text, size_t capacity) {
  // A 70-byte name with capacity 60 keeps its first 60 bytes and stores 60 as its length. The rest
  // of the area is left as it was, which is zero in a record fresh from EncodeMethod.
  text = text.substr(0, capacity);
  out[at] = static_cast<char>(text.size());
  std::memcpy(out.data() + at + 1, text.data(), text.size());
}
std::string GetShortStr(std::string_view in, size_t at, size_t capacity) {
  // Clamping keeps a damaged length byte from reading into the next field: a length of 200 with
  // capacity 60 reads only 60 bytes.
  const size_t n = std::min<size_t>(static_cast<uint8_t>(in[at]), capacity);
  return std::string(in.substr(at + 1, n));
}

// The kind's error texts, plus the two name parts that OpName joins into an operation name.
struct TKindTexts {
  const char* creation;
  const char* access;
  const char* manager;
  const char* suffix;
};

// Any kind other than tagged or DBF gets the ISO texts, matching MethodFileName and
// MethodKindName.
TKindTexts Texts(TMethodKind kind) {
  switch (kind) {
    case TMethodKind::kTagged:
      return {"ايجاد فايل تعريف \"روشهاي تبديل فايل Tagged Fromat ميسر نيست.",
              " در دستيابي به فايل تعريف \"روشهاي تبديل فايل Tagged Fromat\".", "TImpTxtDefMngr",
              "TxtDef"};
    case TMethodKind::kDbf:
      return {"ايجاد فايل تعريف \"روشهاي تبديل فايل DBF\" ميسر نيست.",
              " در دستيابي به فايل تعريف \"روشهاي تبديل فايل DBF\".", "TImpDBFDefMngr", "DBFDef"};
    case TMethodKind::kIso:
    default:
      return {"ايجاد فايل تعريف \"روشهاي تبديل فايل ISO\" ميسر نيست.",
              " در دستيابي به فايل تعريف \"روشهاي تبديل فايل ISO\".", "TImpIsoDefMngr", "IsoDef"};
  }
}

}  // namespace

size_t MethodRecordSize(TMethodKind kind) {
  // DBF shares the 89-byte layout with ISO 2709; only tagged text uses 116 bytes.
  return kind == TMethodKind::kTagged ? kTextMethodSize : kIsoMethodSize;
}

std::string MethodFileName(TMethodKind kind) {
  switch (kind) {
    case TMethodKind::kTagged:
      return "TAGTEXT.DEF";
    case TMethodKind::kDbf:
      return "DBF.DEF";
    default:
      return "ISO.DEF";
  }
}

std::string MethodKindName(TMethodKind kind) {
  switch (kind) {
    case TMethodKind::kTagged:
      return "Tagged Format";
    case TMethodKind::kDbf:
      return "DBF";
    default:
      return "ISO 2709";
  }
}

std::string MethodFileHeader(TMethodKind kind) {
  std::string text;
  switch (kind) {
    case TMethodKind::kTagged:
      text = "TIMU Tagged Format Text Files Definiton File";
      break;
    case TMethodKind::kDbf:
      text = "TIMU DBF Import Files Definiton File";
      break;
    default:
      text = "TIMU ISO 2709 Import Files Definiton File";
  }
  // The header fills a whole record, so method n starts at byte n times the record size.
  std::string out(MethodRecordSize(kind), '\0');
  std::memcpy(out.data(), text.data(), text.size());
  out[text.size()] = '\x1A';
  return out;
}

std::string EncodeMethod(const TConvMethod& m) {
  // Starting from zeros leaves every byte not written below at zero, including the reserved tail.
  std::string out(MethodRecordSize(m.kind), '\0');
  if (m.kind == TMethodKind::kTagged) {
    const TTextImportDef& t = m.text;
    PutU16(out, 0, t.Number);
    PutShortStr(out, 2, t.Name, 60);
    PutU16(out, 63, t.HeaderField);
    // HeaderStart holds its length in element 0 and the text after it. The length is clamped to
    // the 20-byte area at 66..85, so the header-lines byte at 86 is never overwritten.
    const size_t n = std::min<size_t>(t.HeaderStart[0], 20);
    out[65] = static_cast<char>(n);
    std::memcpy(out.data() + 66, t.HeaderStart.data() + 1, n);
    out[86] = static_cast<char>(t.HeaderLines);
    out[87] = static_cast<char>(t.TagColumn);
    out[88] = static_cast<char>(t.TagWidth);
    out[89] = static_cast<char>(t.ContentColumn);
    out[90] = static_cast<char>(t.Separator);
    out[91] = static_cast<char>(t.Standard);
    out[92] = static_cast<char>(t.DirByContent);
    out[93] = static_cast<char>(t.ContentKind);
    PutU16(out, 94, t.FieldTable);
  } else {
    const TIsoImportDef& d = m.iso;
    PutU16(out, 0, d.Number);
    PutShortStr(out, 2, d.Name, 60);
    out[63] = static_cast<char>(d.Separator);
    out[64] = static_cast<char>(d.Standard);
    out[65] = static_cast<char>(d.DirByContent);
    out[66] = static_cast<char>(d.ContentKind);
    PutU16(out, 67, d.FieldTable);
  }
  return out;
}

TConvMethod DecodeMethod(TMethodKind kind, std::string_view r) {
  TConvMethod m;
  m.kind = kind;
  // A short record gives back a method with defaults and only the kind set, instead of reading
  // past the view.
  if (r.size() < MethodRecordSize(kind)) return m;
  if (kind == TMethodKind::kTagged) {
    TTextImportDef& t = m.text;
    t.Number = GetU16(r, 0);
    t.Name = GetShortStr(r, 2, 60);
    t.HeaderField = GetU16(r, 63);
    // Mirrors EncodeMethod: the stored length is clamped to 20 before copying, so HeaderStart gets
    // at most 20 text bytes.
    const size_t n = std::min<size_t>(static_cast<uint8_t>(r[65]), 20);
    t.HeaderStart[0] = static_cast<uint8_t>(n);
    std::memcpy(t.HeaderStart.data() + 1, r.data() + 66, n);
    t.HeaderLines = static_cast<uint8_t>(r[86]);
    t.TagColumn = static_cast<uint8_t>(r[87]);
    t.TagWidth = static_cast<uint8_t>(r[88]);
    t.ContentColumn = static_cast<uint8_t>(r[89]);
    t.Separator = static_cast<uint8_t>(r[90]);
    t.Standard = static_cast<uint8_t>(r[91]);
    t.DirByContent = static_cast<uint8_t>(r[92]);
    t.ContentKind = static_cast<uint8_t>(r[93]);
    t.FieldTable = GetU16(r, 94);
  } else {
    TIsoImportDef& d = m.iso;
    d.Number = GetU16(r, 0);
    d.Name = GetShortStr(r, 2, 60);
    d.Separator = static_cast<uint8_t>(r[63]);
    d.Standard = static_cast<uint8_t>(r[64]);
    d.DirByContent = static_cast<uint8_t>(r[65]);
    d.ContentKind = static_cast<uint8_t>(r[66]);
    d.FieldTable = GetU16(r, 67);
  }
  return m;
}

// ---- the manager ----

TImpDefMngr::TImpDefMngr(TMethodKind kind, std::string folder)
    : kind_(kind), folder_(std::move(folder)) {
  // An empty folder stays empty, so Path() is then the bare file name.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  // Every later operation tests ready_ first and returns its failure value without a message when
  // opening or creating failed.
  ready_ = Open();
}

std::string TImpDefMngr::Path() const { return folder_ + MethodFileName(kind_); }

bool TImpDefMngr::Open() {
  std::error_code ec;
  // This only tests that the file can be opened for reading; the handle is not kept past this
  // function.
  platform::File f = platform::OpenEntryRead(Path(), ec);
  if (f.IsOpen()) return true;
  // A missing file is created holding only the header record, with its folder made first. Any
  // other error is shown with its number.
  if (ec.value() == ENOENT) {
    const std::string header = MethodFileHeader(kind_);
    std::error_code wec;
    if (platform::EnsureDirectory(folder_, wec) &&
        platform::WriteFileAtomically(Path(), header.data(), header.size(), wec)) {
      return true;
    }
    ShowError(Texts(kind_).creation);
    return false;
  }
  ShowError("خطاي شماره " + std::to_string(ec.value()) + Texts(kind_).access);
  return false;
}

bool TImpDefMngr::Load(std::string& bytes) {
  std::error_code ec;
  // A method file of 249 listed methods is below 30 KB; a much larger one is no method file.
  auto data = platform::ReadWholeEntry(Path(), ec, 16u << 20);
  if (!data) {
    ShowError("خطاي شماره " + std::to_string(ec.value()) + Texts(kind_).access);
    return false;
  }
  const size_t size = MethodRecordSize(kind_);
  bytes.assign(reinterpret_cast<const char*>(data->data()), data->size());
  // Drops a trailing partial record: with 89-byte records, 277 bytes become 267, which is the
  // header and two methods.
  bytes.resize(bytes.size() / size * size);
  // An empty file reads as a lone header record, so position checks and Count treat it as holding
  // no methods.
  if (bytes.empty()) bytes = MethodFileHeader(kind_);
  return true;
}

bool TImpDefMngr::Store(const std::string& bytes) {
  std::error_code ec;
  if (platform::WriteFileAtomically(Path(), bytes.data(), bytes.size(), ec)) {
    // Each save is recorded in the journal under this path, whether it succeeded or failed.
    journal::RecordWork("import methods save", Path(), journal::kDone);
    return true;
  }
  const std::string text = "خطاي شماره " + std::to_string(ec.value()) + Texts(kind_).access;
  journal::RecordWork("import methods save", Path(), journal::kFailed, text);
  ShowError(text);
  return false;
}

std::string TImpDefMngr::OpName(const char* op) const {
  const TKindTexts t = Texts(kind_);
  // For the ISO kind and op "Ins" this gives "TImpIsoDefMngr.InsIsoDef".
  return std::string(t.manager) + "." + op + t.suffix;
}

bool TImpDefMngr::PositionError(const char* op) {
  ShowError("Pos out of range in \"" + OpName(op) + "\".");
  return false;
}

int TImpDefMngr::Count() {
  std::string bytes;
  if (!ready_ || !Load(bytes)) return 0;
  // Subtracts the header record. Load never yields less than one record, so a loaded file counts 0
  // or more.
  return static_cast<int>(bytes.size() / MethodRecordSize(kind_)) - 1;
}

bool TImpDefMngr::Read(int position, TConvMethod& method) {
  // Reset before any failure path, so a false return leaves defaults carrying the manager's kind.
  method = TConvMethod{};
  method.kind = kind_;
  std::string bytes;
  if (!ready_ || !Load(bytes)) return false;
  const size_t size = MethodRecordSize(kind_);
  const int records = static_cast<int>(bytes.size() / size);
  // Valid positions run from 1 to records - 1; a header plus two methods (3 records) accepts 1 and
  // 2. Only the ISO kind shows a message here.
  if (position < 1 || position >= records) {
    if (kind_ == TMethodKind::kIso) {
      ShowSystemError("IsoDefIndex out of range in \"TImpIsoDefMngr.ReadIsoDef\"");
    }
    return false;
  }
  method = DecodeMethod(kind_, std::string_view(bytes).substr(position * size, size));
  return true;
}

bool TImpDefMngr::Insert(int position, const TConvMethod& method) {
  std::string bytes;
  if (!ready_ || !Load(bytes)) return false;
  const size_t size = MethodRecordSize(kind_);
  // Unlike Modify and Delete, the position may equal the record count, which appends. With 3
  // records, position 3 inserts at byte 3 * size, the end.
  if (position < 1 || static_cast<size_t>(position) * size > bytes.size()) {
    return PositionError("Ins");
  }
  TConvMethod m = method;
  // The record is encoded with the manager's kind whatever the caller set, so its size matches the
  // file's records.
  m.kind = kind_;
  bytes.insert(position * size, EncodeMethod(m));
  return Store(bytes);
}

bool TImpDefMngr::Modify(int position, const TConvMethod& method) {
  std::string bytes;
  if (!ready_ || !Load(bytes)) return false;
  const size_t size = MethodRecordSize(kind_);
  // The position must name an existing method record, and 0 is refused so the header is never
  // overwritten.
  if (position < 1 || static_cast<size_t>(position) * size >= bytes.size()) {
    return PositionError("Modify");
  }
  TConvMethod m = method;
  m.kind = kind_;
  bytes.replace(position * size, size, EncodeMethod(m));
  return Store(bytes);
}

bool TImpDefMngr::Delete(int position) {
  std::string bytes;
  if (!ready_ || !Load(bytes)) return false;
  const size_t size = MethodRecordSize(kind_);
  // Same bounds as Modify: the header cannot be deleted, and positions past the last record are
  // refused.
  if (position < 1 || static_cast<size_t>(position) * size >= bytes.size()) {
    return PositionError("Del");
  }
  bytes.erase(position * size, size);
  return Store(bytes);
}

std::optional<std::vector<TConvMethod>> TImpDefMngr::ReadAll() {
  std::string bytes;
  if (!ready_ || !Load(bytes)) return std::nullopt;
  const size_t size = MethodRecordSize(kind_);
  std::vector<TConvMethod> out;
  // Starts one record in to skip the header. The condition also passes over any trailing bytes
  // shorter than a record.
  for (size_t at = size; at + size <= bytes.size(); at += size) {
    out.push_back(DecodeMethod(kind_, std::string_view(bytes).substr(at, size)));
  }
  return out;
}

std::optional<TConvMethod> TImpDefMngr::Find(uint16_t number) {
  // Decodes the whole file, then returns the first method whose number matches; a later duplicate
  // is never reached.
  auto all = ReadAll();
  if (!all) return std::nullopt;
  for (const TConvMethod& m : *all) {
    if (m.Number() == number) return m;
  }
  return std::nullopt;
}

}  // namespace orv
