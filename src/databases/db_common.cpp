/*
 * Shares helpers among the database commands. They refresh the session's database list from server
 * 1, with messages on failure, and read the connected server's kind and machine name, with
 * fallbacks when there is no server. They convert typed ids the way the dialogs' integer
 * conversion does. They bring names and paths into the code page 1256 form that travels on the
 * wire, with checks that explain why a value cannot travel.
 */
#include "databases/db_common.h"

#include <charconv>

#include "requests/server_errors.h"
#include "text/cp1256.h"
#include "text/display_text.h"
#include "text/digits.h"
#include "text/storable.h"
#include "text/text_helpers.h"
#include "text/wire_paths.h"

namespace orv {

const std::string_view kDBListNotRead = "دريافت فهرست پايگاههاي سرور ميسر نشد.";
const std::string_view kPathTooLong = "مسير ذکر شده طولاني تر از 255 بايت است و قابل استفاده نيست.";
const std::string_view kPathCannotTravel =
    "مسير ذکر شده حرفي دارد که در کد صفحه 1256، زبان ارتباط با سرور، نوشته نميشود: ";

TDBListRefresh RefreshSessionDBList(TMsgDlgType kind) {
  TRequestDispatcher* d = RequestDispatcher();
  // Without a dispatcher or a server entry the list cannot be read at all, and this is reported
  // like an unreachable server.
  if (!d || !d->Server(1)) {
    ShowMessageDlg(kDBListNotRead, kind, mbOK);
    return TDBListRefresh::kUnreachable;
  }
  const TDBListRefresh outcome = d->RefreshDBList(1);
  if (outcome == TDBListRefresh::kRefused) {
    ShowMessageDlg(ServerErrorMessage(d->Server(1)->DBListError), kind, mbOK);
  } else if (outcome == TDBListRefresh::kUnreachable) {
    ShowMessageDlg(kDBListNotRead, kind, mbOK);
  }
  return outcome;
}

void RequireSessionDBList() {
  TRequestDispatcher* d = RequestDispatcher();
  if (d && d->Server(1) && d->Server(1)->DBListState == TDBListRefresh::kDone) return;
  if (RefreshSessionDBList() != TDBListRefresh::kDone) AbortCommand();
}

uint8_t ConnectedServerKind() {
  TRequestDispatcher* d = RequestDispatcher();
  TRDServerEntry* s = d ? d->Server(1) : nullptr;
  // With no connected server the kind reads as 1, so the personal-library handling (kind 0) is not
  // chosen by default.
  return s ? s->ServerKind : 1;
}

std::string ConnectedServerMachineName() {
  TRequestDispatcher* d = RequestDispatcher();
  TRDServerEntry* s = d ? d->Server(1) : nullptr;
  return s ? s->MachineName : std::string();
}

int32_t ConvertTypedInteger(std::string_view text) {
  const std::optional<int32_t> value = ParseTypedInteger(text);
  if (!value) ShowErrorAndAbort("'" + std::string(text) + "' is not a valid integer value");
  return *value;
}

std::optional<int32_t> ParseTypedInteger(std::string_view text) {
  // Digits are brought to ASCII first, so the rest of the parse sees only ASCII digits.
  const std::string ascii = AsciiDigits(text);
  std::string_view t = ascii;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t.front() == '$') {
    base = 16;
    t.remove_prefix(1);
  }
  int64_t value = 0;
  // The sign is already stripped, so a second sign ("--5") reaches from_chars as -5 and is refused
  // by the value < 0 test; trailing characters fail the end check.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, base);
  if (t.empty() || ec != std::errc() || value < 0 || end != t.data() + t.size() ||
      value > (negative ? int64_t{2147483648} : int64_t{2147483647})) {
    return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

uint16_t TypedId(std::string_view text) {
  // Only the low 16 bits survive: 70000 becomes 4464 and -1 becomes 65535.
  return static_cast<uint16_t>(static_cast<uint32_t>(ConvertTypedInteger(text)) & 0xFFFF);
}

std::string DatabaseNamesProblem(std::string_view persian, std::string_view latin) {
  std::string problem =
      StorableProblem("نام فارسي پايگاه", persian, TTextForm::kServer, kDBNameCapacity);
  // The Latin name is checked only when the Persian one passes, so only one problem is reported at
  // a time.
  if (problem.empty()) {
    problem = StorableProblem("نام لاتين پايگاه", latin, TTextForm::kCodePage, kDBNameCapacity);
  }
  return problem;
}

std::string CutName(std::string_view typed, size_t capacity) {
  std::string bytes = Utf8ToCp1256(typed);
  // The cut counts code-page bytes after conversion, not UTF-8 bytes as typed.
  if (bytes.size() > capacity) bytes.resize(capacity);
  return bytes;
}

std::string LatinNameForServer(std::string_view typed) { return CutName(typed); }

std::string PersianNameForServer(std::string_view typed) {
  return EncodeServerText(true, CutName(typed));
}

std::string PathForServer(std::string_view path) {
  std::optional<std::string> wire = LocalPathToWire(path);
  return wire && wire->size() <= kMaxWirePath ? *wire : std::string();
}

std::optional<std::string> PathTravelProblem(std::string_view path) {
  std::string lacking;
  std::optional<std::string> wire = LocalPathToWire(path, &lacking);
  if (!wire) return std::string(kPathCannotTravel) + lacking;
  if (wire->size() > kMaxWirePath) return std::string(kPathTooLong);
  return std::nullopt;
}

void FailStep(std::string_view text) { throw EStepFailed{std::string(text)}; }

}  // namespace orv
