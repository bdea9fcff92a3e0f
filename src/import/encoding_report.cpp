/*
 * Estimates which character standard produced the high bytes of imported text and, for shaped
 * standards, which text order. TEncodingTally scores text against each standard as sums of log
 * likelihoods. It scores UTF-8 directly, scores single-byte standards from raw byte counts later
 * in Evidence, and checks the contextual forms of shaped standards between neighbours in both
 * logical and visual order. Judge turns a tally into a ranking with normalised probabilities and a
 * decision. TEncodingSurvey keeps one tally per field tag and checks record leaders, and
 * CheckMethodEncoding runs a survey over a reader to warn when a method's standard is all but
 * ruled out.
 */
#include "import/encoding_report.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "import/method_list.h"
#include "text/display_text.h"
#include "text/import_text.h"
#include "text/server_tables.h"
#include "text/unicode_cnv.h"

namespace orv {
namespace {

namespace st = server_text;

// EncodingInfo and Reading index by the enum value, so each entry must stand at the position of
// its encoding. The byte readings of every entry except UTF-8 come from a converter built with its
// standard, content flag and kind.
constexpr std::array<TEncodingInfo, kEncodingCount> kInfo = {{
    {TEncoding::kIranSystem, "iran-system", "Iran System", "ايران سيستم(تيمو)", false,
     kStandardIranSystem, 0},
    {TEncoding::kSayeh, "sayeh", "Sayeh", "سايه", false, kStandardSayeh, 0},
    {TEncoding::kPaniz, "paniz", "Paniz", "پانيذ", false, kStandardPaniz, 0},
    {TEncoding::kUtf8, "utf-8", "UTF-8", "UTF-8", true, 0, kContentUnicode},
    {TEncoding::kWindows, "windows-1256", "Microsoft Windows (1256)", "ويندوز مايکروسافت", true,
     0, kContentWindows},
    {TEncoding::kWindows95, "windows-95", "Persianized Windows 95", "ويندوز 95 فارسي شده", true,
     0, kContentWindows95},
    {TEncoding::kCdsIsis, "cds-isis", "Persianized CDS-ISIS", "CDS-ISIS فارسي شده", true, 0,
     kContentCdsIsis},
    {TEncoding::kParsAzarakhsh, "pars-azarakhsh", "Pars Azarakhsh", "پارس آذرخش", true, 0,
     kContentParsAzarakhsh},
}};

// ---- the model ----

// How likely each kind of character is in Persian text, beside the letters' own shares.
const double kLogLetterShare = std::log(0.9);
// Each constant is the log of a probability added once per event of its kind, so a tally's score
// is a plain sum; a letter adds kLogLetterShare plus its own share.
const double kLogOther = std::log(0.01);        // a digit, a punctuation mark, a direction mark
const double kLogUndefined = std::log(0.0001);  // a byte the standard has no character for
const double kLogImpossible = std::log(0.02);   // a contextual form its neighbours rule out
const double kLogUnjoined = std::log(0.15);     // two letters that would join, apart
const double kLogShaped = std::log(0.3);        // a contextual form in text to be shaped
// Braces are scored under every standard: Pars Azarakhsh takes them as markers, and the rest take
// the far lower stray-brace value.
const double kLogMarker = std::log(0.05);       // "{" "}" in Pars Azarakhsh text
const double kLogStrayBrace = std::log(0.002);  // the same in any other text

// Letters of Persian text, per ten thousand (a letter's forms and spellings count as it).
struct TLetterShare {
  char16_t letter;
  int share;
};
// The shares are per ten thousand but need not sum to it, since LetterLog divides by their own
// total.
constexpr TLetterShare kLetterShares[] = {
    {u'\u0627', 1140}, {u'\u06CC', 900}, {u'\u064A', 900}, {u'\u0649', 900}, {u'\u0631', 660},
    {u'\u0646', 600},  {u'\u062F', 580}, {u'\u0647', 580}, {u'\u0648', 560}, {u'\u0645', 500},
    {u'\u062A', 450},  {u'\u0628', 400}, {u'\u0633', 310}, {u'\u06A9', 290}, {u'\u0643', 290},
    {u'\u0634', 230},  {u'\u0644', 230}, {u'\u0632', 170}, {u'\u06AF', 130}, {u'\u0641', 120},
    {u'\u062E', 110},  {u'\u0639', 110}, {u'\u0642', 100}, {u'\u062C', 90},  {u'\u0622', 80},
    {u'\u062D', 80},   {u'\u067E', 70},  {u'\u0635', 60},  {u'\u0686', 50},  {u'\u0637', 40},
    {u'\u063A', 30},   {u'\u0630', 30},  {u'\u0636', 20},  {u'\u062B', 15},  {u'\u0626', 15},
    {u'\u0638', 12},   {u'\u0698', 8},   {u'\u0621', 6},   {u'\u0623', 5},   {u'\u0624', 3},
    {u'\u0629', 3},    {u'\u0625', 2},
};

// The log share of a letter (U+0600 block), or 0 when it is no Persian letter.
double LetterLog(char16_t c) {
  // Built once: each listed letter gets the log of its share over the total, and unlisted code
  // points in the block stay 0. U+064A, U+0649 and U+0643 are left out of the total, so each
  // spelling gets the letter's full share without counting it twice.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    double total = 0;
    // Spellings of one letter share its count once.
    for (const TLetterShare& s : kLetterShares) {
      if (s.letter != u'\u064A' && s.letter != u'\u0649' && s.letter != u'\u0643') total += s.share;
    }
    for (const TLetterShare& s : kLetterShares) {
      t[s.letter - 0x0600] = std::log(s.share / total);
    }
    return t;
  }();
  // 0 doubles as "no letter", because every real entry is the log of a share below 1 and so
  // negative.
  if (c < 0x0600 || c > 0x06FF) return 0;
  return table[c - 0x0600];
}

enum : uint8_t { kCharLetter, kCharOther, kCharUndefined };

// What one byte of the stored code page is.
struct TStoredChar {
  uint8_t kind = kCharUndefined;
  double letter_log = 0;  // letters
};

// Sorts one stored byte into letter, other or undefined, and gives a letter its log share.
// Persian-class bytes whose Unicode has no listed share fall through to the check for other
// characters.
TStoredChar ClassifyStored(uint8_t s) {
  TStoredChar c;
  if (s == 0xF2 || s == 0xB7) {  // lam-alef
    c.kind = kCharLetter;
    c.letter_log = LetterLog(u'\u0644');
    return c;
  }
  if (s >= 0x80 && s <= 0x89) {
    c.kind = kCharOther;
    return c;
  }
  const char16_t u = TUnicodeCnv::ServerCharToUnicode(s);
  if (st::kClass[s] == st::kPersianLetter && LetterLog(u) != 0) {
    c.kind = kCharLetter;
    c.letter_log = LetterLog(u);
    return c;
  }
  // Other characters are the Arabic comma, semicolon, question mark and tatweel, plus printable
  // ASCII; anything else stays undefined.
  if (u == u'\u060C' || u == u'\u061B' || u == u'\u061F' || u == u'\u0640' ||
      (s > 0x20 && s < 0x7F)) {
    c.kind = kCharOther;
  }
  return c;
}

// ---- contextual forms of the stored code page ----

enum : uint8_t {
  kFormJoinsNext = 1u << 0,      // a form joined to the next letter
  kFormJoinsPrevious = 1u << 1,  // a form joined to the previous letter
  kFormApartBefore = 1u << 2,    // a form not joined to the previous letter
  kFormApartAfter = 1u << 3,     // the form of a letter that could join the next, apart
  kFormCanJoinPrevious = 1u << 4,
  kFormMayJoinNext = 1u << 5,    // may stand before a form joined to the previous letter
  kFormLetter = 1u << 6,
};

// The forms of every byte of the stored code page, read off its letter-form maps: the forms
// joined to the next letter are what the map into them makes, with their own forms joined
// to the previous letter (the medial forms).
const std::array<uint8_t, 256>& Forms() {
  // First pass: each byte that kJoinedToNext maps elsewhere marks its image as joined to the next
  // letter. Second pass: those images' kJoinedToPrevious images, the medial forms, are marked too.
  // The table is built once and shared.
  static const std::array<uint8_t, 256> forms = [] {
    std::array<bool, 256> next{};
    for (int c = 0; c < 256; ++c) {
      if (st::kJoinedToNext[c] != c) next[st::kJoinedToNext[c]] = true;
    }
    for (int c = 0; c < 256; ++c) {
      if (next[c] && st::kJoinedToPrevious[c] != c) next[st::kJoinedToPrevious[c]] = true;
    }
    std::array<uint8_t, 256> f{};
    for (int c = 0; c < 256; ++c) {
      const auto b = static_cast<uint8_t>(c);
      uint8_t v = 0;
      if (next[c]) v |= kFormJoinsNext;
      // A map that changes a byte shows the byte has that other form. A byte kNotJoinedToPrevious
      // changes is joined to the previous letter, and one kJoinedToPrevious changes stands apart
      // from it.
      if (st::kNotJoinedToPrevious[b] != b) v |= kFormJoinsPrevious;
      if (st::kJoinedToPrevious[b] != b) v |= kFormApartBefore;
      if (st::kSets[b] & st::kBreaksJoin) v |= kFormApartAfter;
      if (st::kSets[b] & st::kCanJoinPrevious) v |= kFormCanJoinPrevious;
      if ((st::kSets[b] & st::kJoinsNext) && !(st::kSets[b] & st::kBreaksJoin)) {
        v |= kFormMayJoinNext;
      }
      // Four Persian-class bytes are kept out of kFormLetter, so they never close an unjoined pair
      // or count as shaped.
      if (st::kClass[b] == st::kPersianLetter && b != 0x03 && b != 0x06 && b != 0xD2 &&
          b != 0x8B) {
        v |= kFormLetter;
      }
      f[static_cast<size_t>(c)] = v;
    }
    return f;
  }();
  return forms;
}

struct TFormCounts {
  std::array<uint64_t, 2> impossible{};  // logical, visual
  std::array<uint64_t, 2> unjoined{};
};

// One neighbourhood, x before y in reading order, by their forms (0 stands for none: a byte
// below 20h, or the text's edge): bits 0-1 the impossible forms, bit 2 an unjoined pair.
constexpr uint8_t NeighbourCounts(uint8_t fx, uint8_t fy) {
  // For example, if x joins the next letter but y cannot join a previous one, that is one
  // impossible form. If y also joins its previous letter while x may not join the next, that is a
  // second, and the count of 2 still fits in bits 0-1.
  uint8_t impossible = 0;
  if ((fx & kFormJoinsNext) && (!(fy & kFormCanJoinPrevious) || (fy & kFormApartBefore))) {
    ++impossible;
  }
  if ((fy & kFormJoinsPrevious) && !(fx & kFormMayJoinNext)) ++impossible;
  // A pair is unjoined when x breaks the join but y is a letter that could have joined the
  // previous one.
  const bool unjoined =
      (fx & kFormApartAfter) && (fy & kFormLetter) && (fy & kFormCanJoinPrevious);
  return static_cast<uint8_t>(impossible | (unjoined ? 4 : 0));
}

// Both orders of every pair of forms: logical in the low nibble, visual in the high one.
const std::array<uint8_t, 128 * 128>& Neighbours() {
  // Every flag lies in bits 0 to 6, so forms index a 128 by 128 table. Entry a*128+b holds
  // a-before-b in the low nibble and b-before-a in the high nibble, so one lookup scores logical
  // and visual reading together.
  static const std::array<uint8_t, 128 * 128> table = [] {
    std::array<uint8_t, 128 * 128> t{};
    for (int a = 0; a < 128; ++a) {
      for (int b = 0; b < 128; ++b) {
        t[static_cast<size_t>(a * 128 + b)] = static_cast<uint8_t>(
            NeighbourCounts(static_cast<uint8_t>(a), static_cast<uint8_t>(b)) |
            (NeighbourCounts(static_cast<uint8_t>(b), static_cast<uint8_t>(a)) << 4));
      }
    }
    return t;
  }();
  return table;
}

// The stored bytes read in both orders at once.
TFormCounts CheckForms(const uint8_t* t, size_t n) {
  const std::array<uint8_t, 256>& f = Forms();
  const std::array<uint8_t, 128 * 128>& pairs = Neighbours();
  TFormCounts c;
  uint64_t imp0 = 0, unj0 = 0, imp1 = 0, unj1 = 0;
  // Unpacks one table entry: bits 0-1 and bit 2 are for logical order, bits 4-5 and bit 6 for
  // visual order.
  auto count = [&](uint8_t v) {
    imp0 += v & 3u;
    unj0 += (v >> 2) & 1u;
    imp1 += (v >> 4) & 3u;
    unj1 += (v >> 6) & 1u;
  };
  // Starting from form 0 checks the first byte against the text's edge; bytes below 20h also
  // become 0, so they break the text like an edge.
  size_t previous = 0;  // the form of the byte before (0: none)
  for (size_t k = 0; k < n; ++k) {
    const size_t form = t[k] < 0x20 ? 0 : f[t[k]];
    count(pairs[previous * 128 + form]);
    previous = form;
  }
  // Pairs the last byte with the far edge, form 0.
  count(pairs[previous * 128]);
  c.impossible = {imp0, imp1};
  c.unjoined = {unj0, unj1};
  return c;
}

// A single-byte standard's reading of every byte, read off its converter.
struct TByteReading {
  bool pre_shaped = false;  // letters come in their contextual forms
  std::array<uint8_t, 256> stored{};
  std::array<uint8_t, 256> kind{};
  std::array<double, 256> log{};     // the event's log likelihood
  std::array<double, 256> letter{};  // a letter's log share
  std::array<uint8_t, 256> pair_first{};  // the letter a pair becomes; 0: starts no pair
  std::array<bool, 256> pair_second{};
  bool pairs = false;
  std::array<bool, 256> shaped{};  // a letter in a contextual form (text to be shaped)
};

const TByteReading& Reading(TEncoding e) {
  // Built once for every standard except UTF-8, whose slot stays empty; callers must rule out
  // UTF-8 before asking for a reading.
  static const std::array<std::unique_ptr<TByteReading>, kEncodingCount> readings = [] {
    std::array<std::unique_ptr<TByteReading>, kEncodingCount> out;
    for (const TEncodingInfo& info : kInfo) {
      if (info.encoding == TEncoding::kUtf8) continue;
      auto r = std::make_unique<TByteReading>();
      TImpTextConverter cnv(info.standard, info.by_content, info.kind);
      r->pre_shaped = info.encoding == TEncoding::kIranSystem ||
                      info.encoding == TEncoding::kSayeh || info.encoding == TEncoding::kPaniz ||
                      info.encoding == TEncoding::kParsAzarakhsh;
      for (int b = 0; b < 256; ++b) {
        r->stored[b] = static_cast<uint8_t>(b);
        // Bytes below 80h keep their own value in stored; their other entries are never used.
        if (b < 0x80) continue;
        // Each high byte is converted alone. An empty result marks a byte the converter consumes
        // without output; it is stored as 01h, so CheckForms treats it as below 20h.
        const std::string out1 = cnv.Convert(1, std::string(1, static_cast<char>(b)), 1);
        if (out1.empty()) {
          // A direction mark or a joiner: the converter uses it and drops it.
          r->stored[b] = 0x01;
          r->kind[b] = kCharOther;
          r->log[b] = kLogOther;
          continue;
        }
        const auto s = static_cast<uint8_t>(out1[0]);
        r->stored[b] = s;
        // Shaped means the converter gave a letter in a joined contextual form, which CDS-ISIS
        // text is not expected to hold.
        r->shaped[b] = (Forms()[s] & kFormLetter) &&
                       (Forms()[s] & (kFormJoinsNext | kFormJoinsPrevious));
        const TStoredChar c = ClassifyStored(s);
        r->kind[b] = c.kind;
        r->letter[b] = c.letter_log;
        r->log[b] = c.kind == kCharLetter  ? kLogLetterShare + c.letter_log
                    : c.kind == kCharOther ? kLogOther
                                           : kLogUndefined;
      }
      // Sayeh and Paniz write some letters as two bytes, so every pair of high bytes the converter
      // turns into one byte is recorded. pair_first keeps, for each first byte, the output of the
      // last such pair found; pair_second only says a byte can close some pair.
      if (info.encoding == TEncoding::kSayeh || info.encoding == TEncoding::kPaniz) {
        std::string two(2, '\0');
        for (int a = 0x80; a < 256; ++a) {
          for (int b = 0x80; b < 256; ++b) {
            two[0] = static_cast<char>(a);
            two[1] = static_cast<char>(b);
            const std::string out2 = cnv.Convert(1, two, 1);
            if (out2.size() == 1) {
              r->pair_first[a] = static_cast<uint8_t>(out2[0]);
              r->pair_second[b] = true;
              r->pairs = true;
            }
          }
        }
      }
      out[static_cast<size_t>(info.encoding)] = std::move(r);
    }
    return out;
  }();
  return *readings[static_cast<size_t>(e)];
}

// ---- UTF-8 ----

// The length of the well-formed UTF-8 sequence at p (its code point in `cp`), or 0.
size_t Utf8Sequence(const uint8_t* p, size_t avail, uint32_t& cp) {
  // Lead bytes C2h-DFh, E0h-EFh and F0h-F4h start sequences of 2, 3 and 4 bytes; C0h, C1h,
  // continuation bytes and F5h and above give 0. For example, E2 80 94 gives code point 2014h and
  // length 3.
  const uint8_t b = p[0];
  size_t n = 0;
  uint32_t min = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1F;
    min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0F;
    min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (n > avail) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  // The minimum rejects overlong forms; for example, E0 80 80 decodes to 0, which is below 800h.
  // Surrogates and values past 10FFFFh are refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Iran System, Sayeh, Paniz and Pars Azarakhsh text comes with its letters shaped.
bool IsPre(TEncoding e) { return e != TEncoding::kUtf8 && Reading(e).pre_shaped; }

}  // namespace

const TEncodingInfo& EncodingInfo(TEncoding encoding) {
  return kInfo[static_cast<size_t>(encoding)];
}

std::optional<TEncoding> EncodingById(std::string_view id) {
  for (const TEncodingInfo& info : kInfo) {
    if (info.id == id) return info.encoding;
  }
  return std::nullopt;
}

std::string_view TextOrderId(TTextOrder order) {
  switch (order) {
    case TTextOrder::kLogical:
      return "logical";
    case TTextOrder::kVisual:
      return "visual";
    default:
      return "";
  }
}

// ---- the tally ----

void TEncodingTally::AddText(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  uint64_t high = 0;
  uint64_t braces = 0;
  uint64_t beside_latin = 0;
  auto latin = [&](size_t k) {
    return k < n && ((p[k] >= 'A' && p[k] <= 'Z') || (p[k] >= 'a' && p[k] <= 'z'));
  };
  // The first pass counts high bytes, braces, and high bytes with an ASCII letter on either side.
  for (size_t i = 0; i < n; ++i) {
    if (p[i] >= 0x80) {
      ++high;
      if (latin(i + 1) || (i > 0 && latin(i - 1))) ++beside_latin;
    } else if (p[i] == '{' || p[i] == '}') {
      ++braces;
    }
  }
  // Text with no high byte leaves the tally untouched, braces included.
  if (high == 0) return;
  high_ += high;
  beside_latin_ += beside_latin;
  for (size_t i = 0; i < n; ++i) {
    // Raw counts of high bytes are kept so that Evidence can score them under each single-byte
    // standard later.
    if (p[i] >= 0x80) ++counts_[p[i] - 0x80];
  }

  // Markers: Pars Azarakhsh switches language with them, other text has no use for them.
  for (const TEncodingInfo& info : kInfo) {
    TPart& part = parts_[static_cast<size_t>(info.encoding)];
    part.markers += braces;
    part.log_likelihood += static_cast<double>(braces) *
                           (info.encoding == TEncoding::kParsAzarakhsh ? kLogMarker : kLogStrayBrace);
  }

  // UTF-8: a character is a whole sequence.
  {
    TPart& part = parts_[static_cast<size_t>(TEncoding::kUtf8)];
    // ASCII bytes are no events for UTF-8. Each malformed byte is one undefined event, and the
    // scan resumes at the next byte.
    for (size_t i = 0; i < n;) {
      if (p[i] < 0x80) {
        ++i;
        continue;
      }
      ++part.events;
      uint32_t cp = 0;
      const size_t len = Utf8Sequence(p + i, n - i, cp);
      if (len == 0) {
        ++part.undefined;
        part.log_likelihood += kLogUndefined;
        ++i;
        continue;
      }
      // Code points past FFFFh, and those with no listed share, count as other characters.
      const double letter = cp <= 0xFFFF ? LetterLog(static_cast<char16_t>(cp)) : 0;
      if (letter != 0) {
        ++part.letters;
        part.letter_log += letter;
        part.log_likelihood += kLogLetterShare + letter;
      } else {
        ++part.others;
        part.log_likelihood += kLogOther;
      }
      i += len;
    }
  }

  // Contextual forms: Iran System and Pars Azarakhsh text as it stands, Sayeh and Paniz
  // text through their tables (two-byte letters made one, as the counts are corrected).
  static thread_local std::vector<uint8_t> buffer;
  // The scratch buffer is reused per thread and only ever grows.
  if (buffer.size() < n) buffer.resize(n);
  uint8_t* const stored = buffer.data();
  auto add_forms = [&](TEncoding e, const TFormCounts& f) {
    for (size_t d = 0; d < 2; ++d) {
      TDirected& dir = parts_[static_cast<size_t>(e)].directed[d];
      dir.impossible += f.impossible[d];
      dir.unjoined += f.unjoined[d];
      dir.log_likelihood += static_cast<double>(f.impossible[d]) * kLogImpossible +
                            static_cast<double>(f.unjoined[d]) * kLogUnjoined;
    }
  };
  // Iran System and Pars Azarakhsh bytes are checked as they stand, without translation, and both
  // standards get the same form counts.
  const TFormCounts as_it_stands = CheckForms(p, n);
  add_forms(TEncoding::kIranSystem, as_it_stands);
  add_forms(TEncoding::kParsAzarakhsh, as_it_stands);
  for (TEncoding e : {TEncoding::kSayeh, TEncoding::kPaniz}) {
    const TByteReading& r = Reading(e);
    TPart& part = parts_[static_cast<size_t>(e)];
    size_t m = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = p[i];
      // A high byte that starts a pair, followed by one that can close a pair, is read as one
      // letter. The part's counts undo what Evidence will add for the two raw bytes and then add
      // the single letter. The part's counts are therefore corrections and may go below zero on
      // their own.
      if (b >= 0x80 && r.pair_first[b] != 0 && i + 1 < n && r.pair_second[p[i + 1]]) {
        // Two bytes the counts read as two characters are one letter.
        const uint8_t b2 = p[i + 1];
        const uint8_t s2 = r.pair_first[b];
        const TStoredChar c = ClassifyStored(s2);
        part.events -= 1;
        part.log_likelihood -= r.log[b] + r.log[b2];
        for (uint8_t x : {b, b2}) {
          if (r.kind[x] == kCharLetter) {
            --part.letters;
            part.letter_log -= r.letter[x];
          } else if (r.kind[x] == kCharOther) {
            --part.others;
          } else {
            --part.undefined;
          }
        }
        if (c.kind == kCharLetter) {
          ++part.letters;
          part.letter_log += c.letter_log;
          part.log_likelihood += kLogLetterShare + c.letter_log;
        } else {
          ++part.others;
          part.log_likelihood += kLogOther;
        }
        ++part.pairs;
        stored[m++] = s2;
        ++i;
        continue;
      }
      // Every other byte goes through the standard's single-byte stored value.
      stored[m++] = r.stored[b];
    }
    add_forms(e, CheckForms(stored, m));
  }
}

