#pragma once
// Passwords travel scrambled: the first 30 characters, each XOR-ed with the sum of their
// codes modulo 256.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

constexpr size_t kPasswordCapacity = 30;

inline std::string ScramblePassword(std::string_view password) {
  std::string taken(password.substr(0, kPasswordCapacity));
  uint8_t sum = 0;
  for (unsigned char c : taken) sum = static_cast<uint8_t>(sum + c);
  for (char& c : taken) c = static_cast<char>(static_cast<unsigned char>(c) ^ sum);
  return taken;
}

}  // namespace orv
