// Keeping the field definition tables: the field and sub-field dialogs' checks, the merge of
// proposed field lists, the choice of the incoming file.
#include <gtest/gtest.h>

#include "conversion_fixtures.h"
#include "fixtures.h"
#include "import/fdt_editor.h"
#include "import/xmf_file.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "text/display_text.h"

namespace orv {
namespace {

using test::FieldDef;

// Joins each sub-field's identifying character in stored order, so a whole sub-field set compares
// as one string; a field with the whole sub-field, A and B gives "@AB".
std::string Ids(const TImportFieldEntry& f) {
  std::string s;
  for (const TImportSubFieldEntry& sub : f.SubFields) s += static_cast<char>(sub.sf_Char);
  return s;
}

// Only the tag text and Latin name are set; every other dialog value keeps its default. The second
// case below relies on this, since its direction is never set.
TFieldValues NewField(const std::string& tag, const std::string& latin) {
  TFieldValues v;
  v.tag_text = tag;
  v.latin_name = latin;
  return v;
}

TEST(FieldDialog, ANewFieldGetsItsWholeSubField) {
  TFieldValues v = NewField("245", "Title");
  v.right_to_left = false;
  const TImportFieldEntry f = FieldFromValues(v);
  ASSERT_EQ(f.SubFields.size(), 1u);
  EXPECT_EQ(f.SubFields[0].sf_Char, '@');
  EXPECT_EQ(f.SubFields[0].sf_Name, "Title");
  EXPECT_EQ(f.SubFields[0].sf_Dir, 0);
  // The sub-field set is a bit mask indexed from '@', so the whole sub-field alone is bit 0,
  // giving 1. Bit 0 is also the last sub-field.
  EXPECT_EQ(f.fld_SubFieldSet, 1u);
  EXPECT_EQ(f.fld_LastSubField, '@');
  // A Persian name is stored with its mark, and the sub-field takes it.
  TFieldValues p = NewField("246", "");
  // There is no Latin name here, so the field and its whole sub-field take the marked Persian
  // name. The default direction puts the bit into the right-to-left set instead.
  p.persian_name = "عنوان";
  const TImportFieldEntry g = FieldFromValues(p);
  EXPECT_EQ(g.fld_Name, "~" + DisplayToServerText("عنوان"));
  EXPECT_EQ(g.SubFields[0].sf_Name, g.fld_Name);
  EXPECT_EQ(g.SubFields[0].sf_Dir, 1);  // a new field starts right to left
  EXPECT_EQ(g.fld_RightSubFieldSet, 1u);
}

// The table holds tag 100, named Author, and tag 245, named Title. Each case must raise exactly
// its message as an error dialog. The check returns true only when no message is expected.
TEST(FieldDialog, Checks) {
  TImpFieldTable table = {FieldDef(100, "@"), FieldDef(245, "@AB")};
  table[0].fld_Name = "Author";
  table[1].fld_Name = "Title";
  struct Case {
    TFieldValues v;
    int editing;
    const char* message;
  };
  // Returns a changed copy, so every whole-field case starts from the same values.
  auto with = [](TFieldValues v, auto change) {
    change(v);
    return v;
  };
  // A field whose contents go whole into one of its sub-fields, '@', A or B. The choice index
  // picks which one. Choice 4 names C, which is not in the list, and choice 0 names none.
  TFieldValues whole = NewField("500", "Note");
  whole.whole = true;
  whole.sub_fields = FieldDef(500, "@AB").SubFields;
  // Name duplicates match without regard to case: "AUTHOR" is refused against "Author". An editing
  // index of 1 exempts the table's own row 1, so keeping tag 245 and the name Title passes.
  const Case cases[] = {
      {NewField("", "x"), -1, "شماره فيلد وارد نشده است."},
      {NewField("0", "x"), -1, "شماره فيلد مناسبي وارد نشده است."},
      {NewField("10000", "x"), -1, "شماره فيلد مناسبي وارد نشده است."},
      {NewField("12", ""), -1, "فيلد بايد داراي نام باشد."},
      {NewField("245", "Other"), -1, "شماره فيلد تکراري است"},
      {NewField("300", "AUTHOR"), -1, "نام فيلد تکراري است"},
      {NewField("245", "Title"), 1, nullptr},  // itself
      {with(whole, [](auto& v) { v.whole_choice = 0; }), -1,
       "فيلد جزيي حاوي کل محتويات فيلد تعيين نشده است."},
      {with(whole, [](auto& v) { v.whole_choice = 4; }), -1, "هنوز در فهرست"},  // "C"
      {with(whole, [](auto& v) { v.whole_choice = 1; }), -1, nullptr},          // "*"
      {with(whole, [](auto& v) { v.whole_choice = 3; }), -1, nullptr},          // "B"
  };
  // A fresh scripted UI for each case keeps a queued message from leaking into the next case.
  for (const Case& c : cases) {
    test::ScriptedUI ui;
    if (c.message) ui.Expect(TMsgDlgType::mtError, c.message);
    EXPECT_EQ(CheckFieldValues(c.v, table, c.editing), c.message == nullptr)
        << (c.message ? c.message : c.v.tag_text);
  }
  // Choice 1 stores the whole sub-field character '@'.
  EXPECT_EQ(FieldFromValues(with(whole, [](auto& v) { v.whole_choice = 1; })).fld_WholeSubFieldChar,
            '@');
}

TEST(SubFieldList, OrderCountAndTheWholeSubField) {
  auto subs = [](const std::string& ids) { return FieldDef(1, ids).SubFields; };
  test::ScriptedUI ui;
  // The expected dialogs are queued in the order the calls below raise them. The order check fails
  // twice: once for the out-of-order list and once for the duplicate.
  ui.Expect(TMsgDlgType::mtError, "مرتب باشند")
      .Expect(TMsgDlgType::mtError, "مرتب باشند")
      .Expect(TMsgDlgType::mtError, "به حداکثر رسيده است")
      .Expect(TMsgDlgType::mtError, "قابل حذف نيست")
      .Expect(TMsgDlgType::mtError, "نام فيلد جزئيِ تعيين نشده است.");
  EXPECT_FALSE(CheckSubFieldOrder(subs("@BA")));
  EXPECT_TRUE(CheckSubFieldOrder(subs("@AB")));
  EXPECT_FALSE(CheckSubFieldOrder(subs("@AA")));
  // These 26 entries are '@' and A to Y; adding Z reaches 27, the most allowed. The whole
  // sub-field at row 0 can never be deleted, but Z at row 26 can.
  std::vector<TImportSubFieldEntry> all = subs("@ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_TRUE(CanAddSubField(all));  // the 27th
  all.push_back(subs("Z")[0]);
  EXPECT_FALSE(CanAddSubField(all));  // a 28th
  EXPECT_FALSE(CanDeleteSubField(all[0]));
  EXPECT_TRUE(CanDeleteSubField(all[26]));
  EXPECT_FALSE(CheckSubFieldValues({}));
  TSubFieldValues v;
  // Choice 3 yields 'C', and converting back gives 3 again.
  v.id_choice = 3;
  v.latin_name = "C name";
  const TImportSubFieldEntry s = SubFieldFromValues(v);
  EXPECT_EQ(s.sf_Char, 'C');
  EXPECT_EQ(ValuesFromSubField(s).id_choice, 3);
  TImportFieldEntry f = FieldDef(1, "@AZ");
  // The set's text shows the whole sub-field '@' as '*'.
  EXPECT_EQ(SubFieldSetText(f), "*AZ");
}

// The sub-field list's Delete and the field editor's copy from another table, as the windows
// and the console both run them.
TEST(FieldEditor, DeletesSubFieldsAndCopiesAnotherTable) {
  // Deleting asks for confirmation first. No leaves the list as it is. Yes on row 0 still fails,
  // because '@' cannot be deleted. An out-of-range row returns false without any dialog. Yes on
  // row 1 removes A, leaving '@' and B.
  test::ScriptedUI ui;
  std::vector<TImportSubFieldEntry> subs = FieldDef(1, "@AB").SubFields;
  ui.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف رکورد تحت مکاننما", mrNo);
  EXPECT_FALSE(DeleteSubField(subs, 2));
  ui.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف رکورد تحت مکاننما", mrYes)
      .Expect(TMsgDlgType::mtError, "قابل حذف نيست");
  EXPECT_FALSE(DeleteSubField(subs, 0));
  EXPECT_FALSE(DeleteSubField(subs, 3));  // no such row: nothing asked
  ASSERT_EQ(subs.size(), 3u);
  ui.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف رکورد تحت مکاننما", mrYes);
  EXPECT_TRUE(DeleteSubField(subs, 1));
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[1].sf_Char, 'B');

  // Tables 1 and 2 are written into the same folder. Copying table 2 into the loaded table 1
  // merges field 245 to "@AB" and takes table 2's direction. It also adds field 100 and marks the
  // editor unsaved. Table 3 was never written, so copying it fails and changes nothing.
  test::TempDir dir;
  test::WriteDefs(dir.path(), 1, {FieldDef(245, "@A")}, {});
  test::WriteDefs(dir.path(), 2, {FieldDef(245, "@B", 1), FieldDef(100, "@")}, {});
  TImpFDTMngr mngr(dir.path());
  TFDTFieldsEditor editor(mngr, 1);
  ASSERT_TRUE(editor.Load());
  ASSERT_TRUE(editor.CopyFrom(2));
  EXPECT_FALSE(editor.Saved());
  ASSERT_EQ(editor.Fields().size(), 2u);
  EXPECT_EQ(Ids(editor.Fields()[0]), "@AB");
  EXPECT_EQ(editor.Fields()[0].fld_Dir, 1);  // the other table's settings win
  EXPECT_EQ(editor.Fields()[1].fld_Tag, 100);
  ui.Expect(TMsgDlgType::mtError, "امکان خواندن از جدول مورد نظر وجود ندارد.");
  EXPECT_FALSE(editor.CopyFrom(3));
  EXPECT_EQ(editor.Fields().size(), 2u);
}

TEST(FieldList, MergeAndSort) {
  TImpFieldTable table = {FieldDef(300, "@A", 1), FieldDef(100, "@"), FieldDef(200, "@B")};
  const TImpFieldTable before = table;
  // Merging a table's definitions into itself must change nothing. Comparing the encoded file form
  // checks every stored member at once.
  MergeFieldList(table, before, TMergeSource::kDefinitions);
  ASSERT_EQ(table.size(), before.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(EncodeTableFile({table[i]}), EncodeTableFile({before[i]}));
  }
  SortFieldsByTag(table);
  EXPECT_EQ(table[0].fld_Tag, 100);
  EXPECT_EQ(table[1].fld_Tag, 200);
  EXPECT_EQ(table[2].fld_Tag, 300);

  // A survey: the table's own definitions stay, the sub-fields become the union.
  TImportFieldEntry surveyed = FieldDef(300, "@AC", 0);
  surveyed.fld_Repeatable = 1;
  surveyed.SubFields[1].sf_Name = "from the survey";
  TImpFieldTable a = table;
  MergeFieldList(a, {surveyed, FieldDef(400, "@")}, TMergeSource::kSurvey);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(Ids(a[2]), "@AC");
  EXPECT_EQ(a[2].SubFields[1].sf_Name, "Sub A");
  EXPECT_EQ(a[2].fld_Dir, 1);
  EXPECT_EQ(a[2].fld_Repeatable, 1);
  EXPECT_EQ(a[2].fld_SubFieldSet, 0b1011u);
  EXPECT_EQ(a[2].fld_LastSubField, 'C');
  // An exchange file or another table: its definitions win.
  TImpFieldTable b = table;
  MergeFieldList(b, {surveyed}, TMergeSource::kDefinitions);
  EXPECT_EQ(b[2].SubFields[1].sf_Name, "from the survey");
  EXPECT_EQ(b[2].fld_Dir, 0);
  // Never more than 500 fields.
  TImpFieldTable full;
  for (uint16_t t = 1; t <= 500; ++t) full.push_back(FieldDef(t, "@"));
  // The table already holds 500 fields, so the new tag 600 is not added.
  MergeFieldList(full, {FieldDef(600, "@"), FieldDef(3, "@A")}, TMergeSource::kSurvey);
  EXPECT_EQ(full.size(), 500u);
}

// Returns preset answers. The file-select dialog always accepts and replaces the values with the
// preset ones.
class FakeListHost : public TFieldListHost {
 public:
  std::optional<TIncomingKind> kind;
  std::optional<std::string> exchange;
  TFileSelectValues select;
  std::optional<TIncomingKind> AskIncomingKind() override { return kind; }
  std::optional<std::string> AskExchangeFile() override { return exchange; }
  bool AskFileSelect(TIncomingKind, TFileSelectValues& values) override {
    values = select;
    return true;
  }
};

TEST(FieldList, ProposedFromIncomingFiles) {
  test::TempDir dir;
  // Field 245 holds sub-fields a and b after 0x1F separators, and tag 650 occurs twice in one
  // record.
  test::WriteFile(dir / "in.iso", test::IsoRecord({{245,
                                                    "T\x1F"
                                                    "aA\x1F"
                                                    "bB"},
                                                   {650, "x"},
                                                   {650, "y"}}));
  FakeListHost host;
  host.kind = TIncomingKind::kIso;
  host.select.path = dir / "in.iso";
  host.select.main_fields_only = true;
  auto p = ProposeFieldList(host);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->source, TMergeSource::kSurvey);
  ASSERT_EQ(p->fields.size(), 2u);
  // Tag 650 appears twice in the record, so the proposal marks it repeatable.
  EXPECT_EQ(Ids(p->fields[0]), "@");  // main fields only: "*" alone
  EXPECT_TRUE(p->fields[1].fld_Repeatable);
  EXPECT_EQ(LastFileSelectValues().path, dir / "in.iso");  // remembered

