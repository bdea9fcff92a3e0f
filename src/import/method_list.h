#pragma once
// The list of conversion methods of one kind (TImpDefineConv) and the values of its editor
// (TImpDefineConvEdit), without a window.
//
// While the list is open the workstation holds the import definitions' claim on the server
// (BeginImportDefEdit); the claim goes however the list ends (TImportDefClaim). The list
// is read from the server's IMPFDT folder, found through LocateServerFolder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/fdt_file.h"
#include "import/imp_methods.h"
#include "import/import_claim.h"
#include "servers/server_folder.h"

namespace orv {

// The editor's values as the controls hold them (texts UTF-8).
struct TMethodEditValues {
  std::string number_text;
  std::string persian_name;
  std::string latin_name;
  int separator = -1;  // 0..255, -1 none chosen
  int standard = 1;    // list position + 1 (1..4), 0 none chosen; a new method starts at 1
  int direction = 1;   // list position + 1 (1..6), 0 none chosen; a new method starts at 1
  int table = -1;      // the chosen table's code, -1 none chosen
  // Tagged text only.
  std::string header_field_text = "0";
  std::string header_lines_text = "0";
  std::string tag_column_text = "0";
  std::string tag_width_text = "0";
  std::string content_column_text = "0";
  std::string header_start;  // typed text (Latin)
};

// The editor's lists.
std::vector<std::string> StandardChoices();
std::vector<std::string> DirectionChoices();
// The 256 separator entries: "#" + the value right-aligned in 4 places, four blanks and the
// character itself (UTF-8 of its code-page-1256 reading).
std::vector<std::string> SeparatorChoices();
std::string MethodEditorCaption(TMethodKind kind);
std::string MethodListCaption(TMethodKind kind);

TMethodEditValues ValuesFromMethod(const TConvMethod& method);
// The method the values make (the values are assumed checked).
TConvMethod MethodFromValues(TMethodKind kind, const TMethodEditValues& values);

// The editor's OK: shows the first fault and returns false. `original` is the number the
// method had on opening (0 for a new one), `numbers` those of the list.
bool CheckMethodValues(const TMethodEditValues& values, uint16_t original,
                       const std::vector<uint16_t>& numbers);

class TMethodListHost {
 public:
  virtual ~TMethodListHost() = default;
  // The dialog TDBListPathForm for LocateServerFolder.
  virtual std::optional<std::string> AskServerFolder(const std::string& candidate) = 0;
  // The editor: it refuses what CheckMethodValues refuses; false when cancelled.
  virtual bool EditMethod(TMethodEditValues& values, uint16_t original,
                          const std::vector<uint16_t>& numbers,
                          const std::vector<TImpFDTDirEntry>& tables) = 0;
};

class TMethodList {
 public:
  TMethodList(TMethodKind kind, TMethodListHost& host);
  // Claims the definitions and reads the list; false when the list is not to be shown.
  bool Open();
  bool Opened() const { return claim_ && claim_->Held() && mngr_ && mngr_->Ready(); }

  TMethodKind Kind() const { return kind_; }
  const std::vector<TConvMethod>& Methods() const { return methods_; }
  int Current() const { return current_; }  // 1-based, 0 for none
  void SetCurrent(int position) { current_ = position; }
  std::vector<TImpFDTDirEntry> Tables();
  const std::string& Folder() const { return folder_; }

  void Refresh();
  void Add();
  void Edit();
  void Delete();  // asks first

 private:
  std::vector<uint16_t> Numbers() const;

  TMethodKind kind_;
  TMethodListHost& host_;
  std::optional<TImportDefClaim> claim_;
  std::optional<TImpDefMngr> mngr_;
  std::string folder_;  // the IMPFDT folder
  std::vector<TConvMethod> methods_;
  int current_ = 0;
};

}  // namespace orv
