// Grid generation against its formulas, the dialog's values and their checks, and the
// names of copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "labels/label_grid.h"

namespace orv::test {
namespace {

// Every rectangle is checked against the formulas, and index i × Cols + j lays them out row by
// row.
TEST(LabelGrid, RectanglesFollowTheGrid) {
  // Label (row i, column j), from 0, row by row and left to right:
  //   x = L + j(W + gh) + ml, y = T + i(H + gv) + mt, width W - ml - mr, height H - mt - mb.
  const TLabelGrid grids[] = {
      {1, 1, 5, 3, 0.1, 0.1, 0.1, 0.1, 3, 2, 0.5, 0.5},
      {0, 0, 2, 2, 0.1, 0.1, 0.1, 0.1, 1, 1, 0, 0},
      {0.72, 1.51, 6.35, 3.81, 0.2, 0.3, 0.15, 0.05, 3, 7, 0, 0.25},
      {0.5, 0.25, 1, 1.5, 0, 0, 0, 0, 20, 50, 0.1, 0.2},  // the most a page holds
  };
  for (const TLabelGrid& g : grids) {
    const std::vector<TLabelRect> rects = GenerateLabels(g);
    ASSERT_EQ(rects.size(), static_cast<size_t>(g.Rows * g.Cols));
    for (long long i = 0; i < g.Rows; ++i) {
      for (long long j = 0; j < g.Cols; ++j) {
        const TLabelRect& r = rects[static_cast<size_t>(i * g.Cols + j)];
        SCOPED_TRACE("row " + std::to_string(i) + " column " + std::to_string(j));
        // The tolerances allow for rectangles being held as floats.
        EXPECT_NEAR(r.StartX, g.Left + j * (g.Width + g.GapH) + g.InnerLeft, 1e-4);
        EXPECT_NEAR(r.StartY, g.Top + i * (g.Height + g.GapV) + g.InnerTop, 1e-4);
        EXPECT_NEAR(r.Width, g.Width - g.InnerLeft - g.InnerRight, 1e-5);
        EXPECT_NEAR(r.Height, g.Height - g.InnerTop - g.InnerBottom, 1e-5);
      }
    }
  }
  // Two rows of three 5 x 3 labels from (1, 1), margins 0.1, gaps 0.5: the first at
  // (1.1, 1.1), the fourth at (1.1, 4.6), each 4.8 by 2.8.
  const std::vector<TLabelRect> six = GenerateLabels(grids[0]);
  // First label: x = 1 + 0 × (5 + 0.5) + 0.1 = 1.1. The fourth is row 1, column 0: y = 1 + 1 × (3
  // + 0.5) + 0.1 = 4.6. Width is 5 − 0.2 = 4.8 and height 3 − 0.2 = 2.8.
  EXPECT_EQ(six[0], (TLabelRect{1.1f, 1.1f, 4.8f, 2.8f}));
  EXPECT_EQ(six[3], (TLabelRect{1.1f, 4.6f, 4.8f, 2.8f}));
}

TEST(LabelGrid, ValuesThatCannotMakeAGridAreRefused) {
  const TLabelGrid good{1, 1, 5, 3, 0.1, 0.1, 0.1, 0.1, 3, 2, 0.5, 0.5};
  EXPECT_EQ(CheckLabelGrid(good), "");
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr long long huge = std::numeric_limits<long long>::max();
  struct Case {
    const char* what;
    void (*change)(TLabelGrid&);
    const char* message;  // a part of the message
  } cases[] = {
      {"the dialog's defaults (width 0)", [](TLabelGrid& g) { g = TLabelGrid{}; }, "عرض يک برچسب"},
      {"width equal to its margins", [](TLabelGrid& g) { g.Width = 0.2; }, "عرض يک برچسب"},
      {"height below its margins", [](TLabelGrid& g) { g.Height = 0.15; }, "ارتفاع يک برچسب"},
      {"no rows", [](TLabelGrid& g) { g.Rows = 0; }, "دست کم 1"},
      {"no columns", [](TLabelGrid& g) { g.Cols = 0; }, "دست کم 1"},
      {"1001 in one row", [](TLabelGrid& g) { g.Cols = 1001, g.Rows = 1; }, "1000"},
      {"32 x 32", [](TLabelGrid& g) { g.Cols = 32, g.Rows = 32; }, "1000"},
      {"rows x columns past 64 bits", [](TLabelGrid& g) { g.Cols = huge, g.Rows = huge; }, "1000"},
      {"a negative margin", [](TLabelGrid& g) { g.Left = -1; }, "حاشيه سمت چپ کاغذ"},
      {"a gap that is not a number", [](TLabelGrid& g) { g.GapH = nan; }, "فاصله بين دو برچسب"},
      {"an infinite width", [](TLabelGrid& g) { g.Width = inf; }, "عرض يک برچسب"},
      {"labels beyond a float", [](TLabelGrid& g) { g.Width = 1e38, g.Cols = 10; }, "بزرگ"},
  };
  // Each case changes one field of a good grid and looks for a part of the expected message.
  for (const Case& c : cases) {
    TLabelGrid g = good;
    c.change(g);
    const std::string why = CheckLabelGrid(g);
    EXPECT_NE(why.find(c.message), std::string::npos) << c.what << ": " << why;
  }
  // 40 × 25 = 1000, exactly the most a page holds, is accepted.
  TLabelGrid most = good;
  most.Cols = 40, most.Rows = 25;
  EXPECT_EQ(CheckLabelGrid(most), "");
}

TEST(LabelGrid, TheDialogsTexts) {
  // The defaults as the dialog shows them, and back.
  TLabelGridTexts texts = LabelGridToTexts(TLabelGrid{});
  EXPECT_EQ(texts[0], "0");
  EXPECT_EQ(texts[4], "0.1");
  EXPECT_EQ(texts[8], "1");
  std::string message;
  std::optional<TLabelGrid> back = ParseLabelGrid(texts, message);
  ASSERT_TRUE(back) << message;
  EXPECT_EQ(back->InnerBottom, 0.1);
  EXPECT_EQ(back->Rows, 1);

  struct Number {
    const char* text;
    std::optional<double> value;
  } numbers[] = {
      {"2.5", 2.5}, {"2/5", 2.5}, {"۲٫۵", 2.5}, {" 7 ", 7}, {".5", 0.5}, {"3.", 3},
      {"", std::nullopt}, {".", std::nullopt}, {"1.2.3", std::nullopt}, {"-1", std::nullopt},
      {"1e3", std::nullopt}, {"abc", std::nullopt},
  };
  // A slash, Persian digits with their decimal sign, surrounding spaces and a point at either end
  // are all accepted. Empty text, a lone point, two points, a minus sign, an exponent and letters
  // are refused.
  for (const Number& n : numbers) EXPECT_EQ(ParseLabelNumber(n.text), n.value) << n.text;

  // A count takes whole numbers only; the message names the field.
  texts[8] = "2.5";
  EXPECT_FALSE(ParseLabelGrid(texts, message));
  EXPECT_NE(message.find("تعداد برچسبها در هر سطر"), std::string::npos) << message;
  // A whole count written in Persian digits is accepted, giving 12 columns.
  texts[8] = "۱۲";
  texts[2] = "x";
  EXPECT_FALSE(ParseLabelGrid(texts, message));
  EXPECT_NE(message.find("عرض يک برچسب"), std::string::npos) << message;
  texts[2] = "4";
  ASSERT_TRUE(ParseLabelGrid(texts, message));
  EXPECT_EQ(ParseLabelGrid(texts, message)->Cols, 12);
}

// Latin names gain " (Repeat)"; a 60-character name is cut to 51, since 51 + 9 = 60. Names
// starting with "~" gain the 8-byte mark instead; the 59-byte one is cut to 52, since 52 + 8 = 60.
TEST(LabelGrid, CopiesAreNamedAsRepeats) {
  const std::string mark = "\x20\x29\x97\xEE\xA4\x90\xA4\x28";
  const std::string persian59 = "~" + std::string(58, '\xA8');
  struct Case {
    std::string name, copy;
  } cases[] = {
      {"Avery", "Avery (Repeat)"},
      {std::string(60, 'a'), std::string(51, 'a') + " (Repeat)"},
      {"~\x93\xA4", "~\x93\xA4" + mark},
      {persian59, persian59.substr(0, 52) + mark},
      {"", " (Repeat)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CopyLabelName(c.name), c.copy);
    // However long the name, the copy never exceeds 60 bytes.
    EXPECT_LE(CopyLabelName(c.name).size(), 60u);
  }
}

}  // namespace
}  // namespace orv::test
