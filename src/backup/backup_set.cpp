/*
 * Encodes and decodes the backup set's binary records (signature and directory entries) and the
 * length-prefixed strings inside them. It also checks a signature's bytes and a directory's
 * entries before any copy, and maps archive names to the file groups of a backup kind. It converts
 * dates between Persian and Gregorian date codes and packed DOS times. All work is on bytes in
 * memory. Offsets come from the sgn and entry namespaces; the Get and Put helpers do no bounds
 * checks, so each caller sizes its buffer first.
 */
#include "backup/backup_set.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

namespace orv::backup {

namespace {
// ASCII only; bytes at or above 0x80, such as code-page-1256 letters, are returned unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
}  // namespace

// Little-endian: bytes 0x34 0x12 read as 0x1234. The caller must ensure that at+1 (at+3 for Get32)
// lies inside the span.
uint16_t Get16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t Get32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void Put16(std::span<uint8_t> b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::span<uint8_t> b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The length byte is clamped to the field's capacity and to the bytes that follow it: a length
// byte of 200 in a str[60] reads 60 characters. An offset past the end gives "".
std::string ReadShortString(std::span<const uint8_t> bytes, size_t offset, size_t capacity) {
  if (offset >= bytes.size()) return {};
  size_t length = std::min<size_t>(bytes[offset], capacity);
  length = std::min(length, bytes.size() - offset - 1);
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), length);
}

// Longer text is cut to the capacity, and the unused rest of the field is zeroed, so equal input
// always encodes to equal bytes. The buffer needs offset+1+capacity bytes.
void WriteShortString(std::span<uint8_t> bytes, size_t offset, size_t capacity,
                      std::string_view text) {
  const size_t length = std::min(text.size(), capacity);
  bytes[offset] = static_cast<uint8_t>(length);
  std::copy_n(text.data(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1 + length), capacity - length,
              uint8_t{0});
}

std::vector<uint8_t> EncodeSignature(const TSignature& s) {
  // ParentCount comes from the byte size of the parents vector, so n*69 bytes are always there to
  // copy; anything past 250 records is dropped.
  const size_t n = std::min(s.summary.ParentCount(), kMaxParents);
  std::vector<uint8_t> b(kSignatureFixedSize + kParentRecordSize * n, 0);
  std::span<uint8_t> w(b);
  WriteShortString(w, sgn::kMagic, 10, s.magic);
  Put16(w, sgn::kVolume, s.volume);
  b[sgn::kComplete] = s.complete;
  Put16(w, sgn::kSetId, s.set_id);
  b[sgn::kKind] = s.kind;
  Put16(w, sgn::kDateCode, s.date_code);
  Put32(w, sgn::kEntryCount, s.entry_count);
  Put32(w, sgn::kDataSize, s.data_size);
  b[sgn::kServerKind] = s.server_kind;
  WriteShortString(w, sgn::kServerName, 60, s.server_name);
  WriteShortString(w, sgn::kCentreF, 80, s.centre_f);
  WriteShortString(w, sgn::kCentreE, 80, s.centre_e);
  Put16(w, sgn::kDBID, s.db_id);
  WriteShortString(w, sgn::kEDBName, 60, s.edb_name);
  WriteShortString(w, sgn::kFDBName, 60, s.fdb_name);
  WriteShortString(w, sgn::kDBPath, 255, s.db_path);
  WriteShortString(w, sgn::kDosPath, 255, s.dos_path);
  b[sgn::kIsParent] = s.is_parent;
  Put32(w, sgn::kSpecial, s.special);
  Put32(w, sgn::kRecords, static_cast<uint32_t>(s.summary.records));
  Put32(w, sgn::kLastSearchable, static_cast<uint32_t>(s.summary.last_searchable));
  Put16(w, sgn::kEntryFiles, static_cast<uint16_t>(s.summary.entry_files));
  Put16(w, sgn::kEditFiles, static_cast<uint16_t>(s.summary.edit_files));
  Put16(w, sgn::kRecordSets, static_cast<uint16_t>(s.summary.record_sets));
  Put16(w, sgn::kFields, static_cast<uint16_t>(s.summary.fields));
  Put16(w, sgn::kSearchEntries, static_cast<uint16_t>(s.summary.search_entries));
  b[sgn::kParentCount] = static_cast<uint8_t>(n);
  std::copy_n(s.summary.parents.begin(), n * kParentRecordSize, b.begin() + sgn::kParents);
  return b;
}

