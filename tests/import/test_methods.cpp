// The conversion method files and the values of their editor.
#include <gtest/gtest.h>

#include <filesystem>

#include "conversion_fixtures.h"
#include "fixtures.h"
#include "import/imp_methods.h"
#include "import/method_list.h"
#include "platform/files.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// Returns the whole file as a string, or an empty string when it can't be read, so a size check on
// a missing file fails instead of throwing.
std::string FileBytes(const std::string& path) {
  std::error_code ec;
  auto data = platform::ReadWholeFile(path, ec);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

// Each manager created on an empty folder writes its file with a header slot only: the header
// text, one 0x1A byte, then zeros up to the size of one record of that kind, 116 bytes for tagged
// text and 89 for ISO and DBF.
TEST(MethodFiles, CreatedWithTheirHeaderOnly) {
  test::TempDir dir;
  struct Case {
    TMethodKind kind;
    const char* file;
    size_t size;
    const char* header;
  } cases[] = {
      {TMethodKind::kTagged, "TAGTEXT.DEF", 116, "TIMU Tagged Format Text Files Definiton File"},
      {TMethodKind::kIso, "ISO.DEF", 89, "TIMU ISO 2709 Import Files Definiton File"},
      {TMethodKind::kDbf, "DBF.DEF", 89, "TIMU DBF Import Files Definiton File"},
  };
  for (const Case& c : cases) {
    TImpDefMngr m(c.kind, dir.path());
    ASSERT_TRUE(m.Ready());
    EXPECT_EQ(m.Count(), 0);
    const std::string bytes = FileBytes(dir / c.file);
    ASSERT_EQ(bytes.size(), c.size) << c.file;
    const std::string header = c.header;
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_EQ(bytes[header.size()], '\x1A');
    // The padding after the 0x1A byte must be zeros up to the end of the slot.
    EXPECT_EQ(bytes.find_first_not_of('\0', header.size() + 1), std::string::npos);
  }
}

TEST(MethodFiles, RecordsByteForByte) {
  test::TempDir dir;
  TImpIsoDefMngr iso(dir.path());
  ASSERT_TRUE(iso.Insert(1, test::IsoMethod(7, 0x1234, 0x1F, 3, 1, 4)));
  // Skipping the 89-byte header slot leaves exactly the one inserted record.
  const std::string r = FileBytes(dir / "ISO.DEF").substr(89);
  ASSERT_EQ(r.size(), 89u);
  // The method number 7 comes first as two bytes, low byte first.
  EXPECT_EQ(r.substr(0, 2), std::string("\x07\x00", 2));
  EXPECT_EQ(r[2], 8);  // "Method 7"
  // The name follows its length byte in a 60-byte area, so the settings start at offset 3 + 60 =
  // 63.
  EXPECT_EQ(r.substr(3, 8), "Method 7");
  // The four one-byte arguments come in order, then 0x1234 stored low byte first as 34 12; the
  // rest of the record stays zero.
  EXPECT_EQ(r.substr(63, 6), std::string("\x1F\x03\x01\x04\x34\x12", 6));
  EXPECT_EQ(r.find_first_not_of('\0', 69), std::string::npos);

  TImpTxtDefMngr txt(dir.path());
  TConvMethod t = test::TaggedMethod(9, 3, "*** ", '$');
  // 0x0102 is expected at offset 63 as the bytes 02 01.
  t.text.HeaderField = 0x0102;
  ASSERT_TRUE(txt.Insert(1, t));
  const std::string q = FileBytes(dir / "TAGTEXT.DEF").substr(116);
  ASSERT_EQ(q.size(), 116u);
  EXPECT_EQ(q.substr(63, 2), "\x02\x01");
  // The header start is a length byte and room for 20 characters, so the next settings begin at 65
  // + 1 + 20 = 86.
  EXPECT_EQ(q.substr(65, 5), std::string("\x04*** ", 5));
  EXPECT_EQ(q.substr(86, 10), std::string("\x01\x01\x03\x05$\x00\x00\x00\x03\x00", 10));
  TConvMethod back;
  ASSERT_TRUE(txt.Read(1, back));
  // Reading the record back and encoding it again must give the same bytes as the method that was
  // inserted.
  EXPECT_EQ(EncodeMethod(back), EncodeMethod(t));
}

TEST(MethodFiles, InsertModifyDeleteAndRanges) {
  test::TempDir dir;
  TImpDBFDefMngr m(dir.path());
  // Positions are 1-based; inserting at Count() + 1 appends, so methods 1, 2, 3 lie in that order.
  for (uint16_t n : {1, 2, 3}) ASSERT_TRUE(m.Insert(m.Count() + 1, test::IsoMethod(n, 1)));
  ASSERT_TRUE(m.Delete(2));
  auto all = m.ReadAll();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].Number(), 1);
  EXPECT_EQ((*all)[1].Number(), 3);
  // A deleted record is taken out of the file, not blanked: the header slot and two records
  // remain.
  EXPECT_EQ(FileBytes(dir / "DBF.DEF").size(), 3u * 89);
  ASSERT_TRUE(m.Insert(1, test::IsoMethod(9, 1)));  // before the first
  // Position 3 now holds method 3, which is replaced by method 4 with table 2.
  ASSERT_TRUE(m.Modify(3, test::IsoMethod(4, 2)));
  all = m.ReadAll();
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0].Number(), 9);
  EXPECT_EQ((*all)[2].Number(), 4);
  EXPECT_EQ((*all)[2].FieldTable(), 2);

  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "Pos out of range in \"TImpDBFDefMngr.InsDBFDef\".")
      .Expect(TMsgDlgType::mtError, "Pos out of range in \"TImpDBFDefMngr.ModifyDBFDef\".")
      .Expect(TMsgDlgType::mtError, "Pos out of range in \"TImpDBFDefMngr.DelDBFDef\".")
      .Expect(TMsgDlgType::mtError, "Pos out of range in \"TImpDBFDefMngr.DelDBFDef\".");
  // With three records, Insert accepts positions 1 to 4 and Modify and Delete 1 to 3, so each of
  // these is refused with its message and the count stays 3.
  EXPECT_FALSE(m.Insert(5, test::IsoMethod(5, 1)));
  EXPECT_FALSE(m.Modify(4, test::IsoMethod(5, 1)));
  EXPECT_FALSE(m.Delete(0));
  EXPECT_FALSE(m.Delete(4));
  TConvMethod none;
  EXPECT_FALSE(m.Read(4, none));  // no message for DBF
  EXPECT_EQ(m.Count(), 3);
}

