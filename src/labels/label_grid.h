#pragma once
// Label generation for a regular grid of labels, and the name a copied layout gets.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "labels/label_file.h"

namespace orv {

// The generation dialog's parameters (centimetres), with its defaults.
struct TLabelGrid {
  double Left = 0;         // paper left margin L
  double Top = 0;          // paper top margin T
  double Width = 0;        // label width W
  double Height = 0;       // label height H
  double InnerLeft = 0.1;  // inner margins ml, mr, mt, mb
  double InnerRight = 0.1;
  double InnerTop = 0.1;
  double InnerBottom = 0.1;
  long long Cols = 1;  // labels per row c
  long long Rows = 1;  // labels per column r
  double GapV = 0;     // vertical gap between two labels of a column
  double GapH = 0;     // horizontal gap between two labels of a row
};

// The dialog's fields, in the order it shows them.
enum class TLabelGridField {
  kLeft, kTop, kWidth, kHeight, kInnerLeft, kInnerRight, kInnerTop, kInnerBottom,
  kCols, kRows, kGapV, kGapH,
};
constexpr int kLabelGridFieldCount = 12;

struct TLabelGridFieldInfo {
  TLabelGridField field;
  const char* name;    // the edit box's control name
  const char* option;  // the console option (without "--")
  std::string_view caption;
  bool whole;  // a whole number
};
const std::array<TLabelGridFieldInfo, kLabelGridFieldCount>& LabelGridFields();

// The fields as texts, as the dialog holds them.
using TLabelGridTexts = std::array<std::string, kLabelGridFieldCount>;
TLabelGridTexts LabelGridToTexts(const TLabelGrid& grid);

// The parameters from the dialog's texts; nullopt with the message to show when a text is
// not a number of its kind, or a negative one (a count below 1 is left to the check). Real
// numbers take "." or "/" as the decimal separator and Persian digits as digits.
std::optional<TLabelGrid> ParseLabelGrid(const TLabelGridTexts& texts, std::string& message);
// A real number as the fields accept it (digits and one decimal separator); nullopt else.
std::optional<double> ParseLabelNumber(std::string_view text);

// Why the grid cannot be generated (the message to show), or "" when it can: every value a
// finite number not below zero, at least one row and one column and at most 1000 labels,
// a label wider than its left and right inner margins and higher than its top and bottom.
std::string CheckLabelGrid(const TLabelGrid& grid);

// The rectangles of a grid that passed the check: r x c of them, row by row from the top,
// left to right within a row; label (row i, column j) from 0 is
//   (L + j(W + gh) + ml, T + i(H + gv) + mt, W - ml - mr, H - mt - mb).
std::vector<TLabelRect> GenerateLabels(const TLabelGrid& grid);

// The stored name of a copy: a Persian name ("~...") keeps its first 52 bytes and gets the
// repeat mark in the server text form; any other keeps its first 51 and gets " (Repeat)";
// cut to 60.
std::string CopyLabelName(std::string_view stored_name);
// Whether the copy's name leaves out part of the original's.
bool CopyLabelNameCut(std::string_view stored_name);

// A measure as the windows show it: two decimals.
std::string FormatLabelNumber(double value);

}  // namespace orv
