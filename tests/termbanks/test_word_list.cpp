// The word lists' exchange form: the block's size at full width, the 65535-byte limit,
// words cut to 255 bytes, the empty list, and replies whose offsets reach outside.
#include <gtest/gtest.h>

#include "support/scripted_ui.h"
#include "termbanks/bank_texts.h"
#include "termbanks/word_list.h"

namespace orv::test {
namespace {

TEST(WordBlock, SizesOffsetsAndTheLimit) {
  ScriptedUI ui;
  TWordList block;
  ASSERT_TRUE(BuildWordBlock({}, block));
  EXPECT_TRUE(block.Offsets.empty());
  EXPECT_TRUE(block.Text.empty());

  ASSERT_TRUE(BuildWordBlock({"A", std::string(300, 'w'), "THE"}, block));
  EXPECT_EQ(block.Offsets, (std::vector<uint16_t>{0, 2, 258}));
  EXPECT_EQ(block.Text.size(), 2u + 256 + 4);
  EXPECT_EQ(block.Text[2], 255);

  // 255 words of 255 bytes and one of 254: exactly 65535 bytes.
  std::vector<std::string> full(255, std::string(255, 'x'));
  full.push_back(std::string(254, 'y'));
  ASSERT_TRUE(BuildWordBlock(full, block));
  EXPECT_EQ(block.Text.size(), 65535u);
  EXPECT_EQ(block.Offsets.back(), 65280);

  // One byte more would wrap a 16-bit sum; it is refused, not sent short.
  full.back().push_back('y');
  ui.Expect(TMsgDlgType::mtError, std::string(bank_text::kWordListTooBig));
  EXPECT_FALSE(BuildWordBlock(full, block));
  EXPECT_TRUE(block.Text.empty());
}

TEST(WordBlock, RepliesWithOffsetsOutsideTheBlockAreRefused) {
  TWordList good;
  good.Offsets = {0, 2};
  good.Text = {1, 'A', 2, 'A', 'N'};
  std::vector<std::string> words;
  ASSERT_TRUE(ReadWordBlock(good, words));
  EXPECT_EQ(words, (std::vector<std::string>{"A", "AN"}));
  TWordList past_end = good;
  past_end.Offsets = {0, 5};
  TWordList long_word = good;
  long_word.Text[2] = 9;
  for (const TWordList& bad : {past_end, long_word}) {
    EXPECT_FALSE(ReadWordBlock(bad, words));
    EXPECT_TRUE(words.empty());
  }
}

}  // namespace
}  // namespace orv::test
