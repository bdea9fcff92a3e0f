#pragma once
// The server operations: one function per request the client makes.
//
// Each operation takes the server slot first (always 1: the connected server), sends its
// request through DispatchRequest and returns
//   kDone (10)    the server did it; the outputs hold the reply,
//   kFailed (11)  it failed, and the failure has been shown, except for the server errors
//                 that the operation leaves to its caller (below),
//   kSpecial (13) only CheckServerPath: the server finds the path wrong.
//
// Failures are shown this way:
//   - no reply (transport failure, no connection): ShowClientError with the operation's
//     client error number;
//   - a refusal: ShowServerError with the server's error number, unless the number is one
//     the operation leaves to its caller; an operation with an `error` output always puts
//     the refusal's number there (0 when there was no refusal);
//   - a reply that breaks its own promises (less data than its counts say, a count beyond
//     what the output can hold): ShowClientError, with the details in a diagnostic; the
//     error output then stays 0, so the caller treats it as a failure already shown;
//   - no memory for a list the reply delivers: ShowOutOfMemory.
//
// Every output is cleared when the call starts, so a failed call never leaves values of an
// earlier call behind. A reply without data leaves the data outputs cleared and the
// operation done (unless a count in the reply promises entries).
//
// Texts are byte strings as they travel (Persian texts in the server text form). A text
// longer than its field is sent cut to the field's capacity. Passwords travel scrambled.
//
// GetServerSecurityInf and LoginToSpxServer work on a connection that is not yet in the
// dispatcher, and LogoutFromSpxServer on one that is leaving it: these three show nothing
// (their callers do) and report to the diagnostic reporter only.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "requests/operation_records.h"
#include "requests/request_rec.h"

