/*
 * Maps the 25 options of the options dialog to their bits in a scheme's 80-bit set, and converts
 * between that set and per-option check marks. Presets are lists of option numbers that
 * PresetChecks turns into check marks. Dialog order is not bit order: the seventh option is bit 24
 * and the eighth is bit 23. ChecksOf and SetOf therefore always go through kSchemeOptions and
 * never treat the check index as a bit.
 */
#include "users/scheme_options.h"

namespace orv {

const std::array<TSchemeOption, kSchemeOptionCount> kSchemeOptions = {{
    {"ملاحظه رکوردهاي پايگاه اطلاعات", 0},
    {"جستجو در پايگاه اطلاعات", 1},
    {"تعريف و اصلاح مجموعه رکوردهاي فايل اصلي", 2},
    {"ملاحظه فهرست فايلهاي تدوين", 3},
    {"تعريف و اصلاح مجموعه رکوردهاي فايل تدوين", 4},
    {"حذف يک مجموعه رکورد", 5},
    {"ايجاد و حذف گزارش هاي آماده شده", 24},
    {"ملاحظه گزارش هاي آماده شده", 23},
    {"ملاحظه مجموعه رکوردهاي فايل اصلي", 6},
    {"ملاحظه مجموعه رکوردهاي فايل تدوين", 7},
    {"اخذ گزارش طبقهبندي شده (از مجموعهها)", 8},
    {"اخذ گزارش نمايه (از مجموعهها)", 22},
    {"وارد نمودن اطلاعات جديد در فايل تدوين", 9},
    {"حذف يک فايل تدوين", 10},
    {"اصلاح غيرمستقيم رکوردهاي فايل اصلي در فايل اصلاح", 11},
    {"حذف يک فايل اصلاح", 12},
    {"رفع ابهام رکوردهاي فايل تدوين و اصلاح", 13},
    {"اعمال رکوردهاي تدوين شده به انتهاي پايگاه", 14},
    {"اعمال رکوردهاي فايل اصلاح به فايل اصلي", 15},
    {"افزودن مستقيم رکوردهاي فايل اصلي", 16},
    {"اصلاح مستقيم رکوردهاي فايل اصلي", 17},
    {"حذف مستقيم رکوردهاي فايل اصلي", 18},
    {"بهنگام سازي واژه نامه", 19},
    {"ايجاد فايل صادره", 20},
    {"تهيه ديسکت پشتيبان", 21},
}};

// Preset numbers are 1-based positions in kSchemeOptions, not bits. For example, 8 is the eighth
// entry, whose bit is 23. The first preset lists all 25 positions.
const std::vector<TSchemePreset> kSchemePresets = {
    {"تمام", {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
              14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
    {"جستجو", {1, 2}},
    {"جستجو و ملاحظه گزارشهاي آماده شده", {1, 2, 8}},
    {"گزارشگيري از فايل اصلي", {1, 2, 3, 7, 8, 9, 12}},
    {"گزارش گيري کامل", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}},
    {"ورود اطلاعات", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16}},
};

bool OptionBit(const TOptionSet& set, int bit) {
  // A bit outside 0..79 reads as clear. For example, bit 23 is byte 2 (23 / 8), bit 7 (23 % 8).
  if (bit < 0 || bit >= 80) return false;
  return (set[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1u;
}

void SetOptionBit(TOptionSet& set, int bit, bool on) {
  // A bit outside the set is ignored. Otherwise only this bit changes and the other seven bits of
  // the byte are kept.
  if (bit < 0 || bit >= 80) return;
  uint8_t& byte = set[static_cast<size_t>(bit / 8)];
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

TOptionChecks ChecksOf(const TOptionSet& set) {
  TOptionChecks checks{};
  for (size_t i = 0; i < kSchemeOptionCount; ++i) checks[i] = OptionBit(set, kSchemeOptions[i].bit);
  return checks;
}

TOptionSet SetOf(const TOptionChecks& checks) {
  TOptionSet set{};
  for (size_t i = 0; i < kSchemeOptionCount; ++i) {
    // SetOf starts from an all-zero set and sets only checked options, so bits that no option uses
    // always come out clear.
    if (checks[i]) SetOptionBit(set, kSchemeOptions[i].bit, true);
  }
  return set;
}

TOptionChecks PresetChecks(size_t preset) {
  TOptionChecks checks{};
  // An index past the last preset yields all options unchecked.
  if (preset >= kSchemePresets.size()) return checks;
  // Each number must lie in 1..25, since n - 1 indexes the 25 check marks directly.
  for (int n : kSchemePresets[preset].options) checks[static_cast<size_t>(n - 1)] = true;
  return checks;
}

}  // namespace orv
