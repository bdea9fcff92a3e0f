/*
 * Turns SLIST.DAT records into window rows and back, and carries out the server list window's
 * commands on those rows. Load reads the file through ReadSListFile into rows_ and trailing_, and
 * marks the list loaded only when the file was read or created. Save maps every row back with
 * RecordFromRow and writes them through WriteSListFile; both first require the list's directory to
 * pass DirectoryUsable. The edit commands change rows_ and set one modified flag shared by all
 * instances; add, edit and refresh also run CheckServer without login on the row. CloseQuery
 * records the closing answer, and Finish uses it to decide on the final automatic save.
 */
#include "servers/server_list.h"

#include <algorithm>

#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/safe_dir.h"
#include "servers/check_server.h"
#include "text/display_text.h"
#include "text/storable.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

// File scope rather than a member, so every TServerList shares it: a change made through one list
// is seen by Modified() on any other.
bool g_modified = false;

std::string CutUtf8(std::string text, size_t max_chars) {
  // Cuts at a character boundary after max_chars UTF-8 characters.
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte whose top two bits are not 10 starts a character; continuation bytes are not counted.
    // With max_chars 2, "aéb" (61 C3 A9 62) meets its third lead byte at index 3 with chars == 2
    // and is cut to "aé".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max_chars) {
        text.resize(i);
        break;
      }
      ++chars;
    }
  }
  return text;
}

}  // namespace

TServerRow RowFromRecord(const TCltSrvRec& rec) {
  TServerRow row;
  row.record = rec;
  // The whole record is kept in row.record so RecordFromRow can write it back; non-TCP/IP rows
  // leave sl_ServerName, sl_IP and sl_Port empty or zero.
  switch (RecordKind(rec)) {
    case kSListKindTcpIp:
      row.sl_ServiceKind = kServiceTcpIp;
      // The Persian name is stored in server text form and goes through ServerTextToDisplay; the
      // other texts go through AnsiToDisplay.
      row.sl_NameF = ServerTextToDisplay(RecordNameF(rec));
      row.sl_NameE = AnsiToDisplay(RecordNameE(rec));
      row.sl_ServerName = AnsiToDisplay(RecordServerName(rec));
      row.sl_IP = IPText(RecordIP(rec));
      row.sl_Port = RecordPort(rec);
      break;
    case kSListKindIpxSpx:
      // Only the two names of such a record mean anything to this client.
      row.sl_ServiceKind = kServiceIpxSpx;
      row.sl_NameF = ServerTextToDisplay(RecordNameF(rec));
      row.sl_NameE = AnsiToDisplay(RecordNameE(rec));
      break;
    default:
      // A kind byte other than 3 or 0 shows UnRecognized in both name columns, yet its record is
      // still written back unchanged.
      row.sl_ServiceKind = kServiceOther;
      row.sl_NameF = kUnrecognized;
      row.sl_NameE = kUnrecognized;
      break;
  }
  return row;
}

TCltSrvRec RecordFromRow(const TServerRow& row) {
  TCltSrvRec rec = row.record;
  // Only rows whose kind column reads TCP/IP are rewritten; an IPX/SPX or unrecognised row returns
  // its stored record byte for byte.
  if (!row.IsTcpIp()) return rec;
  SetRecordNameF(rec, DisplayToServerText(row.sl_NameF));
  SetRecordNameE(rec, DisplayToAnsi(row.sl_NameE));
  SetRecordServerName(rec, DisplayToAnsi(row.sl_ServerName));
  SetRecordPort(rec, static_cast<uint16_t>(row.sl_Port));
  platform::IPv4Address ip{};
  // The result is not checked: when sl_IP is not a valid address, ip keeps its zero value and that
  // is written.
  ValidIPText(row.sl_IP, &ip);
  SetRecordIP(rec, ip);
  // Setting the kind here makes a row added by AddServer, whose record starts as all zero bytes, a
  // kind-3 record.
  SetRecordKind(rec, kSListKindTcpIp);
  return rec;
}

