/*
 * Turns a change request into an action and an object for the journal, and records each change's
 * outcome together with the server it went to. DescribeChange reads only the fields an operation
 * sets before sending (Param, LongParam and the payload), so its offsets must follow the request
 * layouts. JournalChange then looks up the slot's address and name and records done, refused or
 * failed with the matching message. Loading this code also registers slot 1's connected server as
 * the journal's source for work journaled apart from the requests.
 */
#include "requests/operations_journal.h"

#include <string_view>

#include "journal/journal.h"
#include "platform/socket.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/request_codes.h"
#include "requests/server_errors.h"
#include "text/cp1256.h"
#include "text/display_text.h"
#include "text/text_helpers.h"

namespace orv::ops {

namespace {

// The short string at `offset` of a request's payload (a length byte, then the bytes), or "".
std::string PayloadText(const TRequestRec& rec, size_t offset) {
  const std::vector<uint8_t>& p = rec.Payload;
  // Both the offset and the announced length are checked against the payload size, so a short or
  // absent payload yields an empty string.
  if (offset >= p.size()) return {};
  const size_t n = p[offset];
  if (offset + 1 + n > p.size()) return {};
  return std::string(reinterpret_cast<const char*>(p.data() + offset + 1), n);
}

// A user's name as it travels (the server text form of its code-page-1256 letters), and a
// database's Latin name (code page 1256), as the windows show them.
std::string UserName(const TRequestRec& rec) {
  // Reads the short string at offset 0, where each user request puts the name; the password after
  // it is never touched.
  return Cp1256ToUtf8(DecodeServerTextExact(false, PayloadText(rec, 0)));
}
std::string LatinName(const TRequestRec& rec, size_t offset) {
  return AnsiToDisplay(PayloadText(rec, offset));
}

// For example, Number("schemes", 3) gives "schemes 3".
std::string Number(std::string_view what, uint32_t n) {
  return std::string(what) + " " + std::to_string(n);
}

std::string Named(std::string_view what, const std::string& name) {
  // An empty name leaves just the noun, for example "user".
  return name.empty() ? std::string(what) : std::string(what) + " " + name;
}

}  // namespace

std::optional<TJournaledChange> DescribeChange(const TRequestRec& r) {
  auto change = [](std::string action, std::string object) {
    return std::optional<TJournaledChange>(TJournaledChange{std::move(action), std::move(object)});
  };
  switch (r.RequestCode) {
    // Users and access. The user's name leads the payload; a password follows it and is
    // never read here.
    case rq::kSaveAccessSchemes:
      return change("access schemes save", Number("schemes", r.Param));
    case rq::kAddUser:
      return change("user add", Named("user", UserName(r)));
    case rq::kUpdateUser:
      return change("user edit", Named("user", UserName(r)));
    case rq::kDeleteUser:
      return change("user delete", Named("user", UserName(r)));
    case rq::kChangeUserPassword:
      return change("user password", Named("user", UserName(r)));
    case rq::kSetAdminPassword:
      return change("admin password", std::string(kAdministratorUserName));
    case rq::kSetAdminConcurrent:
      return change("admin concurrent", r.Param != 0 ? "allowed" : "not allowed");
    case rq::kSetUserRepositoryInf:
      return change("user repository", Named("user", UserName(r)));

    // Server-wide settings.
    case rq::kSetCenterNames:
      return change("centre names", "information centre");
    case rq::kSetCenterKind:
      return change("centre kind", Number("kind", r.Param));
    case rq::kSetWebAccess:
      return change("web access", "web access");
    case rq::kSetDigitalResourcesInf:
      return change("digital resources", "digital resources service");
    case rq::kSaveCircServerList:
      return change("circulation servers save", Number("servers", r.Param));

    // Term banks and word lists.
    case rq::kSaveWordList:
      return change("word list save", Number("word list", r.LongHi()));
    case rq::kAddTextBank:
      // The bank number is the first two payload bytes, low byte first: bytes 5 and 1 give bank
      // 261. A payload under two bytes gives just "bank".
      return change("bank add", r.Payload.size() >= 2
                                    ? Number("bank", r.Payload[0] | (r.Payload[1] << 8))
                                    : std::string("bank"));
    case rq::kDeleteTextBank:
      return change("bank delete", Number("bank", r.Param));
    case rq::kRenameTextBank:
      return change("bank rename", Number("bank", r.Param));

    // Database definitions. The Latin name follows the parent flag in a definition.
    case rq::kAddDatabase:
      // The Latin name sits at offset 1, after the definition payload's parent flag byte.
      return change("db add", Number("database", r.Param) + " " + LatinName(r, 1));
    case rq::kIntroduceDatabase:
      return change("db introduce", Number("database", r.Param) + " " + LatinName(r, 1));
    case rq::kDeleteDatabase:
      // DeleteDatabase, ConvertChildToParent and RebuildChildList carry the database in the whole
      // LongParam, because their Param is the force flag.
      return change("db delete", Number("database", r.LongParam));
    case rq::kSetDBNames:
      return change("db rename", Number("database", r.Param) + " " + LatinName(r, 0));
    case rq::kChangeDBNumber:
      // Renders, for example, "database 5 -> 7" from the low and high halves of LongParam.
      return change("db renumber", Number("database", r.LongLo()) + " -> " +
                                       std::to_string(r.LongHi()));
    case rq::kConvertChildToParent:
      return change("db make parent", Number("database", r.LongParam));
    case rq::kSetDBInstallPath:
      return change("db install path", Number("database", r.LongLo()));
    case rq::kRebuildChildList:
      return change("db rebuild children", Number("database", r.LongParam));
    case rq::kAttachParentDB:
      return change("db parent attach", Number("database", r.LongLo()) + " parent " +
                                            std::to_string(r.LongHi()));
    case rq::kDetachParentDB:
      return change("db parent detach", Number("database", r.LongLo()) + " parent " +
                                            std::to_string(r.LongHi()));
    case rq::kSetDBSpecialNumber:
      return change("db special number", Number("database", r.Param));
    // Every other request code is not journaled.
    default:
      return std::nullopt;
  }
}

namespace {

// The server in `slot`; with `connected`, only while it is connected.
journal::TServerInfo ServerIn(int slot, bool connected) {
  journal::TServerInfo info;
  if (TRequestDispatcher* d = RequestDispatcher()) {
    // With `connected`, the entry counts only when its State is 1. A missing dispatcher or slot
    // leaves every field empty.
    if (const TRDServerEntry* s = d->Server(slot); s && (!connected || s->State == 1)) {
      // The address is written as dotted IPv4, a colon, then the port.
      info.address = platform::FormatIPv4(AddressIP(s->Address)) + ":" +
                     std::to_string(AddressPort(s->Address));
      info.name = s->NameE;
      info.admin = std::string(kAdministratorUserName);
    }
  }
  return info;
}

// The work journaled apart from the requests (backups, restores, reorganizations) names the
// connected server, slot 1, through this.
journal::TServerInfo ConnectedServer() { return ServerIn(1, true); }
// The comma expression calls SetServerSource during static initialization and yields true, so
// registration needs no call from elsewhere.
[[maybe_unused]] const bool kServerSourceSet = (journal::SetServerSource(&ConnectedServer), true);

}  // namespace

void JournalChange(int slot, const TJournaledChange& change, TChangeOutcome outcome,
                   uint16_t server_error, uint16_t client_error) {
  // The server is looked up without requiring a connection, so a change that failed after the
  // connection dropped is still journaled with the slot's address and name.
  const journal::TServerInfo server = ServerIn(slot, false);
  std::string_view result = journal::kDone;
  std::string text;
  if (outcome == TChangeOutcome::kRefused) {
    result = journal::kRefused;
    text = ServerErrorMessage(server_error);
    // A refusal the message table does not know is journaled as "error" and its number, for
    // example "error 140".
    if (text.empty()) text = "error " + std::to_string(server_error);
  } else if (outcome == TChangeOutcome::kFailed) {
    result = journal::kFailed;
    // A failure journals the client error's message; a change that was done journals no text.
    text = ClientErrorMessage(client_error);
  }
  journal::Record(server.address, server.name, std::string(kAdministratorUserName), change.action,
                  change.object, result, text);
}

}  // namespace orv::ops