void TEncodingTally::AddParts(const TEncodingTally& other, bool resolved) {
  high_ += other.high_;
  beside_latin_ += other.beside_latin_;
  for (size_t b = 0; b < counts_.size(); ++b) counts_[b] += other.counts_[b];
  for (size_t e = 0; e < kEncodingCount; ++e) {
    TPart& a = parts_[e];
    const TPart& o = other.parts_[e];
    a.events += o.events;
    a.letters += o.letters;
    a.others += o.others;
    a.undefined += o.undefined;
    a.pairs += o.pairs;
    a.markers += o.markers;
    a.letter_log += o.letter_log;
    a.log_likelihood += o.log_likelihood;
    // Plain addition keeps both orders' form counts and order votes as they are.
    if (!resolved) {
      for (size_t d = 0; d < 2; ++d) {
        a.directed[d].impossible += o.directed[d].impossible;
        a.directed[d].unjoined += o.directed[d].unjoined;
        a.directed[d].log_likelihood += o.directed[d].log_likelihood;
        resolved_[e][d] += other.resolved_[e][d];
      }
      continue;
    }
    // Each field in its own order: both orders get the one that fits it.
    const TEncodingEvidence ev = other.Evidence(static_cast<TEncoding>(e));
    // Both orders receive the numbers of the order that fits `other` best, so the combined tally's
    // choice of order no longer weighs this field. Instead, its letter count votes for that order
    // in resolved_.
    const size_t best = ev.order == TTextOrder::kVisual ? 1 : 0;
    for (size_t d = 0; d < 2; ++d) {
      a.directed[d].impossible += o.directed[best].impossible;
      a.directed[d].unjoined += o.directed[best].unjoined;
      a.directed[d].log_likelihood += o.directed[best].log_likelihood;
    }
    if (ev.order != TTextOrder::kUnknown) resolved_[e][best] += ev.letters;
  }
  // Once any resolved tally has been added, Evidence picks the order by votes.
  has_resolved_ = has_resolved_ || resolved || other.has_resolved_;
}

