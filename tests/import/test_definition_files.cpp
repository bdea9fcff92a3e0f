// The field definition tables (IFDTDIR.DEF and IFDTnnnn.DEF) and the Timu-2 exchange file,
// as real files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "import/fdt_file.h"
#include "import/xmf_file.h"
#include "platform/files.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Returns the whole content of a file, or an empty string if it cannot be read, so a missing file
// and an empty file compare the same.
std::string Bytes(const std::string& path) {
  std::error_code ec;
  auto data = platform::ReadWholeFile(path, ec);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

// The sorted names of every entry in a folder, compared as a whole to show that no temporary file
// is left behind.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TImportSubFieldEntry Sub(char id, const std::string& name = "sub") {
  TImportSubFieldEntry s;
  s.sf_Char = static_cast<uint8_t>(id);
  s.sf_Name = name;
  return s;
}

// Sets bit (id - '@') for each sub-field, so {@, A} gives 3. LastSubField is the last one given,
// or '@' when there are none. The sub-fields are neither sorted nor checked, which lets the test
// at the end of DamagedTablesAreRefused build a table in the wrong order.
TImportFieldEntry Field(uint16_t tag, std::vector<TImportSubFieldEntry> subs = {}) {
  TImportFieldEntry f;
  f.fld_Tag = tag;
  f.fld_Name = "Field " + std::to_string(tag);
  f.fld_Repeatable = 1;
  f.fld_Dir = 1;
  f.fld_LastSubField = subs.empty() ? '@' : subs.back().sf_Char;
  for (const auto& s : subs) f.fld_SubFieldSet |= 1u << (s.sf_Char - '@');
  f.fld_Flags = 5;
  f.SubFields = std::move(subs);
  return f;
}

// 50 characters plus \x1A make the 51 bytes compared below; the array's closing zero is not part
// of the signature.
constexpr char kDirSignature[] = "TIMU Import Field Definition Tables Directory File\x1A";

TEST(FieldTables, DirectoryRebuiltFromTheTableFiles) {
  test::TempDir dir;
  const std::string impfdt = dir / "IMPFDT";
  fs::create_directory(impfdt);
  // Only IFDT0012, IFDT0007 and IFDT12345 become entries. Names with letters, another prefix or a
  // leading dot are not taken, and neither are IFDT7 and IFDT99999.
  for (const char* name : {"IFDT0012.DEF", "IFDT12345.DEF", "IFDTABCD.DEF", "IFDT0007.DEF",
                           "IFDT7.DEF", "IFDT99999.DEF", "OTHER.DEF", ".IFDT0001.DEF"}) {
    test::WriteFile(impfdt + "/" + name, "x");
  }
  // A folder with a table-like name is not counted.
  fs::create_directory(impfdt + "/IFDT0003.DEF");
  TImpFDTMngr m(impfdt);
  ASSERT_TRUE(m.Ready());
  std::vector<TImpFDTDirEntry> entries = m.ReadDirectory();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].code, 7);
  EXPECT_EQ(entries[1].code, 12);
  // The rebuilt entries come out sorted by code: 7, 12, then 12345.
  EXPECT_EQ(entries[2].code, 12345);  // every digit before ".DEF"
  EXPECT_EQ(entries[2].name,
            "\xCC\xCF\xE6\xE1 \xCA\xDA\xD1\xED\xDD \xDD\xED\xE1\xCF IFDT12345.DEF");
  // The rebuilt directory is the 51-byte signature plus 63 bytes for each of the three entries.
  EXPECT_EQ(Bytes(impfdt + "/IFDTDIR.DEF").size(), 51u + 3 * 63);

  // A missing folder is made, with a directory holding the signature alone.
  TImpFDTMngr fresh(dir / "NEW/IMPFDT");
  ASSERT_TRUE(fresh.Ready());
  EXPECT_EQ(Bytes(dir / "NEW/IMPFDT/IFDTDIR.DEF"), std::string(kDirSignature, 51));
}

