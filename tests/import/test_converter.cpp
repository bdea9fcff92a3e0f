// The record converter: segments, sub-field identifiers, accumulators and the record limit.
#include <gtest/gtest.h>

#include "conversion_fixtures.h"
#include "import/imp_converter.h"

namespace orv {
namespace {

using test::FieldDef;

constexpr uint8_t kMerge = 1, k9AsA = 2, k4AsO = 4;

// Converts one field of tag 245 and returns its converted bytes ("" when no field came out).
std::string ConvertOne(const TImportFieldEntry& def, const std::string& field,
                       uint8_t separator = '^', uint8_t standard = 0, bool by_content = false,
                       uint8_t kind = 0, TConvNotes* notes_out = nullptr) {
  TImpConverter c(separator, {def}, standard, by_content, kind);
  TImpRecord in, out;
  in.dir.push_back({def.fld_Tag, 0, static_cast<uint16_t>(field.size())});
  in.data = field;
  TConvNotes notes;
  EXPECT_TRUE(c.ConvertRecord(in, out, notes));
  if (notes_out) *notes_out = notes;
  if (out.dir.empty()) return "";
  EXPECT_EQ(out.dir.size(), 1u);
  EXPECT_EQ(out.dir[0].tag, def.fld_Tag);
  return std::string(out.Field(0));
}

TEST(Converter, FieldNotation) {
  struct Case {
    const char* field;
    uint8_t flags;
    uint8_t whole;
    const char* expected;
  } cases[] = {
      {"Title^aSub A^bSub B", 0, 0, "Title^ASub A^BSub B"},
      {"Title^aSub A^bSub B", 0, 'C', "Title^ASub A^BSub B^CTitle Sub A Sub B"},
      {"x^aOne^bB^aTwo", 0, 0, "x^AOne^BB Two"},
      {"x^aOne^bB^aTwo", kMerge, 0, "x^AOne Two^BB"},
      {"^aOne", 0, 0, "^AOne"},
      {"x^aOne^", 0, 0, "x^AOne"},
      {"x^aOne^", kMerge, 0, "x^AOne"},
      {"^9x", k9AsA, 0, "^Ax"},
      {"^9x", 0, 0, ""},  // "9" lies outside "@".."Z"
      {"^4x", k4AsO, 0, "^Ox"},
      {"^1x", 0, 0, ""},
      {"^a^bB", 0, 0, "^BB"},              // an empty segment is ignored
      {"^aA^a^aC", 0, 0, "^AA C"},         // "C" joins the sub-field before it, the empty "A"
      {"a^zLast^qQ", 0, 0, "a^QQ^ZLast"},  // sub-fields the table does not list are kept
      {"T^aX", 0, '@', "T X^AX"},          // the first segment finds "@" taken and is dropped
      // Long fields: separators at the edges of sixteen-byte blocks, several in one block,
      // two in a row across the edge of a block, and one as the last byte.
      {"0123456789ABCDEF^aG^bH^c0123456789ABCDEFGHIJKLMNOPQR^aS", 0, 0,
       "0123456789ABCDEF^AG^BH^C0123456789ABCDEFGHIJKLMNOPQR S"},
      {"0123456789ABCDE^^aX^bY", 0, 0, "0123456789ABCDE^AX^BY"},
      {"0123456789ABCDEFGHIJKLMNOPQRSTU^a0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ^", 0, 0,
       "0123456789ABCDEFGHIJKLMNOPQRSTU^A0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"^a0123456789ABCD^b0123456789ABCD^c0123456789ABCD", 0, '@',
       "0123456789ABCD 0123456789ABCD 0123456789ABCD^A0123456789ABCD^B0123456789ABCD"
       "^C0123456789ABCD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertOne(FieldDef(245, "@ABC", 0, c.flags, c.whole), c.field), c.expected)
        << c.field << " flags " << int(c.flags) << " whole " << c.whole;
  }
}

// UTF-8 read by content: each piece joins the text of its sub-field behind one blank, and a
// piece that comes out empty (a direction mark alone) adds no blank.
TEST(Converter, UnicodePiecesJoinTheirSubField) {
  struct Case {
    const char* field;
    uint8_t flags;
    const char* expected;
  } cases[] = {
      {"x^aOne^bB^aTwo", 0, "x^AOne^BB Two"},
      {"x^aOne^bB^a\xE2\x80\x8E", 0, "x^AOne^BB"},
      {"x^aOne ^aTwo", kMerge, "x^AOne Two"},
      {"x^a\xE2\x80\x8E^aTwo", kMerge, "x^ATwo"},
      {"x^aOne^a\xE2\x80\x8F", kMerge, "x^AOne"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertOne(FieldDef(245, "@AB", 0, c.flags), c.field, '^', 0, true, kContentUnicode),
              c.expected)
        << c.field;
  }
}

TEST(Converter, FieldsKeptAndDropped) {
  TImpFieldTable table = {FieldDef(100, "@"), FieldDef(9999, "@"), FieldDef(10000, "@"),
                          FieldDef(245, "@A"), FieldDef(245, "@AB", 0, kMerge)};
  TImpConverter c('$', table, 0, false, 0);
  TImpRecord in, out;
  auto add = [&](uint16_t tag, const std::string& text, uint16_t length = 0xFFFF) {
    in.dir.push_back({tag, static_cast<uint16_t>(in.data.size()),
                      length == 0xFFFF ? static_cast<uint16_t>(text.size()) : length});
    in.data += text;
  };
  add(100, "kept");
  add(10000, "a tag above 9999");
  add(500, "undefined");
  add(0, "tag zero");
  add(9999, "");
  add(245, "A$aB$aC");  // the later definition (with merging) wins
  add(100, "past the end", 200);
  TConvNotes notes;
  ASSERT_TRUE(c.ConvertRecord(in, out, notes));
  ASSERT_EQ(out.dir.size(), 2u);
  EXPECT_EQ(out.dir[0], (TImpDirEntry{100, 0, 4}));
  EXPECT_EQ(out.Field(0), "kept");
  EXPECT_EQ(out.dir[1].tag, 245);
  EXPECT_EQ(out.Field(1), "A^AB C");
  EXPECT_FALSE(notes.Any());
}

TEST(Converter, RecordLimitKeepsTheFieldsThatFit) {
  // Field 2 doubles: its whole text goes again into "C".
  TImpConverter c('^', {FieldDef(1, "@"), FieldDef(2, "@AC", 0, 0, 'C'), FieldDef(3, "@")}, 0,
                  false, 0);
  TImpRecord in, out;
  const std::string big(40000, 'x');
  in.data = big + "s^a" + std::string(15000, 'y') + "tiny";
  in.dir = {{1, 0, 40000}, {2, 40000, 15003}, {3, 55003, 4}};
  TConvNotes notes;
  ASSERT_TRUE(c.ConvertRecord(in, out, notes));
  EXPECT_TRUE(notes.over_limit);
  EXPECT_EQ(notes.fields_left_out, 2u);  // the one that passes and every one after it
  ASSERT_EQ(out.dir.size(), 1u);
  EXPECT_EQ(out.data, big);

  // Exactly at the limit still fits: 65528 bytes, then "^A" and one byte more is refused.
  TImpRecord in2;
  in2.data = std::string(65528, 'z');
  in2.dir = {{1, 0, 65528}};
  ASSERT_TRUE(c.ConvertRecord(in2, out, notes));
  EXPECT_FALSE(notes.over_limit);
  EXPECT_EQ(out.data.size(), 65528u);
}

TEST(Converter, AccumulatorsAreNotSixteenBit) {
  // Every segment goes to "A" twice (the whole-content pass and the main pass with merging):
  // the accumulator passes 65535 bytes. It must neither wrap nor be written cut short.
  std::string field;
  while (field.size() + 3 <= 65529) field += "^ax";
  const TImportFieldEntry def = FieldDef(245, "@A", 0, kMerge, 'A');
  TConvNotes notes;
  EXPECT_EQ(ConvertOne(def, field, '^', 0, false, 0, &notes), "");
  EXPECT_TRUE(notes.over_limit);

  // Below the limit the same field comes out whole.
  std::string small;
  for (int i = 0; i < 10000; ++i) small += "^ax";
  const std::string out = ConvertOne(def, small, '^', 0, false, 0, &notes);
  EXPECT_FALSE(notes.over_limit);
  EXPECT_EQ(out.size(), 2u + 2 * (2 * 10000 - 1) + 1);  // "^A", 20000 x's with blanks between
}

TEST(Converter, Utf8TurnedByCharacter) {
  // "سلام" typed left to right into a right-to-left sub-field: turned around by letters.
  TImportFieldEntry def = FieldDef(245, "@A", 0, 0, 'A');
  def.SubFields[1].sf_Dir = 1;
  const std::string text = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";    // س ل ا م
  const std::string turned = "\xD9\x85\xD8\xA7\xD9\x84\xD8\xB3";  // م ا ل س
  EXPECT_EQ(ConvertOne(def, text, '^', kStandardUtf8), text + "^A" + turned);
  // A byte that begins no character stays one character.
  EXPECT_EQ(ReverseUtf8("a\xFF\xD8\xB3z"),
            "z\xD8\xB3\xFF"
            "a");
  EXPECT_EQ(ReverseUtf8("\xD8"), "\xD8");
}

TEST(Converter, CutTextIsReported) {
  TConvNotes notes;
  const std::string long_text(20000, 'a');
  // The reorderer takes 16000 bytes of a piece.
  const std::string out =
      ConvertOne(FieldDef(245, "@"), long_text, '^', 0, true, kContentWindows, &notes);
  EXPECT_EQ(out.size(), 16000u);
  EXPECT_EQ(notes.text_cut, 1u);
  ConvertOne(FieldDef(245, "@"), std::string(15000, 'a'), '^', 0, true, kContentWindows, &notes);
  EXPECT_EQ(notes.text_cut, 0u);
  // The pair tables hold 65000 bytes of a piece; a longer one is cut, and said so.
  const std::string sayeh = ConvertOne(FieldDef(245, "@"), std::string(65010, 'b'), '^',
                                       kStandardSayeh, false, 0, &notes);
  EXPECT_EQ(sayeh.size(), 65000u);
  EXPECT_EQ(notes.text_cut, 1u);
}

}  // namespace
}  // namespace orv