void TEncodingTally::Add(const TEncodingTally& other) { AddParts(other, false); }

void TEncodingTally::AddResolved(const TEncodingTally& other) { AddParts(other, true); }

TEncodingEvidence TEncodingTally::Evidence(TEncoding encoding) const {
  const size_t e = static_cast<size_t>(encoding);
  const TPart& part = parts_[e];
  TEncodingEvidence ev;
  // Signed copies, because the Sayeh and Paniz corrections may be negative until the raw byte
  // counts are added.
  int64_t events = part.events, letters = part.letters, others = part.others,
          undefined = part.undefined;
  ev.letter_log = part.letter_log;
  ev.log_likelihood = part.log_likelihood;
  ev.pairs = part.pairs;
  ev.markers = part.markers;
  if (encoding != TEncoding::kUtf8) {
    // What the bytes are one by one under this standard.
    const TByteReading& r = Reading(encoding);
    uint64_t shaped = 0;
    for (size_t i = 0; i < counts_.size(); ++i) {
      const uint64_t c = counts_[i];
      if (c == 0) continue;
      const size_t b = i + 0x80;
      events += static_cast<int64_t>(c);
      // Each raw count is multiplied by that byte's log likelihood under this standard; for
      // example, 40 occurrences of a byte worth -3.1 add -124.
      ev.log_likelihood += static_cast<double>(c) * r.log[b];
      switch (r.kind[b]) {
        case kCharLetter:
          letters += static_cast<int64_t>(c);
          ev.letter_log += static_cast<double>(c) * r.letter[b];
          break;
        case kCharOther:
          others += static_cast<int64_t>(c);
          break;
        default:
          undefined += static_cast<int64_t>(c);
          break;
      }
      if (r.shaped[b]) shaped += c;
    }
    if (encoding == TEncoding::kCdsIsis) {
      // Text to be shaped comes in base forms.
      ev.shaped = shaped;
      ev.log_likelihood += static_cast<double>(shaped) * kLogShaped;
    }
  }
  // Negative totals, which can come only from corrections larger than the counts, are clamped to
  // 0.
  ev.events = static_cast<uint64_t>(std::max<int64_t>(events, 0));
  ev.letters = static_cast<uint64_t>(std::max<int64_t>(letters, 0));
  ev.others = static_cast<uint64_t>(std::max<int64_t>(others, 0));
  ev.undefined = static_cast<uint64_t>(std::max<int64_t>(undefined, 0));
  // Only pre-shaped standards with events go on to form counts and an order; the rest return here.
  if (!IsPre(encoding) || ev.events == 0) return ev;
  const TDirected& logical = part.directed[0];
  const TDirected& visual = part.directed[1];
  // The order with the larger form likelihood is used; equal values pick logical.
  const bool use_visual = visual.log_likelihood > logical.log_likelihood;
  const TDirected& d = use_visual ? visual : logical;
  ev.impossible = d.impossible;
  ev.unjoined = d.unjoined;
  ev.log_likelihood += d.log_likelihood;
  // With resolved votes, the order with more letters wins, and a tie goes to logical; without
  // them, the better-scoring order is used.
  if (has_resolved_ && resolved_[e][0] + resolved_[e][1] > 0) {
    ev.order = resolved_[e][1] > resolved_[e][0] ? TTextOrder::kVisual : TTextOrder::kLogical;
  } else {
    ev.order = use_visual ? TTextOrder::kVisual : TTextOrder::kLogical;
  }
  return ev;
}