TServerList::TServerList() : TServerList(DefaultPath()) {}

TServerList::TServerList(std::string path) : path_(std::move(path)) {}

std::string TServerList::DefaultPath() {
  return platform::JoinPath(platform::ProgramDirectory(), kSListFileName);
}

bool TServerList::Modified() { return g_modified; }

void TServerList::SetModified(bool modified) { g_modified = modified; }

// The directory that holds the list must be this user's own: a list planted by another
// account would send the administrator's password to its server.
bool TServerList::DirectoryUsable() const {
  std::string dir = platform::DirName(path_);
  // An empty directory part is taken as the current directory.
  if (dir.empty()) dir = ".";
  std::error_code ec;
  if (platform::EnsurePrivateDirectory(dir, 0700, ec)) return true;
  ShowError(RefusedPathText(dir, ec));
  return false;
}

void TServerList::Load() {
  // Everything is reset first, so after any early return the list is empty and loaded_ is false,
  // which keeps Finish from writing over the file.
  rows_.clear();
  trailing_.clear();
  loaded_ = false;
  if (!DirectoryUsable()) return;
  TSListContents contents = ReadSListFile(path_);
  switch (contents.status) {
    case TSListReadStatus::kCreateFailed:
      ShowMessageDlg("خطا حين ايجاد فايل فهرست سرورها.", TMsgDlgType::mtError, mbOK);
      return;
    case TSListReadStatus::kOpenFailed:
      ShowMessageDlg("خطاي دستيابي به فايل فهرست سرورها )شماره " +
                         std::to_string(contents.error_number) + "(",
                     TMsgDlgType::mtError, mbOK);
      return;
    case TSListReadStatus::kBadSignature:
      ShowMessageDlg("عبارت مشخصه فايل فهرست سرورها صحيح نيست.", TMsgDlgType::mtError, mbOK);
      return;
    case TSListReadStatus::kOk:
    case TSListReadStatus::kCreated:
      break;
  }
  rows_.reserve(contents.records.size());
  for (const TCltSrvRec& rec : contents.records) rows_.push_back(RowFromRecord(rec));
  // A partial record at the end is kept aside and not shown, so an automatic save can write it
  // back as it was.
  trailing_ = std::move(contents.trailing);
  if (!trailing_.empty()) {
    ReportDiagnostic(path_ + ": " + std::to_string(trailing_.size()) +
                     " bytes after the last whole record are not a record");
  }
  loaded_ = true;
}

bool TServerList::Save(bool by_user) {
  std::vector<TCltSrvRec> records;
  records.reserve(rows_.size());
  for (const TServerRow& row : rows_) records.push_back(RecordFromRow(row));
  // kNone replaces trailing_ in a save the administrator asked for, so the partial record is
  // dropped from the file.
  static const std::vector<uint8_t> kNone;
  if (!DirectoryUsable()) return false;
  std::error_code ec;
  if (!WriteSListFile(path_, records, by_user ? kNone : trailing_, ec)) {
    ShowError(IOErrorText(ec, TFileAction::kWriting, path_));
    return false;
  }
  // Cleared only after a successful user save, so a failed save still has the bytes for a later
  // one.
  if (by_user) trailing_.clear();
  return true;
}

std::optional<size_t> TServerList::AddServer(TServerListHost& host) {
  std::string ip;
  int port = 0;
  if (!host.AskAddress("افزودن يک سرور", ip, port)) return std::nullopt;
  TServerRow row;
  row.sl_ServiceKind = kServiceTcpIp;
  // Cut to kIPTextCapacity (15) UTF-8 characters.
  row.sl_IP = CutUtf8(ip, kIPTextCapacity);
  row.sl_Port = port;
  rows_.push_back(std::move(row));
  size_t index = rows_.size() - 1;
  SetModified(true);
  // The row is added and the flag set before the check, since the check fills the row's names. If
  // the address is bad or unreachable and the answer is not Yes, the row is removed again, but the
  // modified flag stays set.
  if (!CheckServer(rows_[index], false, host)) {
    int answer = ShowMessageDlg(
        "سرور ذکر شده قابل شناسايي نميباشد، از درج آن در ليست سرورها مطمئن هستيد؟",
        TMsgDlgType::mtConfirmation, mbYesNo);
    if (answer != mrYes) {
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
      return std::nullopt;
    }
  }
  return index;
}

