#pragma once
// The server error numbers this server answers with (the client shows its text for each).

#include <cstdint>

namespace orv::srv::err {

constexpr uint16_t kNoMemory = 1;              // the server cannot hold the request
constexpr uint16_t kTooManyDatabases = 4;      // the database list is full
constexpr uint16_t kVersionMismatch = 5;       // the client's database list is out of date
constexpr uint16_t kDatabaseUnavailable = 6;   // no such database on this server
constexpr uint16_t kUnknownRequest = 7;        // unknown request code or malformed payload
constexpr uint16_t kFileNotFound = 10;
constexpr uint16_t kFileRead = 30;             // a file is damaged or cannot be read
constexpr uint16_t kFileCreate = 36;           // a file or the state could not be written
constexpr uint16_t kSchemesSave = 83;          // the access schemes could not be saved
constexpr uint16_t kDuplicateUser = 84;
constexpr uint16_t kUserOutOfRange = 86;
constexpr uint16_t kUserNameMismatch = 88;
constexpr uint16_t kAdminPasswordNeeded = 90;  // users exist: the password cannot be removed
constexpr uint16_t kUserNotFound = 91;
constexpr uint16_t kReservedUserName = 93;     // an ordinary user named Administrator
constexpr uint16_t kTooManyBanks = 99;
constexpr uint16_t kBankDeleted = 100;
constexpr uint16_t kBankClaimed = 102;
constexpr uint16_t kBankListVersion = 103;
constexpr uint16_t kBankFiles = 104;
constexpr uint16_t kDuplicateBank = 105;
constexpr uint16_t kNotLoggedIn = 119;
constexpr uint16_t kCriticalUse = 120;
constexpr uint16_t kInUse = 121;
constexpr uint16_t kAdminOnly = 123;
constexpr uint16_t kBadDatabaseId = 124;
constexpr uint16_t kBadServerPath = 125;
constexpr uint16_t kDuplicateId = 126;
constexpr uint16_t kDuplicatePath = 127;
constexpr uint16_t kProbeMismatch = 128;
constexpr uint16_t kOtherServer = 129;
constexpr uint16_t kParentAsChild = 130;
constexpr uint16_t kUnknownParents = 131;
constexpr uint16_t kParentHasChildren = 132;
constexpr uint16_t kChildHasParents = 133;
constexpr uint16_t kParentNotFound = 134;
constexpr uint16_t kParentRow = 135;
constexpr uint16_t kAlreadyConnected = 136;
constexpr uint16_t kParentTwice = 137;
constexpr uint16_t kChildTwice = 138;
constexpr uint16_t kNotCaptured = 139;
constexpr uint16_t kUsersClaimed = 141;
constexpr uint16_t kTooManyChildren = 142;
constexpr uint16_t kNotAParent = 159;
constexpr uint16_t kClientTooOld = 162;
constexpr uint16_t kCannotDeleteSelf = 202;
constexpr uint16_t kImportListVersion = 203;
constexpr uint16_t kImportClaimed = 204;
constexpr uint16_t kImportRead = 205;
constexpr uint16_t kLabelsClaimed = 208;

}  // namespace orv::srv::err
