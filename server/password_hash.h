#pragma once
// Passwords as the server keeps them: derived with yescrypt (memory-hard, libcrypt's own
// choice of cost), never the password itself.
//
// A client sends a password scrambled: every character XOR-ed with S, the sum of the
// clear characters' codes modulo 256. The server does not know S, so it tries every key k
// from 0 to 255: the candidate (scrambled XOR k) is consistent when its own code sum modulo
// 256 is k. Every consistent candidate of one scrambled text scrambles back to that same
// text, and two scrambled texts never share one, so the candidate of the lowest consistent
// key stands for the password: that one (written in hexadecimal, so that a zero byte cannot
// cut it short) is what is derived and kept.
//
// Roots made by earlier versions keep one round of salted SHA-256 of the clear password;
// such a password is still checked, and is derived again in the current form on the first
// login that proves it.

#include <string>
#include <string_view>

namespace orv::srv {

struct TPasswordHash {
  // Earlier versions: 16 random bytes of salt and the 32-byte digest. Now: no salt, and the
  // whole derived text ("$y$...") in `digest`. Both empty: no password.
  std::string salt;
  std::string digest;

  bool Empty() const { return digest.empty(); }
  bool operator==(const TPasswordHash&) const = default;
};

// Derives a clear password in the current form; an empty one gives the empty hash (no
// password).
TPasswordHash HashPassword(std::string_view clear);

// A clear password that `scrambled` stands for: the candidate of the lowest consistent key.
// False when no key is consistent (the text was not made by scrambling).
bool UnscramblePassword(std::string_view scrambled, std::string& clear);

// True when `scrambled` is the scrambled form of the stored password. An empty stored
// password matches only an empty text. Thread-safe: it may run beside the server's loop.
bool VerifyScrambled(const TPasswordHash& stored, std::string_view scrambled);

// Whether a stored password should be derived again (an earlier form, or a cost libcrypt
// no longer recommends).
bool NeedsRehash(const TPasswordHash& stored);

// The hash of the password a scrambled text stands for, in the current form.
TPasswordHash HashScrambled(std::string_view scrambled);

}  // namespace orv::srv
