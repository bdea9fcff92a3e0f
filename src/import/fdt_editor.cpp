/*
 * Backs the editor of import field definition tables: it turns field and sub-field records into
 * the values the dialog boxes show and back, checks those values, merges field lists taken from
 * another table, an exchange file or a survey of an incoming file, and manages the list of tables.
 * A name is stored either as kNameMark followed by server text (Persian) or as ANSI text (Latin),
 * and StoredNameFrom and SplitNameForBoxes convert between that form and the two name boxes.
 * TFDTFieldsEditor holds one table loaded from the manager at a position; every edit clears
 * saved_, Load and a successful Save set it, and CloseQuery asks before unsaved changes are
 * dropped. TFDTList takes its claim first, then locates the server folder and opens a manager on
 * its IMPFDT folder, and it releases the claim when either step fails.
 */
#include "import/fdt_editor.h"

#include <algorithm>
#include <array>

#include "databases/db_common.h"
#include "import/dbf_reader.h"
#include "import/iso_reader.h"
#include "import/tagged_reader.h"
#include "import/xmf_file.h"
#include "platform/files.h"
#include "servers/server_folder.h"
#include "text/display_text.h"
#include "text/text_helpers.h"
#include "ui/messages.h"

namespace orv {
namespace {

// ConvertTypedInteger reports failure by throwing EAbort; this turns that into false. Because out
// is assigned only on success, it keeps its earlier value on failure, which is why callers set it
// to 0 first.
bool TypedNumber(std::string_view text, int32_t& out) {
  try {
    out = ConvertTypedInteger(text);
    return true;
  } catch (const EAbort&) {
    return false;
  }
}

// True for an empty string and for a string of spaces only; tabs and other whitespace count as
// content.
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Bits of fld_Flags; ValuesFromField and FieldFromValues map each one to a check box.
constexpr uint8_t kFlagMerge = 1, kFlag9AsA = 2, kFlag4AsO = 4;

}  // namespace

// The Persian box wins when both are filled. Both blank gives an empty name, which TFDTList::Add
// and Edit treat as no name. The cut to capacity counts the mark byte.
std::string StoredNameFrom(const std::string& persian, const std::string& latin, size_t capacity) {
  std::string name = !Blank(persian) ? std::string(1, kNameMark) + DisplayToServerText(persian)
                     : !Blank(latin) ? DisplayToAnsi(latin)
                                     : std::string();
  if (name.size() > capacity) name.resize(capacity);
  return name;
}

std::string NameText(std::string_view stored) { return AnsiToDisplay(StoredNameToDisplay(stored)); }

std::string MarkedNameText(std::string_view stored) {
  return AnsiToDisplay(StoredNameToMarkedDisplay(stored));
}

// Undoes StoredNameFrom: only the first byte decides, so any name that lacks the mark goes to the
// Latin box.
void SplitNameForBoxes(const std::string& stored, std::string& persian, std::string& latin) {
  persian.clear();
  latin.clear();
  if (!stored.empty() && stored[0] == kNameMark) {
    persian = ServerTextToDisplay(std::string_view(stored).substr(1));
  } else {
    latin = AnsiToDisplay(stored);
  }
}

// ---- fields and sub-fields ----

void RecomputeSubFieldSets(TImportFieldEntry& f) {
  // Both sets are rebuilt from scratch. Id '@'+k sets bit k, so '@' is bit 0 and 'Z' is bit 26.
  // For example, sub-fields '@' and 'C', with 'C' right-to-left, give a set of 9 (bits 0 and 3), a
  // right set of 8 and a last sub-field of 'C'. Ids outside '@'..'Z' are skipped.
  f.fld_SubFieldSet = 0;
  f.fld_RightSubFieldSet = 0;
  for (const TImportSubFieldEntry& s : f.SubFields) {
    if (s.sf_Char < '@' || s.sf_Char > 'Z') continue;
    f.fld_SubFieldSet |= 1u << (s.sf_Char - '@');
    if (s.sf_Dir) f.fld_RightSubFieldSet |= 1u << (s.sf_Char - '@');
  }
  // Scans down from bit 26, so the first bit found is the highest id; an empty set leaves 0.
  f.fld_LastSubField = 0;
  for (int k = 26; k >= 0; --k) {
    if (f.fld_SubFieldSet & (1u << k)) {
      f.fld_LastSubField = static_cast<uint8_t>('@' + k);
      break;
    }
  }
}

// Stable, so fields that share a tag keep their order relative to each other.
void SortFieldsByTag(TImpFieldTable& fields) {
  std::stable_sort(
      fields.begin(), fields.end(),
      [](const TImportFieldEntry& a, const TImportFieldEntry& b) { return a.fld_Tag < b.fld_Tag; });
}

// A tag not yet in the table is appended with its sub-field list cut to the maximum. Once the
// table is full, the rest of the incoming list is dropped. For a tag already present, repeatable
// is ORed in. Direction, whole-sub-field settings and flags are taken from the incoming field only
// for kDefinitions; a survey keeps the editor's own settings.
void MergeFieldList(TImpFieldTable& table, const std::vector<TImportFieldEntry>& incoming,
                    TMergeSource source) {
  for (const TImportFieldEntry& in : incoming) {
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const TImportFieldEntry& f) { return f.fld_Tag == in.fld_Tag; });
    if (it == table.end()) {
      if (table.size() >= kFDTMaxFields) break;
      TImportFieldEntry f = in;
      if (f.SubFields.size() > kFDTMaxSubFields) f.SubFields.resize(kFDTMaxSubFields);
      RecomputeSubFieldSets(f);
      table.push_back(std::move(f));
      continue;
    }
    TImportFieldEntry& t = *it;
    if (in.fld_Repeatable) t.fld_Repeatable = 1;
    const bool theirs = source == TMergeSource::kDefinitions;
    if (theirs) {
      t.fld_Dir = in.fld_Dir;
      t.fld_MakeWholeSubField = in.fld_MakeWholeSubField;
      t.fld_WholeSubFieldChar = in.fld_WholeSubFieldChar;
      t.fld_Flags = in.fld_Flags;
    }
    std::vector<TImportSubFieldEntry> subs;
    // Walking the ids '@'..'Z' in order yields a merged list sorted by id, as CheckSubFieldOrder
    // requires. When both sides have an id, the incoming copy wins only for definitions. Entries
    // with ids outside this range are left out.
    for (uint8_t id = '@'; id <= 'Z'; ++id) {
      auto find = [id](const std::vector<TImportSubFieldEntry>& v) {
        return std::find_if(v.begin(), v.end(),
                            [id](const TImportSubFieldEntry& s) { return s.sf_Char == id; });
      };
      auto mine = find(t.SubFields);
      auto other = find(in.SubFields);
      const bool have_mine = mine != t.SubFields.end();
      const bool have_other = other != in.SubFields.end();
      if (have_mine && have_other) {
        subs.push_back(theirs ? *other : *mine);
      } else if (have_mine) {
        subs.push_back(*mine);
      } else if (have_other) {
        subs.push_back(*other);
      }
    }
    t.SubFields = std::move(subs);
    RecomputeSubFieldSets(t);
  }
}

