#pragma once
// How a failed request reaches the administrator.
//
// A refusal by the server carries an error number (the reply's Param); ShowServerError
// shows it with the server's text for that number. A request that never got a reply
// (transport failure) is shown by its operation's own client error number with
// ShowClientError. What went wrong underneath goes to the diagnostic reporter only
// (ReportDiagnostic, platform/diagnostics.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Server error numbers with a text run from 1 to kServerErrorCount.
constexpr uint16_t kServerErrorCount = 221;
// The refusal that is never shown (the request still counts as failed).
constexpr uint16_t kSilentServerError = 65000;
// Longest message ShowServerError shows, in characters.
constexpr size_t kServerErrorMessageLimit = 255;

// The server's text for an error number; empty for 0 and numbers above 221.
std::string_view ServerErrorText(uint16_t number);

// The message ShowServerError shows: "خطاي شماره" and the number, the closing words of the
// first line, then CR LF and the table text when the number has one; cut to 255 characters
// (never inside a character). Empty for 65000.
std::string ServerErrorMessage(uint16_t number);

// Shows a server refusal as an error with OK (the common message dialog). Shows nothing
// for 65000.
void ShowServerError(uint16_t number);

// "Client Internal Error Number <n> (Request Execution Aborted)." in the system's dialog,
// error kind, OK.
std::string ClientErrorMessage(uint16_t number);
void ShowClientError(uint16_t number);

// The first `limit` characters (UTF-8 code points) of `text`.
std::string_view CutToCharacters(std::string_view text, size_t limit);

}  // namespace orv
