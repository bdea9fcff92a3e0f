/*
 * Holds an editable copy of a label page layout (its name, its page height as typed text and its
 * label rectangles) and turns it back into a layout on Save. A stored name beginning with '~' is
 * edited as the Persian name, converted from server text; any other name is edited as the Latin
 * name, converted from ANSI. Each setter and rectangle edit sets changed_ only when a value
 * actually differs, and CloseQuery uses that flag to decide whether to ask about saving.
 */
#include "labels/label_editor.h"

#include <cmath>

#include "labels/label_texts.h"
#include "text/display_text.h"
#include "text/storable.h"
#include "text/text_helpers.h"
#include "ui/messages.h"

namespace orv {
namespace {

// Empty text counts as blank, as does text of only spaces and tabs.
bool Blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string::npos; }

// A value as the file holds it: a finite 32-bit float.
std::optional<float> ParseMeasure(std::string_view text) {
  // The value is parsed as a double and narrowed to float; any result that is not finite is
  // rejected.
  std::optional<double> v = ParseLabelNumber(text);
  if (!v) return std::nullopt;
  auto f = static_cast<float>(*v);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

}  // namespace

std::string_view TooManyLabelsText() { return "حداکثر 1000 برچسب در يک صفحه قابل تعريف است."; }

// Only one of the two name fields is filled: the one the stored name's leading '~' selects.
TLabelEditor::TLabelEditor(const TLabelLayout& layout) : rects_(layout.Rects) {
  if (!layout.Name.empty() && layout.Name.front() == '~') {
    name_f_ = ServerTextToDisplay(std::string_view(layout.Name).substr(1));
  } else {
    name_e_ = AnsiToDisplay(layout.Name);
  }
  page_height_ = FormatLabelNumber(layout.PageHeight);
}

void TLabelEditor::SetNameF(std::string_view text) {
  // Setting the same text again leaves changed_ as it was.
  if (text == name_f_) return;
  name_f_ = std::string(text);
  changed_ = true;
}

void TLabelEditor::SetNameE(std::string_view text) {
  if (text == name_e_) return;
  name_e_ = std::string(text);
  changed_ = true;
}

void TLabelEditor::SetPageHeightText(std::string_view text) {
  if (text == page_height_) return;
  page_height_ = std::string(text);
  changed_ = true;
}

// Full pages are refused with an error and -1. A negative or past-the-end row appends instead:
// with 3 rectangles, row 7 becomes row 3, which is returned.
int TLabelEditor::InsertRect(int row) {
  if (rects_.size() >= static_cast<size_t>(kMaxLabelsPerPage)) {
    ShowError(TooManyLabelsText());
    return -1;
  }
  if (row < 0 || static_cast<size_t>(row) > rects_.size()) row = static_cast<int>(rects_.size());
  rects_.insert(rects_.begin() + row, TLabelRect{});
  changed_ = true;
  return row;
}

bool TLabelEditor::SetRectValue(int row, int column, std::string_view text) {
  // An unknown row, unparsable text or unknown column returns false with nothing changed; writing
  // the value already held returns true without setting changed_.
  if (row < 0 || static_cast<size_t>(row) >= rects_.size()) return false;
  std::optional<float> v = ParseMeasure(text);
  if (!v) return false;
  TLabelRect& r = rects_[static_cast<size_t>(row)];
  float* field = column == kRectStartX   ? &r.StartX
                 : column == kRectStartY ? &r.StartY
                 : column == kRectWidth  ? &r.Width
                 : column == kRectHeight ? &r.Height
                                         : nullptr;
  if (!field) return false;
  if (*field != *v) {
    *field = *v;
    changed_ = true;
  }
  return true;
}

bool TLabelEditor::DeleteRect(int row) {
  if (row < 0 || static_cast<size_t>(row) >= rects_.size()) return false;
  // A declined confirmation returns false and keeps the rectangle.
  if (!ConfirmDelete(labels::kRectItem)) return false;
  rects_.erase(rects_.begin() + row);
  changed_ = true;
  return true;
}

// With existing rectangles, replacing them must be confirmed first. The host is then asked for a
// grid again and again until one parses and passes CheckLabelGrid, or the host cancels, which
// returns false; an accepted grid replaces every rectangle.
bool TLabelEditor::Generate(TLabelEditorHost& host) {
  if (!rects_.empty() &&
      ShowMessageDlg(labels::kMsgConfirmGenerate, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
    return false;
  }
  for (;;) {
    std::optional<TLabelGridTexts> texts = host.AskGrid();
    if (!texts) return false;
    std::string why;
    std::optional<TLabelGrid> grid = ParseLabelGrid(*texts, why);
    if (grid) why = CheckLabelGrid(*grid);
    if (!why.empty()) {
      ShowError(why);
      continue;
    }
    rects_ = GenerateLabels(*grid);
    changed_ = true;
    return true;
  }
}

std::optional<TLabelLayout> TLabelEditor::Save() const {
  // Checks run in this order: some name, a name that fits, a page height of at least 1, at least
  // one rectangle; the first failure is shown and nothing is returned.
  if (Blank(name_f_) && Blank(name_e_)) {
    ShowError(labels::kMsgNoName);
    return std::nullopt;
  }
  // The name is kept whole or not at all: its 60 bytes ("~" and the Persian name, or the
  // Latin name) must hold it as typed.
  if (std::string problem = StoredNameProblem(Blank(name_f_) ? std::string_view() : name_f_,
                                              name_e_, kLabelNameCapacity, "نام فارسي",
                                              "نام لاتين");
      !problem.empty()) {
    ShowError(problem);
    return std::nullopt;
  }
  std::optional<float> height = ParseMeasure(page_height_);
  // For example, 0.5 is refused and 1 is accepted.
  if (!height || *height < 1) {
    ShowError(labels::kMsgBadPageHeight);
    return std::nullopt;
  }
  if (rects_.empty()) {
    ShowError(labels::kMsgNoRects);
    return std::nullopt;
  }
  TLabelLayout layout;
  // A non-blank Persian name wins, stored with its mark; the Latin name is then not stored.
  layout.Name = !Blank(name_f_) ? AddNameMark(DisplayToServerText(name_f_)) : DisplayToAnsi(name_e_);
  if (layout.Name.size() > kLabelNameCapacity) layout.Name.resize(kLabelNameCapacity);
  layout.PageHeight = *height;
  layout.Rects = rects_;
  return layout;
}

TLabelEditor::TCloseAnswer TLabelEditor::CloseQuery(TLabelLayout& saved) const {
  // Save is const, so changed_ stays set; saved is written only when kSaved is returned.
  if (!changed_) return TCloseAnswer::kClose;
  switch (AskYesNoCancel(labels::kMsgUnsaved)) {
    case 1: {
      std::optional<TLabelLayout> layout = Save();
      // Save has already shown its error, so the editor stays open.
      if (!layout) return TCloseAnswer::kStay;
      saved = std::move(*layout);
      return TCloseAnswer::kSaved;
    }
    case 2:
      return TCloseAnswer::kClose;
    // Any other answer, cancel included, keeps the editor open.
    default:
      return TCloseAnswer::kStay;
  }
}

}  // namespace orv