// Index 0 is blank, 1 is "*" and 2..27 are 'A'..'Z', matching whole_choice in ValuesFromField and
// WholeId.
std::vector<std::string> WholeChoices() {
  std::vector<std::string> out = {"", "*"};
  for (char c = 'A'; c <= 'Z'; ++c) out.emplace_back(1, c);
  return out;
}

// Index 0 is "*" and 1..26 are 'A'..'Z', matching id_choice in ValuesFromSubField and
// SubFieldFromValues.
std::vector<std::string> SubFieldChoices() {
  std::vector<std::string> out = {"*"};
  for (char c = 'A'; c <= 'Z'; ++c) out.emplace_back(1, c);
  return out;
}

TFieldValues ValuesFromField(const TImportFieldEntry& f) {
  TFieldValues v;
  v.tag_text = std::to_string(f.fld_Tag);
  SplitNameForBoxes(f.fld_Name, v.persian_name, v.latin_name);
  v.repeatable = f.fld_Repeatable != 0;
  v.right_to_left = f.fld_Dir != 0;
  v.merge_repeated = (f.fld_Flags & kFlagMerge) != 0;
  v.nine_as_a = (f.fld_Flags & kFlag9AsA) != 0;
  v.four_as_o = (f.fld_Flags & kFlag4AsO) != 0;
  v.whole = f.fld_MakeWholeSubField != 0;
  const uint8_t w = f.fld_WholeSubFieldChar;
  // -1 when there is no whole sub-field. '@' or '*' gives 1, a letter gives 2 plus its offset ('C'
  // gives 4), and any other stored byte falls back to 0, the blank choice.
  v.whole_choice = !v.whole                 ? -1
                   : w == '@' || w == '*'   ? 1
                   : (w >= 'A' && w <= 'Z') ? 2 + (w - 'A')
                                            : 0;
  v.sub_fields = f.SubFields;
  return v;
}

