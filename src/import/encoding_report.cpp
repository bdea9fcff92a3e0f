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
const double kLogOther = std::log(0.01);        // a digit, a punctuation mark, a direction mark
const double kLogUndefined = std::log(0.0001);  // a byte the standard has no character for
const double kLogImpossible = std::log(0.02);   // a contextual form its neighbours rule out
const double kLogUnjoined = std::log(0.15);     // two letters that would join, apart
const double kLogShaped = std::log(0.3);        // a contextual form in text to be shaped
const double kLogMarker = std::log(0.05);       // "{" "}" in Pars Azarakhsh text
const double kLogStrayBrace = std::log(0.002);  // the same in any other text

// Letters of Persian text, per ten thousand (a letter's forms and spellings count as it).
struct TLetterShare {
  char16_t letter;
  int share;
};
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
  if (c < 0x0600 || c > 0x06FF) return 0;
  return table[c - 0x0600];
}

enum : uint8_t { kCharLetter, kCharOther, kCharUndefined };

// What one byte of the stored code page is.
struct TStoredChar {
  uint8_t kind = kCharUndefined;
  double letter_log = 0;  // letters
};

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
  if (u == u'\u060C' || u == u'\u061B' || u == u'\u061F' || u == u'\u0640' ||
      (s > 0x20 && s < 0x7F)) {
    c.kind = kCharOther;
  }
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
};

const TByteReading& Reading(TEncoding e) {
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
        if (b < 0x80) continue;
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
        const TStoredChar c = ClassifyStored(s);
        r->kind[b] = c.kind;
        r->letter[b] = c.letter_log;
        r->log[b] = c.kind == kCharLetter  ? kLogLetterShare + c.letter_log
                    : c.kind == kCharOther ? kLogOther
                                           : kLogUndefined;
      }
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

// ---- contextual forms of the stored code page ----

// The forms that join the next letter: what the map into joined-to-next forms makes, and
// their forms joined to the previous letter as well (the medial forms).
bool JoinedToNext(uint8_t b) {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) {
      if (st::kJoinedToNext[c] != c) t[st::kJoinedToNext[c]] = true;
    }
    for (int c = 0; c < 256; ++c) {
      if (t[c] && st::kJoinedToPrevious[c] != c) t[st::kJoinedToPrevious[c]] = true;
    }
    return t;
  }();
  return table[b];
}
bool JoinedToPrevious(uint8_t b) { return st::kNotJoinedToPrevious[b] != b; }
bool NotJoinedToPrevious(uint8_t b) { return st::kJoinedToPrevious[b] != b; }
bool NotJoinedToNext(uint8_t b) { return (st::kSets[b] & st::kBreaksJoin) != 0; }
bool CanJoinPrevious(uint8_t b) { return (st::kSets[b] & st::kCanJoinPrevious) != 0; }
bool MayJoinNext(uint8_t b) {
  return (st::kSets[b] & st::kJoinsNext) != 0 && !NotJoinedToNext(b);
}
bool FormLetter(uint8_t b) {
  return st::kClass[b] == st::kPersianLetter && b != 0x03 && b != 0x06 && b != 0xD2 && b != 0x8B;
}
constexpr int kNone = -1;

struct TFormCounts {
  uint64_t impossible = 0;
  uint64_t unjoined = 0;
};

// Reads stored bytes in one order. A byte below 20h stands between words.
TFormCounts CheckForms(const std::string& t, bool reversed) {
  TFormCounts c;
  const size_t n = t.size();
  int x = kNone;
  for (size_t k = 0; k <= n; ++k) {
    int y = kNone;
    if (k < n) {
      y = static_cast<uint8_t>(t[reversed ? n - 1 - k : k]);
      if (y < 0x20) y = kNone;
    }
    if (x != kNone && JoinedToNext(static_cast<uint8_t>(x)) &&
        (y == kNone || !CanJoinPrevious(static_cast<uint8_t>(y)) ||
         NotJoinedToPrevious(static_cast<uint8_t>(y)))) {
      ++c.impossible;
    }
    if (y != kNone && JoinedToPrevious(static_cast<uint8_t>(y)) &&
        (x == kNone || !MayJoinNext(static_cast<uint8_t>(x)))) {
      ++c.impossible;
    }
    if (x != kNone && y != kNone && NotJoinedToNext(static_cast<uint8_t>(x)) &&
        FormLetter(static_cast<uint8_t>(y)) && CanJoinPrevious(static_cast<uint8_t>(y))) {
      ++c.unjoined;
    }
    x = y;
  }
  return c;
}