TEST(FieldTables, InsertLoadModifyDelete) {
  test::TempDir dir;
  TImpFDTMngr m(dir.path());
  ASSERT_TRUE(m.Ready());
  // A table with one field of two sub-fields: 40 + 2 + 48 + 74 bytes.
  const TImpFieldTable one{Field(245, {Sub('@', "whole"), Sub('A', "title")})};
  // Positions are 1-based; the entry pairs a code with its name.
  ASSERT_TRUE(m.InsFDT(1, {7, "~seven"}, one));
  EXPECT_EQ(Bytes(dir / "IFDT0007.DEF").size(), 40u + 2 + 48 + 74);
  ASSERT_TRUE(m.InsFDT(2, {8, "eight"}, {}));
  ASSERT_TRUE(m.InsFDT(3, {9, "nine"}, {}));
  // At position 1 of three: the others move to 2 to 4.
  ASSERT_TRUE(m.InsFDT(1, {12345, "first"}, {}));
  EXPECT_TRUE(fs::exists(dir / "IFDT12345.DEF"));
  std::vector<uint16_t> codes;
  for (const auto& e : m.ReadDirectory()) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{12345, 7, 8, 9}));

  TImpFDTDirEntry entry;
  TImpFieldTable loaded;
  // After the insert at position 1, code 7 sits at position 2.
  ASSERT_TRUE(m.LoadFDT(2, entry, loaded));
  EXPECT_EQ(entry.code, 7);
  EXPECT_EQ(entry.name, "~seven");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].fld_Tag, 245);
  EXPECT_EQ(loaded[0].fld_Name, "Field 245");
  EXPECT_EQ(loaded[0].fld_Flags, 5);
  EXPECT_EQ(loaded[0].fld_SubFieldSet, 3u);
  ASSERT_EQ(loaded[0].SubFields.size(), 2u);
  EXPECT_EQ(loaded[0].SubFields[1].sf_Name, "title");

  // A duplicate code is refused and changes nothing.
  {
    test::ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "کد درج شده تکراري ميباشد.");
    // Position 5 is one past the four tables, yet the duplicate code is still refused and nothing
    // changes.
    EXPECT_FALSE(m.InsFDT(5, {8, "again"}, {}));
  }
  EXPECT_EQ(m.FDTCount(), 4);

  loaded.push_back(Field(100));
  // ModifyFDT replaces the name and the fields and keeps the code.
  ASSERT_TRUE(m.ModifyFDT(2, "renamed", loaded));
  ASSERT_TRUE(m.LoadFDT(2, entry, loaded));
  EXPECT_EQ(entry.name, "renamed");
  EXPECT_EQ(loaded.size(), 2u);

  // Each delete at position 1 moves the rest up, so four deletes empty the directory.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(m.DelFDT(1));
  // The only table deleted: a directory of 51 bytes; every table file gone, nothing left
  // behind by the replacements.
  EXPECT_EQ(Bytes(dir / "IFDTDIR.DEF").size(), 51u);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"IFDTDIR.DEF"});
  {
    test::ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "DirIndex out of range in TImpFDTMngr.DelFDT");
    EXPECT_FALSE(m.DelFDT(1));
  }
}

// Tables that promise more than the layout holds are refused.
TEST(FieldTables, DamagedTablesAreRefused) {
  test::TempDir dir;
  TImpFDTMngr m(dir.path());
  ASSERT_TRUE(m.Ready());
  ASSERT_TRUE(m.InsFDT(1, {1, "t"}, {Field(245, {Sub('@'), Sub('A')})}));
  const std::string good = Bytes(dir / "IFDT0001.DEF");
  // Returns a copy of the good file with `bytes` laid over it at offset `at`.
  auto with = [&](size_t at, std::string bytes) {
    return std::string(good).replace(at, bytes.size(), bytes);
  };
  std::string many_subs = good;
  // The last byte of the 48-byte field record is its sub-field count. It is set to 28, and 26
  // copies of the second 37-byte sub-field make the length match, so the refusal comes from the
  // count itself rather than from a short file.
  many_subs[40 + 2 + 47] = 28;
  for (int i = 0; i < 26; ++i) many_subs += good.substr(40 + 2 + 48, 37);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"501 fields", with(40, std::string("\xF5\x01", 2))},
      {"28 sub-fields", many_subs},
      {"identifier outside @..Z", with(40 + 2 + 48 + 37, "a")},
      {"identifiers not ascending", with(40 + 2 + 48 + 37, "@")},
      {"cut inside the sub-fields", good.substr(0, good.size() - 1)},
      {"no signature", with(0, "XIMU")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir / "IFDT0001.DEF", c.bytes);
    test::ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, "ساختار فايل \"جدول تعريف فيلد\" صحيح نيست.");
    TImpFDTDirEntry entry;
    TImpFieldTable fields;
    EXPECT_FALSE(m.LoadFDT(1, entry, fields));
    // A refused load leaves the output table empty.
    EXPECT_TRUE(fields.empty());
  }
  // A name's length byte above its capacity reads as the capacity.
  test::WriteFile(dir / "IFDT0001.DEF", with(40 + 2 + 2, "\xFF"));
  TImpFDTDirEntry entry;
  TImpFieldTable fields;
  ASSERT_TRUE(m.LoadFDT(1, entry, fields));
  EXPECT_EQ(fields[0].fld_Name.size(), 30u);
  // Writing more than the layout holds is refused as well.
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "صحيح نيست");
  // B before A breaks the ascending order on write; the check at 687 shows that no file was
  // created.
  EXPECT_FALSE(m.InsFDT(2, {2, "t"}, {Field(1, {Sub('B'), Sub('A')})}));
  EXPECT_FALSE(fs::exists(dir / "IFDT0002.DEF"));
}