// ---- the verdict ----

bool TEncodingVerdict::Admits(TEncoding encoding) const {
  return has_text && (encoding == best || std::find(ties.begin(), ties.end(), encoding) != ties.end());
}

const TEncodingScore* TEncodingVerdict::Score(TEncoding encoding) const {
  for (const TEncodingScore& s : ranking) {
    if (s.encoding == encoding) return &s;
  }
  return nullptr;
}

TEncodingVerdict Judge(const TEncodingTally& tally) {
  TEncodingVerdict v;
  // A tally with no text gives a verdict whose has_text is false, with nothing else set here.
  if (tally.Empty()) return v;
  v.has_text = true;
  for (size_t e = 0; e < kEncodingCount; ++e) {
    TEncodingScore s;
    s.encoding = static_cast<TEncoding>(e);
    s.evidence = tally.Evidence(s.encoding);
    v.ranking.push_back(s);
  }
  // The ranking starts in enum order and the sort is stable, so among equal likelihoods the
  // earlier encoding comes first.
  std::stable_sort(v.ranking.begin(), v.ranking.end(),
                   [](const TEncodingScore& a, const TEncodingScore& b) {
                     return a.evidence.log_likelihood > b.evidence.log_likelihood;
                   });
  const double top = v.ranking.front().evidence.log_likelihood;
  double sum = 0;
  for (TEncodingScore& s : v.ranking) {
    // Probabilities are exp(likelihood - top), then normalised: likelihoods -100 and -102 give 1
    // and 0.135, that is 0.88 and 0.12. Subtracting the top first keeps every term from
    // underflowing to zero.
    s.probability = std::exp(s.evidence.log_likelihood - top);
    sum += s.probability;
  }
  for (TEncodingScore& s : v.ranking) s.probability /= sum;
  const TEncodingScore& best = v.ranking.front();
  const TEncodingEvidence& ev = best.evidence;
  v.best = best.encoding;
  v.confidence = best.probability;
  // Encodings within 1e-9 of the top tie with the best, and their probabilities join the
  // confidence.
  for (size_t i = 1; i < v.ranking.size(); ++i) {
    if (top - v.ranking[i].evidence.log_likelihood > 1e-9) break;
    v.ties.push_back(v.ranking[i].encoding);
    v.confidence += v.ranking[i].probability;
  }
  v.order = ev.order;
  v.beside_latin = tally.BesideLatin();
  if (ev.events > 0) {
    // fit is the share of events that read well: letters and others, less impossible forms capped
    // at the letter count, and, outside UTF-8, less high bytes beside Latin letters. For example,
    // 100 events, 80 letters, 15 others, 10 impossible and 5 beside Latin give 0.8.
    double good = static_cast<double>(ev.letters + ev.others) -
                  static_cast<double>(std::min(ev.impossible, ev.letters));
    // UTF-8 writes Latin letters with accents as well as Persian ones.
    if (v.best != TEncoding::kUtf8) good -= static_cast<double>(v.beside_latin);
    v.fit = std::clamp(good / static_cast<double>(ev.events), 0.0, 1.0);
  }
  // Letters that read as no Persian text would (another script's bytes in a Persian table)
  // make a poor verdict however clear the ranking.
  const bool plausible = ev.letters < 5 || ev.letter_log / static_cast<double>(ev.letters) > -4.4;
  // Fewer than 5 letters always pass as plausible; otherwise the mean letter log must exceed -4.4.
  // A decision also needs at least 3 events, confidence 0.9 and fit 0.75.
  v.decided = ev.events >= 3 && v.confidence >= 0.9 && v.fit >= 0.75 && plausible;
  return v;
}

