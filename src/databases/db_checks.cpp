/*
 * Implements the checks that database commands run before touching a location or a database. The
 * definition path is normalised and its directory inspected, and a random probe number is written
 * into INITCHK.TMP. Server activity and in-use counts become warning dialogs whose answers decide
 * whether the command goes on. The session's database list becomes display rows, with one
 * GetDBInfo request per entry. Every server call goes to server 1.
 */
#include "databases/db_checks.h"

#include <cerrno>

#include "databases/db_common.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/safe_dir.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "text/display_text.h"
#include "text/wire_paths.h"
#include "ui/messages.h"

namespace orv {
namespace {

constexpr std::string_view kProbeName = "INITCHK.TMP";
constexpr std::string_view kNoNetworkAccess = "سطح دستيابي(در شبکه) براي محل ذکر شده کافي نيست.";

}  // namespace

TPathState CheckDefinitionPath(std::string& path) {
  // Doubled separators collapse into one (a leading pair too); then the full form with
  // one trailing separator.
  std::string single;
  for (char c : path) {
    if (c == '/' && !single.empty() && single.back() == '/') continue;
    single.push_back(c);
  }
  std::string full = platform::AbsolutePath(single);
  if (full.empty() || full.back() != '/') full.push_back('/');
  path = full;
  // The length counted is that of the collapsed, absolute form with its trailing separator, not
  // that of what was typed.
  if (path.size() > kMaxDatabasePath) {
    ShowError(kPathTooLong);
    return TPathState::kTooLong;
  }

  std::vector<platform::DirEntry> entries;
  std::error_code ec;
  // A location that cannot be listed, for any reason, counts as missing, and no message is shown
  // here.
  if (!platform::ListDirectory(path, entries, ec)) return TPathState::kMissing;

  std::error_code remove_ec;
  const std::string probe = path + std::string(kProbeName);
  // Only a permission refusal stops the check; any other failure of the removal, such as no probe
  // file being there, is ignored.
  if (!platform::RemoveFile(probe, remove_ec) &&
      (remove_ec.value() == EACCES || remove_ec.value() == EPERM)) {
    ShowError(kNoNetworkAccess);
    return TPathState::kNoAccess;
  }
  // The listing was taken before the probe was removed, so an old probe alone still leaves the
  // location empty; any other entry makes it not empty.
  for (const platform::DirEntry& e : entries) {
    if (e.name != kProbeName) return TPathState::kNotEmpty;
  }
  return TPathState::kEmpty;
}

std::optional<uint16_t> WriteProbe(const std::string& path) {
  const uint16_t number = static_cast<uint16_t>(platform::RandomBelow(65535));
  // Low byte first: the number 0x1234 is written as the bytes 0x34, 0x12.
  const uint8_t bytes[2] = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8)};
  std::error_code ec;
  // Made afresh: a link of that name is removed, never written through.
  platform::File f = platform::CreateEntryAfresh(path + std::string(kProbeName), 0644, ec);
  // On a failed open or write no number is returned, so the caller does not rely on a probe that
  // is not on disk.
  if (!f.IsOpen() || !f.Write(bytes, sizeof bytes, ec)) return std::nullopt;
  f.Close();
  return number;
}

bool ActivityCheck(uint16_t id) {
  TDBProcessCounts counts;
  // Counts that cannot be read end the command as a refusal, not as zero activity.
  if (GetDBProcessCounts(1, id, counts) != kDone) return false;
  const uint32_t total = counts.ActivityTotal();
  if (total == 0) return true;

  TChoiceRequest question;
  question.window_name = "TDbsDefineConfirmCancelOps";
  question.caption = "اخطار";
  question.kind = TMsgDlgType::mtWarning;
  question.text = "پايگاه در حال انجام " + std::to_string(total) +
                  " پردازه مربوط به ايستگاههاي ديگر ميباشد و ادامه عمليات منجر به قطع تمامي "
                  "آنها ميگردد." +
                  "آيا تاييد ميکنيد؟";
  question.buttons = {{"bt_OK", "تصويب ادامه عمليات و قطع پردازهها", mrOk},
                      {"bt_Cancel", "لغو", mrCancel},
                      {"bt_Details", "جزئيات پردازهها", mrYes}};
  question.default_result = mrCancel;
  question.cancel_result = mrCancel;
  question.agree_result = mrOk;
  question.consent = TConsent::kStopOtherWork;
  // OK lets the command go on, the details button leads to a second question, and any other answer
  // (cancel or closing) stops it.
  const int answer = ShowChoice(question);
  if (answer == mrOk) return true;
  if (answer != mrYes) return false;

  // The details list the eight counts one per line, each label followed by its number; a Yes to
  // the follow-up question is the only other way to go on.
  const std::pair<std::string_view, uint16_t> lines[] = {
      {"تعداد پردازههاي عادي: ", counts.Ordinary},
      {"تعداد پردازههاي در انتظار اجرا: ", counts.Waiting},
      {"تعداد پردازههاي در دست اجرا: ", counts.Running},
      {"تعداد پردازههاي اجراشده: ", counts.Executed},
      {"تعداد پردازههاي غيرهمزمان: ", counts.Asynchronous},
      {"تعداد پايگاههاي استفاده کننده: ", counts.UsingDatabases},
      {"تعداد پردازههاي بحراني: ", counts.Critical},
      {"تعداد پردازههاي زمانبر: ", counts.TimeConsuming},
  };
  std::string details;
  for (const auto& [label, value] : lines) {
    details += std::string(label) + std::to_string(value) + "\n";
  }
  details += "\nتصويب ادامه عمليات و قطع پردازهها؟";
  return ShowQuestion(details, TMsgDlgType::mtInformation, mbYesNo, TConsent::kStopOtherWork) ==
         mrYes;
}