// The inverse of whole_choice: 4 gives 'C' and 1 gives '@', so "*" is stored as '@'. Choices 0 and
// -1 give 0, which CheckFieldValues reports as not chosen.
static uint8_t WholeId(int choice) {
  if (choice == 1) return '@';
  if (choice >= 2 && choice <= 27) return static_cast<uint8_t>('A' + choice - 2);
  return 0;
}

// editing is the table index of the row being edited, skipped in both duplicate checks; an index
// matching no row checks against every row. The first failing check shows its message and returns
// false. A tag that cannot be parsed returns false with no message of its own here.
bool CheckFieldValues(const TFieldValues& v, const TImpFieldTable& table, int editing) {
  if (Blank(v.tag_text)) {
    ShowError("شماره فيلد وارد نشده است.");
    return false;
  }
  int32_t tag = 0;
  if (!TypedNumber(v.tag_text, tag)) return false;
  // The conversion runs know tags 1 to 9999 only.
  if (tag <= 0 || tag > 9999) {
    ShowError("شماره فيلد مناسبي وارد نشده است.");
    return false;
  }
  if (Blank(v.persian_name) && Blank(v.latin_name)) {
    ShowError("فيلد بايد داراي نام باشد.");
    return false;
  }
  // The name is reduced to its stored form and then to a compare key, so names that differ only
  // past the capacity, or only in what MakeCompareKey folds, count as duplicates.
  const std::string name = StoredNameFrom(v.persian_name, v.latin_name, kFieldNameCapacity);
  const std::string key = MakeCompareKey(StoredNameToDisplay(name));
  for (size_t i = 0; i < table.size(); ++i) {
    if (static_cast<int>(i) == editing) continue;
    if (table[i].fld_Tag == tag) {
      ShowError("شماره فيلد تکراري است");
      return false;
    }
  }
  for (size_t i = 0; i < table.size(); ++i) {
    if (static_cast<int>(i) == editing) continue;
    // Other rows' names are cut to the same capacity, so both sides are compared in the same form.
    std::string other = table[i].fld_Name.substr(0, kFieldNameCapacity);
    if (MakeCompareKey(StoredNameToDisplay(other)) == key) {
      ShowError("نام فيلد تکراري است");
      return false;
    }
  }
  // The chosen whole sub-field must also be in the list; choosing "*" needs the '@' entry.
  if (v.whole) {
    const uint8_t id = WholeId(v.whole_choice);
    if (id == 0) {
      ShowError("فيلد جزيي حاوي کل محتويات فيلد تعيين نشده است.");
      return false;
    }
    const bool listed =
        std::any_of(v.sub_fields.begin(), v.sub_fields.end(),
                    [id](const TImportSubFieldEntry& s) { return s.sf_Char == id; });
    if (!listed) {
      ShowError("فيلد جزيي حاوي کل محتويات فيلد هنوز در فهرست فيلدهاي جزيي تعريف نشده است.");
      return false;
    }
  }
  return true;
}