// ---- UTF-8 ----

// The length of the well-formed UTF-8 sequence at p (its code point in `cp`), or 0.
size_t Utf8Sequence(const uint8_t* p, size_t avail, uint32_t& cp) {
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
  for (size_t i = 0; i < n; ++i) {
    if (p[i] >= 0x80) {
      ++high;
      if (latin(i + 1) || (i > 0 && latin(i - 1))) ++beside_latin;
    }
    if (p[i] == '{' || p[i] == '}') ++braces;
  }
  if (high == 0) return;
  high_ += high;
  beside_latin_ += beside_latin;

  std::string stored;
  stored.reserve(n);
  for (const TEncodingInfo& info : kInfo) {
    TPart& part = parts_[static_cast<size_t>(info.encoding)];
    TEncodingEvidence& ev = part.common;
    if (info.encoding == TEncoding::kUtf8) {
      for (size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
          ++i;
          continue;
        }
        uint32_t cp = 0;
        const size_t len = Utf8Sequence(p + i, n - i, cp);
        if (len == 0) {
          ++ev.events;
          ++ev.undefined;
          ev.log_likelihood += kLogUndefined;
          ++i;
          continue;
        }
        ++ev.events;
        const double letter = cp <= 0xFFFF ? LetterLog(static_cast<char16_t>(cp)) : 0;
        if (letter != 0) {
          ++ev.letters;
          ev.letter_log += letter;
          ev.log_likelihood += kLogLetterShare + letter;
        } else {
          ++ev.others;
          ev.log_likelihood += kLogOther;
        }
        i += len;
      }
      ev.markers += braces;
      ev.log_likelihood += static_cast<double>(braces) * kLogStrayBrace;
      continue;
    }
    const TByteReading& r = Reading(info.encoding);
    stored.clear();
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = p[i];
      if (b < 0x80) {
        stored.push_back(static_cast<char>(b));
        continue;
      }
      if (r.pairs && r.pair_first[b] != 0 && i + 1 < n && r.pair_second[p[i + 1]]) {
        const uint8_t s = r.pair_first[b];
        const TStoredChar c = ClassifyStored(s);
        ++ev.events;
        ++ev.pairs;
        if (c.kind == kCharLetter) {
          ++ev.letters;
          ev.letter_log += c.letter_log;
          ev.log_likelihood += kLogLetterShare + c.letter_log;
        } else {
          ++ev.others;
          ev.log_likelihood += kLogOther;
        }
        stored.push_back(static_cast<char>(s));
        ++i;
        continue;
      }
      ++ev.events;
      ev.log_likelihood += r.log[b];
      switch (r.kind[b]) {
        case kCharLetter:
          ++ev.letters;
          ev.letter_log += r.letter[b];
          break;
        case kCharOther:
          ++ev.others;
          break;
        default:
          ++ev.undefined;
          break;
      }
      stored.push_back(static_cast<char>(r.stored[b]));
    }
    const bool pars = info.encoding == TEncoding::kParsAzarakhsh;
    ev.markers += braces;
    ev.log_likelihood += static_cast<double>(braces) * (pars ? kLogMarker : kLogStrayBrace);
    if (r.pre_shaped) {
      for (int d = 0; d < 2; ++d) {
        const TFormCounts f = CheckForms(stored, d == 1);
        TDirected& dir = part.directed[static_cast<size_t>(d)];
        dir.impossible += f.impossible;
        dir.unjoined += f.unjoined;
        dir.log_likelihood += static_cast<double>(f.impossible) * kLogImpossible +
                              static_cast<double>(f.unjoined) * kLogUnjoined;
      }
    } else if (info.encoding == TEncoding::kCdsIsis) {
      // Text to be shaped comes in base forms.
      uint64_t shaped = 0;
      for (char c : stored) {
        const auto b = static_cast<uint8_t>(c);
        if (FormLetter(b) && (JoinedToNext(b) || JoinedToPrevious(b))) ++shaped;
      }
      ev.shaped += shaped;
      ev.log_likelihood += static_cast<double>(shaped) * kLogShaped;
    }
  }
}