TSignatureProblem CheckSignature(std::span<const uint8_t> bytes) {
  if (bytes.size() < kSignatureHeaderSize) return TSignatureProblem::kShort;
  const std::string magic = ReadShortString(bytes, sgn::kMagic, 10);
  // The length byte must be exactly 10; ReadShortString alone would clamp a larger length and
  // still read a matching magic.
  if (bytes[0] != 10 || (magic != kMagic && magic != kOldMagic)) return TSignatureProblem::kMagic;
  const uint8_t kind = bytes[sgn::kKind];
  if (kind != kFullBackup && kind != kDefinitionsBackup) return TSignatureProblem::kKind;
  // The size must match the count byte exactly: with 2 parents, 911 + 138 = 1049 bytes.
  if (bytes.size() < kSignatureFixedSize ||
      bytes.size() != kSignatureFixedSize + kParentRecordSize * bytes[sgn::kParentCount]) {
    return TSignatureProblem::kSize;
  }
  return TSignatureProblem::kNone;
}

TSignature DecodeSignature(std::span<const uint8_t> b) {
  TSignature s;
  // The magic is cleared so that a buffer shorter than the header decodes with an empty magic
  // rather than the default one.
  s.magic.clear();
  if (b.size() < kSignatureHeaderSize) return s;
  s.magic = ReadShortString(b, sgn::kMagic, 10);
  s.volume = Get16(b, sgn::kVolume);
  s.complete = b[sgn::kComplete];
  s.set_id = Get16(b, sgn::kSetId);
  s.kind = b[sgn::kKind];
  s.date_code = Get16(b, sgn::kDateCode);
  s.entry_count = Get32(b, sgn::kEntryCount);
  s.data_size = Get32(b, sgn::kDataSize);
  // A buffer holding the header but not the fixed part keeps only the header fields.
  if (b.size() < kSignatureFixedSize) return s;
  s.server_kind = b[sgn::kServerKind];
  s.server_name = ReadShortString(b, sgn::kServerName, 60);
  s.centre_f = ReadShortString(b, sgn::kCentreF, 80);
  s.centre_e = ReadShortString(b, sgn::kCentreE, 80);
  s.db_id = Get16(b, sgn::kDBID);
  s.edb_name = ReadShortString(b, sgn::kEDBName, 60);
  s.fdb_name = ReadShortString(b, sgn::kFDBName, 60);
  s.db_path = ReadShortString(b, sgn::kDBPath, 255);
  s.dos_path = ReadShortString(b, sgn::kDosPath, 255);
  s.is_parent = b[sgn::kIsParent];
  s.special = Get32(b, sgn::kSpecial);
  s.summary.records = static_cast<int32_t>(Get32(b, sgn::kRecords));
  s.summary.last_searchable = static_cast<int32_t>(Get32(b, sgn::kLastSearchable));
  s.summary.entry_files = static_cast<int16_t>(Get16(b, sgn::kEntryFiles));
  s.summary.edit_files = static_cast<int16_t>(Get16(b, sgn::kEditFiles));
  s.summary.record_sets = static_cast<int16_t>(Get16(b, sgn::kRecordSets));
  s.summary.fields = static_cast<int16_t>(Get16(b, sgn::kFields));
  s.summary.search_entries = static_cast<int16_t>(Get16(b, sgn::kSearchEntries));
  // Only whole records that are there count, however many the count byte claims.
  const size_t n = std::min<size_t>(b[sgn::kParentCount],
                                    (b.size() - kSignatureFixedSize) / kParentRecordSize);
  s.summary.parents.assign(b.begin() + sgn::kParents,
                           b.begin() + static_cast<std::ptrdiff_t>(sgn::kParents +
                                                                   n * kParentRecordSize));
  return s;
}

std::vector<uint8_t> EncodeEntry(const TArchiveEntry& e) {
  std::vector<uint8_t> b(kEntrySize, 0);
  std::span<uint8_t> w(b);
  WriteShortString(w, entry::kName, 12, e.name);
  WriteShortString(w, entry::kSubdir, 30, e.subdir);
  Put32(w, entry::kSize, e.size);
  Put32(w, entry::kPosition, e.position);
  Put32(w, entry::kOffset, e.offset);
  b[entry::kFirst] = e.first;
  Put32(w, entry::kDateTime, e.date_time);
  Put16(w, entry::kAttributes, e.attributes);
  return b;
}

