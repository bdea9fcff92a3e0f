#pragma once
// The filter of the database picker (the window TDBSelect): the rows whose Persian name, or
// Latin name, begins with or holds the text typed, or whose id is the number typed, among
// all databases, the parents or the others. The text is matched as typed, letter for
// letter: no character of it has a special meaning.

#include <string>
#include <string_view>

#include "databases/db_checks.h"

namespace orv {

// The box a filter was typed into; each change of a box builds the filter from it alone.
enum class TDbSearchField { kNone, kPersian, kLatin, kId };
// The radio group " جستجو در : ".
enum class TDbKindFilter { kAll = 0, kParents = 1, kChildren = 2 };

struct TDbSelectFilter {
  TDbSearchField field = TDbSearchField::kNone;
  std::string text;         // as typed (UTF-8)
  bool from_start = false;  // "جستجو از ابتداي  عبارات"
  TDbKindFilter kind = TDbKindFilter::kAll;
};

// Names compare without regard to letter case, and with the two forms of the Persian yeh and
// kaf taken as one. An empty id box removes the filter altogether (the kind included).
bool MatchesDBFilter(const TDatabaseRow& row, const TDbSelectFilter& filter);

// The digits of a text, the others left out (what the id box keeps).
std::string DigitsOnly(std::string_view text);

}  // namespace orv