void TEncodingTally::Add(const TEncodingTally& other) {
  high_ += other.high_;
  beside_latin_ += other.beside_latin_;
  for (size_t e = 0; e < kEncodingCount; ++e) {
    TEncodingEvidence& a = parts_[e].common;
    const TEncodingEvidence& b = other.parts_[e].common;
    a.events += b.events;
    a.letters += b.letters;
    a.others += b.others;
    a.undefined += b.undefined;
    a.impossible += b.impossible;
    a.unjoined += b.unjoined;
    a.shaped += b.shaped;
    a.pairs += b.pairs;
    a.markers += b.markers;
    a.letter_log += b.letter_log;
    a.log_likelihood += b.log_likelihood;
    for (size_t d = 0; d < 2; ++d) {
      parts_[e].directed[d].impossible += other.parts_[e].directed[d].impossible;
      parts_[e].directed[d].unjoined += other.parts_[e].directed[d].unjoined;
      parts_[e].directed[d].log_likelihood += other.parts_[e].directed[d].log_likelihood;
      resolved_[e][d] += other.resolved_[e][d];
    }
  }
}

void TEncodingTally::AddResolved(const TEncodingTally& other) {
  high_ += other.high_;
  beside_latin_ += other.beside_latin_;
  for (size_t e = 0; e < kEncodingCount; ++e) {
    const TEncodingEvidence b = other.Evidence(static_cast<TEncoding>(e));
    TEncodingEvidence& a = parts_[e].common;
    a.events += b.events;
    a.letters += b.letters;
    a.others += b.others;
    a.undefined += b.undefined;
    a.impossible += b.impossible;
    a.unjoined += b.unjoined;
    a.shaped += b.shaped;
    a.pairs += b.pairs;
    a.markers += b.markers;
    a.letter_log += b.letter_log;
    a.log_likelihood += b.log_likelihood;
    // Each field in its own order; the file's order is the one most of its letters read in.
    if (b.order == TTextOrder::kVisual) {
      resolved_[e][1] += b.letters;
    } else if (b.order == TTextOrder::kLogical) {
      resolved_[e][0] += b.letters;
    }
  }
}