// ---- the exchange file ----

TImpFieldTable OneField() { return {Field(245, {Sub('@', "whole")})}; }

TEST(ExchangeFile, LayoutOfANewFile) {
  test::TempDir dir;
  const std::string path = dir / "out.XMF";
  {
    TAdminXMFMngr x(path, OneField(), 3, "A description");
    ASSERT_TRUE(x.Ready());
    // 104 bytes of header plus a field table of 2 + 45 + 37 = 84 bytes gives 188. Three 10-byte
    // slots then end at 218, where the first record goes.
    EXPECT_EQ(x.IndexOffset(), 188);
    ASSERT_TRUE(x.AppendRec(2, {{245, 0, 5}, {100, 5, 2}}, "TitleAu"));
  }
  const std::string b = Bytes(path);
  // Header, field table (2 + 45 + 37), index of 3 slots, then the record.
  ASSERT_EQ(b.size(), 218u + 12 + 7);
  // 25 bytes of signature, 0x0D, and the description padded to 60 bytes bring the record count to
  // offset 86 and the index offset (0xBC = 188) to offset 90; ten zero bytes finish the 104-byte
  // header.
  std::string expected = std::string("TIMU Export File Ver 2.0\x1A", 25) + '\x0D' +
                         "A description" + std::string(47, '\0');
  expected += std::string("\x03\0\0\0\xBC\0\0\0", 8) + std::string(10, '\0');
  EXPECT_EQ(b.substr(0, 104), expected);
  EXPECT_EQ(b.substr(104, 2), std::string("\x01\0", 2));
  EXPECT_EQ(b.substr(106, 2), std::string("\xF5\x00", 2));  // tag 245
  // In the 45-byte field record, byte 44 is the sub-field count and the 37-byte sub-fields follow
  // straight after it.
  EXPECT_EQ(b[106 + 44], '\x01');                           // one sub-field
  EXPECT_EQ(b[106 + 45], '@');
  // Slot 1 and 3 zero; slot 2 at 218, length 6 x 2 + 7, two fields.
  EXPECT_EQ(b.substr(188, 10), std::string(10, '\0'));
  // A slot is the record's offset (0xDA = 218) and its length (0x13 = 19) as 32-bit values, then
  // its field count as a 16-bit value.
  EXPECT_EQ(b.substr(198, 10), std::string("\xDA\0\0\0\x13\0\0\0\x02\0", 10));
  EXPECT_EQ(b.substr(208, 10), std::string(10, '\0'));
  // Each field takes 6 bytes (16-bit tag, offset and length); the data follows straight after.
  EXPECT_EQ(b.substr(218), std::string("\xF5\0\0\0\x05\0\x64\0\x05\0\x02\0TitleAu", 19));
}

