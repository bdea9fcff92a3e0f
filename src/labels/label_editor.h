#pragma once
// The layout editor's workflow: one layout held in memory (its names, its page height and
// its rectangles), the changes made to it, generation of a grid of rectangles, and the
// checks of saving. The window shows the fields and forwards what the administrator does;
// the generation dialog is reached through TLabelEditorHost.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "labels/label_file.h"
#include "labels/label_grid.h"

namespace orv {

class TLabelEditorHost {
 public:
  virtual ~TLabelEditorHost() = default;
  // Shows the generation dialog with its fields as they were left; their texts on OK,
  // nullopt on Cancel.
  virtual std::optional<TLabelGridTexts> AskGrid() = 0;
};

// The rectangle rows' columns: sls_StartX, sls_StartY, sls_Width, sls_Height.
enum TLabelRectColumn { kRectStartX, kRectStartY, kRectWidth, kRectHeight, kRectColumnCount };

class TLabelEditor {
 public:
  explicit TLabelEditor(const TLabelLayout& layout);

  // The fields as the window shows them (UTF-8): a Persian name fills NameF, any other
  // NameE; the page height with two decimals.
  const std::string& NameF() const { return name_f_; }
  const std::string& NameE() const { return name_e_; }
  const std::string& PageHeightText() const { return page_height_; }
  const std::vector<TLabelRect>& Rects() const { return rects_; }
  bool Changed() const { return changed_; }

  void SetNameF(std::string_view text);
  void SetNameE(std::string_view text);
  void SetPageHeightText(std::string_view text);

  // "افزودن يک برچسب": an empty rectangle before `row` (at the end for a row past the last).
  // Refused with a message beyond 1000 rectangles. The new row's index, or -1.
  int InsertRect(int row);
  // A cell typed by the administrator; false (nothing changed) when it is not a number.
  bool SetRectValue(int row, int column, std::string_view text);
  // "حذف برچسب تحت مکاننما": asks first; true when the row was deleted.
  bool DeleteRect(int row);
  // "تعريف خودکار برچسبها": replaces the rectangles by a generated grid (asking first when
  // there are rectangles). A dialog whose values cannot make a grid shows why and opens
  // again. True when the rectangles were replaced.
  bool Generate(TLabelEditorHost& host);

  // The checks of saving, in order (a name, a page height of at least 1, a rectangle);
  // the first that fails shows its message and gives nullopt. Otherwise the layout built
  // from zero.
  std::optional<TLabelLayout> Save() const;

  // Closing without saving: with changes the administrator chooses to save (Yes), to drop
  // them (No) or to stay (Cancel).
  enum class TCloseAnswer { kClose, kSaved, kStay };
  TCloseAnswer CloseQuery(TLabelLayout& saved) const;

 private:
  std::string name_f_;
  std::string name_e_;
  std::string page_height_;
  std::vector<TLabelRect> rects_;
  bool changed_ = false;
};

// "حداکثر 1000 برچسب در يک صفحه قابل تعريف است."
std::string_view TooManyLabelsText();

}  // namespace orv
