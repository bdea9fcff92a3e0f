#pragma once
// Passwords as the server keeps them: salted SHA-256 digests of the clear password, never
// the password itself.
//
// A client sends a password scrambled: every character XOR-ed with S, the sum of the
// clear characters' codes modulo 256. The server does not know S, so it tries every key k
// from 0 to 255: the candidate (scrambled XOR k) is consistent when its own code sum modulo
// 256 is k, and the password matches when a consistent candidate has the stored digest.
// Every consistent candidate of one scrambled text scrambles back to that same text, so
// any of them may stand for the password.

#include <string>
#include <string_view>

namespace orv::srv {

struct TPasswordHash {
  std::string salt;    // 16 random bytes; empty for no password
  std::string digest;  // 32 bytes; empty for no password

  bool Empty() const { return digest.empty(); }
};

// Hashes a clear password; an empty one gives the empty hash (no password).
TPasswordHash HashPassword(std::string_view clear);

// A clear password that `scrambled` stands for: the candidate of the lowest consistent key.
// False when no key is consistent (the text was not made by scrambling).
bool UnscramblePassword(std::string_view scrambled, std::string& clear);

// True when `scrambled` is the scrambled form of the stored password. An empty stored
// password matches only an empty text.
bool VerifyScrambled(const TPasswordHash& stored, std::string_view scrambled);

}  // namespace orv::srv