std::string DecodeAs(TEncoding encoding, std::string_view bytes, TTextOrder order) {
  const TEncodingInfo& info = EncodingInfo(encoding);
  TImpTextConverter cnv(info.standard, info.by_content, info.kind);
  std::string text(bytes);
  for (char& c : text) {
    // Control bytes become blanks before conversion.
    if (static_cast<uint8_t>(c) < 0x20) c = ' ';
  }
  // Convert's first argument is 0 for visual source order and 1 for logical.
  const uint8_t source = order == TTextOrder::kVisual ? 0 : 1;
  return ServerTextToDisplay(cnv.Convert(source, text, 1));
}

// ---- the survey ----

const TFieldEncoding* TEncodingReport::Field(uint16_t tag) const {
  for (const TFieldEncoding& f : fields) {
    if (f.tag == tag) return &f;
  }
  return nullptr;
}

// index_ maps each of the 65536 possible tags to its slot in tags_, holding -1 while the tag is
// unseen.
TEncodingSurvey::TEncodingSurvey(uint8_t separator) : separator_(separator), index_(65536, -1) {}

namespace {

constexpr size_t kSampleBytes = 120;

// The sample cut to at most kSampleBytes, not inside a UTF-8 sequence.
std::string Sample(std::string_view piece) {
  if (piece.size() <= kSampleBytes) return std::string(piece);
  size_t end = kSampleBytes;
  while (end > 0 && (static_cast<uint8_t>(piece[end]) & 0xC0) == 0x80) --end;
  return std::string(piece.substr(0, end));
}

bool HasHighByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
}

}  // namespace

