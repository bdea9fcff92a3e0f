#pragma once
// Which character standard an incoming file's text is written in.
//
// The conversion knows eight ways of reading Persian text: Iran System, Sayeh and Paniz
// (the DOS code pages, letters already in their contextual forms), UTF-8, and the
// converters that reorder and shape logical text from Microsoft Windows (code page 1256),
// Persianized Windows 95 and Persianized CDS-ISIS, and the Pars Azarakhsh segments. Each is
// tried on every piece of text as a model of how the bytes came to be: a byte (or a two-byte
// letter, or a UTF-8 sequence) the standard reads as a Persian letter is as likely as that
// letter is in Persian; a byte it has no character for, a letter in a contextual form its
// neighbours rule out, neighbouring letters left unjoined or a brace inside Persian text is
// unlikely. The standards are ranked by the likelihood of the bytes under each; the best
// one's share of that likelihood is its confidence. Only bytes outside ASCII are evidence:
// a piece of plain ASCII fits every standard and is not judged.
//
// The tables of every standard are the conversion's own: each is read off the converter
// (TImpTextConverter) it names, so the report and the run never disagree on what a byte is.
//
// A survey pass keeps one tally per field (tag) and one for the whole file, and, for ISO
// 2709 files, checks each record's leader position 09 ("a": the record is UCS/UTF-8) against
// what its bytes read as. Memory is bounded: a fixed tally per tag (at most 500 tags) and
// the first records of each disagreement.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/imp_methods.h"
#include "import/imp_record.h"

namespace orv {

enum class TEncoding : uint8_t {
  kIranSystem,
  kSayeh,
  kPaniz,
  kUtf8,
  kWindows,
  kWindows95,
  kCdsIsis,
  kParsAzarakhsh,
};
constexpr size_t kEncodingCount = 8;

struct TEncodingInfo {
  TEncoding encoding;
  std::string_view id;       // for scripts: "iran-system", "utf-8", ...
  std::string_view name;     // English
  std::string_view caption;  // Persian, as the method editor names it
  // The method setting whose converter reads it.
  bool by_content;
  uint8_t standard;  // direction by field
  uint8_t kind;      // direction by content
};
const TEncodingInfo& EncodingInfo(TEncoding encoding);
std::optional<TEncoding> EncodingById(std::string_view id);

// The order of pre-shaped text: logical (first letter first: a right-to-left field) or
// visual (a left-to-right field, turned by the conversion).
enum class TTextOrder : uint8_t { kUnknown, kLogical, kVisual };
std::string_view TextOrderId(TTextOrder order);  // "", "logical", "visual"

// What the bytes are under one standard.
struct TEncodingEvidence {
  uint64_t events = 0;      // characters read: a byte, a two-byte letter, a UTF-8 sequence
  uint64_t letters = 0;     // Persian letters among them
  uint64_t others = 0;      // digits, punctuation and direction marks
  uint64_t undefined = 0;   // bytes the standard has no character for, invalid UTF-8
  uint64_t impossible = 0;  // letters in a contextual form their neighbours rule out
  uint64_t unjoined = 0;    // neighbouring letters left unjoined
  uint64_t shaped = 0;      // letters in a contextual form where base forms are expected
  uint64_t pairs = 0;       // two-byte letters (Sayeh, Paniz)
  uint64_t markers = 0;     // language markers "{" "}" beside Persian text
  double letter_log = 0;    // the sum of the letters' log frequencies
  double log_likelihood = 0;
  TTextOrder order = TTextOrder::kUnknown;
};

// The evidence of some text under every standard. Pre-shaped standards keep both orders
// until the tally is judged.
class TEncodingTally {
 public:
  // One piece of text: a sub-field, or a whole field. Bytes below 20h end a word.
  void AddText(std::string_view bytes);
  // Adds another tally as it is (both orders kept: pieces of one field).
  void Add(const TEncodingTally& other);
  // Adds another tally in the order that fits it best (the fields of a file).
  void AddResolved(const TEncodingTally& other);
  // Bytes outside ASCII seen, and those of them that stand next to a Latin letter (the
  // accents of Latin text: Persian words are written apart from Latin ones).
  uint64_t HighBytes() const { return high_; }
  uint64_t BesideLatin() const { return beside_latin_; }
  bool Empty() const { return high_ == 0; }
  // The evidence under a standard, in the order that fits it best.
  TEncodingEvidence Evidence(TEncoding encoding) const;

 private:
  // What follows from each byte alone (a single-byte standard's character) is kept as a
  // count of each byte outside ASCII and read through every standard's table when the
  // evidence is asked for; what depends on neighbours (two-byte letters, contextual forms,
  // UTF-8 sequences, markers) is kept per standard as it is found.
  struct TDirected {
    uint64_t impossible = 0;
    uint64_t unjoined = 0;
    double log_likelihood = 0;
  };
  struct TPart {
    // Corrections of the counts' reading (a two-byte letter is one character, not two) and,
    // for UTF-8, everything.
    int64_t events = 0;
    int64_t letters = 0;
    int64_t others = 0;
    int64_t undefined = 0;
    uint64_t pairs = 0;
    uint64_t markers = 0;
    double letter_log = 0;
    double log_likelihood = 0;
    std::array<TDirected, 2> directed;  // logical, visual
  };
  void AddParts(const TEncodingTally& other, bool resolved);

