/*
 * Compares bank terms by the five methods. Byte classes and a weight table are built at compile
 * time, and each key becomes a weight string. Letter mode drops the ignored bytes. Word mode also
 * folds each run of break bytes into one break weight. CompareByMethod compares these strings,
 * head first and then tail when a separator splits the key. CompareKeys adds the plain-byte
 * tie-break used in ordering mode. TSortKey works out the same strings once per key, with an
 * eight-byte prefix for fast rejects, so a sort does not redo them on every comparison.
 */
#include "termbanks/compare.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace orv {
namespace {

using TByteSet = std::array<bool, 256>;

// Each pair is an inclusive range, so {0x20, 0x22} marks three bytes.
constexpr TByteSet MakeSet(std::initializer_list<std::pair<int, int>> ranges) {
  TByteSet s{};
  for (auto [from, to] : ranges) {
    for (int c = from; c <= to; ++c) s[static_cast<size_t>(c)] = true;
  }
  return s;
}

// Bytes that weigh nothing.
constexpr TByteSet kIgnored = MakeSet({{0x07, 0x07},
                                       {0x09, 0x0C},
                                       {0x0F, 0x0F},
                                       {0x16, 0x16},
                                       {0x20, 0x22},
                                       {0x27, 0x29},
                                       {0x2C, 0x2E},
                                       {0x3A, 0x3F},
                                       {0x5B, 0x5E},
                                       {0x60, 0x60},
                                       {0x7B, 0x7E},
                                       {0x8A, 0x8C},
                                       {0xB3, 0xB3},
                                       {0xB7, 0xB7},
                                       {0xD2, 0xD2},
                                       {0xD6, 0xD6}});
// Bytes that end a word.
constexpr TByteSet kWordBreak = MakeSet({{0x09, 0x0A},
                                         {0x20, 0x22},
                                         {0x27, 0x29},
                                         {0x2C, 0x2E},
                                         {0x3A, 0x3F},
                                         {0x5B, 0x5E},
                                         {0x60, 0x60},
                                         {0x7B, 0x7E},
                                         {0x8A, 0x8A},
                                         {0x8C, 0x8C},
                                         {0xD2, 0xD2}});
// Blanks trimmed from both ends of a key.
constexpr TByteSet kBlank = MakeSet({{0x09, 0x09}, {0x16, 0x16}, {0x20, 0x20}});

// Every byte starts as its own weight. ASCII a to z then take the weights of A to Z, which makes
// Latin case compare equal.
constexpr std::array<uint8_t, 256> MakeWeights() {
  std::array<uint8_t, 256> w{};
  for (int c = 0; c < 256; ++c) w[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
  for (int c = 0x61; c <= 0x7A; ++c) w[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 0x20);
  constexpr std::pair<int, int> kPairs[] = {
      {0x8E, 0xFD}, {0x8F, 0xFD}, {0x91, 0x90}, {0x93, 0x92}, {0x95, 0x94}, {0x97, 0x96},
      {0x99, 0x98}, {0x9B, 0x9A}, {0x9D, 0x9C}, {0x9F, 0x9E}, {0xA1, 0xA0}, {0xA8, 0xA7},
      {0xAA, 0xA9}, {0xAC, 0xAB}, {0xAE, 0xAD}, {0xBD, 0xF8}, {0xD3, 0x96}, {0xD7, 0x90},
      {0xE2, 0xE1}, {0xE3, 0xE1}, {0xE4, 0xE1}, {0xE6, 0xE5}, {0xE7, 0xE5}, {0xE8, 0xE5},
      {0xEA, 0xE9}, {0xEC, 0xEB}, {0xEE, 0xED}, {0xF0, 0xEF}, {0xF3, 0xF1}, {0xF5, 0xF4},
      {0xF7, 0xF6}, {0xFA, 0xF9}, {0xFB, 0xF9}, {0xFC, 0xFD}, {0xFE, 0xFD}};
  // Each pair gives its first byte the weight of its second, so the two bytes compare as equal.
  for (auto [from, to] : kPairs) w[static_cast<size_t>(from)] = static_cast<uint8_t>(to);
  return w;
}
constexpr std::array<uint8_t, 256> kWeight = MakeWeights();

constexpr uint8_t kTwoWeightLetter = 0xDC;  // weighs two unless it comes first
constexpr uint8_t kReversedPairLetter = 0xF2;
// One word break weighs the same as the blank byte, 20h.
constexpr uint8_t kBreakWeight = 0x20;

// The cast to uint8_t keeps bytes above 7Fh from indexing with a negative value where char is
// signed.
bool In(const TByteSet& set, char c) { return set[static_cast<uint8_t>(c)]; }

// The key without its blank ends and its leading ignored bytes.
std::string_view Trimmed(std::string_view key) {
  while (!key.empty() && In(kBlank, key.front())) key.remove_prefix(1);
  while (!key.empty() && In(kBlank, key.back())) key.remove_suffix(1);
  while (!key.empty() && In(kIgnored, key.front())) key.remove_prefix(1);
  // Blanks go from both ends before leading ignored bytes are dropped. Trailing ignored bytes
  // stay: they weigh nothing in letter mode, and trailing breaks are popped in word mode.
  return key;
}

int CompareBytes(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  // An empty view may have a null data pointer, which memcmp must not receive.
  if (n > 0) {
    if (int c = std::memcmp(a.data(), b.data(), n); c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // With equal bytes the shorter key is smaller: "ab" against "abc" gives -1.
  return a.size() < b.size() ? -1 : 1;
}

bool Separated(uint8_t method) {
  return method == kMethodLettersSeparated || method == kMethodWordsSeparated;
}

bool WordMode(uint8_t method) { return method == kMethodWords || method == kMethodWordsSeparated; }

// Head and tail of a key at its first separator (the whole key and nothing without one).
std::pair<std::string_view, std::string_view> Split(std::string_view key, uint8_t separator) {
  // Separator 0 means no split, so the whole key is the head and the tail is empty.
  if (separator == 0) return {key, {}};
  const size_t at = key.find(static_cast<char>(separator));
  if (at == std::string_view::npos) return {key, {}};
  return {key.substr(0, at), key.substr(at + 1)};
}

}  // namespace

int ComparePlain(std::string_view a, std::string_view b) { return CompareBytes(a, b); }

std::string WeightString(std::string_view key, bool word_mode, bool right_to_left) {
  // Direction only decides the order of the two weights the two-weight letters produce.
  const uint8_t p1 = right_to_left ? 0x90 : 0xF1;
  const uint8_t p2 = right_to_left ? 0xF1 : 0x90;
  key = Trimmed(key);
  std::string w;
  w.reserve(key.size() + 8);
  // The length is checked only between bytes. A two-weight letter can push the string one past the
  // limit, which the resize below trims.
  for (size_t i = 0; i < key.size() && w.size() < kMaxWeightString; ++i) {
    const auto c = static_cast<uint8_t>(key[i]);
    // The break test comes first, so a byte that is both a break and ignored acts as a break in
    // word mode. In word mode "ab, cd" gives "AB", 20h, "CD"; in letter mode it gives "ABCD".
    if (word_mode && kWordBreak[c]) {
      // A break at the start is dropped, and a run of breaks adds only one 20h.
      if (!w.empty() && static_cast<uint8_t>(w.back()) != kBreakWeight) {
        w.push_back(static_cast<char>(kBreakWeight));
      }
    } else if (c == kTwoWeightLetter && i > 0) {
      w.push_back(static_cast<char>(p1));
      w.push_back(static_cast<char>(p2));
    } else if (c == kReversedPairLetter) {
      w.push_back(static_cast<char>(p2));
      w.push_back(static_cast<char>(p1));
    } else if (!kIgnored[c]) {
      w.push_back(static_cast<char>(kWeight[c]));
    }
  }
  if (w.size() > kMaxWeightString) w.resize(kMaxWeightString);
  // A trailing break would make "ab," sort after "ab" in word mode, so it is removed.
  if (word_mode) {
    while (!w.empty() && static_cast<uint8_t>(w.back()) == kBreakWeight) w.pop_back();
  }
  return w;
}

int CompareByMethod(std::string_view a, std::string_view b, const TCompareRule& rule) {
  if (rule.method == kMethodPlain || rule.method >= kMethodCount) return CompareBytes(a, b);
  const bool words = WordMode(rule.method);
  if (!Separated(rule.method)) {
    return CompareBytes(WeightString(a, words, rule.right_to_left),
                        WeightString(b, words, rule.right_to_left));
  }
  // The heads' weights decide first; the tails are compared only when the heads are equal.
  auto [head_a, tail_a] = Split(a, rule.separator);
  auto [head_b, tail_b] = Split(b, rule.separator);
  if (int c = CompareBytes(WeightString(head_a, words, rule.right_to_left),
                           WeightString(head_b, words, rule.right_to_left));
      c != 0) {
    return c;
  }
  return CompareBytes(WeightString(tail_a, words, rule.right_to_left),
                      WeightString(tail_b, words, rule.right_to_left));
}

int CompareKeys(std::string_view a, std::string_view b, const TCompareRule& rule,
                TCompareMode mode) {
  const int c = CompareByMethod(a, b, rule);
  // In ordering mode, keys the method finds equal are ordered by their raw bytes, so distinct keys
  // never compare equal.
  if (c != 0 || mode == TCompareMode::kExact) return c;
  return CompareBytes(a, b);
}

namespace {

// Big-endian with zero padding: "AB" gives 0x4142000000000000, so comparing prefixes agrees with
// CompareBytes on the first eight bytes.
uint64_t PrefixOf(std::string_view s) {
  uint64_t p = 0;
  for (size_t i = 0; i < 8; ++i) {
    p = (p << 8) | (i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  return p;
}

}  // namespace

TSortKey::TSortKey(std::string key, const TCompareRule& rule) : key_(std::move(key)) {
  // Method 0 and unknown methods compare raw bytes, so the prefix comes from the key itself and no
  // weights are kept.
  if (rule.method == kMethodPlain || rule.method >= kMethodCount) {
    prefix_ = PrefixOf(key_);
    return;
  }
  weighed_ = true;
  const bool words = WordMode(rule.method);
  if (!Separated(rule.method)) {
    head_ = WeightString(key_, words, rule.right_to_left);
  } else {
    auto [head, tail] = Split(key_, rule.separator);
    head_ = WeightString(head, words, rule.right_to_left);
    tail_ = WeightString(tail, words, rule.right_to_left);
  }
  // The prefix comes from head_ because head_ is the first string Compare looks at for weighed
  // keys.
  prefix_ = PrefixOf(head_);
}

int TSortKey::Compare(const TSortKey& a, const TSortKey& b, TCompareMode mode) {
  // Differing prefixes already decide, because unsigned order over the first eight bytes, with
  // zero padding, matches CompareBytes there. Equal prefixes fall through to the full strings.
  if (a.prefix_ != b.prefix_) return a.prefix_ < b.prefix_ ? -1 : 1;
  if (a.weighed_) {
    if (int c = CompareBytes(a.head_, b.head_); c != 0) return c;
    if (int c = CompareBytes(a.tail_, b.tail_); c != 0) return c;
    // In exact mode, equal heads and tails make a duplicate; in ordering mode the raw key breaks
    // the tie.
    if (mode == TCompareMode::kExact) return 0;
  }
  return CompareBytes(a.key_, b.key_);
}

}  // namespace orv
