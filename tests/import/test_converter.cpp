// The record converter: segments, sub-field identifiers, accumulators and the record limit.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>
#include <vector>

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

// The rules of the record converter written out plainly, as the reference for the test below:
// every segment's converted text into the accumulator of its sub-field, then the accumulators
// in order.
std::string ConvertByTheRules(const TImportFieldEntry& def, std::string_view field,
                              char separator, uint8_t standard, bool by_content, uint8_t kind) {
  TImpTextConverter text(standard, by_content, kind);
  std::array<std::string, 27> acc;
  std::array<uint8_t, 27> dirs{};
  std::array<bool, 27> seen{};
  for (const TImportSubFieldEntry& sub : def.SubFields) {
    const int i = sub.sf_Char - '@';
    if (i >= 0 && i < 27 && !seen[i]) {
      seen[i] = true;
      dirs[i] = sub.sf_Dir;
    }
  }
  auto upper = [](uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; };
  auto valid = [](uint8_t c) { return c >= '@' && c <= 'Z'; };
  auto add = [&](uint8_t source, uint8_t target, std::string_view piece) {
    source = upper(source);
    target = upper(target);
    if (!valid(source) || !valid(target)) return;
    const uint8_t from = dirs[source - '@'], to = dirs[target - '@'];
    const std::string converted =
        standard == kStandardUtf8 && !by_content && (from == 0) != (to == 0)
            ? ReverseUtf8(piece)
            : text.Convert(from, piece, to);
    std::string& a = acc[target - '@'];
    if (converted.empty()) return;
    if (!a.empty() && a.back() != ' ') a += ' ';
    a += converted;
  };
  std::vector<std::pair<uint8_t, std::string_view>> segments;
  size_t start = 0;
  for (size_t i = 0; i <= field.size(); ++i) {
    if (i < field.size() && field[i] != separator) continue;
    const std::string_view piece = field.substr(start, i - start);
    if (start == 0) {
      segments.push_back({'@', piece});
    } else if (!piece.empty()) {
      uint8_t id = upper(static_cast<uint8_t>(piece[0]));
      if (id == '9' && (def.fld_Flags & k9AsA)) id = 'A';
      if (id == '4' && (def.fld_Flags & k4AsO)) id = 'O';
      segments.push_back({id, piece.substr(1)});
    }
    start = i + 1;
  }
  if (def.fld_MakeWholeSubField) {
    const uint8_t whole = def.fld_WholeSubFieldChar == '*' ? '@' : def.fld_WholeSubFieldChar;
    for (const auto& [id, piece] : segments) {
      if (!piece.empty()) add(id, whole, piece);
    }
  }
  int prev = -1;
  for (const auto& [id, piece] : segments) {
    if (!piece.empty()) {
      const bool free = !valid(id) || acc[id - '@'].empty();
      if ((def.fld_Flags & kMerge) || free) {
        add(id, id, piece);
      } else if (prev >= 0) {
        add(id, static_cast<uint8_t>(prev), piece);
      }
    }
    prev = id;
  }
  std::string out;
  for (size_t i = 0; i < 27; ++i) {
    if (acc[i].empty()) continue;
    if (i != 0) out += {'^', static_cast<char>('@' + i)};
    out += acc[i];
  }
  return out;
}

// Records of many fields, each made of segments drawn from identifiers in and out of order,
// repeated, unknown, lower case, 9 and 4, and of texts that convert to nothing; fields of
// every kind of definition (merging, 9 as A, 4 as O, whole sub-fields, a right-to-left
// sub-field) one after the other, with several conversion methods: the converted record is
// the one the rules give, field by field.
TEST(Converter, RecordsAgreeWithTheRules) {
  TImpFieldTable table = {FieldDef(1, "@ABC"), FieldDef(2, "@ABC", 0, kMerge),
                          FieldDef(3, "@AO", 0, k9AsA | k4AsO), FieldDef(4, "@ABC", 0, 0, 'C'),
                          FieldDef(5, "@AB", 0, kMerge, '*'), FieldDef(6, "@ABCZ")};
  table[5].SubFields[2].sf_Dir = 1;  // "B" right to left
  table[0].SubFields[1].sf_Dir = 1;  // "A" right to left
  const char ids[] = {'a', 'b', 'c', 'A', 'B', 'z', '9', '4', '1', '@', 'o'};
  const std::string texts[] = {"", " ", "x", "ab ", "Title", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                               "\xE2\x80\x8E", "12 \xD8\xA8", "0123456789ABCDEFGHIJ"};
  struct TMethod {
    uint8_t standard;
    bool by_content;
    uint8_t kind;
  } methods[] = {{0, true, kContentUnicode}, {kStandardIranSystem, false, 0},
                 {kStandardUtf8, false, 0}, {0, true, kContentWindows}};
  std::mt19937 random(2709);
  for (const TMethod& m : methods) {
    TImpConverter c('^', table, m.standard, m.by_content, m.kind);
    for (int r = 0; r < 300; ++r) {
      TImpRecord in, out;
      std::vector<std::string> expected;
      const int fields = 1 + static_cast<int>(random() % 8);
      for (int f = 0; f < fields; ++f) {
        const TImportFieldEntry& def = table[random() % table.size()];
        std::string field = texts[random() % std::size(texts)];
        const int segments = static_cast<int>(random() % 6);
        for (int k = 0; k < segments; ++k) {
          field += '^';
          if (random() % 8 != 0) field += ids[random() % std::size(ids)];  // else an empty one
          field += texts[random() % std::size(texts)];
        }
        if (field.empty()) continue;
        in.dir.push_back({def.fld_Tag, static_cast<uint16_t>(in.data.size()),
                          static_cast<uint16_t>(field.size())});
        in.data += field;
        const std::string e =
            ConvertByTheRules(def, field, '^', m.standard, m.by_content, m.kind);
        if (!e.empty()) expected.push_back(e);
      }
      TConvNotes notes;
      ASSERT_TRUE(c.ConvertRecord(in, out, notes));
      ASSERT_EQ(out.dir.size(), expected.size()) << "method " << int{m.kind} << ", " << in.data;
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(out.Field(i), expected[i]) << "method " << int{m.kind} << ", " << in.data;
      }
      EXPECT_FALSE(notes.Any());
    }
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

  // The limit leaves out the "^X" of the sub-field that reaches it: a record may end up to two
  // bytes past it.
  TImpConverter plain('^', {FieldDef(1, "@"), FieldDef(2, "@AB")}, 0, false, 0);
  for (const size_t first : {65522u, 65523u}) {
    TImpRecord in3;
    in3.data = std::string(first, 'z') + "x^aBCDEF";
    in3.dir = {{1, 0, static_cast<uint16_t>(first)}, {2, static_cast<uint16_t>(first), 8}};
    ASSERT_TRUE(plain.ConvertRecord(in3, out, notes));
    EXPECT_EQ(notes.over_limit, first == 65523u) << first;
    EXPECT_EQ(out.data.size(), first == 65522u ? 65530u : first) << first;
  }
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
