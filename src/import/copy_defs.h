#pragma once
// The copy of the conversion definitions (a whole IMPFDT folder) from a local folder to the
// server's installation folder.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "servers/server_folder.h"

namespace orv {

// Checks the folder the administrator named as the one that holds IMPFDT: it must be named,
// exist and hold an IMPFDT folder. The IMPFDT folder's full path (without a trailing "/"),
// or nullopt after the message.
std::optional<std::string> CheckImportDefsSource(std::string_view folder);

struct TImportDefsCopyHost {
  // The dialog TImpFileCopyDestSelect: the IMPFDT folder checked by CheckImportDefsSource,
  // or nullopt when it was cancelled.
  std::function<std::optional<std::string>()> ask_source;
  // The dialog TDBListPathForm for LocateServerFolder.
  TServerFolderAsker ask_server;
};

struct TImportDefsCopyReport {
  std::string target;                                       // the server's IMPFDT folder
  std::vector<std::string> copied;                          // file names
  std::vector<std::pair<std::string, std::string>> failed;  // file name, why
  std::vector<std::string> skipped;                         // entries that are no files
};

// Runs the command: the source folder, the server's folder, the confirmation when the
// server already has an IMPFDT folder, the copy of every file (replacing a file of the same
// name once its copy is complete), and the outcome shown: "عمل کپي بدرستي انجام شد." when
// every file was copied, else which failed and which were skipped. nullopt when the command
// ended before copying.
std::optional<TImportDefsCopyReport> CopyImportDefsToServer(const TImportDefsCopyHost& host);

}  // namespace orv
