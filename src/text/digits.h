#pragma once
// Numbers as a Persian administrator types them. A Persian keyboard gives the Persian digits
// (U+06F0 to U+06F9), an Arabic one the Arabic-Indic digits (U+0660 to U+0669), and the
// Persian keyboard's decimal separator is U+066B. Every box that takes a number reads them
// as the ASCII digits they stand for.

#include <string>
#include <string_view>

namespace orv {

// The UTF-8 text with every Persian and Arabic-Indic digit replaced by its ASCII digit and
// the Arabic decimal separator by "."; everything else unchanged.
std::string AsciiDigits(std::string_view utf8);

}  // namespace orv