TArchiveEntry DecodeEntry(std::span<const uint8_t, kEntrySize> b) {
  TArchiveEntry e;
  e.name = ReadShortString(b, entry::kName, 12);
  e.subdir = ReadShortString(b, entry::kSubdir, 30);
  e.size = Get32(b, entry::kSize);
  e.position = Get32(b, entry::kPosition);
  e.offset = Get32(b, entry::kOffset);
  e.first = b[entry::kFirst];
  e.date_time = Get32(b, entry::kDateTime);
  e.attributes = Get16(b, entry::kAttributes);
  return e;
}

// Names are 1 to 12 characters of ASCII letters and digits, with at most one dot and no leading
// dot.
bool IsArchiveName(std::string_view name) {
  if (name.empty() || name.size() > 12) return false;
  int dots = 0;
  for (char c : name) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c == '.') {
      ++dots;
    } else if (!alnum) {
      return false;
    }
  }
  return dots <= 1 && name.front() != '.';
}

// The match is exact and case-sensitive; a known field is turned into a path with a forward slash.
std::optional<std::string> EntrySubdirectory(std::string_view field) {
  if (field.empty()) return std::string();
  if (field == "PRNDEF\\") return std::string("PRNDEF/");
  if (field == "DATENT\\") return std::string("DATENT/");
  return std::nullopt;
}

std::optional<TFileGroup> GroupOfEntry(uint8_t kind, const TArchiveEntry& e) {
  // The name is the group's extension, "S" and the archive's number, and the suffix.
  const std::string_view name(e.name);
  std::optional<TFileGroup> found;
  for (const TFileGroup& g : FileGroups(kind)) {
    // The length check keeps rest[0] and rest[1] inside the name.
    if (name.size() < g.extension.size() + 2) continue;
    bool same = true;
    for (size_t i = 0; i < g.extension.size(); ++i) {
      if (Upper(name[i]) != g.extension[i]) same = false;
    }
    const std::string_view rest = name.substr(g.extension.size());
    if (!same || Upper(rest[0]) != 'S' || rest[1] < '0' || rest[1] > '9') continue;
    // The longest extension that fits names the group ("SFFS3" is not "" + "S...").
    if (!found || g.extension.size() > found->extension.size()) found = g;
  }
  // The subdirectory field must equal the group's field exactly; "DEFS1" with field "PRNDEF\" is
  // refused.
  if (!found || e.subdir != found->field) return std::nullopt;
  return found;
}

std::string CheckDirectory(const TSignature& s, uint64_t dir_file_size, uint64_t data_size,
                           std::span<const TArchiveEntry> entries) {
  // The checks run in this order, and the first failure's text is returned.
  if (s.entry_count > kMaxEntries) return "more than 1000 archives";
  // A 126-byte BACK.DIR holds 2 entries, so a signature counting 3 is refused.
  if (s.entry_count > dir_file_size / kEntrySize) return "BACK.DIR holds fewer entries";
  if (s.data_size != data_size) return "BACK.DAT is not of the size the signature records";
  if (entries.size() != s.entry_count) return "BACK.DIR holds fewer entries";
  // The archives lie end to end in BACK.DAT, in the order of BACK.DIR, and fill it: no two
  // entries share a byte, so what is copied out is never more than BACK.DAT holds.
  uint64_t next = 0;
  // The views point at the literals FileGroups returns, so they outlive the loop.
  std::set<std::string_view> groups;
  for (const TArchiveEntry& e : entries) {
    if (!IsArchiveName(e.name)) return "an archive name that the backup never writes";
    if (!EntrySubdirectory(e.subdir)) return "an unknown subdirectory";
    const std::optional<TFileGroup> group = GroupOfEntry(s.kind, e);
    if (!group) return "an archive of no file group of this kind of backup";
    if (!groups.insert(group->pattern).second) return "two archives of one file group";
    if (e.offset != 0 || e.first != 1) return "an archive split over volumes";
    if (e.size == 0) return "an empty archive";
    // The sum is taken in 64 bits, so a position near 2^32 plus a size cannot wrap round into
    // range.
    if (uint64_t{e.position} + e.size > data_size) return "an archive beyond BACK.DAT's end";
    // Example: sizes 100 and 50 need positions 0 and 100, and a 150-byte BACK.DAT.
    if (e.position != next) return "archives that overlap or leave a gap in BACK.DAT";
    next += e.size;
  }
  if (next != data_size) return "BACK.DAT holds more than its archives";
  return {};
}