TEST(ExchangeFile, RoundTrip) {
  test::TempDir dir;
  const std::string path = dir / "out.XMF";
  TImpFieldTable fields{Field(245, {Sub('@'), Sub('A'), Sub('Z')}), Field(100)};
  {
    // A 70-character description is cut to the 60 bytes of its slot, as Description() shows below.
    TAdminXMFMngr x(path, fields, 5, std::string(70, 'd'));
    ASSERT_TRUE(x.Open());
    ASSERT_TRUE(x.AppendRec(1, {{245, 0, 3}}, "one"));
    // A slot written with no fields still counts as written and reads back with an empty
    // directory.
    ASSERT_TRUE(x.AppendRec(4, {}, ""));
    ASSERT_TRUE(x.AppendRec(5, {{1, 0, 1}, {2, 1, 1}}, "ab"));
    ASSERT_TRUE(x.AppendRec(1, {{245, 0, 3}}, "uno"));  // written again: the new copy counts
    x.Close();
  }
  TAdminXMFMngr x(path);
  ASSERT_TRUE(x.Ready());
  EXPECT_EQ(x.Description(), std::string(60, 'd'));
  // RecordCount is the number of slots given at creation, not the number of records written.
  EXPECT_EQ(x.RecordCount(), 5);
  ASSERT_EQ(x.Fields().size(), 2u);
  EXPECT_EQ(x.Fields()[0].SubFields.size(), 3u);
  EXPECT_EQ(x.Fields()[0].fld_Name, "Field 245");
  // The Field() helper set flags 5; the exchange layout does not store them, so they read back as
  // 0.
  EXPECT_EQ(x.Fields()[0].fld_Flags, 0);  // not carried
  TImpRecord rec;
  bool written = false;
  ASSERT_TRUE(x.ReadRec(1, rec, written));
  EXPECT_TRUE(written);
  EXPECT_EQ(rec.data, "uno");
  ASSERT_TRUE(x.ReadRec(2, rec, written));
  // `written` is false for a slot that was never filled; ReadRec still succeeds on it.
  EXPECT_FALSE(written);
  ASSERT_TRUE(x.ReadRec(4, rec, written));
  EXPECT_TRUE(written);
  EXPECT_TRUE(rec.dir.empty());
  ASSERT_TRUE(x.ReadRec(5, rec, written));
  EXPECT_EQ(rec.dir, (std::vector<TImpDirEntry>{{1, 0, 1}, {2, 1, 1}}));
  // The same field table written again gives the same bytes.
  const std::string b = Bytes(path);
  // The stored field table runs from offset 104 up to the index.
  EXPECT_EQ(b.substr(104, static_cast<size_t>(x.IndexOffset()) - 104),
            EncodeXMFFieldTable(x.Fields()));
}

TEST(ExchangeFile, RecordNumbersOutOfRange) {
  test::TempDir dir;
  TAdminXMFMngr x(dir / "out.XMF", OneField(), 3, "");
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "RecNum out of range in \"TAdminXMFMngr.AppendRec\".");
  ui.Expect(TMsgDlgType::mtError, "RecNum out of range in \"TAdminXMFMngr.AppendRec\".");
  ui.Expect(TMsgDlgType::mtError, "RecNum out of range in \"TAdminXMFMngr.ReadRec\".");
  ui.Expect(TMsgDlgType::mtError, "Can not reduce rec count in \"TAdminXMFMngr.Extend\".");
  ui.Expect(TMsgDlgType::mtError, "Can not increase rec count in \"TXMFMngr.Shrink\".");
  // Valid record numbers run from 1 to the slot count of 3. The expected messages are queued in
  // the order of the calls below.
  EXPECT_FALSE(x.AppendRec(0, {}, ""));
  EXPECT_FALSE(x.AppendRec(4, {}, ""));
  TImpRecord rec;
  bool written;
  EXPECT_FALSE(x.ReadRec(4, rec, written));
  // Extending to the current count is refused, while shrinking to it succeeds.
  EXPECT_FALSE(x.Extend(3));
  EXPECT_FALSE(x.Shrink(4));
  EXPECT_TRUE(x.Shrink(3));  // to the same count: nothing to do
}