TEST(MethodFiles, DamagedFilesStayReadable) {
  test::TempDir dir;
  // A file with a stray tail: whole records are read, the tail goes with the next change.
  std::string bytes = MethodFileHeader(TMethodKind::kIso) + EncodeMethod(test::IsoMethod(5, 1));
  test::WriteFile(dir / "ISO.DEF", bytes + "tail");
  TImpIsoDefMngr m(dir.path());
  // Only the whole 89-byte record after the header counts; the four stray bytes are not a record.
  EXPECT_EQ(m.Count(), 1);
  ASSERT_TRUE(m.Insert(2, test::IsoMethod(6, 1)));
  // Header, old record and new record: the stray tail is gone.
  EXPECT_EQ(FileBytes(dir / "ISO.DEF").size(), 3u * 89);
  // A name length byte above 60 is read as 60.
  std::string r = EncodeMethod(test::IsoMethod(5, 1));
  // Byte 2 of a record is the name length.
  r[2] = static_cast<char>(250);
  EXPECT_EQ(DecodeMethod(TMethodKind::kIso, r).Name().size(), 60u);
}

TEST(MethodEditor, ValuesToTheRecordAndBack) {
  TMethodEditValues v;
  EXPECT_EQ(v.standard, 1);   // Iran System preselected
  EXPECT_EQ(v.direction, 1);  // by the fields preselected
  v.number_text = "12";
  v.persian_name = "روش";
  v.latin_name = "lost";
  v.separator = '$';
  v.table = 3;
  v.tag_column_text = "300";
  v.tag_width_text = "3";
  v.content_column_text = "5";
  v.header_start = "*** start text longer than twenty";
  v.direction = 6;
  TConvMethod m = MethodFromValues(TMethodKind::kTagged, v);
  EXPECT_EQ(m.text.Number, 12);
  // The Latin name "lost" is dropped when a Persian name is given, as the values read back show.
  EXPECT_EQ(m.text.Name[0], '~');   // the Persian name wins
  // 300 is 0x12C; keeping one byte gives 0x2C, which is 44.
  EXPECT_EQ(m.text.TagColumn, 44);  // 300's low byte
  // The header start is cut to its 20-character limit.
  EXPECT_EQ(m.text.HeaderStart[0], 20);
  // The stored standard is the choice minus one, so choice 1 becomes 0.
  EXPECT_EQ(m.text.Standard, 0);
  // Direction choice 6 is stored as two values, and ValuesFromMethod joins them back to 6.
  EXPECT_EQ(m.text.DirByContent, 1);
  EXPECT_EQ(m.text.ContentKind, 4);
  EXPECT_EQ(m.text.FieldTable, 3);
  const TMethodEditValues back = ValuesFromMethod(m);
  EXPECT_EQ(back.persian_name, "روش");
  EXPECT_EQ(back.latin_name, "");
  EXPECT_EQ(back.direction, 6);
  EXPECT_EQ(back.standard, 1);

  v.standard = 0;  // nothing chosen
  // With no choice, 0 minus one wraps in the stored byte to 255.
  EXPECT_EQ(MethodFromValues(TMethodKind::kIso, v).iso.Standard, 255);
  EXPECT_EQ(SeparatorChoices().size(), 256u);
  // One entry per byte value; entry 36 shows the number and the character 36, which is '$'.
  EXPECT_EQ(SeparatorChoices()[36], "#  36    $");
}

