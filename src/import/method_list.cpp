/*
 * Turns stored conversion methods into the editor's values and back, checks edited values before
 * they are kept, and runs the list of methods of one kind. TMethodList::Open takes the
 * import-definition claim, finds the server folder, builds the method manager and reads the list
 * through Refresh. Add, Edit and Delete each hand the host editor the list's numbers and the
 * folder's tables, write through the manager, then Refresh again so methods_ and current_ match
 * the file. The claim lives in an optional: resetting it, or destroying the list, ends the edit
 * through TImportDefClaim's destructor.
 */
#include "import/method_list.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "databases/db_common.h"
#include "requests/operations.h"
#include "text/display_text.h"
#include "text/text_helpers.h"
#include "ui/messages.h"

namespace orv {
namespace {

constexpr int kSlot = 1;

// The typed number through the standard conversion; false after its message.
bool TypedNumber(std::string_view text, int32_t& out) {
  // ConvertTypedInteger shows its own message and throws EAbort on a bad number, so a false return
  // means the user has already been told.
  try {
    out = ConvertTypedInteger(text);
    return true;
  } catch (const EAbort&) {
    return false;
  }
}

std::string_view Trimmed(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

// Keeps only the low 8 bits, so 300 becomes 44; a text that does not convert leaves v at 0 and
// gives 0.
uint8_t LowByte(std::string_view text) {
  int32_t v = 0;
  TypedNumber(text, v);
  return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFF);
}

}  // namespace

// The claim counts as held only when BeginImportDefEdit returns 10, and the destructor ends the
// edit only then, so a refused claim is never ended.
TImportDefClaim::TImportDefClaim() { held_ = BeginImportDefEdit(kSlot) == 10; }
TImportDefClaim::~TImportDefClaim() {
  if (held_) EndImportDefEdit(kSlot);
}

std::vector<std::string> StandardChoices() {
  return {"ايران سيستم(تيمو)", "سايه", "پانيذ", "UTF-8"};
}

std::vector<std::string> DirectionChoices() {
  return {"مطابق جهت فيلد",
          "وابسته به محتواي فيلد از نوع ويندوز مايکروسافت",
          "وابسته به محتواي فيلد از نوع ويندوز 95 فارسي شده",
          "وابسته به محتواي فيلد از نوع پارس آذرخش",
          "وابسته به محتواي فيلد از نوع CDS-ISIS فارسي شده",
          "وابسته به محتواي فيلد از نوع UNICODE"};
}

std::vector<std::string> SeparatorChoices() {
  std::vector<std::string> out;
  out.reserve(256);
  for (int k = 0; k < 256; ++k) {
    char head[16];
    // Pads the number to four places, so 7 gives "#   7    " before its character.
    std::snprintf(head, sizeof head, "#%4d    ", k);
    // Control characters would upset a list box: they are shown as a blank.
    const char c = k < 32 || k == 127 ? ' ' : static_cast<char>(k);
    out.push_back(head + AnsiToDisplay(std::string(1, c)));
  }
  return out;
}

std::string MethodEditorCaption(TMethodKind kind) {
  switch (kind) {
    case TMethodKind::kTagged:
      return "روش تبديل فايل Tagged Format";
    case TMethodKind::kDbf:
      return "روش تبديل فايل DBF";
    default:
      return "روش تبديل فايل ISO-2709";
  }
}

std::string MethodListCaption(TMethodKind kind) {
  return "روشهاي تبديل فايل " + MethodKindName(kind) + " به فايل Timu-2";
}

TMethodEditValues ValuesFromMethod(const TConvMethod& m) {
  TMethodEditValues v;
  v.number_text = std::to_string(m.Number());
  const std::string& name = m.Name();
  // A name that starts with kNameMark is stored as server text and goes to the Persian box without
  // the mark; any other name is Latin.
  if (!name.empty() && name[0] == kNameMark) {
    v.persian_name = ServerTextToDisplay(std::string_view(name).substr(1));
  } else {
    v.latin_name = AnsiToDisplay(name);
  }
  const bool tagged = m.kind == TMethodKind::kTagged;
  const uint8_t separator = tagged ? m.text.Separator : m.iso.Separator;
  const uint8_t standard = tagged ? m.text.Standard : m.iso.Standard;
  const uint8_t flag = tagged ? m.text.DirByContent : m.iso.DirByContent;
  const uint8_t kind = tagged ? m.text.ContentKind : m.iso.ContentKind;
  v.separator = separator;
  // Stored standards 0..3 become list positions 1..4; any other value becomes 0, none chosen.
  v.standard = standard < 4 ? standard + 1 : 0;
  // With the content flag clear the first entry (1) is chosen; with it set, content kinds 0..4
  // become 2..6 (kind 2 gives 4), and higher kinds give 0.
  v.direction = flag ? (kind < 5 ? kind + 2 : 0) : 1;
  v.table = m.FieldTable();
  if (tagged) {
    v.header_field_text = std::to_string(m.text.HeaderField);
    v.header_lines_text = std::to_string(m.text.HeaderLines);
    v.tag_column_text = std::to_string(m.text.TagColumn);
    v.tag_width_text = std::to_string(m.text.TagWidth);
    v.content_column_text = std::to_string(m.text.ContentColumn);
    // HeaderStart holds its length in byte 0 and the text after it, at most 20 bytes.
    v.header_start =
        AnsiToDisplay(std::string(reinterpret_cast<const char*>(m.text.HeaderStart.data() + 1),
                                  std::min<size_t>(m.text.HeaderStart[0], 20)));
  }
  return v;
}

TConvMethod MethodFromValues(TMethodKind kind, const TMethodEditValues& v) {
  TConvMethod m;
  m.kind = kind;
  int32_t number = 0;
  TypedNumber(v.number_text, number);
  // A non-blank Persian name wins over the Latin one and gets kNameMark in front, so
  // ValuesFromMethod sends it back to the Persian box.
  std::string name = v.persian_name.empty()
                         ? DisplayToAnsi(v.latin_name)
                         : std::string(1, kNameMark) + DisplayToServerText(v.persian_name);
  if (name.size() > 60) name.resize(60);
  const uint8_t separator = static_cast<uint8_t>(v.separator < 0 ? 0 : v.separator);
  // The reverse of ValuesFromMethod: position 1 stores 0, and 0 (none chosen) wraps to 255.
  const uint8_t standard = static_cast<uint8_t>(v.standard - 1);  // none: 255
  // Direction 1 stores flag 0 and content 0; direction 4 stores flag 1 and content 2, the values
  // ValuesFromMethod turns back into 4.
  const uint8_t flag = v.direction > 1 ? 1 : 0;
  const uint8_t content = static_cast<uint8_t>(v.direction > 1 ? v.direction - 2 : 0);
  const uint16_t table = static_cast<uint16_t>(v.table < 0 ? 0 : v.table);
  if (kind == TMethodKind::kTagged) {
    TTextImportDef& t = m.text;
    t.Number = static_cast<uint16_t>(number);
    t.Name = name;
    int32_t header_field = 0;
    TypedNumber(v.header_field_text, header_field);
    // Only the low 16 bits are kept, so 70000 is stored as 4464.
    t.HeaderField = static_cast<uint16_t>(static_cast<uint32_t>(header_field) & 0xFFFF);
    std::string start = DisplayToAnsi(v.header_start);
    if (start.size() > 20) start.resize(20);
    // Clears all of HeaderStart first, so bytes after the new text stay 0 when the new text is
    // shorter than the old.
    t.HeaderStart = {};
    t.HeaderStart[0] = static_cast<uint8_t>(start.size());
    std::copy(start.begin(), start.end(), t.HeaderStart.begin() + 1);
    t.HeaderLines = LowByte(v.header_lines_text);
    t.TagColumn = LowByte(v.tag_column_text);
    t.TagWidth = LowByte(v.tag_width_text);
    t.ContentColumn = LowByte(v.content_column_text);
    t.Separator = separator;
    t.Standard = standard;
    t.DirByContent = flag;
    t.ContentKind = content;
    t.FieldTable = table;
  } else {
    TIsoImportDef& d = m.iso;
    d.Number = static_cast<uint16_t>(number);
    d.Name = name;
    d.Separator = separator;
    d.Standard = standard;
    d.DirByContent = flag;
    d.ContentKind = content;
    d.FieldTable = table;
  }
  return m;
}

bool CheckMethodValues(const TMethodEditValues& v, uint16_t original,
                       const std::vector<uint16_t>& numbers) {
  int32_t number = 0;
  if (!TypedNumber(v.number_text, number)) return false;
  // The range check comes before the duplicate search, so the uint16_t cast below never wraps.
  if (number < 0 || number > 65535) {
    ShowError("شماره روش تبديل مناسب نيست.");
    return false;
  }
  if (v.table < 0) {
    ShowError("جدول تعريف فيلد تعريف نشده است.");
    return false;
  }
  // The method's own number on opening is left out of the search, so an edit that keeps its number
  // is not taken for a duplicate.
  if (number != original &&
      std::find(numbers.begin(), numbers.end(), static_cast<uint16_t>(number)) != numbers.end()) {
    ShowError("شماره روش تبديل تکراري است.");
    return false;
  }
  if (v.persian_name.find_first_not_of(' ') == std::string::npos &&
      v.latin_name.find_first_not_of(' ') == std::string::npos) {
    ShowError("نام روش تبديل وارد نشده است.");
    return false;
  }
  // The tagged text's line counts and columns are kept in one byte each: a number beyond it
  // would be stored as another one.
  for (const std::string* text :
       {&v.header_lines_text, &v.tag_column_text, &v.tag_width_text, &v.content_column_text}) {
    const std::string_view t = Trimmed(*text);
    long long n = 0;
    // Only a number out of range, or a fully read number outside 0..255 (such as "-5" or "300"),
    // is refused here. A text that from_chars does not read to its end passes this check.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec == std::errc::result_out_of_range ||
        (ec == std::errc() && end == t.data() + t.size() && (n < 0 || n > 255))) {
      ShowError("عدد " + std::string(t) + " قابل نگهداري نيست: حداکثر 255");
      return false;
    }
  }
  return true;
}