// Growing the index from 100000 slots to twice that and shrinking it back keeps every
// written record readable, and slots never written stay empty.
TEST(ExchangeFile, ExtendAndShrink) {
  test::TempDir dir;
  const std::string path = dir / "out.XMF";
  // 100000 slots at 10 bytes each make an index of 1,000,000 bytes.
  TAdminXMFMngr x(path, OneField(), 100000, "grow");
  ASSERT_TRUE(x.Open());
  for (int32_t r : {1, 2, 50000, 99999, 100000}) {
    const std::string data = "record " + std::to_string(r);
    ASSERT_TRUE(x.AppendRec(r, {{245, 0, static_cast<uint16_t>(data.size())}}, data));
  }
  ASSERT_TRUE(x.Extend(200000));
  // Slot 150000 exists only after the extension.
  ASSERT_TRUE(x.AppendRec(150000, {}, "late"));
  auto check = [&](int32_t count) {
    // Each check opens the file again with a new manager, so it sees only what reached the disk
    // while x stays open.
    TAdminXMFMngr again(path);
    ASSERT_TRUE(again.Ready());
    EXPECT_EQ(again.RecordCount(), count);
    TImpRecord rec;
    bool written = false;
    for (int32_t r : {1, 2, 50000, 99999, 100000}) {
      ASSERT_TRUE(again.ReadRec(r, rec, written));
      EXPECT_TRUE(written);
      EXPECT_EQ(rec.data, "record " + std::to_string(r));
    }
    for (int32_t r : {3, 99998}) {
      ASSERT_TRUE(again.ReadRec(r, rec, written));
      EXPECT_FALSE(written) << r;
    }
  };
  check(200000);
  // The shrink drops slots 100001 to 200000, including the one that held "late".
  ASSERT_TRUE(x.Shrink(100000));
  check(100000);
  x.Close();
  // Growing and shrinking the index left no other file in the folder.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.XMF"});
}

TEST(ExchangeFile, DamagedFilesAreRefused) {
  test::TempDir dir;
  const std::string path = dir / "in.XMF";
  {
    // Two slots, with only slot 1 written; the damaged cases are patched copies of this file.
    TAdminXMFMngr x(path, OneField(), 2, "d");
    ASSERT_TRUE(x.AppendRec(1, {}, "r"));
  }
  const std::string good = Bytes(path);
  auto with = [&](size_t at, std::string bytes) {
    return std::string(good).replace(at, bytes.size(), bytes);
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"wrong signature", with(0, "XIMU"), "عبارت مشخصه فايل Timu-2 صحيح نيست."},
      {"shorter than the header", good.substr(0, 100), "ساختار فايل Timu-2 صحيح نيست."},
      {"negative record count", with(86, "\xFF\xFF\xFF\xFF"), "ساختار فايل Timu-2 صحيح نيست."},
      {"index past the end", with(86, std::string("\x00\x00\x01\x00", 4)), "ساختار فايل Timu-2"},
      {"index offset not after the field table", with(90, "\xBD"), "ساختار فايل Timu-2"},
      {"501 fields", with(104, std::string("\xF5\x01", 2)), "ساختار فايل Timu-2"},
      {"28 sub-fields", with(104 + 2 + 44, "\x1C"), "ساختار فايل Timu-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(path, c.bytes);
    test::ScriptedUI ui;
    ui.Expect(TMsgDlgType::mtError, c.message);
    TAdminXMFMngr x(path);
    EXPECT_FALSE(x.Ready());
  }
  // A slot that points outside the records.
  test::WriteFile(path, with(188, std::string("\x00\x00\x10\x00", 4)));
  TAdminXMFMngr x(path);
  ASSERT_TRUE(x.Ready());
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "ساختار فايل Timu-2 صحيح نيست.");
  TImpRecord rec;
  bool written;
  EXPECT_FALSE(x.ReadRec(1, rec, written));
}

// Offsets are signed 32-bit: a record that would start or end past 2 GiB is refused, not
// written at a wrapped offset.
TEST(ExchangeFile, OffsetsPastTwoGigabytesAreRefused) {
  test::TempDir dir;
  const std::string path = dir / "big.XMF";
  TAdminXMFMngr x(path, OneField(), 2, "");
  ASSERT_TRUE(x.Ready());
  // The single-field record takes 6 + 20 = 26 bytes, so starting at 2^31 - 10 it would end 16
  // bytes past 2^31.
  fs::resize_file(path, (uint64_t{1} << 31) - 10);  // sparse: takes no room
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "(2 گيگابايت)");
  EXPECT_FALSE(x.AppendRec(1, {{245, 0, 20}}, std::string(20, 'x')));
  // Slot 1 is still empty.
  TImpRecord rec;
  // `written` starts as true so the check shows ReadRec setting it to false.
  bool written = true;
  ASSERT_TRUE(x.ReadRec(1, rec, written));
  EXPECT_FALSE(written);
  ui.Expect(TMsgDlgType::mtError, "(2 گيگابايت)");
  // 300,000,000 slots of 10 bytes come to 3,000,000,000 bytes, more than 2^31, so the file is
  // refused when it is created.
  TAdminXMFMngr huge(dir / "huge.XMF", OneField(), 300000000, "");
  EXPECT_FALSE(huge.Ready());
}

}  // namespace
}  // namespace orv
