#pragma once
// The server's installation folder as this workstation reaches it (it holds DBLUSER/ with the
// term banks and the label layouts, and IMPFDT/ with the import definitions): asked of the
// server, proven with a probe file under DBLUSER/, and corrected by the administrator when
// the proof fails.

#include <functional>
#include <optional>
#include <string>

namespace orv {

// Asks the administrator for another candidate (the window TDBListPathForm, caption
// "محل نصب سرور"), shown with the failed one; nullopt when cancelled.
using TServerFolderAsker = std::function<std::optional<std::string>(const std::string& candidate)>;

// The verified installation folder, ending in "/"; nullopt when it could not be found (the
// reason has been shown) or the administrator cancelled. May abandon the command (EAbort)
// after a message, as when the probe cannot be written for lack of rights.
std::optional<std::string> LocateServerFolder(const TServerFolderAsker& ask);

// Checks one candidate: writes a probe under candidate + "DBLUSER/" and asks the server to
// find it through its own path. `candidate` gets its trailing "/" added.
bool VerifyServerFolder(std::string& candidate);

}  // namespace orv
