/*
 * Runs the labels window's commands over one label definition file. TLabelEditClaim holds the edit
 * claim for a scope, LocateLabelFile builds the file's path, and TLabelPages keeps rows_ as a
 * display copy of the file's records. Each command reads or rewrites the file through file_, then
 * calls Reload so rows_ matches the file again, and returns through Kept the row that stays
 * current. File records are 1-based and rows are 0-based, so every file call adds one.
 * RunLabelPages ties these together in order: claim, locate, reload, show.
 */
#include "labels/label_pages.h"

#include <optional>

#include "labels/label_grid.h"
#include "labels/label_texts.h"
#include "platform/diagnostics.h"
#include "requests/operations.h"
#include "text/display_text.h"
#include "ui/messages.h"

namespace orv {

// The claim counts as held only when BeginLabelEdit answers kDone. Any other answer leaves held_
// false, so neither Release nor the destructor calls EndLabelEdit.
TLabelEditClaim::TLabelEditClaim() { held_ = BeginLabelEdit(1) == kDone; }

// Release checks held_, so a claim already released by hand is not ended a second time here.
TLabelEditClaim::~TLabelEditClaim() {
  try {
    Release();
  } catch (...) {
    // A release that cannot be reported here must not end the program; the server lets
    // the claim go with the connection.
    ReportDiagnostic("EndLabelEdit: not released");
  }
}

void TLabelEditClaim::Release() {
  if (!held_) return;
  // held_ is cleared before EndLabelEdit, so if EndLabelEdit throws, the claim is still marked
  // released and the destructor does not try again.
  held_ = false;
  EndLabelEdit(1);
}

std::string LocateLabelFile(const TServerFolderAsker& ask) {
  std::optional<std::string> folder = LocateServerFolder(ask);
  if (!folder) ShowErrorAndAbort(labels::kMsgFileNotFound);
  // ShowErrorAndAbort ends the command when no folder is found, so the optional is dereferenced
  // only when it holds a value.
  std::string path = *folder;
  // A slash is added only when one is missing; for example "/srv" becomes "/srv/" before the label
  // folder and file name are appended. An empty folder gets no slash.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(kLabelFolder) + std::string(kLabelFileName);
}

TLabelRow LabelRowOf(const TLabelRecord& record) {
  TLabelRow row;
  std::string name = LabelRecordName(record);
  // A leading '~' marks a name in the server's text form; it is stripped and converted with
  // ServerTextToDisplay. Every other name, including an empty one, goes through AnsiToDisplay.
  row.lp_Name = !name.empty() && name.front() == '~' ? ServerTextToDisplay(name.substr(1))
                                                     : AnsiToDisplay(name);
  row.lp_LabelInPage = LabelRecordCount(record);
  row.lp_PageHeight = LabelRecordPageHeight(record);
  return row;
}

TLabelPages::TLabelPages(std::string path) : file_(std::move(path)) {}

void TLabelPages::Reload() {
  std::vector<TLabelRow> rows;
  for (const TLabelRecord& r : file_.ReadAll()) rows.push_back(LabelRowOf(r));
  // The rows are built in a local vector and moved in only at the end, so a throw from ReadAll or
  // LabelRowOf leaves the previous rows_ untouched.
  rows_ = std::move(rows);
}

// Keeps current while it is still a valid row; otherwise falls back to row 0, or to -1 when no
// rows are left. For example, current 5 after reloading to 3 rows gives 0.
int TLabelPages::Kept(int current) const {
  if (current >= 0 && current < RowCount()) return current;
  return rows_.empty() ? -1 : 0;
}

TLabelLayout TLabelPages::Layout(int row) { return file_.ReadLayout(row + 1); }

int TLabelPages::Add(int current, const TLabelLayoutEditor& edit) {
  // The file is read again first, so the limit is checked against the file as it stands rather
  // than rows from an earlier read.
  Reload();
  if (RowCount() >= kMaxLabelLayouts) ShowErrorAndAbort(labels::kMsgTooManyLayouts);
  TLabelLayout layout;
  // A cancelled editor appends nothing, but the rows are still reloaded below.
  if (edit(layout)) {
    // Counted again: the file is the one to judge by, not the rows read before the editor.
    if (file_.Count() >= kMaxLabelLayouts) ShowErrorAndAbort(labels::kMsgTooManyLayouts);
    file_.Append(EncodeLabelLayout(layout));
  }
  Reload();
  return Kept(current);
}

int TLabelPages::Edit(int current, const TLabelLayoutEditor& edit) {
  // An out-of-range row changes nothing. Edit does not reload first, so the range is checked
  // against rows from the last read.
  if (current < 0 || current >= RowCount()) return Kept(current);
  TLabelLayout layout = Layout(current);
  if (edit(layout)) file_.Write(current + 1, EncodeLabelLayout(layout));
  Reload();
  return Kept(current);
}

int TLabelPages::Delete(int current) {
  // The file is read again before the range check, so the index and confirmation refer to the file
  // as it stands.
  Reload();
  if (current < 0 || current >= RowCount()) return Kept(current);
  if (ConfirmDelete(labels::kPageItem)) {
    file_.Delete(current + 1);
    Reload();
  }
  return Kept(current);
}

int TLabelPages::Copy(int current) {
  if (current < 0 || current >= RowCount()) return Kept(current);
  // Checked as a layout: a damaged record is not copied.
  Layout(current);
  // The raw record is copied whole, so every byte apart from the name stays as in the original.
  TLabelRecord record = file_.ReadRecord(current + 1);
  if (file_.Count() >= kMaxLabelLayouts) ShowErrorAndAbort(labels::kMsgTooManyLayouts);
  if (ShowMessageDlg(labels::kMsgConfirmCopy, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
    const std::string original = LabelRecordName(record);
    std::string name = CopyLabelName(original);
    // The name is stored as a length byte at kLabelNameOffset followed by kLabelNameCapacity
    // bytes. The old bytes are zeroed before the new name is written, so a shorter name leaves no
    // tail of the original. This relies on CopyLabelName returning no more than kLabelNameCapacity
    // bytes.
    record[kLabelNameOffset] = static_cast<uint8_t>(name.size());
    std::fill(record.begin() + kLabelNameOffset + 1,
              record.begin() + kLabelNameOffset + 1 + kLabelNameCapacity, uint8_t{0});
    std::copy(name.begin(), name.end(), record.begin() + kLabelNameOffset + 1);
    file_.Append(record);
    // The copy's name is the original's with the repeat mark, cut to the 60 bytes a name
    // holds: when that cut into the original's name, say so.
    if (CopyLabelNameCut(original)) {
      // The cut name is shown through LabelRowOf, so it appears in display form without its '~'.
      ShowMessageDlg(std::string(labels::kMsgCopyNameCut) + LabelRowOf(record).lp_Name,
                     TMsgDlgType::mtInformation, mbOK);
    }
  }
  // The rows are reloaded whether the copy was confirmed or not.
  Reload();
  return Kept(current);
}

bool RunLabelPages(const TServerFolderAsker& ask, const std::function<void(TLabelPages&)>& show) {
  // The claim is a local, so its destructor releases it however the function is left, including an
  // abort in LocateLabelFile or in show.
  TLabelEditClaim claim;
  // When the claim is refused, false is returned before the file is looked for.
  if (!claim.Held()) return false;
  TLabelPages pages(LocateLabelFile(ask));
  pages.Reload();
  show(pages);
  return true;
}

}  // namespace orv
