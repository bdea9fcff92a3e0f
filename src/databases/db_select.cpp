/*
 * Decides whether a database row passes the picker's filter. Names are folded to code page 1256
 * with ASCII letters lowered, then compared by prefix or by substring. Ids are compared as whole
 * decimal numbers. The parent or child kind filter is applied on top of each match.
 */
#include "databases/db_select.h"

#include <charconv>

#include "text/cp1256.h"
#include "text/digits.h"

namespace orv {
namespace {

// The text in code page 1256 (which takes the two yehs and kafs as one), Latin letters in
// lower case.
std::string Folded(std::string_view utf8) {
  std::string bytes = Utf8ToCp1256(utf8);
  for (char& c : bytes) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return bytes;
}

bool NameMatches(std::string_view name, std::string_view typed, bool from_start) {
  const std::string n = Folded(name);
  const std::string t = Folded(typed);
  // An empty typed text matches every name, and a typed text longer than the name never matches
  // from the start.
  return from_start ? n.compare(0, t.size(), t) == 0 : n.find(t) != std::string::npos;
}

bool KindMatches(const TDatabaseRow& row, TDbKindFilter kind) {
  switch (kind) {
    case TDbKindFilter::kParents:
      return row.DBIsParent;
    case TDbKindFilter::kChildren:
      return !row.DBIsParent;
    case TDbKindFilter::kAll:
      break;
  }
  return true;
}

}  // namespace

bool MatchesDBFilter(const TDatabaseRow& row, const TDbSelectFilter& filter) {
  switch (filter.field) {
    case TDbSearchField::kId: {
      if (filter.text.empty()) return true;
      unsigned long long id = 0;
      const std::string typed = AsciiDigits(filter.text);
      auto [end, ec] = std::from_chars(typed.data(), typed.data() + typed.size(), id);
      // Anything other than digits, or a number too large for the type, matches no row; "007"
      // matches id 7.
      if (ec != std::errc() || end != typed.data() + typed.size()) return false;
      return id == row.DBID && KindMatches(row, filter.kind);
    }
    case TDbSearchField::kPersian:
      return NameMatches(row.FDBName, filter.text, filter.from_start) &&
             KindMatches(row, filter.kind);
    case TDbSearchField::kLatin:
      return NameMatches(row.EDBName, filter.text, filter.from_start) &&
             KindMatches(row, filter.kind);
    case TDbSearchField::kNone:
      break;
  }
  return KindMatches(row, filter.kind);
}

std::string DigitsOnly(std::string_view text) {
  std::string digits;
  for (char c : text) {
    // Only ASCII digits are kept; a digit written as a multibyte UTF-8 character is dropped along
    // with all its bytes.
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}

}  // namespace orv