// ---- the list ----

TMethodList::TMethodList(TMethodKind kind, TMethodListHost& host) : kind_(kind), host_(host) {}

// The claim is taken before anything else, and every false return below drops it again.
bool TMethodList::Open() {
  claim_.emplace();
  if (!claim_->Held()) return false;
  std::optional<std::string> folder =
      LocateServerFolder([this](const std::string& c) { return host_.AskServerFolder(c); });
  if (!folder) {
    claim_.reset();  // the list is not shown: nothing is edited under the claim
    return false;
  }
  // The manager is created at the folder plus "IMPFDT/", the path Tables also uses.
  folder_ = *folder + "IMPFDT/";
  mngr_.emplace(kind_, folder_);
  if (!mngr_->Ready()) {
    claim_.reset();
    return false;
  }
  Refresh();
  return true;
}

// When ReadAll gives nothing, the list is left empty. current_ is clamped to the list's size, so
// with 4 methods left a current_ of 5 becomes 4, and it is 0 only when the list is empty.
void TMethodList::Refresh() {
  methods_.clear();
  if (!mngr_ || !mngr_->Ready()) return;
  if (auto all = mngr_->ReadAll()) {
    methods_ = std::move(*all);
    if (methods_.size() > static_cast<size_t>(kMethodListMax)) methods_.resize(kMethodListMax);
  }
  if (current_ > static_cast<int>(methods_.size())) current_ = static_cast<int>(methods_.size());
  if (current_ == 0 && !methods_.empty()) current_ = 1;
}