// Expects values that passed CheckFieldValues; an unparsable tag would become 0. A field left
// without sub-fields gets a '@' sub-field with the field's name and direction, so every field
// keeps the "*" sub-field that CanDeleteSubField protects.
TImportFieldEntry FieldFromValues(const TFieldValues& v) {
  TImportFieldEntry f;
  int32_t tag = 0;
  TypedNumber(v.tag_text, tag);
  f.fld_Tag = static_cast<uint16_t>(tag);
  f.fld_Name = StoredNameFrom(v.persian_name, v.latin_name, kFieldNameCapacity);
  f.fld_Repeatable = v.repeatable ? 1 : 0;
  f.fld_Dir = v.right_to_left ? 1 : 0;
  f.fld_Flags = static_cast<uint8_t>((v.merge_repeated ? kFlagMerge : 0) |
                                     (v.nine_as_a ? kFlag9AsA : 0) | (v.four_as_o ? kFlag4AsO : 0));
  f.fld_MakeWholeSubField = v.whole ? 1 : 0;
  f.fld_WholeSubFieldChar = v.whole ? WholeId(v.whole_choice) : 0;
  f.SubFields = v.sub_fields;
  if (f.SubFields.empty()) {
    TImportSubFieldEntry s;
    s.sf_Char = '@';
    s.sf_Name = f.fld_Name.substr(0, kFieldNameCapacity);
    s.sf_Dir = f.fld_Dir;
    f.SubFields.push_back(s);
  }
  // Every sub-field is re-parented, so a changed tag reaches all of them.
  for (TImportSubFieldEntry& s : f.SubFields) s.sf_ParentTag = f.fld_Tag;
  RecomputeSubFieldSets(f);
  return f;
}

TSubFieldValues ValuesFromSubField(const TImportSubFieldEntry& s) {
  TSubFieldValues v;
  // 'A'..'Z' give 1..26; '@' and any other id give 0, the "*" choice.
  v.id_choice = s.sf_Char >= 'A' && s.sf_Char <= 'Z' ? 1 + (s.sf_Char - 'A') : 0;
  SplitNameForBoxes(s.sf_Name, v.persian_name, v.latin_name);
  v.right_to_left = s.sf_Dir != 0;
  return v;
}

bool CheckSubFieldValues(const TSubFieldValues& v) {
  if (Blank(v.persian_name) && Blank(v.latin_name)) {
    ShowError("نام فيلد جزئيِ تعيين نشده است.");
    return false;
  }
  return true;
}

TImportSubFieldEntry SubFieldFromValues(const TSubFieldValues& v) {
  TImportSubFieldEntry s;
  // Choices outside 1..26 become '@', the "*" sub-field.
  s.sf_Char = v.id_choice >= 1 && v.id_choice <= 26 ? static_cast<uint8_t>('A' + v.id_choice - 1)
                                                    : static_cast<uint8_t>('@');
  s.sf_Name = StoredNameFrom(v.persian_name, v.latin_name, kFieldNameCapacity);
  s.sf_Dir = v.right_to_left ? 1 : 0;
  return s;
}

bool CanAddSubField(const std::vector<TImportSubFieldEntry>& subs) {
  if (subs.size() >= kFDTMaxSubFields) {
    ShowError("تعداد فيلدهاي جزئي اين فيلد به حداکثر رسيده است.");
    return false;
  }
  return true;
}

bool CanDeleteSubField(const TImportSubFieldEntry& sub) {
  if (sub.sf_Char == '@') {
    ShowError(
        "تمام فيلدهاي اصلي، بايد حداقل داراي يک فيلد جزيي * باشند. اين فيلد جزيي قابل حذف نيست.");
    return false;
  }
  return true;
}

// Returns true only when a row was erased; an out-of-range row returns false with no message.
// Confirmation is asked before the "*" check, so deleting "*" asks first and then refuses.
bool DeleteSubField(std::vector<TImportSubFieldEntry>& subs, size_t row) {
  if (row >= subs.size()) return false;
  if (ShowMessageDlg("تاييد حذف رکورد تحت مکاننما", TMsgDlgType::mtConfirmation, mbYesNo) !=
      mrYes) {
    return false;
  }
  if (!CanDeleteSubField(subs[row])) return false;
  subs.erase(subs.begin() + static_cast<std::ptrdiff_t>(row));
  return true;
}

// Ids must rise strictly, so a repeated id also fails; '@' sorts before 'A', so "*" must come
// first.
bool CheckSubFieldOrder(const std::vector<TImportSubFieldEntry>& subs) {
  for (size_t i = 1; i < subs.size(); ++i) {
    if (subs[i].sf_Char <= subs[i - 1].sf_Char) {
      ShowError("فيلدهاي جزيي بايد بر حسب \"حروف مشخصه\" مرتب باشند.");
      return false;
    }
  }
  return true;
}