  host.select.main_fields_only = false;
  host.select.separator = 0x1F;
  // With the separator given, the lowercase codes a and b become sub-fields A and B.
  p = ProposeFieldList(host);
  ASSERT_TRUE(p);
  EXPECT_EQ(Ids(p->fields[0]), "@AB");

  // An exchange file gives its field table, whose definitions win.
  {
    // The writer lives only inside this block, before the file is read back. It is given one field
    // table, a record count of 12 and a description.
    TAdminXMFMngr x(dir / "f.XMF", {FieldDef(700, "@A", 1)}, 12, DisplayToServerText("شرح"));
    ASSERT_TRUE(x.Ready());
  }
  host.kind = TIncomingKind::kExchange;
  host.exchange = dir / "f.XMF";
  p = ProposeFieldList(host);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->source, TMergeSource::kDefinitions);
  ASSERT_EQ(p->fields.size(), 1u);
  EXPECT_EQ(p->fields[0].fld_Tag, 700);
  const std::string preview = ExchangeFilePreview(dir / "f.XMF");
  EXPECT_NE(preview.find("  File Name: f.XMF"), std::string::npos);
  EXPECT_NE(preview.find("  Record Count: 12"), std::string::npos);
  EXPECT_NE(preview.find("    شرح"), std::string::npos) << preview;
  // A four-byte file and a missing file each give their own message in place of a preview.
  test::WriteFile(dir / "short.XMF", "TIMU");
  EXPECT_EQ(ExchangeFilePreview(dir / "short.XMF"), "فايل مورد نظر قابل فراخواني نميباشد");
  EXPECT_EQ(ExchangeFilePreview(dir / "none.XMF"), "دستيابي به اين فايل ممکن نميباشد");
}

TEST(FieldList, FileSelectChecks) {
  test::ScriptedUI ui;
  ui.Expect(TMsgDlgType::mtError, "فايل وارده تعيين نشده است.")
      .Expect(TMsgDlgType::mtConfirmation, "نيازي به", mrNo)
      .Expect(TMsgDlgType::mtConfirmation, "نيازي به", mrYes)
      .Expect(TMsgDlgType::mtError, "تعيين نشده است.");
  // An empty path is refused. With a path and the '^' separator under the default main-fields-only
  // choice, a confirmation is asked: No refuses and Yes accepts. Asking for sub-fields with a
  // space as the separator is refused.
  TFileSelectValues v;
  EXPECT_FALSE(CheckFileSelectValues(v));
  v.path = "x.iso";
  v.separator = '^';
  EXPECT_FALSE(CheckFileSelectValues(v));
  EXPECT_TRUE(CheckFileSelectValues(v));
  v.main_fields_only = false;
  v.separator = ' ';
  EXPECT_FALSE(CheckFileSelectValues(v));
}

}  // namespace
}  // namespace orv
