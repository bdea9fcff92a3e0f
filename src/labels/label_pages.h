#pragma once
// The labels window's workflow: the claim on the label definitions, finding LABEL.DEF, the
// rows of the window and its commands (add, edit, delete, copy). The editor is reached
// through a function of the window's; everything here runs without a display.

#include <functional>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "servers/server_folder.h"

namespace orv {

// The claim on the label definitions for the length of a scope: BeginLabelEdit when made,
// EndLabelEdit when released or destroyed, whichever way the scope is left. A refused claim
// has shown its message (another station is editing the layouts).
class TLabelEditClaim {
 public:
  TLabelEditClaim();
  ~TLabelEditClaim();
  TLabelEditClaim(const TLabelEditClaim&) = delete;
  TLabelEditClaim& operator=(const TLabelEditClaim&) = delete;

  bool Held() const { return held_; }
  void Release();

 private:
  bool held_ = false;
};

// The path of LABEL.DEF in the verified installation folder; when the folder cannot be
// found "فايل تدوين برچسبها يافت نشد" is shown and the command is abandoned.
std::string LocateLabelFile(const TServerFolderAsker& ask);

// One row of the labels window: lp_Name (Persian names converted for display, without
// their "~"), lp_LabelInPage, lp_PageHeight.
struct TLabelRow {
  std::string lp_Name;
  int lp_LabelInPage = 0;
  float lp_PageHeight = 0;
};
TLabelRow LabelRowOf(const TLabelRecord& record);

// Shows the editor on a layout; true when it was saved (the layout then holds it).
using TLabelLayoutEditor = std::function<bool(TLabelLayout& layout)>;

// The layouts of one LABEL.DEF as the window's rows, and its commands. Rows and records
// are 0-based here; row k is layout k + 1 of the file. Each command returns the row that
// stays current afterwards: the same number, or the first row when it no longer exists
// (-1 for none). A command that cannot go on shows its message and abandons (EAbort).
class TLabelPages {
 public:
  explicit TLabelPages(std::string path);

  TLabelFile& File() { return file_; }
  const std::vector<TLabelRow>& Rows() const { return rows_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Reads the file again (creating it, with its header only, when it does not exist).
  void Reload();

  int Add(int current, const TLabelLayoutEditor& edit);
  int Edit(int current, const TLabelLayoutEditor& edit);
  int Delete(int current);
  int Copy(int current);

  // The layout of a row (a damaged record is reported and abandons the command).
  TLabelLayout Layout(int row);

 private:
  int Kept(int current) const;

  TLabelFile file_;
  std::vector<TLabelRow> rows_;
};

// Opens the labels window: claims the label definitions (a refusal ends here), finds and
// opens LABEL.DEF, fills the rows and runs `show` with them; the claim is released when
// `show` returns, also when it or anything before it abandons the command. False when the
// window did not open.
bool RunLabelPages(const TServerFolderAsker& ask, const std::function<void(TLabelPages&)>& show);

}  // namespace orv