TEncodingEvidence TEncodingTally::Evidence(TEncoding encoding) const {
  const size_t e = static_cast<size_t>(encoding);
  TEncodingEvidence ev = parts_[e].common;
  if (!IsPre(encoding) || ev.events == 0) return ev;
  const TDirected& logical = parts_[e].directed[0];
  const TDirected& visual = parts_[e].directed[1];
  const bool use_visual = visual.log_likelihood > logical.log_likelihood;
  const TDirected& d = use_visual ? visual : logical;
  ev.impossible += d.impossible;
  ev.unjoined += d.unjoined;
  ev.log_likelihood += d.log_likelihood;
  if (resolved_[e][0] + resolved_[e][1] > 0) {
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
  if (tally.Empty()) return v;
  v.has_text = true;
  for (size_t e = 0; e < kEncodingCount; ++e) {
    TEncodingScore s;
    s.encoding = static_cast<TEncoding>(e);
    s.evidence = tally.Evidence(s.encoding);
    v.ranking.push_back(s);
  }
  std::stable_sort(v.ranking.begin(), v.ranking.end(),
                   [](const TEncodingScore& a, const TEncodingScore& b) {
                     return a.evidence.log_likelihood > b.evidence.log_likelihood;
                   });
  const double top = v.ranking.front().evidence.log_likelihood;
  double sum = 0;
  for (TEncodingScore& s : v.ranking) {
    s.probability = std::exp(s.evidence.log_likelihood - top);
    sum += s.probability;
  }
  for (TEncodingScore& s : v.ranking) s.probability /= sum;
  const TEncodingScore& best = v.ranking.front();
  const TEncodingEvidence& ev = best.evidence;
  v.best = best.encoding;
  v.confidence = best.probability;
  for (size_t i = 1; i < v.ranking.size(); ++i) {
    if (top - v.ranking[i].evidence.log_likelihood > 1e-9) break;
    v.ties.push_back(v.ranking[i].encoding);
    v.confidence += v.ranking[i].probability;
  }
  v.order = ev.order;
  v.beside_latin = tally.BesideLatin();
  if (ev.events > 0) {
    double good = static_cast<double>(ev.letters + ev.others) -
                  static_cast<double>(std::min(ev.impossible, ev.letters));
    // UTF-8 writes Latin letters with accents as well as Persian ones.
    if (v.best != TEncoding::kUtf8) good -= static_cast<double>(v.beside_latin);
    v.fit = std::clamp(good / static_cast<double>(ev.events), 0.0, 1.0);
  }
  // Letters that read as no Persian text would (another script's bytes in a Persian table)
  // make a poor verdict however clear the ranking.
  const bool plausible = ev.letters < 5 || ev.letter_log / static_cast<double>(ev.letters) > -4.4;
  v.decided = ev.events >= 3 && v.confidence >= 0.9 && v.fit >= 0.75 && plausible;
  return v;
}

std::string DecodeAs(TEncoding encoding, std::string_view bytes, TTextOrder order) {
  const TEncodingInfo& info = EncodingInfo(encoding);
  TImpTextConverter cnv(info.standard, info.by_content, info.kind);
  std::string text(bytes);
  for (char& c : text) {
    if (static_cast<uint8_t>(c) < 0x20) c = ' ';
  }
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
      start = end + 2;  // the separator and the identifier
    }
  }
  if (record.coding != 0) {
    leaders_ = true;
    const bool says_utf8 = record.coding == 'a';
    ++(says_utf8 ? leader_.says_utf8 : leader_.says_other);
    if (!in_record.Empty()) {
      const TEncodingVerdict v = Judge(in_record);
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
  for (const TTag& t : tags_) file.AddResolved(t.tally);
  r.file = Judge(file);
  for (const TTag& t : tags_) {
    TFieldEncoding f;
    f.tag = t.tag;
    f.verdict = Judge(t.tally);
    f.sample = t.sample;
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
  if (total > std::min<uint64_t>(numbers.size(), 10)) out += "، ...";
  return out;
}

}  // namespace

std::string VerdictCaption(const TEncodingVerdict& v) {
  if (!v.has_text) return {};
  std::string text = std::string(EncodingInfo(v.best).caption);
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
  if (reader.Rewind()) {
    TImpRecord record;
    for (size_t i = 0; i < records && reader.Next(record) == TReadResult::kRecord; ++i) {
      survey.AddRecord(record);
    }
  }
  check.report = survey.Report();
  const TEncodingVerdict& file = check.report.file;
  const TEncodingScore* mine = file.Score(check.method);
  if (!file.decided || file.Admits(check.method) || !mine || mine->probability >= 0.01) {
    return check;
  }
  // A sample of the file's own kind of text, read both ways.
  std::string sample;
  TTextOrder order = TTextOrder::kLogical;
  for (const TFieldEncoding& f : check.report.fields) {
    if (f.verdict.decided && f.verdict.Admits(file.best) && !f.sample.empty()) {
      sample = f.sample;
      order = f.verdict.order;
      break;
    }
  }
  const TEncodingInfo& best = EncodingInfo(file.best);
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
    text += "\nنمونه با روش تبديل: " + DecodeAs(check.method, sample, order);
    text += "\nنمونه با «" + std::string(best.caption) + "»: " + DecodeAs(file.best, sample, order);
  }
  check.warn = true;
  check.warning = std::move(text);
  return check;
}

}  // namespace orv
