#include "servers/server_folder.h"

namespace orv {

// First cut: the interface; the search lands next.
std::optional<std::string> LocateServerFolder(const TServerFolderAsker&) { return std::nullopt; }
bool VerifyServerFolder(std::string&) { return false; }

}  // namespace orv
