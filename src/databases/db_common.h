#pragma once
// Small pieces the database commands share: the session's database list as a command needs
// it, the connected server's kind and name, names and ids as the dialogs return them, and
// how a step of a command fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "requests/dispatcher.h"
#include "ui/messages.h"

namespace orv {

// ---- the session ----

// "The server's database list could not be read" (a reply that never came or was cut short).
extern const std::string_view kDBListNotRead;

// Reads the server's database list again. A failure is shown as a message of `kind` (the
// server's error text for a refusal, else kDBListNotRead); the outcome is returned.
TDBListRefresh RefreshSessionDBList(TMsgDlgType kind = TMsgDlgType::mtError);

// The session's database list as a command needs it: when its last reading failed it is
// read once more, and when that fails too the command is abandoned after the message.
void RequireSessionDBList();

// The connected server's kind (0: a personal-library server) and machine name.
uint8_t ConnectedServerKind();
std::string ConnectedServerMachineName();

// ---- what the dialogs return ----

// The standard integer conversion of a typed id: optional spaces, a sign, decimal digits
// (or "$" and hexadecimal digits), as a 32-bit number; anything else ends the whole command
// with the conversion error "'text' is not a valid integer value".
int32_t ConvertTypedInteger(std::string_view text);
// The same conversion without its message: nullopt for a text that is not such a number.
std::optional<int32_t> ParseTypedInteger(std::string_view text);
// Its low 16 bits, as the dialogs keep an id.
uint16_t TypedId(std::string_view text);

// Why the two names of a database cannot travel as typed (a character their form lacks, or
// more than 60 bytes), as the message to show; "" when they can.
std::string DatabaseNamesProblem(std::string_view persian, std::string_view latin);

// A name as typed (UTF-8) in code page 1256, cut to `capacity` bytes (the dialog's box).
std::string CutName(std::string_view typed, size_t capacity = 60);
// The Latin name as it travels: code page 1256, cut to 60.
std::string LatinNameForServer(std::string_view typed);
// The Persian name as it travels: cut to 60 code-page bytes, then in the server text form.
std::string PersianNameForServer(std::string_view typed);
// The longest path the wire carries (bytes of code page 1256).
constexpr size_t kMaxWirePath = 255;
// A path as it travels (code page 1256); empty when it cannot travel (PathTravelProblem).
std::string PathForServer(std::string_view path);
// Why a path cannot travel: a character code page 1256 has no byte for (named in the
// message), or more than 255 bytes. nullopt when it can.
std::optional<std::string> PathTravelProblem(std::string_view path);

// "The path is longer than 255 bytes and cannot be used."
extern const std::string_view kPathTooLong;
// "The path holds a character that code page 1256, the server's, cannot write: "
extern const std::string_view kPathCannotTravel;

// ---- failing a step ----

// Thrown by FailStep: a step of a command that asks again failed with this text (not yet
// shown); the command shows it and opens its dialog again. An empty text was shown already.
struct EStepFailed {
  std::string text;
};
[[noreturn]] void FailStep(std::string_view text);

}  // namespace orv
