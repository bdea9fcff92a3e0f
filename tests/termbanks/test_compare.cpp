// The comparison methods on keys in the server text form.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "termbanks/compare.h"

namespace orv {
namespace {

// Reduces any comparison result to -1, 0 or 1, so the tests check only the sign and not the size
// CompareKeys returns; e.g. Sign(-7) is (0) - (1) = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

// One pair of keys and the rule to compare them by; method, rtl and separator go to TCompareRule
// in that order. A separator of 0 is used wherever the case does not depend on one.
struct Case {
  const char* what;
  std::string a, b;
  uint8_t method;
  bool rtl;
  uint8_t separator;
  int by_method;  // sign of the method's comparison (exact mode)
};

TEST(Compare, MethodsFoldFormsIgnorePunctuationAndWeighBreaks) {
  const Case cases[] = {
      {"hyphen ignored", "ab-c", "abc", 1, false, 0, 0},
      {"case ignored", "Abc", "aBC", 1, false, 0, 0},
      {"blank is a break below letters", "ab c", "abc", 2, false, 0, -1},
      {"a run of blanks is one break", "ab   c", "ab c", 2, false, 0, 0},
      {"letter mode ignores the blank", "ab c", "abc", 1, false, 0, 0},
      {"trailing breaks dropped", "abc,", "abc", 2, false, 0, 0},
      {"leading ignored bytes dropped", "(abc", "abc", 1, false, 0, 0},
      {"blank ends trimmed", "\x16 abc\t", "abc", 2, false, 0, 0},
      {"contextual forms folded", "\x91", "\x90", 1, true, 0, 0},
      {"forms folded in every method", "\x91", "\x90", 4, false, '/', 0},
      {"punctuation only: empty weights", ".,;", "!?", 1, false, 0, 0},
      {"separator: tails decide", "x/b", "x/c", 3, false, '/', -1},
      {"separator: heads decide first", "x/b", "w/z", 3, false, '/', 1},
      {"no separator: all head", "x", "x/", 3, false, '/', 0},
      {"word mode in the head", "a b/z", "ab/a", 4, false, '/', -1},
      {"two-weight letter, right to left", "A\xDC", "A\x90\xF1", 1, true, 0, 0},
      {"two-weight letter, left to right", "A\xDC", "A\xF1\x90", 1, false, 0, 0},
      {"first two-weight letter weighs one", "\xDC", "\x90\xF1", 1, true, 0, 1},
      {"reversed pair letter", "\xF2", "\xF1\x90", 1, true, 0, 0},
      {"prefix is smaller", "ab", "abc", 1, false, 0, -1},
      {"plain sees every byte", "\x91", "\x90", 0, true, 0, 1},
      {"plain: prefix smaller", "ab", "ab ", 0, false, 0, -1},
  };
  // Each case is checked four ways: both orders in exact mode, ordering mode, and the same two
  // modes through sort keys built once per key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TCompareRule rule{c.method, c.rtl, c.separator};
    EXPECT_EQ(Sign(CompareKeys(c.a, c.b, rule, TCompareMode::kExact)), c.by_method);
    // Swapping the keys must flip the sign, so a case expecting 0 also proves the tie holds in
    // both directions.
    EXPECT_EQ(Sign(CompareKeys(c.b, c.a, rule, TCompareMode::kExact)), -c.by_method);
    // Ordering mode settles a tie by the plain bytes.
    const int ordering = c.by_method != 0 ? c.by_method : Sign(ComparePlain(c.a, c.b));
    // For example, "Abc" and "aBC" tie under method 1 in exact mode, so ordering mode must follow
    // ComparePlain on the raw bytes instead.
    EXPECT_EQ(Sign(CompareKeys(c.a, c.b, rule, TCompareMode::kOrdering)), ordering);
    // The sort keys, weighed once, agree.
    const TSortKey ka(c.a, rule), kb(c.b, rule);
    // TSortKey::Compare must agree with CompareKeys in both modes; the random test below checks
    // the same agreement over many more keys.
    EXPECT_EQ(Sign(TSortKey::Compare(ka, kb, TCompareMode::kExact)), c.by_method);
    EXPECT_EQ(Sign(TSortKey::Compare(ka, kb, TCompareMode::kOrdering)), ordering);
  }
}

TEST(Compare, WeightStringsAreCappedAndWordBreaksCollapse) {
  // 400 bytes give a weight string of exactly kMaxWeightString bytes, so the length is capped and
  // not grown with the input.
  EXPECT_EQ(WeightString(std::string(400, '\xDC'), false, true).size(), kMaxWeightString);
  // Letters come out upper-cased, and each run of punctuation or blanks between words becomes a
  // single blank: "a, b;;c" gives "A B C".
  EXPECT_EQ(WeightString("a, b;;c", true, false), "A B C");
  // Breaks before the first letter leave nothing, so the result does not start with a blank.
  EXPECT_EQ(WeightString(" ,a", true, false), "A");
}

// The weighed keys order exactly as the comparison does, over keys drawn from the bytes
// that matter (breaks, ignored bytes, folded forms, the two-weight letters, the separator).
TEST(Compare, SortKeysAgreeWithTheComparisonOnRandomKeys) {
  // The NUL is appended separately because a string literal would end at it.
  const std::string alphabet = std::string("aAbB -,/(\x16\x90\x91\xDC\xF2\xF1") + '\0';
  // A fixed seed makes the 2000 pairs drawn for each rule the same on every run.
  std::mt19937 rng(7);
  auto draw = [&] {
    // Lengths run from 0 to 5, so empty keys are drawn as well.
    std::string s(rng() % 6, ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  // Every method is tried in both directions with '/' as the separator: 2000 pairs in each of the
  // two modes.
  for (uint8_t method = 0; method < kMethodCount; ++method) {
    for (bool rtl : {false, true}) {
      const TCompareRule rule{method, rtl, '/'};
      for (int i = 0; i < 2000; ++i) {
        const std::string a = draw(), b = draw();
        for (TCompareMode mode : {TCompareMode::kExact, TCompareMode::kOrdering}) {
          // ASSERT stops at the first disagreement, and the message names the method and direction
          // that produced it.
          ASSERT_EQ(Sign(TSortKey::Compare(TSortKey(a, rule), TSortKey(b, rule), mode)),
                    Sign(CompareKeys(a, b, rule, mode)))
              << int(method) << " " << rtl;
        }
      }
    }
  }
}

}  // namespace
}  // namespace orv