// Opens a fresh table manager on each call and gives an empty list when it is not ready.
std::vector<TImpFDTDirEntry> TMethodList::Tables() {
  TImpFDTMngr fdt(folder_);
  if (!fdt.Ready()) return {};
  return fdt.ReadDirectory();
}

std::vector<uint16_t> TMethodList::Numbers() const {
  std::vector<uint16_t> out;
  for (const TConvMethod& m : methods_) out.push_back(m.Number());
  return out;
}

// The new method goes at the end (position Count()+1), and it becomes the current one only when
// Insert succeeds.
void TMethodList::Add() {
  if (!Opened()) return;
  TMethodEditValues values;
  if (!host_.EditMethod(values, 0, Numbers(), Tables())) return;
  const int n = mngr_->Count();
  if (mngr_->Insert(n + 1, MethodFromValues(kind_, values))) current_ = n + 1;
  Refresh();
}

// The method is read again from the file at current_ rather than taken from methods_, and its
// number is passed as the original for the duplicate check.
void TMethodList::Edit() {
  if (!Opened() || current_ < 1 || current_ > static_cast<int>(methods_.size())) return;
  TConvMethod method;
  if (!mngr_->Read(current_, method)) return;
  TMethodEditValues values = ValuesFromMethod(method);
  if (!host_.EditMethod(values, method.Number(), Numbers(), Tables())) return;
  mngr_->Modify(current_, MethodFromValues(kind_, values));
  Refresh();
}

// The confirmation comes before the position check; a confirmed delete with no valid current
// method does nothing.
void TMethodList::Delete() {
  if (!Opened()) return;
  if (!ConfirmDelete("روش تبديل")) return;
  if (current_ < 1 || current_ > static_cast<int>(methods_.size())) return;
  mngr_->Delete(current_);
  Refresh();
}

}  // namespace orv