void TServerList::EditServer(size_t row, TServerListHost& host) {
  if (row >= rows_.size() || !rows_[row].IsTcpIp()) return;
  std::string ip = rows_[row].sl_IP;
  int port = rows_[row].sl_Port;
  // A cancelled edit leaves earlier unsaved changes marked as such.
  if (!host.AskAddress("ويرايش يک سرور", ip, port)) return;
  TServerRow& r = rows_[row];
  r.sl_IP = CutUtf8(ip, kIPTextCapacity);
  r.sl_Port = port;
  r.sl_ServiceKind = kServiceTcpIp;
  SetModified(true);
  // The result is ignored: the new address is kept whether or not the server answered.
  CheckServer(r, false, host);
}

bool TServerList::DeleteServer(size_t row) {
  if (row >= rows_.size()) return false;
  if (ShowMessageDlg("تاييد حذف سرور تحت مکاننما", TMsgDlgType::mtConfirmation, mbYesNo) !=
      mrYes) {
    return false;
  }
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  SetModified(true);
  return true;
}

bool TServerList::MoveServer(size_t row, bool up) {
  // With 3 rows, row 0 cannot move up and row 2 cannot move down; any other valid row swaps with
  // its neighbour.
  if (row >= rows_.size() || (up && row == 0) || (!up && row + 1 >= rows_.size())) return false;
  std::swap(rows_[row], rows_[up ? row - 1 : row + 1]);
  SetModified(true);
  return true;
}

bool TServerList::RenameServer(size_t row, const std::optional<std::string>& name_fa,
                               const std::optional<std::string>& name_en) {
  if (row >= rows_.size()) return false;
  // Both names are checked before either is stored: the Persian one in server form and the English
  // one in code-page form, each against its 80-character field. The first problem is shown and the
  // row stays as it was.
  std::string problem;
  if (name_fa) problem = StorableProblem("نام فارسي", *name_fa, TTextForm::kServer,
                                         slist::kNameFCapacity);
  if (problem.empty() && name_en) {
    problem = StorableProblem("نام لاتين", *name_en, TTextForm::kCodePage, slist::kNameECapacity);
  }
  if (!problem.empty()) {
    ShowError(problem);
    return false;
  }
  if (name_fa) rows_[row].sl_NameF = *name_fa;
  if (name_en) rows_[row].sl_NameE = *name_en;
  SetModified(true);
  return true;
}

void TServerList::RefreshNames(size_t row, TCheckServerHost& host) {
  if (row >= rows_.size() || !rows_[row].IsTcpIp()) return;
  CheckServer(rows_[row], false, host);
  // Set regardless of CheckServer's result.
  SetModified(true);
}

bool TServerList::CloseQuery() {
  if (!Modified()) return true;
  int answer = ShowMessageDlg("پيش از خروج اطلاعات ليست سرورها ذخيره شوند؟",
                              TMsgDlgType::mtConfirmation, mbYesNoCancel);
  if (answer == mrYes) {
    // A failed save keeps the window open, so the changes are not lost with it.
    if (!Save(true)) return false;
    saved_on_close_ = true;
    return true;
  }
  if (answer == mrNo) {
    declined_save_ = true;
    return true;
  }
  // Cancel, or any other answer, keeps the window open without saving.
  return false;
}

void TServerList::Finish() {
  // Save(false) keeps trailing_ in the file; saved_on_close_ stops a second write after the Yes
  // path has already saved.
  if (!declined_save_ && !saved_on_close_ && loaded_) Save(false);
  SetModified(false);
  // The flags are reset so the same list can go through another close.
  declined_save_ = false;
  saved_on_close_ = false;
}

}  // namespace orv