void TEncodingSurvey::AddRecord(const TImpRecord& record) {
  ++records_;
  TEncodingTally in_record;
  for (size_t i = 0; i < record.dir.size(); ++i) {
    const uint16_t tag = record.dir[i].tag;
    int16_t at = index_[tag];
    // At most kImpMaxFields tags get a slot; later tags get none, but their text still counts
    // toward the record's own verdict.
    if (at < 0 && tags_.size() < kImpMaxFields) {
      at = static_cast<int16_t>(tags_.size());
      index_[tag] = at;
      tags_.push_back({tag, {}, {}});
    }
    const std::string_view field = record.Field(i);
    if (!HasHighByte(field)) continue;
    // Pieces between separators; the byte after a separator names the sub-field.
    size_t start = 0;
    while (start <= field.size()) {
      size_t end = start;
      // A blank separator means no sub-fields, so the whole field is one piece.
      if (separator_ != ' ') {
        while (end < field.size() && static_cast<uint8_t>(field[end]) != separator_) ++end;
      } else {
        end = field.size();
      }
      const std::string_view piece = field.substr(start, end - start);
      if (HasHighByte(piece)) {
        TEncodingTally t;
        t.AddText(piece);
        in_record.Add(t);
        if (at >= 0) {
          TTag& entry = tags_[static_cast<size_t>(at)];
          entry.tally.Add(t);
          if (entry.sample.empty()) entry.sample = Sample(piece);
        }
      }
      if (end >= field.size()) break;
      // If the separator is the field's last byte, start passes the field's size and the loop
      // ends.
      start = end + 2;  // the separator and the identifier
    }
  }
  // Only records with a non-zero coding byte take part in the leader check, and 'a' is taken as
  // declaring UTF-8.
  if (record.coding != 0) {
    leaders_ = true;
    const bool says_utf8 = record.coding == 'a';
    ++(says_utf8 ? leader_.says_utf8 : leader_.says_other);
    if (!in_record.Empty()) {
      const TEncodingVerdict v = Judge(in_record);
      // Only decided verdicts count here: a UTF-8 declaration whose text does not admit UTF-8, or
      // another declaration whose text reads best as UTF-8. Record numbers are kept up to kKept;
      // the totals are always counted.
      if (v.decided && says_utf8 && !v.Admits(TEncoding::kUtf8)) {
        if (leader_.false_utf8.size() < TLeaderCheck::kKept) leader_.false_utf8.push_back(records_);
        ++leader_.false_utf8_total;
        ++leader_.false_utf8_reads[static_cast<size_t>(v.best)];
      } else if (v.decided && !says_utf8 && v.best == TEncoding::kUtf8) {
        if (leader_.missed_utf8.size() < TLeaderCheck::kKept) {
          leader_.missed_utf8.push_back(records_);
        }
        ++leader_.missed_utf8_total;
      }
    }
  }
}

