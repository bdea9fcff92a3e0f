// The test sheet's geometry: millimetres from the paper's corner, as many A4 sheets as the
// page needs, the page height marked on the sheet where the page ends.
#include <gtest/gtest.h>

#include "labels/label_sheet.h"

namespace orv::test {
namespace {

TEST(LabelSheet, RectanglesAtTrueSizeOnAsManySheetsAsThePageNeeds) {
  // A page of A4's height (29.7 cm, 297.000008 mm as a float) takes one sheet.
  TTestSheetLayout one = LayOutTestSheet({"A", 29.7f, {{1, 2, 5, 3}, {18, 2, 5, 3}}});
  ASSERT_EQ(one.sheets.size(), 1u);
  ASSERT_EQ(one.sheets[0].rects.size(), 2u);
  const TSheetRect& r = one.sheets[0].rects[0];
  EXPECT_EQ(r.number, 1);
  EXPECT_DOUBLE_EQ(r.x, 10);
  EXPECT_DOUBLE_EQ(r.y, 20);
  EXPECT_DOUBLE_EQ(r.width, 50);
  EXPECT_DOUBLE_EQ(r.height, 30);
  ASSERT_TRUE(one.sheets[0].page_height_y);
  EXPECT_NEAR(*one.sheets[0].page_height_y, 297, 1e-3);
  EXPECT_EQ(one.outside, 1);  // 18 + 5 cm is past the paper's 21

  // A 40 cm page: two sheets; a label across the first sheet's foot is on both; the mark
  // is on the second, 103 mm down.
  TTestSheetLayout two = LayOutTestSheet({"B", 40, {{1, 1, 5, 3}, {1, 28, 5, 3}, {1, 35, 5, 3}}});
  ASSERT_EQ(two.sheets.size(), 2u);
  ASSERT_EQ(two.sheets[0].rects.size(), 2u);
  EXPECT_EQ(two.sheets[0].rects[1].number, 2);
  ASSERT_EQ(two.sheets[1].rects.size(), 2u);
  EXPECT_EQ(two.sheets[1].rects[0].number, 2);
  EXPECT_NEAR(two.sheets[1].rects[0].y, 280 - 297, 1e-3);
  EXPECT_NEAR(two.sheets[1].rects[1].y, 350 - 297, 1e-3);
  EXPECT_FALSE(two.sheets[0].page_height_y);
  ASSERT_TRUE(two.sheets[1].page_height_y);
  EXPECT_NEAR(*two.sheets[1].page_height_y, 103, 1e-3);

  // Labels below a short page take the sheets they need; the mark stays where the page ends.
  TTestSheetLayout below = LayOutTestSheet({"C", 5, {{1, 60, 5, 3}}});
  ASSERT_EQ(below.sheets.size(), 3u);
  ASSERT_TRUE(below.sheets[0].page_height_y);
  EXPECT_NEAR(*below.sheets[0].page_height_y, 50, 1e-3);
  EXPECT_TRUE(below.sheets[1].rects.empty());

  // A page that would need more than twenty sheets is not laid out.
  EXPECT_TRUE(LayOutTestSheet({"D", 29.7f * 20 + 1, {{0, 0, 1, 1}}}).sheets.empty());
  EXPECT_EQ(LayOutTestSheet({"E", 29.7f * 20, {{0, 0, 1, 1}}}).sheets.size(), 20u);
}

}  // namespace
}  // namespace orv::test
