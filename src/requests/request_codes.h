/*
 * Names the 16-bit request codes that go into TRequestRec::RequestCode; the transport sends the
 * code in every packet header and accepts a reply only when its echoed code is the same value.
 * Codes are grouped by subject, not by value, so a group's codes need not be in ascending order or
 * share one numeric range. Every value in this file is distinct, so no reply can be matched to the
 * wrong operation by code alone. A new code must differ from all of them.
 */
#pragma once
// Request codes, shared by the client's operations and the stand-in server.

#include <cstdint>

namespace orv::rq {

// Session.
constexpr uint16_t kDBList = 0x0001;
// Login and logout sit apart from the database-list code but still in the session group; grouping
// follows purpose only.
constexpr uint16_t kLogin = 0x0012;
constexpr uint16_t kLogout = 0x0013;
constexpr uint16_t kIdentity = 0x0014;

// Users and access.
constexpr uint16_t kBeginUsersEdit = 0x0101;
constexpr uint16_t kEndUsersEdit = 0x0102;
constexpr uint16_t kGetAccessSchemes = 0x0103;
constexpr uint16_t kSaveAccessSchemes = 0x0104;
constexpr uint16_t kGetUserNames = 0x0105;
constexpr uint16_t kGetUserInfo = 0x0106;
constexpr uint16_t kAddUser = 0x0107;
constexpr uint16_t kUpdateUser = 0x0108;
constexpr uint16_t kDeleteUser = 0x0109;
constexpr uint16_t kChangeUserPassword = 0x010A;
constexpr uint16_t kSetAdminPassword = 0x010C;
constexpr uint16_t kGetAdminConcurrent = 0x015C;
constexpr uint16_t kSetAdminConcurrent = 0x015D;
constexpr uint16_t kGetUserRepositoryInf = 0x019B;
constexpr uint16_t kSetUserRepositoryInf = 0x019C;

// Server-wide settings.
constexpr uint16_t kSetCenterNames = 0x0121;
constexpr uint16_t kSetCenterKind = 0x0195;
constexpr uint16_t kGetWebAccess = 0x018B;
constexpr uint16_t kSetWebAccess = 0x018C;
constexpr uint16_t kGetDigitalResourcesInf = 0x0196;
constexpr uint16_t kSetDigitalResourcesInf = 0x0197;
// Values here are not in ascending order (0x018E follows 0x0197), so neighbours give no hint of
// the next free value.
constexpr uint16_t kGetCircServerList = 0x018E;
constexpr uint16_t kSaveCircServerList = 0x018F;
constexpr uint16_t kGetServerPath = 0x0112;
constexpr uint16_t kCheckServerPath = 0x0113;

// Term banks and word lists.
constexpr uint16_t kGetWordList = 0x0110;
// Codes 0x0110 and 0x0111 lie numerically between the user codes and the server-path codes of the
// group above, though they belong to word lists.
constexpr uint16_t kSaveWordList = 0x0111;
constexpr uint16_t kGetTextBankList = 0x0114;
constexpr uint16_t kAddTextBank = 0x0115;
constexpr uint16_t kDeleteTextBank = 0x0116;
constexpr uint16_t kRenameTextBank = 0x0117;
constexpr uint16_t kBeginTextBankEdit = 0x0118;
constexpr uint16_t kEndTextBankEdit = 0x0119;

// Import and label definitions.
constexpr uint16_t kGetImportDefLists = 0x0179;
constexpr uint16_t kGetIsoImportDef = 0x017A;
constexpr uint16_t kGetTextImportDef = 0x017B;
constexpr uint16_t kGetDBFImportDef = 0x017C;
constexpr uint16_t kGetImportFieldTable = 0x017D;
constexpr uint16_t kBeginImportDefEdit = 0x017E;
constexpr uint16_t kEndImportDefEdit = 0x0180;
constexpr uint16_t kBeginLabelEdit = 0x0185;
constexpr uint16_t kEndLabelEdit = 0x0186;

// Database definitions.
constexpr uint16_t kCheckNewDBLocation = 0x0A03;
constexpr uint16_t kAddDatabase = 0x0A04;
constexpr uint16_t kIntroduceDatabase = 0x0A05;
constexpr uint16_t kDeleteDatabase = 0x0A06;
constexpr uint16_t kSetDBNames = 0x0A07;
constexpr uint16_t kChangeDBNumber = 0x0A08;
constexpr uint16_t kConvertChildToParent = 0x0A09;
constexpr uint16_t kSetDBInstallPath = 0x0A0A;
constexpr uint16_t kRebuildChildList = 0x0A0B;
constexpr uint16_t kOpenDatabase = 0x0A0C;
constexpr uint16_t kCloseDatabase = 0x0A0D;
constexpr uint16_t kAttachParentDB = 0x0A0E;
constexpr uint16_t kDetachParentDB = 0x0A0F;
constexpr uint16_t kCaptureDatabase = 0x0A10;
constexpr uint16_t kReleaseDatabase = 0x0A12;
constexpr uint16_t kSetDBSpecialNumber = 0x0A13;
constexpr uint16_t kGetDBInfo = 0x0A14;
// Listed with the database definitions, though its value lies outside that group's 0x0Axx range.
constexpr uint16_t kGetParentDBList = 0x0122;
constexpr uint16_t kGetDBProcessCounts = 0x012E;

}  // namespace orv::rq
