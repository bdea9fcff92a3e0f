#pragma once
// The options of an access scheme and the presets of the options dialog: which actions a
// scheme permits, each with its bit in the scheme's set of 80 bits (bit n is byte n / 8, bit
// n % 8). The server starts a new list of schemes with the presets.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orv {

using TOptionSet = std::array<uint8_t, 10>;

constexpr size_t kSchemeOptionCount = 25;
using TOptionChecks = std::array<bool, kSchemeOptionCount>;

struct TSchemeOption {
  std::string_view text;
  int bit;
};
// The options in the order of the options dialog's check list.
extern const std::array<TSchemeOption, kSchemeOptionCount> kSchemeOptions;

struct TSchemePreset {
  std::string_view name;
  std::vector<int> options;  // 1-based numbers of the options it checks
};
extern const std::vector<TSchemePreset> kSchemePresets;

bool OptionBit(const TOptionSet& set, int bit);
void SetOptionBit(TOptionSet& set, int bit, bool on);
// The check marks of a set's options.
TOptionChecks ChecksOf(const TOptionSet& set);
// The set of the checked options (every other bit clear).
TOptionSet SetOf(const TOptionChecks& checks);
// The check marks of a preset (index into kSchemePresets).
TOptionChecks PresetChecks(size_t preset);

}  // namespace orv
