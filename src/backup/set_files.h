#pragma once
// Reading a backup set's files back (never through a link, never from a pipe): the signature (at most 18161 bytes), the archive
// directory with every check against the signature and BACK.DAT, and copying an archive out
// of BACK.DAT. The set's three files may carry other names than BACK.* (a set being written
// is read back under its temporary names before it replaces the old one).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "backup/backup_set.h"

namespace orv::backup {

struct TSetPaths {
  std::string signature, directory, data;
};
// dir + "BACK.SGN" / ".DIR" / ".DAT" (dir ends in "/").
TSetPaths SetPathsIn(const std::string& dir);

enum class TOpenResult { kOk, kNotFound, kPathNotFound, kOtherError };
struct TSignatureRead {
  TOpenResult open = TOpenResult::kOtherError;
  int error = 0;  // errno of a failed open or read
  std::error_code ec;  // the same failure (a link or a pipe refused, among others)
  std::vector<uint8_t> bytes;
};
TSignatureRead ReadSignatureFile(const std::string& path);

// BACK.DIR's entries as a signature announces them, from bytes: at most the count the
// signature gives and no more than the bytes hold; `problem` empty when every check of
// CheckDirectory passed.
std::vector<TArchiveEntry> ParseDirectory(std::span<const uint8_t> dir_bytes, const TSignature& s,
                                          uint64_t data_size, std::string& problem);

// Reads and checks a set's BACK.DIR and BACK.DAT's size; nullopt with `problem` set when the
// set is damaged or unreadable.
std::optional<std::vector<TArchiveEntry>> ReadDirectoryFile(const TSetPaths& paths,
                                                            const TSignature& s,
                                                            std::string& problem);

// Copies an entry's bytes out of BACK.DAT into `archive_path` (created afresh) and gives it
// the entry's date. False with ec on failure (ENOSPC / EFBIG when the disk is full).
bool CopyArchiveOut(const std::string& data_path, const TArchiveEntry& e,
                    const std::string& archive_path, std::error_code& ec);

}  // namespace orv::backup
