/*
 * Copies the import conversion definitions to the server. CheckImportDefsSource finds the IMPFDT
 * subfolder of a chosen folder. CopyImportDefsToServer asks the host for the source and server
 * folders, takes the import definition claim, then copies each regular file through CopyOne into
 * the server's IMPFDT folder. Each step that ends the command early shows its own message and
 * returns nullopt. Once copying starts, the result is a report of copied, failed and skipped
 * names, which is shown to the user before it is returned.
 */
#include "import/copy_defs.h"

#include <algorithm>

#include "import/import_claim.h"
#include "journal/journal.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/import_files.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

constexpr std::string_view kImpFdt = "IMPFDT";
constexpr size_t kCopyBuffer = 64 * 1024;

// Folds only ASCII a to z to upper case; every other byte passes unchanged, so the match against
// IMPFDT ignores ASCII case alone.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

// Copies one file into the target folder; replaces a file of that name only once the copy
// is complete. Empty when done, else why not.
std::string CopyOne(const std::string& from, const std::string& to) {
  std::error_code ec;
  platform::File in = platform::File::OpenRead(from, ec);
  if (!in.IsOpen()) return IOErrorText(ec, TFileAction::kOpening, from);
  platform::TReplacingFile out;
  if (!out.Begin(to, ec)) return IOErrorText(ec, TFileAction::kCreating, to);
  std::vector<char> buf(kCopyBuffer);
  // Reads until a zero-byte read marks the end; a negative count is a read error. Returning before
  // Commit leaves any file already named `to` in place.
  for (;;) {
    const long long got = in.Read(buf.data(), buf.size(), ec);
    if (got < 0) return IOErrorText(ec, TFileAction::kReading, from);
    if (got == 0) break;
    if (!out.Write(buf.data(), static_cast<size_t>(got), ec)) {
      return IOErrorText(ec, TFileAction::kWriting, to);
    }
  }
  if (!out.Commit(ec)) return IOErrorText(ec, TFileAction::kWriting, to);
  return {};
}

}  // namespace

std::optional<std::string> CheckImportDefsSource(std::string_view folder) {
  if (folder.empty()) {
    ShowError("مسير تعيين نشده است.");
    return std::nullopt;
  }
  // Trailing slashes are stripped next, but a lone "/" is kept so the root stays a path.
  std::string path = platform::AbsolutePath(std::string(folder));
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!platform::DirectoryExists(path)) {
    ShowError("مسير وارد شده (" + path + ") نادرست است.");
    return std::nullopt;
  }
  // IMPFDT, in whatever case the folder was copied with.
  std::vector<platform::DirEntry> entries;
  std::error_code ec;
  platform::ListDirectory(path, entries, ec);
  std::string found;
  for (const platform::DirEntry& e : entries) {
    if (!e.is_directory || Upper(e.name) != kImpFdt) continue;
    // Among entries matching IMPFDT in any ASCII case, the exact upper-case name wins; otherwise
    // the first one listed is kept. For example, "Impfdt" stays unless "IMPFDT" also appears.
    if (found.empty() || e.name == kImpFdt) found = e.name;
  }
  if (found.empty()) {
    ShowError("زير شاخه فايلهاي تبديل در محل ذکر شده يافت نشد.");
    return std::nullopt;
  }
  return platform::JoinPath(path, found);
}

std::optional<TImportDefsCopyReport> CopyImportDefsToServer(const TImportDefsCopyHost& host) {
  std::optional<std::string> source = host.ask_source ? host.ask_source() : std::nullopt;
  if (!source) return std::nullopt;
  std::optional<std::string> server = LocateServerFolder(host.ask_server);
  if (!server) return std::nullopt;
  // The server's definitions change under the claim, as in the editors.
  TImportDefClaim claim;
  // The claim is taken by constructing it; when it cannot be held, the command ends here before
  // anything is copied.
  if (!claim.Held()) return std::nullopt;
  // Journaled from here on: done when every file was copied, else with what was said.
  journal::TJournaledWork journaled("import definitions copy", "from " + *source);
  TImportDefsCopyReport report;
  // The target keeps a trailing "/" so that each destination is just the target followed by the
  // entry name.
  report.target = *server + std::string(kImpFdt) + "/";
  if (platform::DirectoryExists(report.target)) {
    if (ShowMessageDlg("زير شاخه فايلهاي تبديل در سرور وجود دارد. آيا از بازنويسي آن مطمئن هستيد؟",
                       TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
      return std::nullopt;
    }
  } else {
    std::error_code ec;
    if (!platform::EnsureDirectory(report.target, ec)) {
      ShowError("بروز اشکال در ايجاد زيرشاخه IMPFDT\\");
      return std::nullopt;
    }
  }
  std::vector<platform::DirEntry> entries;
  std::error_code ec;
  if (!platform::ListDirectory(*source, entries, ec)) {
    ShowError(IOErrorText(ec, TFileAction::kListing, *source));
    return std::nullopt;
  }
  // Sorted by name, so files are copied, and listed in the report, in byte order of their names.
  std::sort(
      entries.begin(), entries.end(),
      [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
  for (const platform::DirEntry& e : entries) {
    // Directories and other non-regular entries are not descended into; they are only listed as
    // skipped.
    if (!e.is_regular) {
      report.skipped.push_back(e.name);
      continue;
    }
    std::string why = CopyOne(platform::JoinPath(*source, e.name), report.target + e.name);
    if (why.empty()) {
      report.copied.push_back(e.name);
    } else {
      report.failed.emplace_back(e.name, why);
    }
  }
  // Only a run with nothing failed and nothing skipped marks the journal entry done; every other
  // return leaves it unfinished.
  if (report.failed.empty() && report.skipped.empty()) {
    journaled.Done();
    ShowMessageDlg("عمل کپي بدرستي انجام شد.", TMsgDlgType::mtInformation, mbOK);
    return report;
  }
  std::string text;
  if (!report.failed.empty()) {
    text += "کپي اين فايلها انجام نشد:";
    for (const auto& [name, why] : report.failed) text += "\n" + name + " : " + why;
  }
  if (!report.skipped.empty()) {
    if (!text.empty()) text += "\n";
    text += "اين موارد فايل نيستند و کپي نشدند:";
    for (const std::string& name : report.skipped) text += "\n" + name;
  }
  // Skips alone give a warning; any failure makes the message an error.
  ShowMessageDlg(text, report.failed.empty() ? TMsgDlgType::mtWarning : TMsgDlgType::mtError, mbOK);
  return report;
}

}  // namespace orv