// Bytes at or above 0x80 are allowed; control bytes, DEL, '/', '\' and ':' are not.
bool IsMemberName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

// Example: "ABC.DEFG" with suffix "_1" loses ".DEF" and becomes "ABCG_1"; a name without a dot
// just gets the suffix.
std::string WithRunSuffix(std::string_view name, std::string_view suffix) {
  std::string out(name);
  const size_t dot = out.find('.');
  if (dot != std::string::npos) out.erase(dot, std::min<size_t>(4, out.size() - dot));
  out += suffix;
  return out;
}

// Both kinds copy DEF, SRC, SFF and PRNDEF; a full backup adds DAT and DATENT\*.EDT after them.
std::vector<TFileGroup> FileGroups(uint8_t kind) {
  std::vector<TFileGroup> g = {
      {"", "*.DEF", "DEF", "", "*.DEF"},
      {"", "*.SRC", "SRC", "", "*.SRC"},
      {"", "*.SFF", "SFF", "", "*.SFF"},
      {"PRNDEF", "*.*", "", "PRNDEF\\", "PRNDEF\\*.*"},
  };
  if (kind == kFullBackup) {
    g.push_back({"", "*.DAT", "DAT", "", "*.DAT"});
    g.push_back({"DATENT", "*.EDT", "EDT", "DATENT\\", "DATENT\\*.EDT"});
  }
  return g;
}

// For a "*.ext" mask the name must be longer than ".ext": "A.def" matches "*.DEF" but ".DEF" does
// not. Any other mask must equal the whole name, ignoring case.
bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  if (mask.size() >= 2 && mask[0] == '*' && mask[1] == '.') {
    const std::string_view ext = mask.substr(1);  // ".DEF"
    if (name.size() <= ext.size()) return false;
    const std::string_view tail = name.substr(name.size() - ext.size());
    for (size_t i = 0; i < ext.size(); ++i) {
      if (Upper(tail[i]) != Upper(ext[i])) return false;
    }
    return true;
  }
  if (name.size() != mask.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (Upper(name[i]) != Upper(mask[i])) return false;
  }
  return true;
}

// Example: extension "SFF", k 12 and suffix ".A01" give "SFFS12.A01".
std::string ArchiveName(std::string_view extension, int k, std::string_view suffix) {
  std::string name = std::string(extension) + "S" + std::to_string(k) + std::string(suffix);
  if (name.size() > 12) name.resize(12);
  return name;
}

// ---- dates ----

uint16_t EncodeDate(const TDate& d) {
  // Each year takes 12 x 31 = 372 slots, so day 31 is accepted in every month. Persian codes run
  // from 372 to 32735; Gregorian codes start at 32736 = 88 x 372, so the two ranges never overlap.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return 0;
  const int within = (d.month - 1) * 31 + (d.day - 1);
  if (d.calendar == TCalendar::kPersian && d.year >= 1321 && d.year <= 1407) {
    // Example: Persian 1402/05/10 gives within = 4 x 31 + 9 = 133 and code 82 x 372 + 133 = 30637.
    return static_cast<uint16_t>((d.year - 1320) * 372 + within);
  }
  if (d.calendar == TCalendar::kGregorian && d.year >= 1942 && d.year <= 2028) {
    return static_cast<uint16_t>(32736 + (d.year - 1941) * 372 + within);
  }
  return 0;
}

// Both bases are multiples of 31 and 372, so code 30637 decodes to day 9 + 1 = 10, month 133 / 31
// + 1 = 5 and year 1320 + 82 = 1402.
TDate DecodeDate(uint16_t code) {
  TDate d;
  if (code == 0) return d;
  d.calendar = code < 32736 ? TCalendar::kPersian : TCalendar::kGregorian;
  d.day = code % 31 + 1;
  d.month = (code % 372) / 31 + 1;
  d.year = (d.calendar == TCalendar::kPersian ? 1320 : 1941) + (code % 32736) / 372;
  return d;
}