TEncodingReport TEncodingSurvey::Report() const {
  TEncodingReport r;
  TEncodingTally file;
  // Each field joins the file tally in its own best order, so fields in different orders do not
  // weigh against each other's forms.
  for (const TTag& t : tags_) file.AddResolved(t.tally);
  r.file = Judge(file);
  for (const TTag& t : tags_) {
    TFieldEncoding f;
    f.tag = t.tag;
    f.verdict = Judge(t.tally);
    f.sample = t.sample;
    // A field disagrees only when the file has text and the field's verdict is decided but does
    // not admit the file's best.
    if (r.file.has_text && f.verdict.decided && !f.verdict.Admits(r.file.best)) {
      r.disagreeing.push_back(t.tag);
    }
    r.fields.push_back(std::move(f));
  }
  r.leaders = leaders_;
  r.leader = leader_;
  return r;
}

// ---- texts ----

namespace {

std::string Percent(double p) {
  // Rounds half up to a whole percent: 0.875 gives 88.
  return std::to_string(static_cast<int>(std::floor(p * 100.0 + 0.5)));
}

// Numbers joined by the Persian comma; the first ten, then "...".
template <typename T>
std::string NumberList(const std::vector<T>& numbers, uint64_t total) {
  std::string out;
  for (size_t i = 0; i < numbers.size() && i < 10; ++i) {
    if (i) out += "، ";
    out += std::to_string(numbers[i]);
  }
  // The trailing "..." is added when there are more numbers than are shown; for example, a total
  // of 12 with 10 kept prints ten numbers and then it.
  if (total > std::min<uint64_t>(numbers.size(), 10)) out += "، ...";
  return out;
}

}  // namespace

std::string VerdictCaption(const TEncodingVerdict& v) {
  if (!v.has_text) return {};
  std::string text = std::string(EncodingInfo(v.best).caption);
  // An undecided verdict gets a question mark after its caption.
  if (!v.decided) text += "؟";
  return text + " " + Percent(v.confidence) + "%";
}

std::vector<std::string> ReportNotes(const TEncodingReport& r) {
  std::vector<std::string> lines;
  const TEncodingVerdict& f = r.file;
  if (!f.has_text) {
    lines.push_back("متن فايل وارده جز حروف لاتين ندارد.");
  } else if (f.decided) {
    lines.push_back("استاندارد حروف متن فايل وارده: «" + std::string(EncodingInfo(f.best).caption) +
                    "» (اطمينان " + Percent(f.confidence) + " درصد).");
  } else {
    lines.push_back("استاندارد حروف متن فايل وارده معلوم نشد؛ شبيهترين: «" +
                    std::string(EncodingInfo(f.best).caption) + "».");
  }
  if (!r.disagreeing.empty()) {
    lines.push_back("متن فيلدهاي " + NumberList(r.disagreeing, r.disagreeing.size()) +
                    " به استاندارد ديگري جز بقيه فايل نوشته شده است.");
  }
  const TLeaderCheck& l = r.leader;
  if (l.false_utf8_total > 0) {
    // Finds the encoding most often read for falsely declared records. max_element takes the first
    // one on a tie, and its index is the enum value.
    const auto most = std::max_element(l.false_utf8_reads.begin(), l.false_utf8_reads.end());
    const TEncoding read = static_cast<TEncoding>(most - l.false_utf8_reads.begin());
    lines.push_back("سرآغاز " + std::to_string(l.false_utf8_total) + " رکورد (شماره " +
                    NumberList(l.false_utf8, l.false_utf8_total) +
                    ") در موقعيت 09 متن را UTF-8 اعلام ميکند، اما متن آنها «" +
                    std::string(EncodingInfo(read).caption) + "» است.");
  }
  if (l.missed_utf8_total > 0) {
    lines.push_back("سرآغاز " + std::to_string(l.missed_utf8_total) + " رکورد (شماره " +
                    NumberList(l.missed_utf8, l.missed_utf8_total) +
                    ") در موقعيت 09 متن را UTF-8 اعلام نميکند، اما متن آنها UTF-8 است.");
  }
  return lines;
}

