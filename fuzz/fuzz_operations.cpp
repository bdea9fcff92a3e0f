// Every server operation's reading of its reply. Input: u8 the operation, then the reply's
// Param (u16), LongParam (u32), ExtraParam (u16) and r_ReplyCode (u16), then its data. The
// reply goes on the wire as well-formed packets answering the operation's request, so the
// fuzzing reaches each operation's own parser; the outputs it fills must keep within their
// capacities.
#include <cstdlib>
#include <functional>

#include "fuzz_support.h"
#include "reply_pipe.h"
#include "requests/dispatcher.h"
#include "requests/operations.h"
#include "requests/request_codes.h"
#include "requests/transport.h"

using namespace orv;

namespace {

// Aborting is how a broken rule is reported as a crash.
void Check(bool ok) {
  if (!ok) std::abort();
}

// Each entry pairs the request code the reply will carry with a call of the matching operation and
// the checks on what it filled.
struct Op {
  uint16_t code;
  std::function<void(int socket)> run;  // socket: for the two session exchanges
};

// The table is built once, on first use. Its order fixes which first input byte picks which
// operation and which op-i seed belongs to which entry, so adding or reordering entries changes
// both.
const std::vector<Op>& Ops() {
  static const std::vector<Op> ops = [] {
    std::vector<Op> v;
    auto add = [&v](uint16_t code, std::function<void(int)> fn) { v.push_back({code, std::move(fn)}); };
    // Only this entry and login use the socket argument; all the other lambdas ignore it.
    add(rq::kIdentity, [](int s) {
      TServerIdentity id;
      uint16_t err = 0, version = 0;
      GetServerSecurityInf(s, 7, id, err, version);
      // The limits below are the capacities each output must keep, however long the texts or
      // counts in the reply claim to be.
      Check(id.NameE.size() <= 80 && id.NameF.size() <= 80 && id.MachineName.size() <= 60);
    });
    add(rq::kLogin, [](int s) {
      TLoginReply r;
      LoginToSpxServer(s, 7, kAdministratorUserName, TScrambledPassword::From("x"), r);
    });
    add(rq::kCheckNewDBLocation, [](int) {
      std::string path;
      uint16_t err = 0;
      CheckNewDBLocation(1, 5, "dir", 77, path, err);
      Check(path.size() <= 255);
    });
    add(rq::kAddDatabase, [](int) {
      uint16_t err = 0;
      AddDatabase(1, {5, 77, 1, false, "L", "P", "/d", "/s"}, err);
    });
    add(rq::kIntroduceDatabase, [](int) {
      uint16_t param = 0, err = 0;
      std::vector<uint16_t> missing;
      IntroduceDatabase(1, {5, 77, 1, false, "L", "P", "/d", "/s"}, param, err, missing);
      Check(missing.size() <= 250);
    });
    add(rq::kDeleteDatabase, [](int) {
      uint16_t err = 0;
      TInUseCounts c;
      DeleteDatabase(1, 5, false, err, c);
    });
    add(rq::kChangeDBNumber, [](int) {
      uint16_t err = 0;
      TInUseCounts c;
      ChangeDBNumber(1, 5, 6, true, err, c);
    });
    add(rq::kOpenDatabase, [](int) {
      uint16_t err = 0;
      TInUseCounts c;
      OpenDatabase(1, 5, 77, false, err, c);
    });
    add(rq::kGetDBInfo, [](int) {
      TServerDBInfo info;
      GetDBInfo(1, 5, info);
      Check(info.ChildIDs.size() <= 250 && info.LatinName.size() <= 60 &&
            info.ServerPath.size() <= 255 && info.DefinitionPath.size() <= 255);
    });
    add(rq::kGetParentDBList, [](int) {
      std::vector<TParentDBEntry> parents;
      GetParentDBList(1, 5, parents);
      Check(parents.size() <= 250);
      for (auto& p : parents) Check(p.Name.size() <= 60);
    });
    add(rq::kGetDBProcessCounts, [](int) {
      TDBProcessCounts c;
      GetDBProcessCounts(1, 5, c);
    });
    add(rq::kBeginUsersEdit, [](int) {
      uint16_t n = 0;
      BeginUsersEdit(1, n);
    });
    add(rq::kGetAccessSchemes, [](int) {
      std::vector<TAccessScheme> s;
      GetAccessSchemes(1, s);
      for (auto& x : s) Check(x.Name.size() <= 30);
    });
    add(rq::kGetUserNames, [](int) {
      std::vector<std::string> names;
      GetUserNames(1, 1, 20, names);
      // The bound is the 20 passed in the call: the reply may not yield more names than were asked
      // for.
      Check(names.size() <= 20);
    });
    add(rq::kGetUserInfo, [](int) {
      TUserInfo info;
      GetUserInfo(1, 1, info);
      Check(info.Rights.size() <= 450 && info.Name.size() <= 30);
    });
    add(rq::kAddUser, [](int) {
      uint16_t number = 0, err = 0;
      AddUser(1, "u", TScrambledPassword::From("p"), 0, 0, {}, number, err);
    });
    add(rq::kUpdateUser, [](int) {
      uint16_t param = 0, err = 0;
      UpdateUser(1, 1, "u", 0, 0, {}, param, err);
    });
    add(rq::kSetAdminPassword, [](int) {
      uint16_t err = 0;
      SetAdminPassword(1, TScrambledPassword::From("p"), err);
    });
    add(rq::kGetAdminConcurrent, [](int) {
      bool allowed = false;
      GetAdminConcurrent(1, allowed);
    });
    add(rq::kGetUserRepositoryInf, [](int) {
      TRepositoryUser u;
      GetUserRepositoryInf(1, "u", u);
      Check(u.Name.size() <= 30 && u.Password.size() <= 30);
    });
    add(rq::kGetWebAccess, [](int) {
      TWebAccess w;
      GetWebAccess(1, w);
    });
    add(rq::kGetDigitalResourcesInf, [](int) {
      TDigitalResourcesRec r;
      GetDigitalResourcesInf(1, r);
      Check(r.GuestURL.size() <= 128 && r.MemberURL.size() <= 128);
    });
    add(rq::kGetCircServerList, [](int) {
      std::vector<TCircServerEntry> s;
      GetCircServerList(1, s);
      for (auto& x : s) Check(x.Name.size() <= 100 && x.Path.size() <= 100);
    });
    add(rq::kGetServerPath, [](int) {
      std::string path;
      GetServerPath(1, path);
      Check(path.size() <= 255);
    });
    add(rq::kGetWordList, [](int) {
      TWordList list;
      GetWordList(1, 0, list);
      // Every index below Count() must be readable, so the list's count and its stored words have
      // to agree.
      for (size_t i = 0; i < list.Count(); ++i) (void)list.Word(i);
    });
    add(rq::kGetTextBankList, [](int) {
      std::vector<TTextBankEntry> banks;
      uint16_t version = 0;
      GetTextBankList(1, banks, version);
    });
    add(rq::kAddTextBank, [](int) {
      uint16_t err = 0;
      TTextBankEntry b;
      b.Name = "b";
      AddTextBank(1, 1, b, err);
    });
    add(rq::kBeginTextBankEdit, [](int) {
      uint16_t err = 0;
      BeginTextBankEdit(1, 1, 1, err);
    });
    add(rq::kGetImportDefLists, [](int) {
      TImportDefLists lists;
      uint16_t err = 0;
      GetImportDefLists(1, lists, err);
      for (auto& l : lists.Lists)
        for (auto& n : l) Check(n.Name.size() <= 60);
    });
    add(rq::kGetIsoImportDef, [](int) {
      TIsoImportDef d;
      uint16_t err = 0;
      GetIsoImportDef(1, 1, 1, d, err);
      Check(d.Name.size() <= 60);
    });
    add(rq::kGetTextImportDef, [](int) {
      TTextImportDef d;
      uint16_t err = 0;
      GetTextImportDef(1, 1, 1, d, err);
      Check(d.Name.size() <= 60);  // HeaderStart is passed on as it came; its reader clamps it
    });
    add(rq::kGetDBFImportDef, [](int) {
      TDBFImportDef d;
      uint16_t err = 0;
      GetDBFImportDef(1, 1, 1, d, err);
    });
    add(rq::kGetImportFieldTable, [](int) {
      std::vector<TImportFieldEntry> fields;
      uint16_t err = 0;
      GetImportFieldTable(1, 1, 1, fields, err);
      Check(fields.size() <= 500);
      for (auto& f : fields) Check(f.SubFields.size() <= 27 && f.fld_Name.size() <= 30);
    });
    add(rq::kBeginLabelEdit, [](int) { BeginLabelEdit(1); });
    add(rq::kSetDBSpecialNumber, [](int) { SetDBSpecialNumber(1, 5, 9); });
    // The database list is read through the dispatcher's own refresh rather than a free function,
    // and the list it keeps must stay within kMaxDatabases.
    add(rq::kDBList, [](int) {
      RequestDispatcher()->RefreshDBList(1);
      Check(RequestDispatcher()->TheRDDBList.size() <= kMaxDatabases);
    });
    return v;
  }();
  return ops;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  // A one-second timeout bounds how long an operation waits when the pipe holds fewer bytes than
  // its parser expects.
  TransportSettings().io_timeout_ms = 1000;
  TransportSettings().spill_directory = fuzz::ScratchSubdir("Temp");
  // The dispatcher is started once for the whole run, and every input reuses it.
  if (!StartRequestDispatcher()) std::abort();
  // A single server entry is kept at index 0 and reused by each input; the test body resets its
  // State and Socket every time.
  TRDServerEntry entry;
  entry.State = 1;
  entry.ConnectionID = 7;
  entry.ServerNumber = 1;
  RequestDispatcher()->TheRDServerList.push_back(entry);
  (void)Ops();
  if (fuzz::WantSeeds()) {
    for (size_t i = 0; i < Ops().size(); ++i) {
      // Byte i selects operation i, since i is below the table's size. The next 10 zero bytes are
      // Param (2), LongParam (4), ExtraParam (2) and r_ReplyCode (2), making 11 bytes before the
      // data.
      std::vector<uint8_t> seed{static_cast<uint8_t>(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      // Some data for the readers: counts of 1 and short texts.
      for (int b : {1, 0, 3, 97, 98, 99, 2, 0, 5, 0, 1, 120, 0, 0, 0, 0}) seed.push_back(static_cast<uint8_t>(b));
      fuzz::WriteSeed("op-" + std::to_string(i), seed);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The packets are written into the pipe whole before the operation runs, so oversized inputs are
  // dropped. A write that still fails ends the input at the Say check below.
  if (size > fuzz::ReplyPipe::kBufferBytes / 2) return 0;
  fuzz::Input in(data, size);
  // The first byte modulo the table size picks the operation. With the 36 entries above, a byte of
  // 40 gives 40 % 36 = 4, which is IntroduceDatabase.
  const Op& op = Ops()[in.Byte() % Ops().size()];
  TPacketHeader h;
  // The reply carries the chosen operation's own code, so its parser is reached instead of being
  // rejected as an answer to another request.
  h.RequestCode = op.code;
  h.Param = in.Word();
  h.LongParam = in.Long();
  h.ExtraParam = in.Word();
  h.r_ReplyCode = in.Word();
  // Everything after the 11 header bytes becomes the reply's data, split into packets.
  std::vector<uint8_t> packets = fuzz::ReplyPackets(h, in.Rest());
  fuzz::ReplyPipe pipe;
  if (!pipe.Say(packets.data(), packets.size())) return 0;
  // The previous input may have changed the entry, so State and the socket are set again each
  // time.
  TRDServerEntry& server = RequestDispatcher()->TheRDServerList[0];
  server.State = 1;
  server.Socket = pipe.client();
  op.run(pipe.client());
  // The dispatcher may have dropped the server; put it back for the next input.
  if (RequestDispatcher()->TheRDServerList.empty()) {
    // The replacement gets the same connection and server numbers as the first entry. Its State is
    // set to 1 at the start of the next input.
    TRDServerEntry entry;
    entry.ConnectionID = 7;
    entry.ServerNumber = 1;
    RequestDispatcher()->TheRDServerList.push_back(entry);
  }
  // No entry is left holding the socket of this input's pipe, which ends when the function
  // returns.
  RequestDispatcher()->TheRDServerList[0].Socket = platform::kNoSocket;
  return 0;
}
