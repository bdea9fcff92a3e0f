/*
 * Derives, checks and upgrades stored passwords from the scrambled text a client sends. The
 * candidate of the lowest consistent key is written in hex and derived with yescrypt through
 * crypt_r. VerifyScrambled derives it again, with the stored string as the setting. A legacy
 * salted record is instead checked against every consistent candidate, and NeedsRehash tells the
 * caller when a proven password should be stored again through HashScrambled.
 */
#include "password_hash.h"

#include <crypt.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <cstdint>
#include <cstring>
#include <memory>

#include "requests/password.h"

namespace orv::srv {
namespace {

// The earlier form: one round of salted SHA-256.
std::string LegacyDigest(std::string_view salt, std::string_view clear) {
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(QByteArrayView(salt.data(), static_cast<qsizetype>(salt.size())));
  h.addData(QByteArrayView(clear.data(), static_cast<qsizetype>(clear.size())));
  QByteArray r = h.result();
  return std::string(r.constData(), static_cast<size_t>(r.size()));
}

std::string Candidate(std::string_view scrambled, uint8_t key) {
  std::string c(scrambled);
  for (char& ch : c) ch = static_cast<char>(static_cast<uint8_t>(ch) ^ key);
  return c;
}

bool Consistent(std::string_view candidate, uint8_t key) {
  uint8_t sum = 0;
  for (unsigned char ch : candidate) sum = static_cast<uint8_t>(sum + ch);
  return sum == key;
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// crypt_r with a work area of its own (it is too large for the stack of every caller).
std::string Crypt(const std::string& phrase, const std::string& setting) {
  // The work area is zeroed before the call. A null result, or one starting with '*', gives the
  // empty string.
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* r = ::crypt_r(phrase.c_str(), setting.c_str(), data.get());
  if (!r || r[0] == '*') return "";
  return r;
}

bool SameBytes(std::string_view a, std::string_view b) {
  // Every byte is compared without stopping at the first difference, so the time depends only on
  // the length.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(a[i]) ^
                                              static_cast<unsigned char>(b[i])));
  }
  return diff == 0;
}

TPasswordHash HashCanonical(std::string_view canonical) {
  TPasswordHash h;
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // Cost 0: libcrypt's recommended cost for yescrypt; the salt from the system's random source.
  if (!::crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting)) return h;
  h.digest = Crypt(Hex(canonical), setting);
  return h;
}

}  // namespace

bool UnscramblePassword(std::string_view scrambled, std::string& clear) {
  if (scrambled.empty()) {
    clear.clear();
    return true;
  }
  // Example: clear "AB" sums to 65 + 66 = 131 and scrambles to bytes 194 and 193; k = 131 restores
  // "AB", whose sum is 131, so that key is consistent.
  for (int k = 0; k < 256; ++k) {
    std::string c = Candidate(scrambled, static_cast<uint8_t>(k));
    if (Consistent(c, static_cast<uint8_t>(k))) {
      clear = std::move(c);
      return true;
    }
  }
  return false;
}

TPasswordHash HashScrambled(std::string_view scrambled) {
  std::string canonical;
  if (scrambled.empty() || !UnscramblePassword(scrambled, canonical)) return {};
  return HashCanonical(canonical);
}

TPasswordHash HashPassword(std::string_view clear) {
  if (clear.empty()) return {};
  // Going through the scrambled form stores exactly what a login's scrambled text unscrambles to:
  // the lowest consistent candidate.
  return HashScrambled(ScramblePassword(clear));
}

bool VerifyScrambled(const TPasswordHash& stored, std::string_view scrambled) {
  if (stored.Empty()) return scrambled.empty();
  if (scrambled.empty()) return false;
  if (!stored.salt.empty()) {
    // The legacy digest was taken of the clear password, which may be any consistent candidate, so
    // each one is tried.
    for (int k = 0; k < 256; ++k) {
      std::string c = Candidate(scrambled, static_cast<uint8_t>(k));
      if (Consistent(c, static_cast<uint8_t>(k)) &&
          SameBytes(LegacyDigest(stored.salt, c), stored.digest)) {
        return true;
      }
    }
    return false;
  }
  std::string canonical;
  if (!UnscramblePassword(scrambled, canonical)) return false;
  // crypt_r reads the method, cost and salt from the stored string itself, so equal output means
  // the same password.
  const std::string derived = Crypt(Hex(canonical), stored.digest);
  return !derived.empty() && SameBytes(derived, stored.digest);
}

bool NeedsRehash(const TPasswordHash& stored) {
  if (stored.Empty()) return false;
  if (!stored.salt.empty() || stored.digest.rfind("$y$", 0) != 0) return true;
  // Any answer but CRYPT_SALT_OK, such as a cost libcrypt no longer recommends, asks for a new
  // derivation.
  return ::crypt_checksalt(stored.digest.c_str()) != CRYPT_SALT_OK;
}

}  // namespace orv::srv