namespace orv {

// ---- Waiting for what another station holds ----

// The operations that take what only one station may hold at a time (BeginUsersEdit,
// BeginTextBankEdit, BeginImportDefEdit, BeginLabelEdit, CaptureDatabase, OpenDatabase) ask
// the installed waiter, when the server refuses because another station holds it, whether
// to send the request again: it is called with the server's error number and the attempt
// (1 for the first refusal), may wait, and returns true to try again. Without a waiter (the
// windows) the refusal is reported at once. Returns the previous waiter.
using THeldWaiter = std::function<bool(uint16_t error, int attempt)>;
THeldWaiter SetHeldWaiter(THeldWaiter waiter);

// ---- Session (no dispatcher lock, no resend) ----

// The identity request (0014h) on a new connection. On a refusal `error` is the server's
// error number; with error 162 `required_version` is the lowest client version the server
// accepts (major in bits 8 to 15, minor in bits 0 to 7). kFailed with error 0 when nothing
// came back or the reply was short.
uint16_t GetServerSecurityInf(int socket, uint32_t connection_id, TServerIdentity& identity,
                              uint16_t& error, uint16_t& required_version);
// The version this client announces in the identity request: 7.2.
constexpr uint16_t kClientVersion = 0x0702;

// The login request (0012h) on a new connection. kDone when a reply came back (`reply`
// says whether the login succeeded), kFailed when nothing came back.
uint16_t LoginToSpxServer(int socket, uint32_t connection_id, std::string_view user_name,
                          const TScrambledPassword& password, TLoginReply& reply);
constexpr std::string_view kAdministratorUserName = "ADMINISTRATOR";

// The logout request (0013h) on the server in `slot`; the reply is ignored and the
// connection is closed whatever the outcome, leaving the slot unconnected. Does nothing
// when the slot is not connected.
void LogoutFromSpxServer(int slot);

// ---- Database definitions ----

// 0A03h. `server_form_path` receives the server path as the server writes it (empty when
// the reply carries none). Left to the caller: 124 to 128.
uint16_t CheckNewDBLocation(int slot, uint16_t id, std::string_view server_path,
                            uint16_t probe_number, std::string& server_form_path,
                            uint16_t& error);
// 0A04h. Left to the caller: 124 to 128.
uint16_t AddDatabase(int slot, const TDatabaseDefinition& db, uint16_t& error);
// 0A05h. `reply_param` is the reply's Param on success. On refusal 131 `missing_parents`
// lists the parents the server cannot identify: 1-based record numbers in the database's
// parent table (at most 250). Left to the caller: 124 to 131.
uint16_t IntroduceDatabase(int slot, const TDatabaseDefinition& db, uint16_t& reply_param,
                           uint16_t& error, std::vector<uint16_t>& missing_parents);
// The operations with a force flag fill `in_use` only on refusal 121.
// 0A06h. Left to the caller: 120, 121, 132.
uint16_t DeleteDatabase(int slot, uint16_t id, bool force, uint16_t& error,
                        TInUseCounts& in_use);
// 0A07h.
uint16_t SetDBNames(int slot, uint16_t id, std::string_view latin_name,
                    std::string_view persian_name);
// 0A08h. Left to the caller: 120, 121, 124, 126, 132, 133.
uint16_t ChangeDBNumber(int slot, uint16_t current_id, uint16_t new_id, bool force,
                        uint16_t& error, TInUseCounts& in_use);
// 0A09h. Left to the caller: 120, 121, 130, 133.
uint16_t ConvertChildToParent(int slot, uint16_t id, bool force, uint16_t& error,
                              TInUseCounts& in_use);
// 0A0Ah. Left to the caller: 128.
uint16_t SetDBInstallPath(int slot, uint16_t id, uint16_t probe_number,
                          std::string_view definition_path, uint16_t& error);
// 0A0Bh. Left to the caller: 121.
uint16_t RebuildChildList(int slot, uint16_t id, bool force, uint16_t& error,
                          TInUseCounts& in_use);
// 0A0Ch. Left to the caller: 120, 121, 128.
uint16_t OpenDatabase(int slot, uint16_t id, uint16_t probe_number, bool force,
                      uint16_t& error, TInUseCounts& in_use);
// 0A0Dh.
uint16_t CloseDatabase(int slot, uint16_t id);
// 0A0Eh / 0A0Fh. `position` is the parent's place in the child's parent list, from 0.
uint16_t AttachParentDB(int slot, uint16_t position, uint16_t parent_id, uint16_t child_id);
uint16_t DetachParentDB(int slot, uint16_t position, uint16_t parent_id, uint16_t child_id);
// 0A10h / 0A12h.
uint16_t CaptureDatabase(int slot, uint16_t id, uint16_t probe_number);
uint16_t ReleaseDatabase(int slot, uint16_t id);
// 0A13h.
uint16_t SetDBSpecialNumber(int slot, uint16_t id, uint32_t special_number);
// 0A14h. A reply without data fails (the operation's client error): it describes no
// database.
uint16_t GetDBInfo(int slot, uint16_t id, TServerDBInfo& info);
// 0122h: the parent table of a child database (at most 250 entries).
uint16_t GetParentDBList(int slot, uint16_t id, std::vector<TParentDBEntry>& parents);
// 012Eh.
uint16_t GetDBProcessCounts(int slot, uint16_t id, TDBProcessCounts& counts);

// ---- Users and access ----

// 0101h: claims the user list; `user_count` is the number of users.
uint16_t BeginUsersEdit(int slot, uint16_t& user_count);
// 0102h.
uint16_t EndUsersEdit(int slot);
// 0103h (at most 250 schemes).
uint16_t GetAccessSchemes(int slot, std::vector<TAccessScheme>& schemes);
// 0104h. More than 250 schemes are refused before anything is sent: they could not be
// read back.
uint16_t SaveAccessSchemes(int slot, std::span<const TAccessScheme> schemes);
// 0105h: `count` names from user number `first` (1-based); at most 1000 are asked for.
uint16_t GetUserNames(int slot, uint16_t first, uint16_t count,
                      std::vector<std::string>& names);
// 0106h. A reply without data (no name) fails.
uint16_t GetUserInfo(int slot, uint16_t user_number, TUserInfo& info);
// 0107h. `new_user_number` is the new user's number. Left to the caller: 84.
uint16_t AddUser(int slot, std::string_view name, const TScrambledPassword& password,
                 uint8_t level, uint8_t flags, std::span<const TUserRight> rights,
                 uint16_t& new_user_number, uint16_t& error);
// 0108h. `reply_param` is the reply's Param. Left to the caller: 84.
uint16_t UpdateUser(int slot, uint16_t user_number, std::string_view name, uint8_t level,
                    uint8_t flags, std::span<const TUserRight> rights, uint16_t& reply_param,
                    uint16_t& error);
// 0109h.
uint16_t DeleteUser(int slot, uint16_t user_number, std::string_view name);
// 010Ah.
uint16_t ChangeUserPassword(int slot, uint16_t user_number, std::string_view name,
                            const TScrambledPassword& password);
// 010Ch. An empty password removes it. Left to the caller: 90.
uint16_t SetAdminPassword(int slot, const TScrambledPassword& password, uint16_t& error);
// 015Ch / 015Dh.
uint16_t GetAdminConcurrent(int slot, bool& allowed);
uint16_t SetAdminConcurrent(int slot, bool allowed);
// 019Bh / 019Ch: the digital-archive user mapped to a server user.
uint16_t GetUserRepositoryInf(int slot, std::string_view user_name, TRepositoryUser& user);
uint16_t SetUserRepositoryInf(int slot, std::string_view user_name,
                              const TRepositoryUser& user);

// ---- Server-wide settings ----

// 0121h.
uint16_t SetCenterNames(int slot, std::string_view persian_name, std::string_view english_name);
// 0195h.
uint16_t SetCenterKind(int slot, uint16_t kind);
// 018Bh / 018Ch.
uint16_t GetWebAccess(int slot, TWebAccess& web);
uint16_t SetWebAccess(int slot, const TWebAccess& web);
// 0196h / 0197h.
uint16_t GetDigitalResourcesInf(int slot, TDigitalResourcesRec& rec);
uint16_t SetDigitalResourcesInf(int slot, const TDigitalResourcesRec& rec);
// 018Eh / 018Fh (at most 300 entries; more are refused before anything is sent).
uint16_t GetCircServerList(int slot, std::vector<TCircServerEntry>& servers);
uint16_t SaveCircServerList(int slot, std::span<const TCircServerEntry> servers);
// 0112h: the server's installation directory as this workstation reaches it. A reply
// without data fails.
uint16_t GetServerPath(int slot, std::string& path);
// 0113h. kSpecial, without a message, when the server finds the path wrong (128).
uint16_t CheckServerPath(int slot, std::string_view path, uint16_t probe_number);

// ---- Term banks and word lists ----

// 0110h: word list `kind` (0 or 1).
uint16_t GetWordList(int slot, uint16_t kind, TWordList& list);
// 0111h. Sends no payload for an empty list.
uint16_t SaveWordList(int slot, uint16_t kind, std::span<const uint16_t> offsets,
                      std::span<const uint8_t> text);
// 0114h. `version` is the list version to pass with changes.
uint16_t GetTextBankList(int slot, std::vector<TTextBankEntry>& banks, uint16_t& version);
// 0115h: sends the bank's id, direction, name (at most 40), method, separator, unique and
// comparison length. Left to the caller: 103, 105.
uint16_t AddTextBank(int slot, uint16_t version, const TTextBankEntry& bank, uint16_t& error);
// 0116h / 0117h / 0118h. Left to the caller: 102, 103.
uint16_t DeleteTextBank(int slot, uint16_t bank_id, uint16_t version, uint16_t& error);
uint16_t RenameTextBank(int slot, uint16_t bank_id, uint16_t version, std::string_view name,
                        uint16_t& error);
uint16_t BeginTextBankEdit(int slot, uint16_t bank_id, uint16_t version, uint16_t& error);
// 0119h.
uint16_t EndTextBankEdit(int slot, uint16_t bank_id);

// ---- Import and label definitions ----
// The four reads show a refusal and also put its number in `error`.

// 0179h.
uint16_t GetImportDefLists(int slot, TImportDefLists& lists, uint16_t& error);
// 017Ah / 017Bh / 017Ch: conversion method `number` under list stamp `version`. A reply
// without data fails.
uint16_t GetIsoImportDef(int slot, uint16_t version, uint16_t number, TIsoImportDef& def,
                         uint16_t& error);
uint16_t GetTextImportDef(int slot, uint16_t version, uint16_t number, TTextImportDef& def,
                          uint16_t& error);
uint16_t GetDBFImportDef(int slot, uint16_t version, uint16_t number, TDBFImportDef& def,
                         uint16_t& error);
// 017Dh: field table `table` (at most 500 fields of at most 27 sub-fields each).
uint16_t GetImportFieldTable(int slot, uint16_t version, uint16_t table,
                             std::vector<TImportFieldEntry>& fields, uint16_t& error);
// 017Eh / 0180h / 0185h / 0186h: the claims on the import and label definitions.
uint16_t BeginImportDefEdit(int slot);
uint16_t EndImportDefEdit(int slot);
uint16_t BeginLabelEdit(int slot);
uint16_t EndLabelEdit(int slot);

}  // namespace orv
