#include "password_hash.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cstdint>
#include <random>

namespace orv::srv {
namespace {

std::string Digest(std::string_view salt, std::string_view clear) {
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

}  // namespace

TPasswordHash HashPassword(std::string_view clear) {
  TPasswordHash h;
  if (clear.empty()) return h;
  std::random_device rd;
  h.salt.resize(16);
  for (char& c : h.salt) c = static_cast<char>(rd() & 0xFF);
  h.digest = Digest(h.salt, clear);
  return h;
}

bool UnscramblePassword(std::string_view scrambled, std::string& clear) {
  if (scrambled.empty()) {
    clear.clear();
    return true;
  }
  for (int k = 0; k < 256; ++k) {
    std::string c = Candidate(scrambled, static_cast<uint8_t>(k));
    if (Consistent(c, static_cast<uint8_t>(k))) {
      clear = std::move(c);
      return true;
    }
  }
  return false;
}

bool VerifyScrambled(const TPasswordHash& stored, std::string_view scrambled) {
  if (stored.Empty()) return scrambled.empty();
  if (scrambled.empty()) return false;
  for (int k = 0; k < 256; ++k) {
    std::string c = Candidate(scrambled, static_cast<uint8_t>(k));
    if (Consistent(c, static_cast<uint8_t>(k)) && Digest(stored.salt, c) == stored.digest) {
      return true;
    }
  }
  return false;
}

}  // namespace orv::srv
