#pragma once
// How the terms of a bank compare: five methods over keys in the server text form.
//
//   0  plain: byte by byte, unsigned; a prefix is smaller than the longer key.
//   1  letter by letter: the keys' letter weight strings (contextual forms of a Persian
//      letter folded together, Latin case ignored, punctuation ignored).
//   2  word by word: as 1, but every run of word breaks weighs one blank (20h), which sorts
//      before every letter.
//   3  letter by letter with a separator: head (before the first separator) first, then tail.
//   4  word by word with a separator.
//
// The bank uses two modes: ordering, where two keys a method finds equal are ordered by
// their plain bytes (so the order is total), and exact, where they are equal (duplicates).
// The direction chooses only the weights of the two-weight letters (DCh and F2h).

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

constexpr uint8_t kMethodPlain = 0;
constexpr uint8_t kMethodLetters = 1;
constexpr uint8_t kMethodWords = 2;
constexpr uint8_t kMethodLettersSeparated = 3;
constexpr uint8_t kMethodWordsSeparated = 4;
constexpr uint8_t kMethodCount = 5;

// Longest weight string a key makes.
constexpr size_t kMaxWeightString = 511;

enum class TCompareMode : uint8_t { kOrdering, kExact };

// What decides how two keys compare: the bank's method, direction and separator.
struct TCompareRule {
  uint8_t method = kMethodPlain;  // 0 to 4
  bool right_to_left = false;
  uint8_t separator = 0;  // methods 3 and 4; 0 = none
};

// Negative, zero or positive, as a is below, equal to or above b.
int ComparePlain(std::string_view a, std::string_view b);
// The weight string of a key, in letter mode or in word mode.
std::string WeightString(std::string_view key, bool word_mode, bool right_to_left);
// Two keys by the rule's method alone (method 0: plain).
int CompareByMethod(std::string_view a, std::string_view b, const TCompareRule& rule);
// Two keys as the bank compares them.
int CompareKeys(std::string_view a, std::string_view b, const TCompareRule& rule,
                TCompareMode mode);

// A key with its weight strings worked out once, for comparing it many times (a sort).
// Compares exactly as CompareKeys does on the keys.
class TSortKey {
 public:
  TSortKey() = default;
  TSortKey(std::string key, const TCompareRule& rule);

  const std::string& Key() const { return key_; }
  // The first eight bytes of what is compared first (the key, or its weights), big-endian
  // and padded with zeros: two keys whose prefixes differ compare as their prefixes do.
  uint64_t Prefix() const { return prefix_; }

  // Both keys must have been made with the same rule.
  static int Compare(const TSortKey& a, const TSortKey& b, TCompareMode mode);

 private:
  std::string key_;
  std::string head_;      // weights of the key, or of its head (methods 3 and 4)
  std::string tail_;      // weights of the tail (methods 3 and 4)
  uint64_t prefix_ = 0;
  bool weighed_ = false;  // methods 1 to 4
};

}  // namespace orv