// ---- a method against the file ----

namespace {

TImpTextConverter::TAlgorithm AlgorithmOf(const TConvMethod& method) {
  // Tagged methods keep their text settings in `text`, and all others in `iso`.
  const bool tagged = method.kind == TMethodKind::kTagged;
  const uint8_t standard = tagged ? method.text.Standard : method.iso.Standard;
  const bool by_content = (tagged ? method.text.DirByContent : method.iso.DirByContent) != 0;
  const uint8_t kind = tagged ? method.text.ContentKind : method.iso.ContentKind;
  return TImpTextConverter(standard, by_content, kind).Algorithm();
}

}  // namespace

TEncoding MethodEncoding(const TConvMethod& method) {
  const bool tagged = method.kind == TMethodKind::kTagged;
  const uint8_t kind = tagged ? method.text.ContentKind : method.iso.ContentKind;
  switch (AlgorithmOf(method)) {
    case TImpTextConverter::TAlgorithm::Sayeh:
      return TEncoding::kSayeh;
    case TImpTextConverter::TAlgorithm::Paniz:
      return TEncoding::kPaniz;
    case TImpTextConverter::TAlgorithm::Unicode:
      return TEncoding::kUtf8;
    case TImpTextConverter::TAlgorithm::ParsAzarakhsh:
      return TEncoding::kParsAzarakhsh;
    case TImpTextConverter::TAlgorithm::Reorderer:
      // Reorderer methods are told apart by content kind; any kind other than the two Windows ones
      // reads as CDS-ISIS.
      return kind == kContentWindows     ? TEncoding::kWindows
             : kind == kContentWindows95 ? TEncoding::kWindows95
                                         : TEncoding::kCdsIsis;
    default:
      // Iran System, and every setting that keeps the bytes as they are.
      return TEncoding::kIranSystem;
  }
}

std::string MethodSettingCaption(const TConvMethod& method) {
  const TMethodEditValues v = ValuesFromMethod(method);
  // A direction above 1 names the setting; otherwise the standard does. Both choice lists are
  // 1-based, and values outside them give an empty caption.
  if (v.direction > 1) {
    const std::vector<std::string> directions = DirectionChoices();
    return v.direction <= static_cast<int>(directions.size()) ? directions[v.direction - 1] : "";
  }
  const std::vector<std::string> standards = StandardChoices();
  return v.standard >= 1 && v.standard <= static_cast<int>(standards.size())
             ? standards[v.standard - 1]
             : "";
}

TMethodEncodingCheck CheckMethodEncoding(TImpReader& reader, const TConvMethod& method,
                                         size_t records) {
  TMethodEncodingCheck check;
  check.method = MethodEncoding(method);
  const bool tagged = method.kind == TMethodKind::kTagged;
  TEncodingSurvey survey(tagged ? method.text.Separator : method.iso.Separator);
  // Reads at most `records` records from the start, stopping at the first result that is not a
  // record.
  if (reader.Rewind()) {
    TImpRecord record;
    for (size_t i = 0; i < records && reader.Next(record) == TReadResult::kRecord; ++i) {
      survey.AddRecord(record);
    }
  }
  check.report = survey.Report();
  const TEncodingVerdict& file = check.report.file;
  const TEncodingScore* mine = file.Score(check.method);
  // Warns only when the file's standard is decided, does not admit the method's standard, and
  // gives the method's standard less than 1%.
  if (!file.decided || file.Admits(check.method) || !mine || mine->probability >= 0.01) {
    return check;
  }
  // A sample of the file's own kind of text, read both ways.
  std::string sample;
  TTextOrder order = TTextOrder::kLogical;
  for (const TFieldEncoding& f : check.report.fields) {
    // The sample comes from the first decided field that agrees with the file, and it is read in
    // that field's own order.
    if (f.verdict.decided && f.verdict.Admits(file.best) && !f.sample.empty()) {
      sample = f.sample;
      order = f.verdict.order;
      break;
    }
  }
  const TEncodingInfo& best = EncodingInfo(file.best);
  // A TurnOnly method keeps the bytes as they are, so its warning is worded differently.
  const bool copies = AlgorithmOf(method) == TImpTextConverter::TAlgorithm::TurnOnly;
  std::string text;
  if (copies) {
    text = "روش تبديل «" + MethodSettingCaption(method) +
           "» حروف متن را تبديل نميکند و آنها را همانطور که هستند نگه ميدارد، اما متن فايل "
           "وارده به «" +
           std::string(best.caption) + "» است (اطمينان " + Percent(file.confidence) +
           " درصد).";
  } else {
    text = "روش تبديل متن را «" + MethodSettingCaption(method) +
           "» ميخواند، اما متن فايل وارده به «" + std::string(best.caption) +
           "» شبيهتر است (اطمينان " + Percent(file.confidence) + " درصد).";
  }
  text += " با اين روش متن فارسي رکوردها نادرست تبديل خواهد شد.";
  if (!sample.empty()) {
    // The same sample is decoded once by the method's standard and once by the file's, so the two
    // readings appear side by side.
    text += "\nنمونه با روش تبديل: " + DecodeAs(check.method, sample, order);
    text += "\nنمونه با «" + std::string(best.caption) + "»: " + DecodeAs(file.best, sample, order);
  }
  check.warn = true;
  check.warning = std::move(text);
  return check;
}

}  // namespace orv