// d is the Gregorian day of the year less 79, or less 80 when both years are leap years; it
// becomes the Persian day of the year. Example: 2024-03-20 gives 60 + 20 - 79 = 1, so 1403/1/1.
TDate GregorianToPersian(int gy, int gm, int gd) {
  static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  static constexpr int kBeforeLeap[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  static constexpr int kPersianBefore[] = {0, 31, 62, 93, 124, 155, 186, 216, 246, 276, 306, 336};
  int py = gy - 621;
  const bool g = (gy % 4 == 0 && gy % 100 != 0) || gy % 400 == 0;
  const int y = py - 1;
  const bool p = (y < 1374 && y % 4 == 2) || (y >= 1374 && y % 4 == 3);
  const int month = std::clamp(gm, 1, 12);
  int d = (g ? kBeforeLeap : kBefore)[month - 1] + gd - (p && g ? 80 : 79);
  // A date before the Persian new year falls in the previous Persian year: 2023-03-01 gives -19 +
  // 365 = 346, and the month search below then yields 1401/12/10.
  if (d < 1) {
    py -= 1;
    d += p ? 366 : 365;
  }
  int m = 1;
  // The month is the last one whose days-before count is under d.
  for (int i = 12; i >= 1; --i) {
    if (kPersianBefore[i - 1] < d) {
      m = i;
      break;
    }
  }
  return {py, m, d - kPersianBefore[m - 1], TCalendar::kPersian};
}

uint16_t DateCodeFor(int gy, int gm, int gd) {
  // A Gregorian code is used while the year is 1942..2028; after that the Persian code, and 0 once
  // that is out of range too.
  if (uint16_t code = EncodeDate({gy, gm, gd, TCalendar::kGregorian})) return code;
  TDate p = GregorianToPersian(gy, gm, gd);
  return EncodeDate(p);
}

uint16_t TodayDateCode() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DateCodeFor(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string DateCodeText(uint16_t code) {
  // Gregorian codes are shown in the Persian calendar; 1403/1/1 prints as "1403/ 1/ 1".
  if (code == 0) return "...";
  TDate d = DecodeDate(code);
  if (d.calendar == TCalendar::kGregorian) d = GregorianToPersian(d.year, d.month, d.day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%2d/%2d", d.year, d.month, d.day);
  return text;
}

// Local time, packed as year-1980 (7 bits), month and day in the high word, and hour, minute and
// seconds/2 in the low word, so odd seconds round down. Years before 1980 give 1980/01/01 00:00.
uint32_t ToDosDateTime(int64_t unix_seconds) {
  const auto t = static_cast<std::time_t>(unix_seconds);
  std::tm l{};
  localtime_r(&t, &l);
  if (l.tm_year < 80) return (1u << 21) | (1u << 16);  // 1980/01/01
  const uint32_t date = (static_cast<uint32_t>(l.tm_year - 80) << 9) |
                        (static_cast<uint32_t>(l.tm_mon + 1) << 5) |
                        static_cast<uint32_t>(l.tm_mday);
  const uint32_t time = (static_cast<uint32_t>(l.tm_hour) << 11) |
                        (static_cast<uint32_t>(l.tm_min) << 5) |
                        static_cast<uint32_t>(l.tm_sec / 2);
  return (date << 16) | time;
}

// Zero month or day fields are clamped to 1. tm_isdst -1 lets mktime decide daylight saving for
// the local zone.
int64_t FromDosDateTime(uint32_t dos) {
  std::tm l{};
  const uint32_t date = dos >> 16, time = dos & 0xFFFF;
  l.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
  l.tm_mon = std::clamp(static_cast<int>((date >> 5) & 0x0F), 1, 12) - 1;
  l.tm_mday = std::clamp(static_cast<int>(date & 0x1F), 1, 31);
  l.tm_hour = static_cast<int>((time >> 11) & 0x1F);
  l.tm_min = static_cast<int>((time >> 5) & 0x3F);
  l.tm_sec = static_cast<int>(time & 0x1F) * 2;
  l.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&l));
}

}  // namespace orv::backup
