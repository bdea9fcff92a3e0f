/*
 * Finds the server's installation folder as this workstation reaches it. LocateServerFolder asks
 * the server for its path, converts it to a local path and hands each candidate to
 * VerifyServerFolder. When a candidate fails, it asks the administrator for another, until one
 * passes or the asker cancels. VerifyServerFolder writes a two-byte random number into a probe
 * file under DBLUSER/ and gives the candidate and the number to CheckServerPath for slot 1; only a
 * kDone result accepts the folder.
 */
#include "servers/server_folder.h"

#include <cerrno>

#include "platform/directory.h"
#include "platform/files.h"
#include "requests/operations.h"
#include "text/display_text.h"
#include "text/wire_paths.h"
#include "ui/messages.h"

namespace orv {

bool VerifyServerFolder(std::string& candidate) {
  if (candidate.empty()) return false;
  // The slash is added in place, so the caller's candidate and the returned folder both end in "/"
  // and the probe path below joins without a missing separator.
  if (candidate.back() != '/') candidate.push_back('/');
  std::error_code ec;
  platform::File probe = platform::File::Create(candidate + "DBLUSER/INITCHK.TMP", ec);
  if (!probe.IsOpen()) {
    // A missing folder, or a path part that is not a directory, is a candidate the administrator
    // can correct, so false asks again; rights errors and anything else abandon the command.
    if (ec.value() == ENOENT || ec.value() == ENOTDIR) {
      ShowError("محل ذکر شده براي سرور قابل شناسايي نيست. لطفا آنرا اصلاح کنيد.");
      return false;
    }
    if (ec.value() == EACCES || ec.value() == EPERM || ec.value() == EROFS) {
      ShowErrorAndAbort("اختيارات شما در زيرشاخه USER دايرکتوري معرفي شده به عنوان محل نصب سرور "
                        "کافي نميباشد.");
    }
    ShowErrorAndAbort("امکان ادامه عمليات وجود ندارد.");
  }
  const auto number = static_cast<uint16_t>(platform::RandomBelow(65536));
  // Low byte first: 0x1234 is written as 34 12.
  const uint8_t bytes[2] = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8)};
  if (!probe.Write(bytes, sizeof bytes, ec)) ShowErrorAndAbort("امکان ادامه عمليات وجود ندارد.");
  probe.Close();
  // The probe is written and closed before the server is asked about the candidate, which is
  // converted by DisplayToAnsi.
  switch (CheckServerPath(1, DisplayToAnsi(candidate), number)) {
    case kDone:
      return true;
    case kSpecial:
      ShowError("محل ذکر شده براي سرور صحيح نيست. لطفا آنرا اصلاح کنيد.");
      return false;
    default:
      return false;  // already reported
  }
}

std::optional<std::string> LocateServerFolder(const TServerFolderAsker& ask) {
  std::string path;
  if (GetServerPath(1, path) != kDone) return std::nullopt;
  // The server names the folder in code page 1256; here it is a file system path.
  std::string candidate = WirePathToLocal(path);
  while (!VerifyServerFolder(candidate)) {
    // Without an asker, the first failed candidate ends the search with nullopt.
    std::optional<std::string> next = ask ? ask(candidate) : std::nullopt;
    if (!next) return std::nullopt;
    candidate = *next;
  }
  return candidate;
}

}  // namespace orv
