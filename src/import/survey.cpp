/*
 * Gathers, over every record a reader hands out, which tags occur, whether a tag repeats within a
 * record, and which sub-field identifiers follow the separator. It then turns them into field
 * entries with generated or supplied names. Each tag keeps a bit set in which bit k stands for the
 * character '@'+k: bit 0 for "@", bit 1 for "A", up to bit 26 for "Z". index_ has one slot for
 * each possible 16-bit tag, so finding a tag's place takes one lookup. SurveyReader rewinds the
 * reader and feeds each record to both this survey and the encoding survey.
 */
#include "import/survey.h"

#include <optional>

#include "text/text_helpers.h"

namespace orv {
namespace {

constexpr size_t kNameCapacity = 30;

bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

uint8_t AsciiUpper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

}  // namespace

TFieldSurvey::TFieldSurvey(uint8_t separator) : separator_(separator), index_(65536, -1) {}

void TFieldSurvey::AddRecord(const TImpRecord& record) {
  ++records_;
  const size_t n = record.dir.size();
  size_t i = 0;
  // Entries are taken in runs of equal consecutive tags, and the bits of every field in a run go
  // to one tag.
  while (i < n) {
    const uint16_t tag = record.dir[i].tag;
    size_t j = i;
    uint32_t set = 1;
    for (; j < n && record.dir[j].tag == tag; ++j) {
      const TImpDirEntry& e = record.dir[j];
      if (separator_ == kNoSeparator || e.length <= 1) continue;
      const auto* p = reinterpret_cast<const uint8_t*>(record.data.data()) + e.start;
      // Stops one byte short, so a separator in a field's last byte adds nothing. With separator
      // '^', the bytes "^b" set bit 'B'-'@' = 2.
      for (size_t k = 0; k + 1 < e.length; ++k) {
        if (p[k] == separator_ && IsAsciiLetter(p[k + 1])) {
          set |= 1u << (AsciiUpper(p[k + 1]) - '@');
        }
      }
    }
    const bool repeated = j - i > 1;
    int16_t at = index_[tag];
    // Once kImpMaxFields tags are listed, new tags are not listed: their index stays -1 and their
    // repeats and sub-fields are dropped.
    if (at < 0 && tags_.size() < kImpMaxFields) {
      at = static_cast<int16_t>(tags_.size());
      index_[tag] = at;
      tags_.push_back({tag, false, 1});
    }
    if (at >= 0) {
      tags_[at].repeatable = tags_[at].repeatable || repeated;
      tags_[at].set |= set;
    }
    i = j;
  }
}

std::vector<TImportFieldEntry> TFieldSurvey::Fields(
    const std::function<std::string(uint16_t)>& name_of) const {
  std::vector<TImportFieldEntry> out;
  out.reserve(tags_.size());
  for (const TTag& t : tags_) {
    TImportFieldEntry f;
    f.fld_Tag = t.tag;
    std::string name = name_of ? name_of(t.tag) : std::string();
    f.fld_Name = name.empty() ? GeneratedFieldName(t.tag) : name.substr(0, kNameCapacity);
    f.fld_Repeatable = t.repeatable ? 1 : 0;
    f.fld_Dir = 0;
    f.fld_SubFieldSet = t.set;
    f.fld_RightSubFieldSet = 0;
    // The set always has bit 0, so the last sub-field is at least "@".
    for (int k = 26; k >= 0; --k) {
      if (t.set & (1u << k)) {
        f.fld_LastSubField = static_cast<uint8_t>('@' + k);
        break;
      }
    }
    for (int k = 0; k <= 26; ++k) {
      if (!(t.set & (1u << k))) continue;
      TImportSubFieldEntry s;
      s.sf_Char = static_cast<uint8_t>('@' + k);
      s.sf_Name = GeneratedSubFieldName(s.sf_Char);
      s.sf_Dir = 0;
      f.SubFields.push_back(std::move(s));
    }
    out.push_back(std::move(f));
  }
  return out;
}

// The name is kNameMark, the caption, then the tag's digits from NumberToDosDigits reversed, all
// cut to 30 bytes.
std::string GeneratedFieldName(uint16_t tag) {
  static constexpr char kCaption[] = "\xEA\xFE\xF3\xA2\x20\xAA\xF5\x91\xA4\xF9\x20";
  std::string name = std::string(1, kNameMark) + kCaption + ReverseText(NumberToDosDigits(tag));
  return name.substr(0, kNameCapacity);
}

std::string GeneratedSubFieldName(uint8_t id) {
  static constexpr char kCaption[] = "\xEA\xFE\xF3\xA2\x20\x9B\xA5\xFE\xFC\x20";
  // The identifier "@" is written as "*" in the name.
  return std::string(1, kNameMark) + kCaption + static_cast<char>(id == '@' ? '*' : id);
}

std::optional<TSurveyResult> SurveyReader(TImpReader& reader, uint8_t separator,
                                          const std::function<std::string(uint16_t)>& name_of) {
  if (!reader.Rewind()) return std::nullopt;
  TFieldSurvey survey(separator);
  TEncodingSurvey encoding(separator);
  TImpRecord record;
  // The loop stops at the first result that is not a record, so a failed read ends the pass with
  // the records counted so far.
  while (reader.Next(record) == TReadResult::kRecord) {
    survey.AddRecord(record);
    encoding.AddRecord(record);
  }
  TSurveyResult result;
  result.records = survey.Records();
  result.fields = survey.Fields(name_of);
  result.encoding = encoding.Report();
  return result;
}

}  // namespace orv