bool ConfirmInUse(const TInUseCounts& in_use, TInUseQuestion question) {
  const uint16_t d = in_use.Databases;
  const uint16_t s = in_use.Stations;
  if (d == 0 && s == 0) return true;
  std::string text = "اين پايگاه در حال استفاده توسط ";
  // The wording names databases, stations or both, depending on which counts are non-zero, and
  // each non-zero count gets its own line below.
  if (d != 0 && s != 0) {
    text += "پايگاهها يا ايستگاههاي ";
  } else if (s != 0) {
    text += "ايستگاههاي ";
  } else {
    text += "پايگاههاي ";
  }
  text += "ديگر ميباشد.";
  if (d != 0) text += "\nتعداد پايـگاههاي استفاده کننده: " + std::to_string(d);
  if (s != 0) text += "\nتعداد ايستگاههاي استفاده کننده: " + std::to_string(s);
  switch (question) {
    case TInUseQuestion::kDelete:
      text += "\nحذف پايگاه را در اين شرايط تاييد ميکنيد؟";
      return ShowQuestion(text, TMsgDlgType::mtConfirmation, mbYesNo, TConsent::kStopOtherWork) ==
             mrYes;
    // Only the change question uses OK and Cancel buttons, so its agreement is mrOk rather than
    // mrYes.
    case TInUseQuestion::kChange:
      text += "\n\nبراي اصلاح مشخصات پايگاه لازم است تمام فعاليتهاي فوق متوقف گردد. تاييد ميکنيد؟";
      return ShowQuestion(text, TMsgDlgType::mtConfirmation, mbOKCancel,
                          TConsent::kStopOtherWork) == mrOk;
    case TInUseQuestion::kOpen:
      text += "\nدر اختيار گرفتن پايگاه براي اصلاح تعاريف منجر به توقف اين فعاليت ها ميگردد. "
              "آيا تاييد ميکنيد؟";
      return ShowQuestion(text, TMsgDlgType::mtWarning, mbYesNo, TConsent::kStopOtherWork) ==
             mrYes;
  }
  return false;
}

std::vector<TDatabaseRow> ReadDatabaseRows() {
  std::vector<TDatabaseRow> rows;
  TRequestDispatcher* d = RequestDispatcher();
  if (!d) return rows;
  // A copy: reading a row may refresh the session's list (a stale list version).
  const std::vector<TRDDBEntry> list = d->TheRDDBList;
  rows.reserve(list.size());
  for (const TRDDBEntry& e : list) {
    TDatabaseRow row;
    row.DBID = e.DBID;
    TServerDBInfo info;
    if (GetDBInfo(1, e.DBID, info) == kDone) {
      row.EDBName = AnsiToDisplay(info.LatinName);
      row.FDBName = ServerTextToDisplay(info.PersianName);
      row.DBPath = AnsiToDisplay(info.ServerPath);
      row.DosPath = WirePathToLocal(info.DefinitionPath);
      row.DBIsParent = info.IsParent != 0;
      row.DBChildCount = static_cast<int>(info.ChildIDs.size());
    } else {
      row.known = false;
      row.EDBName = "Unknown Database";
      row.FDBName = "پايگاه غيرقابل شناسايي است";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace orv