// Reads fld_SubFieldSet back as text: a set of 9 gives "*C".
std::string SubFieldSetText(const TImportFieldEntry& f) {
  std::string out;
  for (int k = 0; k <= 26; ++k) {
    if (f.fld_SubFieldSet & (1u << k)) out += k == 0 ? '*' : static_cast<char>('@' + k);
  }
  return out;
}

// ---- the incoming file ----

std::vector<std::string> IncomingKindChoices() {
  return {"Timu 2", "ISO-2709", "Tagged File", "DBF"};
}

TFileSelectValues& LastFileSelectValues() {
  // Function-local static: the last accepted file selection lives for the whole process and seeds
  // the next dialog.
  static TFileSelectValues last;
  return last;
}

bool CheckFileSelectValues(TFileSelectValues& v) {
  if (Blank(v.path)) {
    ShowError("فايل وارده تعيين نشده است.");
    return false;
  }
  // ' ' stands for no separator. Asking for main fields with a separator set needs confirmation,
  // and asking for sub-fields needs one.
  if (v.main_fields_only && v.separator != ' ') {
    if (ShowMessageDlg("براي شناسايي فيلدهاي اصلي نيازي به \"جداکننده فيلدهاي جزيي\" نميباشد. آيا "
                       "شناسايي فقط فيلدهاي اصلي را تاييد ميکنيد؟",
                       TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
      return false;
    }
  }
  if (!v.main_fields_only && v.separator == ' ') {
    ShowError("\"جداکننده فيلدهاي جزيي\" تعيين نشده است.");
    return false;
  }
  return true;
}

// Reports problems as returned text rather than failing. The record count is bytes 86..89, least
// significant first: 10 27 00 00 (hex) gives 10000. Byte 25 is the description's length, the text
// starts at byte 26, and at most 60 bytes are read.
std::string ExchangeFilePreview(const std::string& path) {
  std::error_code ec;
  platform::File f = platform::File::OpenRead(path, ec);
  if (!f.IsOpen()) return "دستيابي به اين فايل ممکن نميباشد";
  uint8_t h[kXMFHeaderSize];
  if (f.ReadAt(0, h, sizeof h, ec) != static_cast<long long>(sizeof h)) {
    return "فايل مورد نظر قابل فراخواني نميباشد";
  }
  const int32_t count = static_cast<int32_t>(h[86] | (h[87] << 8) | (h[88] << 16) |
                                             (static_cast<uint32_t>(h[89]) << 24));
  const std::string description(reinterpret_cast<const char*>(h + 26), std::min<size_t>(h[25], 60));
  const std::string dash = "  ----------------------------------------";
  return "File Data : \n\n  File Name: " + platform::BaseName(path) + "\n" + dash +
         "\n  Record Count: " + std::to_string(count) + "\n" + dash + "\n  Description : \n    " +
         ServerTextToDisplay(description) + "\n" + dash;
}

// nullopt when any dialog is cancelled, a reader is not ready or a survey gives nothing. Fields of
// an exchange file merge as definitions; a surveyed file merges as a survey and also brings its
// encoding report.
std::optional<TProposedFields> ProposeFieldList(TFieldListHost& host) {
  std::optional<TIncomingKind> kind = host.AskIncomingKind();
  if (!kind) return std::nullopt;
  TProposedFields out;
  if (*kind == TIncomingKind::kExchange) {
    std::optional<std::string> path = host.AskExchangeFile();
    if (!path) return std::nullopt;
    TAdminXMFMngr x(*path);
    if (!x.Ready()) return std::nullopt;
    out.fields = x.Fields();
    out.source = TMergeSource::kDefinitions;
    return out;
  }
  TFileSelectValues values = LastFileSelectValues();
  if (!host.AskFileSelect(*kind, values)) return std::nullopt;
  // Stored before the file is read, so a selection whose file fails is still offered next time.
  LastFileSelectValues() = values;
  const uint8_t separator =
      values.main_fields_only ? kNoSeparator : static_cast<uint8_t>(values.separator);
  std::optional<TSurveyResult> survey;
  if (*kind == TIncomingKind::kIso) {
    TIsoMngr r(values.path);
    if (r.Ready()) survey = r.FieldSurvey(separator);
  } else if (*kind == TIncomingKind::kDbf) {
    TDBFMngr r(values.path);
    if (r.Ready()) survey = r.FieldSurvey(separator);
  } else {
    TTaggedSettings s;
    int32_t n = 0;
    // Text that does not parse gives 0, and values are clamped to 0..high so the narrowing casts
    // below cannot wrap: "300" lines gives 255.
    auto number = [&](const std::string& text, int32_t high) {
      n = 0;
      TypedNumber(text, n);
      return std::clamp<int32_t>(n, 0, high);
    };
    s.header_field = static_cast<uint16_t>(number(values.header_field_text, 65535));
    s.header_lines = number(values.header_lines_text, 255);
    s.tag_column = number(values.tag_column_text, 255);
    s.tag_width = number(values.tag_width_text, 255);
    s.content_column = number(values.content_column_text, 255);
    s.start_text = DisplayToAnsi(values.start_text);
    TTaggedTextMngr r(values.path, s);
    if (r.Ready()) survey = r.FieldSurvey(separator);
  }
  if (!survey) return std::nullopt;
  out.fields = std::move(survey->fields);
  out.source = TMergeSource::kSurvey;
  out.encoding = std::move(survey->encoding);
  return out;
}

// ---- the field editor ----

TFDTFieldsEditor::TFDTFieldsEditor(TImpFDTMngr& mngr, int position)
    : mngr_(mngr), position_(position) {}

// saved_ is set even when loading fails, so a failed load does not prompt on close.
bool TFDTFieldsEditor::Load() {
  saved_ = true;
  return mngr_.LoadFDT(position_, entry_, fields_);
}

// A negative index does nothing. An index at or past the end appends a new field, unless the table
// is full, in which case nothing happens and saved_ is untouched.
void TFDTFieldsEditor::PutField(int index, const TImportFieldEntry& field) {
  if (index < 0) return;
  if (static_cast<size_t>(index) >= fields_.size()) {
    if (fields_.size() >= kFDTMaxFields) return;
    fields_.push_back(field);
  } else {
    fields_[static_cast<size_t>(index)] = field;
  }
  saved_ = false;
}

void TFDTFieldsEditor::DeleteField(int index) {
  if (index < 0 || static_cast<size_t>(index) >= fields_.size()) return;
  if (ShowMessageDlg("تاييد حذف رکورد تحت مکاننما", TMsgDlgType::mtConfirmation, mbYesNo) !=
      mrYes) {
    return;
  }
  fields_.erase(fields_.begin() + index);
  saved_ = false;
}

void TFDTFieldsEditor::Sort() {
  SortFieldsByTag(fields_);
  saved_ = false;
}

// Another table's fields merge as definitions, so its settings override this table's on shared
// tags.
bool TFDTFieldsEditor::CopyFrom(int position) {
  TImpFDTDirEntry entry;
  TImpFieldTable fields;
  if (!mngr_.LoadFDT(position, entry, fields)) {
    ShowError("امکان خواندن از جدول مورد نظر وجود ندارد.");
    return false;
  }
  Merge({fields, TMergeSource::kDefinitions});
  return true;
}

void TFDTFieldsEditor::Merge(const TProposedFields& proposed) {
  MergeFieldList(fields_, proposed.fields, proposed.source);
  // Only proposals that carry a report replace encoding_; copying from a table or an exchange file
  // keeps the earlier one.
  if (proposed.encoding) encoding_ = proposed.encoding;
  saved_ = false;
}

bool TFDTFieldsEditor::Save() {
  // Writes under the name loaded into entry_; on failure saved_ stays false, so CloseQuery asks
  // again.
  if (!mngr_.ModifyFDT(position_, entry_.name, fields_)) return false;
  saved_ = true;
  return true;
}

bool TFDTFieldsEditor::CloseQuery() {
  if (saved_) return true;
  // Yes closes only if the save succeeds; Cancel, or any other answer, keeps the editor open.
  switch (ShowMessageDlg("تغييرات انجام شده ذخيره نشده تاييد ذخيره تغييرات پيش از خروج",
                         TMsgDlgType::mtConfirmation, mbYesNoCancel)) {
    case mrYes:
      return Save();
    case mrNo:
      return true;
    default:
      return false;
  }
}

// ---- the list of tables ----

bool TFDTList::Open() {
  // The claim comes first, and nothing is opened unless it is held.
  claim_.emplace();
  if (!claim_->Held()) return false;
  std::optional<std::string> folder =
      LocateServerFolder([this](const std::string& c) { return host_.AskServerFolder(c); });
  if (!folder) {
    claim_.reset();  // the list is not shown: nothing is edited under the claim
    return false;
  }
  mngr_.emplace(*folder + "IMPFDT/");
  if (!mngr_->Ready()) {
    claim_.reset();
    return false;
  }
  Refresh();
  return true;
}

// current_ counts rows from 1. It is cut to the row count, which is 0 when there are no rows, and
// set to 1 when rows exist but none is current.
void TFDTList::Refresh() {
  rows_.clear();
  if (mngr_ && mngr_->Ready()) rows_ = mngr_->ReadDirectory();
  if (current_ > static_cast<int>(rows_.size())) current_ = static_cast<int>(rows_.size());
  if (current_ == 0 && !rows_.empty()) current_ = 1;
}

void TFDTList::Add() {
  if (!Opened()) return;
  TTableNameValues values;
  // Table codes must lie in 1..65535, which fits the uint16_t stored below, and must not repeat
  // among the listed rows.
  auto check = [this](const std::string& number) {
    int32_t code = 0;
    if (!TypedNumber(number, code)) return false;
    if (code < 1 || code > 65535) {
      ShowError("شماره مناسبي وارد نشده است.");
      return false;
    }
    for (const TImpFDTDirEntry& e : rows_) {
      if (e.code == code) {
        ShowError("کد درج شده تکراري ميباشد.");
        return false;
      }
    }
    return true;
  };
  std::string name;
  // The dialog returns until a name is given or the user cancels.
  for (;;) {
    if (!host_.AskTableName(values, false, check)) return;
    name = StoredNameFrom(values.persian_name, values.latin_name, kTableNameCapacity);
    if (!name.empty()) break;
    ShowError("نام جدول وارد نشده است.");
  }
  int32_t code = 0;
  if (!TypedNumber(values.number, code)) return;
  // New tables go after the last one. The new table is then found by its code, because Refresh may
  // have clamped current_, and opened for field editing.
  const int position = mngr_->FDTCount() + 1;
  if (!mngr_->InsFDT(position, {static_cast<uint16_t>(code), name}, {})) return;
  Refresh();
  current_ = mngr_->FindCode(static_cast<uint16_t>(code));
  if (current_ > 0) host_.EditFields(*mngr_, current_);
  Refresh();
}

void TFDTList::Edit() {
  if (!Opened() || current_ < 1 || current_ > static_cast<int>(rows_.size())) return;
  // Copied by value, because Refresh replaces rows_.
  const TImpFDTDirEntry row = rows_[static_cast<size_t>(current_ - 1)];
  TTableNameValues values;
  values.number = std::to_string(row.code);
  SplitNameForBoxes(row.name, values.persian_name, values.latin_name);
  std::string name;
  for (;;) {
    // The number is shown but not checked, since only the name changes. The table is loaded and
    // written back under the new name before its fields are edited.
    if (!host_.AskTableName(values, true, [](const std::string&) { return true; })) return;
    name = StoredNameFrom(values.persian_name, values.latin_name, kTableNameCapacity);
    if (!name.empty()) break;
    ShowError("نام جدول وارد نشده است.");
  }
  TImpFDTDirEntry entry;
  TImpFieldTable fields;
  if (!mngr_->LoadFDT(current_, entry, fields)) return;
  if (!mngr_->ModifyFDT(current_, name, fields)) return;
  Refresh();
  host_.EditFields(*mngr_, current_);
  Refresh();
}

void TFDTList::Delete() {
  if (!Opened() || current_ < 1 || current_ > static_cast<int>(rows_.size())) return;
  if (ShowMessageDlg("حذف جدول موجب حذف تمامي فيلدها و فيلدهاي جزئي آن خواهد شد\n"
                     "تاييد حذف جدول تحت مکاننما",
                     TMsgDlgType::mtWarning, mbYesNo) != mrYes) {
    return;
  }
  // Refresh afterwards pulls current_ back within the shorter list.
  mngr_->DelFDT(current_);
  Refresh();
}

}  // namespace orv
