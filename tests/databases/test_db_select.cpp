// The database picker's filter: literal matching, the kind of database, the id box.
#include <gtest/gtest.h>

#include "databases/db_select.h"

namespace orv::test {
namespace {

TEST(DbSelectFilterTest, MatchesLiterallyByOneBoxAndTheKind) {
  std::vector<TDatabaseRow> rows(4);
  rows[0].DBID = 1, rows[0].FDBName = "کتابخانه مرکزي", rows[0].EDBName = "Central",
  rows[0].DBIsParent = true;
  rows[1].DBID = 2, rows[1].FDBName = "مرکز اسناد", rows[1].EDBName = "DOCS_100%",
  rows[1].DBIsParent = false;
  rows[2].DBID = 12, rows[2].FDBName = "نشريات", rows[2].EDBName = "Serials",
  rows[2].DBIsParent = false;
  rows[3].DBID = 21, rows[3].FDBName = "مرکز", rows[3].EDBName = "D_CS", rows[3].DBIsParent = true;
  using F = TDbSearchField;
  using K = TDbKindFilter;
  // The filter's text as a plain pointer, the filter built in the loop: g++ 12 at -O3 takes
  // the clean-up of a partly built table of strings for a use of strings not yet made
  // (-Wmaybe-uninitialized).
  struct Case {
    struct {
      F field;
      const char* text;
      bool from_start;
      K kind;
    } filter;
    std::vector<uint16_t> ids;
  } cases[] = {
      {{F::kNone, "", false, K::kAll}, {1, 2, 12, 21}},
      {{F::kNone, "", false, K::kParents}, {1, 21}},
      {{F::kPersian, "", false, K::kChildren}, {2, 12}},
      {{F::kPersian, "مرکز", false, K::kAll}, {1, 2, 21}},
      {{F::kPersian, "مرکز", true, K::kAll}, {2, 21}},
      // The Persian keyboard's yeh and kaf find the names written with the Arabic ones.
      {{F::kPersian, "مرکزی", false, K::kAll}, {1}},
      {{F::kLatin, "central", true, K::kAll}, {1}},
      {{F::kLatin, "S", false, K::kParents}, {21}},
      // No character of the text is a pattern: "_" and "%" stand for themselves.
      {{F::kLatin, "D_", true, K::kAll}, {21}},
      {{F::kLatin, "%", false, K::kAll}, {2}},
      {{F::kLatin, "_", false, K::kChildren}, {2}},
      {{F::kId, "12", false, K::kAll}, {12}},
      {{F::kId, "12", false, K::kParents}, {}},
      {{F::kId, "", false, K::kParents}, {1, 2, 12, 21}},
      {{F::kId, "99999999999999999999999", false, K::kAll}, {}},
  };
  for (const Case& c : cases) {
    const TDbSelectFilter filter{c.filter.field, c.filter.text, c.filter.from_start, c.filter.kind};
    std::vector<uint16_t> got;
    for (const TDatabaseRow& r : rows) {
      if (MatchesDBFilter(r, filter)) got.push_back(r.DBID);
    }
    EXPECT_EQ(got, c.ids) << static_cast<int>(c.filter.field) << " '" << c.filter.text << "' "
                          << static_cast<int>(c.filter.kind);
  }
  EXPECT_EQ(DigitsOnly("1a2-3 ۴"), "123");
}

}  // namespace
}  // namespace orv::test