TEST(MethodEditor, Checks) {
  TMethodEditValues v;
  v.number_text = "5";
  v.latin_name = "ISO";
  v.table = 1;
  // The method numbers already in use.
  const std::vector<uint16_t> numbers = {5, 6};
  struct Case {
    TMethodEditValues values;
    // The number of the method being edited, 0 for a new method.
    uint16_t original;
    const char* message;  // nullptr: accepted
  };
  auto with = [&](auto change) {
    TMethodEditValues c = v;
    change(c);
    return c;
  };
  // With original 5, number 5 passes though it is in use, while with original 0 it is a duplicate;
  // 70000 is beyond 16 bits, and 255 is the most a one-byte count holds.
  const Case cases[] = {
      {v, 5, nullptr},  // its own number again is no duplicate
      {v, 0, "شماره روش تبديل تکراري است."},
      {with([](auto& c) { c.table = -1; }), 5, "جدول تعريف فيلد تعريف نشده است."},
      {with([](auto& c) { c.latin_name = " "; }), 5, "نام روش تبديل وارد نشده است."},
      {with([](auto& c) { c.number_text = "x1"; }), 5, "'x1' is not a valid integer value"},
      {with([](auto& c) { c.number_text = "70000"; }), 0, "شماره روش تبديل مناسب نيست."},
      {with([](auto& c) { c.number_text = "7"; }), 0, nullptr},
      // A tagged text's count or column kept in one byte: beyond it, refused with the limit.
      {with([](auto& c) { c.tag_column_text = "300"; }), 5, "عدد 300 قابل نگهداري نيست: حداکثر 255"},
      {with([](auto& c) { c.content_column_text = "256"; }), 5,
       "عدد 256 قابل نگهداري نيست: حداکثر 255"},
      {with([](auto& c) { c.header_lines_text = "-1"; }), 5, "عدد -1 قابل نگهداري نيست: حداکثر 255"},
      {with([](auto& c) { c.tag_width_text = "255"; }), 5, nullptr},
  };
  for (const Case& c : cases) {
    test::ScriptedUI ui;
    if (c.message) ui.Expect(TMsgDlgType::mtError, c.message);
    // CheckMethodValues must return true only for the cases without a message; each failing case
    // sets up its one expected error dialog first.
    EXPECT_EQ(CheckMethodValues(c.values, c.original, numbers), c.message == nullptr)
        << (c.message ? c.message : "accepted");
  }
}

}  // namespace
}  // namespace orv