  std::array<uint64_t, 128> counts_{};  // bytes 80h..FFh
  std::array<TPart, kEncodingCount> parts_{};
  // Letters of fields added resolved, by the order they read in (logical, visual).
  std::array<std::array<uint64_t, 2>, kEncodingCount> resolved_{};
  // Fields added resolved: their order's evidence, already in parts_.
  bool has_resolved_ = false;
  uint64_t high_ = 0;
  uint64_t beside_latin_ = 0;
};

struct TEncodingScore {
  TEncoding encoding = TEncoding::kIranSystem;
  double probability = 0;
  TEncodingEvidence evidence;
};

struct TEncodingVerdict {
  bool has_text = false;                // bytes outside ASCII were seen
  std::vector<TEncodingScore> ranking;  // best first; empty without text
  TEncoding best = TEncoding::kIranSystem;
  // Standards that read these bytes exactly as likely as the best one (Pars Azarakhsh
  // text without a Latin word is Iran System text byte for byte).
  std::vector<TEncoding> ties;
  double confidence = 0;  // the share of the likelihood of the best one and its ties
  // The share of its characters the best one reads as text; a single-byte standard's
  // characters beside Latin letters count against it.
  double fit = 0;
  uint64_t beside_latin = 0;
  TTextOrder order = TTextOrder::kUnknown;
  // Enough evidence, a clear winner and a good fit: a verdict to warn by.
  bool decided = false;

  const TEncodingScore* Score(TEncoding encoding) const;
  // The best one or one of its ties.
  bool Admits(TEncoding encoding) const;
};
TEncodingVerdict Judge(const TEncodingTally& tally);

// A piece of text as a standard's conversion makes it (UTF-8, logical order): what the
// administrator would see after a run with a method of that standard.
std::string DecodeAs(TEncoding encoding, std::string_view bytes,
                     TTextOrder order = TTextOrder::kLogical);

// ---- the survey's report ----

struct TFieldEncoding {
  uint16_t tag = 0;
  TEncodingVerdict verdict;
  std::string sample;  // the bytes of the field's first piece of text (at most 120)
};

// ISO 2709: the leader's position 09 against the records' bytes.
struct TLeaderCheck {
  static constexpr size_t kKept = 100;
  uint64_t says_utf8 = 0;   // records whose leader says "a"
  uint64_t says_other = 0;  // records whose leader says anything else
  // Records whose leader says UTF-8 and whose bytes are decidedly something else, and the
  // other way round: their numbers (the first kKept, from 1, as a run numbers them), how
  // many, and what most of them read as.
  std::vector<uint64_t> false_utf8;
  uint64_t false_utf8_total = 0;
  std::vector<uint64_t> missed_utf8;
  uint64_t missed_utf8_total = 0;
  std::array<uint64_t, kEncodingCount> false_utf8_reads{};
  bool Lies() const { return false_utf8_total + missed_utf8_total > 0; }
};

struct TEncodingReport {
  TEncodingVerdict file;
  std::vector<TFieldEncoding> fields;  // every tag, in order of first appearance
  bool leaders = false;                // the records had leaders (ISO 2709)
  TLeaderCheck leader;
  // Fields decidedly in another standard than the file's.
  std::vector<uint16_t> disagreeing;

  const TFieldEncoding* Field(uint16_t tag) const;
};

// A verdict in a few words for a grid cell (UTF-8): the standard and the confidence, "؟"
// after an undecided one; "" without text.
std::string VerdictCaption(const TEncodingVerdict& verdict);
// The report as the administrator reads it (UTF-8, one line each): the file's standard,
// the fields that disagree with it, the leaders that do not tell the truth.
std::vector<std::string> ReportNotes(const TEncodingReport& report);

class TEncodingSurvey {
 public:
  // Text is split into pieces at the separator (blank: none); the byte after a separator
  // is the sub-field's identifier, not text.
  explicit TEncodingSurvey(uint8_t separator);
  // The next record, numbered from 1 as the conversion numbers it.
  void AddRecord(const TImpRecord& record);
  uint64_t Records() const { return records_; }
  TEncodingReport Report() const;

 private:
  struct TTag {
    uint16_t tag = 0;
    TEncodingTally tally;
    std::string sample;
  };
  uint8_t separator_;
  uint64_t records_ = 0;
  std::vector<TTag> tags_;
  std::vector<int16_t> index_;  // tag -> place in tags_, -1 when not listed
  bool leaders_ = false;
  TLeaderCheck leader_;
};

// ---- a method against the file ----

// The standard a method's converter reads; a method whose converter copies the bytes as
// they are (UTF-8 or another standard by field, an unknown kind by content) reads text
// that is already Iran System. nullopt never: every method reads some way.
TEncoding MethodEncoding(const TConvMethod& method);
// The method's setting as its editor names it.
std::string MethodSettingCaption(const TConvMethod& method);

struct TMethodEncodingCheck {
  TEncodingReport report;
  TEncoding method = TEncoding::kIranSystem;
  bool warn = false;
  std::string warning;  // the question put before a run (UTF-8), when warn
};

// The first `records` records of the reader (from the top of its file) against the method.
// Warns when the file decidedly reads as another standard and the method's standard is
// unlikely. The reader is left where the pass ended.
TMethodEncodingCheck CheckMethodEncoding(TImpReader& reader, const TConvMethod& method,
                                         size_t records);
constexpr size_t kEncodingCheckRecords = 500;

}  // namespace orv
