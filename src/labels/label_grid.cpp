/*
 * Turns the generation dialog's texts into a TLabelGrid and back, checks a grid, lays out its
 * rectangles, and builds a copied layout's name. The table from LabelGridFields fixes the order of
 * the twelve fields. ParseLabelGrid, LabelGridToTexts and CheckLabelGrid walk that table and reach
 * each real-valued field through FieldOf, while the two counts are handled apart. Every text goes
 * through Normalize first, so Persian and Arabic-Indic digits and "/" read as ASCII digits and a
 * decimal point. A grid must pass CheckLabelGrid before GenerateLabels, which does not check its
 * values itself.
 */
#include "labels/label_grid.h"

#include <cmath>
#include <charconv>
#include <limits>

#include "labels/label_texts.h"

namespace orv {
namespace {

// The repeat mark of a Persian name, already in the server text form.
constexpr std::string_view kPersianRepeat = "\x20\x29\x97\xEE\xA4\x90\xA4\x28";
constexpr std::string_view kLatinRepeat = " (Repeat)";

// A field's caption without its trailing " : ".
std::string Bare(std::string_view caption) {
  // Trailing spaces and colons in any mix are stripped: "Width : " becomes "Width".
  while (!caption.empty() && (caption.back() == ' ' || caption.back() == ':')) {
    caption.remove_suffix(1);
  }
  return std::string(caption);
}

std::string BadValueText(std::string_view caption) {
  return "مقدار وارد شده در \"" + Bare(caption) + "\" نادرست است.";
}

std::string NegativeText(std::string_view caption) {
  return "مقدار وارد شده در \"" + Bare(caption) + "\" نبايد منفي باشد.";
}

// A leading minus sign taken off `s`; whether there was one.
bool TakeMinus(std::string& s) {
  // A lone "-" is not taken, so it stays in the text and fails as not a number; "-3" becomes "3"
  // with true.
  if (s.size() < 2 || s.front() != '-') return false;
  s.erase(0, 1);
  return true;
}

// Digits of the Persian and Arabic-Indic ranges as ASCII; the decimal separators "." and "/"
// (and the Arabic one) as "."; anything else kept (and refused by the caller).
std::string Normalize(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // '/' is a decimal separator here, so "2/5" reads as 2.5.
    if (c == '/') {
      out += '.';
      continue;
    }
    // Persian digit one is U+06F1, bytes DB B1, and becomes '1'; a lead byte whose next byte is
    // outside these ranges is copied as it is.
    if ((c == 0xDB || c == 0xD9) && i + 1 < text.size()) {
      auto d = static_cast<unsigned char>(text[i + 1]);
      // U+06F0..U+06F9 (DB B0..B9) and U+0660..U+0669 (D9 A0..A9); U+066B (D9 AB).
      if (c == 0xDB && d >= 0xB0 && d <= 0xB9) {
        out += static_cast<char>('0' + (d - 0xB0));
        ++i;
        continue;
      }
      if (c == 0xD9 && d >= 0xA0 && d <= 0xA9) {
        out += static_cast<char>('0' + (d - 0xA0));
        ++i;
        continue;
      }
      if (c == 0xD9 && d == 0xAB) {
        out += '.';
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  // Spaces at either end are dropped after mapping; a text of spaces only gives "", which both
  // parsers refuse.
  size_t b = out.find_first_not_of(' ');
  size_t e = out.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

std::optional<long long> ParseWhole(std::string_view text) {
  std::string s = Normalize(text);
  // A negative count is a number, refused by the check for what it is.
  const bool negative = TakeMinus(s);
  if (s.empty()) return std::nullopt;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // Saturates: a count this large is refused by the check anyway.
    v = v > (std::numeric_limits<long long>::max() - 9) / 10 ? std::numeric_limits<long long>::max()
                                                              : v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

// Only the ten real-valued fields are mapped, with kGapH falling to the default; the callers here
// deal with kCols and kRows before calling it.
double& FieldOf(TLabelGrid& g, TLabelGridField f) {
  switch (f) {
    case TLabelGridField::kLeft: return g.Left;
    case TLabelGridField::kTop: return g.Top;
    case TLabelGridField::kWidth: return g.Width;
    case TLabelGridField::kHeight: return g.Height;
    case TLabelGridField::kInnerLeft: return g.InnerLeft;
    case TLabelGridField::kInnerRight: return g.InnerRight;
    case TLabelGridField::kInnerTop: return g.InnerTop;
    case TLabelGridField::kInnerBottom: return g.InnerBottom;
    case TLabelGridField::kGapV: return g.GapV;
    default: return g.GapH;
  }
}

}  // namespace

const std::array<TLabelGridFieldInfo, kLabelGridFieldCount>& LabelGridFields() {
  using F = TLabelGridField;
  // Texts are paired with fields by their position in this table, so TLabelGridTexts follows this
  // order; only Cols and Rows are whole numbers.
  static const std::array<TLabelGridFieldInfo, kLabelGridFieldCount> fields = {{
      {F::kLeft, "ed_Left", "left", labels::kGenLeft, false},
      {F::kTop, "ed_Top", "top", labels::kGenTop, false},
      {F::kWidth, "ed_Width", "width", labels::kGenWidth, false},
      {F::kHeight, "ed_Height", "height", labels::kGenHeight, false},
      {F::kInnerLeft, "ed_InnerLeft", "inner-left", labels::kGenInnerLeft, false},
      {F::kInnerRight, "ed_InnerRight", "inner-right", labels::kGenInnerRight, false},
      {F::kInnerTop, "ed_InnerTop", "inner-top", labels::kGenInnerTop, false},
      {F::kInnerBottom, "ed_InnerBottom", "inner-bottom", labels::kGenInnerBottom, false},
      {F::kCols, "ed_Cols", "cols", labels::kGenCols, true},
      {F::kRows, "ed_Rows", "rows", labels::kGenRows, true},
      {F::kGapV, "ed_GapV", "gap-v", labels::kGenGapV, false},
      {F::kGapH, "ed_GapH", "gap-h", labels::kGenGapH, false},
  }};
  return fields;
}

std::string FormatLabelNumber(double value) {
  // Not printf: the program's locale may use another decimal separator.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

TLabelGridTexts LabelGridToTexts(const TLabelGrid& grid) {
  TLabelGridTexts texts;
  // A copy, because FieldOf takes a non-const grid.
  TLabelGrid g = grid;
  for (size_t i = 0; i < LabelGridFields().size(); ++i) {
    const TLabelGridFieldInfo& f = LabelGridFields()[i];
    if (f.field == TLabelGridField::kCols) {
      texts[i] = std::to_string(g.Cols);
    } else if (f.field == TLabelGridField::kRows) {
      texts[i] = std::to_string(g.Rows);
    } else {
      // The shortest text that reads back as the same number (0.1, not 0.10).
      char buf[400];
      auto r = std::to_chars(buf, buf + sizeof buf, FieldOf(g, f.field), std::chars_format::fixed);
      texts[i] = std::string(buf, r.ptr);
    }
  }
  return texts;
}

std::optional<double> ParseLabelNumber(std::string_view text) {
  std::string s = Normalize(text);
  if (s.empty()) return std::nullopt;
  int digits = 0, points = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  // At least one digit and at most one separator: "1.2.3" and "." are refused, and so is a minus
  // sign, which is outside the accepted characters.
  if (digits == 0 || points > 1) return std::nullopt;
  double v = 0;
  if (s == ".") return std::nullopt;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  // A value too large for a double comes back as infinity, so CheckLabelGrid refuses it as a bad
  // value instead of the parse calling it not a number.
  if (r.ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<TLabelGrid> ParseLabelGrid(const TLabelGridTexts& texts, std::string& message) {
  TLabelGrid g;
  for (size_t i = 0; i < LabelGridFields().size(); ++i) {
    const TLabelGridFieldInfo& f = LabelGridFields()[i];
    // Counts go through ParseWhole, which lets a minus through so that CheckLabelGrid reports a
    // count below 1.
    if (f.whole) {
      std::optional<long long> v = ParseWhole(texts[i]);
      if (!v) {
        message = "مقدار وارد شده در \"" + Bare(f.caption) + "\" عدد صحيح نيست.";
        return std::nullopt;
      }
      (f.field == TLabelGridField::kCols ? g.Cols : g.Rows) = *v;
    } else {
      std::optional<double> v = ParseLabelNumber(texts[i]);
      if (!v) {
        // A negative number is a number: it is refused for what it is.
        std::string t = Normalize(texts[i]);
        // The negative message is given only when the text without its sign parses, as "-0.5"
        // does; "-abc" gets the not-a-number message.
        message = TakeMinus(t) && ParseLabelNumber(t)
                      ? NegativeText(f.caption)
                      : "مقدار وارد شده در \"" + Bare(f.caption) + "\" عدد نيست.";
        return std::nullopt;
      }
      FieldOf(g, f.field) = *v;
    }
  }
  return g;
}

std::string CheckLabelGrid(const TLabelGrid& grid) {
  TLabelGrid g = grid;
  for (const TLabelGridFieldInfo& f : LabelGridFields()) {
    if (f.whole) continue;
    double v = FieldOf(g, f.field);
    // Negatives are judged before finiteness; NaN fails neither v < 0 nor isfinite, so it gets the
    // bad-value message, as infinity does.
    if (v < 0) return NegativeText(f.caption);
    if (!std::isfinite(v)) return BadValueText(f.caption);
  }
  if (g.Cols < 1 || g.Rows < 1) {
    return "تعداد برچسبها در هر سطر و در هر ستون بايد دست کم 1 باشد.";
  }
  // Each count is capped before the product is taken, so Cols * Rows cannot overflow: both are at
  // most 1000 when it is computed.
  if (g.Cols > kMaxLabelsPerPage || g.Rows > kMaxLabelsPerPage ||
      g.Cols * g.Rows > kMaxLabelsPerPage) {
    return "حداکثر 1000 برچسب در يک صفحه قابل تعريف است.";
  }
  // Equal sizes are refused: a width of 0.2 with inner margins of 0.1 and 0.1 would leave a
  // rectangle of zero width.
  if (!(g.Width > g.InnerLeft + g.InnerRight)) {
    return "عرض يک برچسب بايد از مجموع حاشيه چپ و حاشيه راست درون آن بيشتر باشد.";
  }
  if (!(g.Height > g.InnerTop + g.InnerBottom)) {
    return "ارتفاع يک برچسب بايد از مجموع حاشيه بالا و حاشيه پايين درون آن بيشتر باشد.";
  }
  // The far edges must be numbers the file can hold.
  double right = g.Left + static_cast<double>(g.Cols) * (g.Width + g.GapH);
  double bottom = g.Top + static_cast<double>(g.Rows) * (g.Height + g.GapV);
  if (!std::isfinite(static_cast<float>(right)) || !std::isfinite(static_cast<float>(bottom))) {
    return "ابعاد برچسبها بيش از حد بزرگ است.";
  }
  return {};
}

std::vector<TLabelRect> GenerateLabels(const TLabelGrid& g) {
  std::vector<TLabelRect> rects;
  // After the check, Rows * Cols is at most 1000.
  rects.reserve(static_cast<size_t>(g.Rows * g.Cols));
  const auto width = static_cast<float>(g.Width - g.InnerLeft - g.InnerRight);
  const auto height = static_cast<float>(g.Height - g.InnerTop - g.InnerBottom);
  double y = g.Top;
  for (long long r = 0; r < g.Rows; ++r) {
    double x = g.Left;
    for (long long c = 0; c < g.Cols; ++c) {
      // With Left 0.5, Top 1, width 6, height 3, all inner margins 0.1 and gaps 0.2, the first
      // rectangle is (0.6, 1.1, 5.8, 2.8), and the next in its row starts at x = 6.8.
      rects.push_back({static_cast<float>(x + g.InnerLeft), static_cast<float>(y + g.InnerTop),
                       width, height});
      // Positions are summed in double, and only each rectangle's values are cast to float.
      x = x + g.Width + g.GapH;
    }
    y = y + g.Height + g.GapV;
  }
  return rects;
}

bool CopyLabelNameCut(std::string_view stored_name) {
  const bool persian = !stored_name.empty() && stored_name.front() == '~';
  // True exactly when CopyLabelName's substr drops bytes: a "~" name longer than 52 bytes, or any
  // other name longer than 51.
  return stored_name.size() > (persian ? 52u : 51u);
}

std::string CopyLabelName(std::string_view stored_name) {
  std::string name;
  if (!stored_name.empty() && stored_name.front() == '~') {
    // 52 bytes plus the eight-byte mark, or 51 plus the nine bytes of " (Repeat)", come to at most
    // 60.
    name = std::string(stored_name.substr(0, 52)) + std::string(kPersianRepeat);
  } else {
    name = std::string(stored_name.substr(0, 51)) + std::string(kLatinRepeat);
  }
  if (name.size() > kLabelNameCapacity) name.resize(kLabelNameCapacity);
  return name;
}

}  // namespace orv
