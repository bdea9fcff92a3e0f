// orvane-cli's commands that edit the import definitions (conversion methods, field
// definition tables, their fields and sub-fields): the real program against the real
// tavisk-server, the files read back from the server's IMPFDT folder.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <filesystem>

#include "conversion_fixtures.h"
#include "fixtures.h"
#include "import/fdt_file.h"
#include "import/imp_methods.h"
#include "support/cli_fixture.h"
#include "support/sample_data.h"
#include "support/scripted_ui.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class DefinitionCommandsTest : public CliServerTest {
 protected:
  // The trailing slash lets callers append a file name such as "ISO.DEF" or "IFDT0012.DEF"
  // directly.
  static std::string Impfdt() { return ServerRoot() + "/install/IMPFDT/"; }

  void SetUp() override {
    // The base setup runs first; the folder cleanup below relies on ServerRoot() being ready by
    // then.
    CliServerTest::SetUp();
    // Every test starts from an empty IMPFDT folder.
    fs::remove_all(Impfdt());
    // remove_all followed by create_directories leaves an existing, empty IMPFDT folder whether or
    // not an earlier test left tables or methods in it.
    fs::create_directories(Impfdt());
  }

  // Runs `import ARGS... SERVER-less` with the server put in after the first two words.
  ChildResult Import(std::vector<std::string> args) {
    // The order matters: the address goes in at index 2 before "import" is put in front, so
    // {"methods","add","iso","5"} becomes {"import","methods","add",ADDRESS,"iso","5"}. args needs
    // at least two words.
    args.insert(args.begin() + 2, Address());
    args.insert(args.begin(), "import");
    return RunAsAdmin(args);
  }

  // The table of `code` as the server's folder holds it.
  static TImpFieldTable TableOnServer(uint16_t code, TImpFDTDirEntry* entry_out = nullptr) {
    // Messages raised while the manager opens or loads go through this ScriptedUI, which is given
    // no expectations here.
    ScriptedUI ui;
    TImpFDTMngr m(Impfdt());
    TImpFDTDirEntry entry;
    TImpFieldTable fields;
    // FindCode gives a 1-based position, with 0 for an unknown code. LoadFDT takes that position,
    // not the code.
    const int position = m.FindCode(code);
    EXPECT_NE(position, 0) << "no table " << code;
    // On an unknown code the test is marked failed, and the caller gets an empty table and a
    // default entry.
    if (position != 0) {
      EXPECT_TRUE(m.LoadFDT(position, entry, fields));
    }
    if (entry_out) *entry_out = entry;
    return fields;
  }

  // A command that must fail. In the cases below, exit 2 goes with bad or missing options and exit
  // 1 goes with definitions the program refuses.
  struct Refusal {
    std::vector<std::string> args;
    int exit;
    std::string says;  // a part of standard error
  };
  void ExpectRefusals(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
      std::string line;
      // The joined command line is used only to label a failure.
      for (const std::string& a : c.args) line += a + " ";
      ChildResult r = Import(c.args);
      EXPECT_EQ(r.exit_code, c.exit) << line << "\n" << r.err;
      // find of an empty `says` always matches, so a case whose text is "" checks the exit code
      // alone.
      EXPECT_NE(r.err.find(c.says), std::string::npos) << line << "\n" << r.err;
    }
  }
};

TEST_F(DefinitionCommandsTest, MethodsAddEditDelete) {
  // Table 3 must exist first, because a method naming an unknown table is refused.
  ASSERT_EQ(Import({"tables", "add", "3", "--name-en", "Books"}).exit_code, 0);
  // The separator is given in hex and read back as 31; the standard is given as utf-8 and reported
  // as "UTF-8".
  ChildResult r = Import({"methods", "add", "iso", "5", "--table", "3", "--name", "مارک",
                          "--separator", "0x1F", "--standard", "utf-8", "--direction", "cds-isis",
                          "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject m = Json(r);
  EXPECT_EQ(m["number"].toInt(), 5);
  EXPECT_EQ(m["name"].toString(), QStringLiteral("مارک"));
  EXPECT_EQ(m["table"].toInt(), 3);
  EXPECT_EQ(m["separator"].toInt(), 0x1F);
  EXPECT_EQ(m["standard"].toString(), "UTF-8");
  ASSERT_EQ(Import({"methods", "add", "iso", "6", "--table", "3", "--name", "Second"}).exit_code,
            0);
  r = Import({"methods", "add", "tagged", "1", "--table", "3", "--name", "Lines", "--start-text",
              "***", "--tag-column", "2", "--tag-width", "3", "--content-column", "6", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["start_text"].toString(), "***");
  EXPECT_EQ(Json(r)["content_column"].toInt(), 6);
  // Adding iso 5, iso 6 and tagged 1 gives 3 x 89 bytes in ISO.DEF, so the tagged method is stored
  // in the same file as the ISO ones.
  EXPECT_EQ(fs::file_size(Impfdt() + "ISO.DEF"), 3u * 89);

  // What is not given stays; a new number is the method's handle from then on.
  r = Import({"methods", "edit", "iso", "5", "--number", "7", "--direction", "field", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["number"].toInt(), 7);
  EXPECT_EQ(Json(r)["name"].toString(), QStringLiteral("مارک"));
  EXPECT_EQ(Json(r)["standard"].toString(), "UTF-8");
  {
    ScriptedUI ui;
    // Position 1 is the first method added (iso 5), now renumbered to 7.
    TImpDefMngr iso(TMethodKind::kIso, Impfdt());
    TConvMethod read;
    ASSERT_TRUE(iso.Read(1, read));
    EXPECT_EQ(read.Number(), 7);
    // The stored codes are 0 for --direction field and 3 for --standard utf-8; the edit kept the
    // standard it was not given.
    EXPECT_EQ(read.iso.DirByContent, 0);
    EXPECT_EQ(read.iso.Standard, 3);
  }

  // Deleting asks first: without --yes nothing goes.
  EXPECT_EQ(Import({"methods", "delete", "iso", "7"}).exit_code, 1);
  // The refused delete left all three 89-byte records in place.
  EXPECT_EQ(fs::file_size(Impfdt() + "ISO.DEF"), 3u * 89);
  r = Import({"methods", "delete", "iso", "7", "--yes"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(fs::file_size(Impfdt() + "ISO.DEF"), 2u * 89);
  r = RunAsAdmin({"import", "methods", "list", Address(), "iso", "--json"});
  // The file still holds two records, yet only one is listed: the tagged method 1 shares ISO.DEF
  // but is not of the iso kind.
  ASSERT_EQ(Json(r)["methods"].toArray().size(), 1);
  EXPECT_EQ(Json(r)["methods"].toArray()[0].toObject()["number"].toInt(), 6);

  // 61 characters is one over the 60 allowed for a method name.
  const std::string long_name(61, 'x');
  // The cases run in order and share state. After "edit iso 6 --number 1" succeeds, that method is
  // iso 1, and the last case edits it under that number. A method's number is checked only against
  // methods of its own kind.
  ExpectRefusals({
      {{"methods", "add", "iso", "8", "--table", "99", "--name", "X"}, 1,
       "no field definition table with code 99"},
      {{"methods", "add", "iso", "6", "--table", "3", "--name", "X"}, 1,
       "شماره روش تبديل تکراري است."},
      {{"methods", "add", "iso", "8", "--table", "3"}, 1, "نام روش تبديل وارد نشده است."},
      {{"methods", "add", "iso", "8", "--table", "3", "--name", long_name}, 1, "at most 60"},
      {{"methods", "add", "tagged", "8", "--table", "3", "--name", "X", "--start-text",
        std::string(21, '*')},
       1, "at most 20"},
      {{"methods", "add", "tagged", "8", "--table", "3", "--name", "X", "--tag-column", "300"}, 2,
       "from 0 to 255"},
      {{"methods", "add", "iso", "8", "--table", "3", "--name", "X", "--tag-column", "2"}, 2,
       "tagged text methods only"},
      {{"methods", "add", "iso", "8", "--table", "3", "--name", "X", "--standard", "latin"}, 2,
       "iran-system|sayeh|paniz|utf-8"},
      {{"methods", "add", "iso", "8", "--name", "X"}, 2, "--table"},
      {{"methods", "add", "iso", "70000", "--table", "3", "--name", "X"}, 2, "65535"},
      {{"methods", "edit", "dbf", "6", "--name", "Y"}, 1, "no dbf conversion method numbered 6"},
      {{"methods", "edit", "iso", "6", "--number", "1"}, 0, ""},  // the tagged method's number
      {{"methods", "edit", "iso", "1", "--table", "4"}, 1, "no field definition table with code 4"},
  });
  // None of the refusals added or removed a record; the renumbering rewrote its record in place.
  EXPECT_EQ(fs::file_size(Impfdt() + "ISO.DEF"), 2u * 89);
}

TEST_F(DefinitionCommandsTest, TablesFieldsAndSubFields) {
  ChildResult r = Import({"tables", "add", "12", "--name", "کتابها", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["name"].toString(), QStringLiteral("کتابها"));
  EXPECT_TRUE(Json(r)["fields"].toArray().isEmpty());
  // The table code is padded to four digits in the file name.
  EXPECT_TRUE(fs::exists(Impfdt() + "IFDT0012.DEF"));

  // --flag takes name=on|off. The new field starts with one sub-field, the "*" one.
  r = Import({"fields", "add", "12", "245", "--name-en", "Title", "--ltr", "--flag",
              "repeatable=on", "--flag", "sub9-as-a=on", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["field"].toObject()["subfields"].toArray().size(), 1);  // its "*"
  EXPECT_TRUE(Json(r)["field"].toObject()["sub9_as_a"].toBool());
  ASSERT_EQ(Import({"fields", "add", "12", "100", "--name", "پديدآور"}).exit_code, 0);
  // The sub-field is given as lowercase "b" and later edited as "B", so identifiers are stored in
  // uppercase.
  ASSERT_EQ(Import({"subfields", "add", "12", "245", "b", "--name-en", "Rest"}).exit_code, 0);
  // A is added after b but ends up before it, because sub-fields are kept in identifier order.
  ASSERT_EQ(Import({"subfields", "add", "12", "245", "A", "--name-en", "Main", "--rtl"}).exit_code,
            0);
  ASSERT_EQ(Import({"subfields", "edit", "12", "245", "B", "--id", "C"}).exit_code, 0);
  // C, the renamed b, becomes the sub-field that gathers the whole content. Turning sub9-as-a off
  // clears the flag, so fld_Flags reads 0 below.
  r = Import({"fields", "edit", "12", "245", "--whole", "C", "--flag", "sub9-as-a=off"});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // Field 245 was added first, so it is at index 0.
  TImportFieldEntry title = TableOnServer(12)[0];
  EXPECT_EQ(title.fld_Tag, 245);
  EXPECT_EQ(title.fld_Name, "Title");
  EXPECT_EQ(title.fld_Repeatable, 1);
  // --ltr is stored as fld_Dir 0.
  EXPECT_EQ(title.fld_Dir, 0);
  EXPECT_EQ(title.fld_Flags, 0);
  EXPECT_EQ(title.fld_MakeWholeSubField, 1);
  EXPECT_EQ(title.fld_WholeSubFieldChar, 'C');
  // The "*" sub-field is stored with the identifier '@'.
  ASSERT_EQ(title.SubFields.size(), 3u);  // in the order of identifiers: @, A, C
  EXPECT_EQ(title.SubFields[0].sf_Char, '@');
  EXPECT_EQ(title.SubFields[1].sf_Char, 'A');
  EXPECT_EQ(title.SubFields[2].sf_Char, 'C');
  EXPECT_EQ(title.SubFields[2].sf_Name, "Rest");
  // Each identifier sets bit (id - '@'): @ gives 1, A gives 2, and C gives 8, because C - @ = 3.
  EXPECT_EQ(title.fld_SubFieldSet, 1u | 2u | 8u);
  EXPECT_EQ(title.fld_RightSubFieldSet, 2u);  // A only: the field is left to right
  EXPECT_EQ(title.fld_LastSubField, 'C');

  // Sorting, renaming the table, deleting a field: the rest stays.
  ASSERT_EQ(Import({"fields", "sort", "12"}).exit_code, 0);
  r = Import({"tables", "edit", "12", "--name-en", "Books", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonArray fields = Json(r)["fields"].toArray();
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0].toObject()["tag"].toInt(), 100);
  EXPECT_EQ(fields[1].toObject()["whole_subfield"].toString(), "C");
  EXPECT_EQ(Import({"fields", "delete", "12", "100"}).exit_code, 1);  // asks first
  // The refused delete left both fields.
  ASSERT_EQ(TableOnServer(12).size(), 2u);
  ASSERT_EQ(Import({"fields", "delete", "12", "100", "--yes"}).exit_code, 0);
  TImpFDTDirEntry entry;
  ASSERT_EQ(TableOnServer(12, &entry).size(), 1u);
  // The entry carries the name set by "tables edit".
  EXPECT_EQ(entry.name, "Books");

  // A field already holding all 27 sub-fields, written beside.
  {
    ScriptedUI ui;
    // Table 20 is written straight into the folder rather than through the program. Its field 1
    // holds all 27 identifiers from @ to Z, so one more sub-field is refused.
    WriteDefs(Impfdt(), 20, {FieldDef(1, "@ABCDEFGHIJKLMNOPQRSTUVWXYZ")}, {});
  }
  // 31 characters is one over the 30 allowed for a field name.
  const std::string long_name(31, 'x');
  // Adding A a second time is refused by the ascending-order rule, not by a separate duplicate
  // check; renaming A to C is refused the same way. Code 13 must never be created by these cases,
  // as checked below.
  ExpectRefusals({
      {{"tables", "add", "12", "--name", "Again"}, 1, "کد درج شده تکراري ميباشد."},
      {{"tables", "add", "13"}, 2, "--name"},
      {{"tables", "add", "13", "--name-en", std::string(61, 'x')}, 1, "at most 60"},
      {{"tables", "add", "13", "--name-en", "Книга"}, 1, "code page 1256"},
      {{"tables", "add", "0", "--name", "Zero"}, 2, "from 1 to 65535"},
      {{"tables", "edit", "99", "--name", "X"}, 1, "no field definition table with code 99"},
      {{"fields", "add", "12", "245", "--name", "Other"}, 1, "شماره فيلد تکراري است"},
      {{"fields", "add", "12", "300", "--name", "Title"}, 1, "نام فيلد تکراري است"},
      {{"fields", "add", "12", "300"}, 1, "فيلد بايد داراي نام باشد."},
      {{"fields", "add", "12", "10000", "--name", "X"}, 2, "from 1 to 9999"},
      {{"fields", "add", "12", "300", "--name", long_name}, 1, "at most 30"},
      {{"fields", "add", "12", "300", "--name", "X", "--whole", "Q"}, 1,
       "فيلد جزيي حاوي کل محتويات فيلد هنوز در فهرست فيلدهاي جزيي تعريف نشده است."},
      {{"fields", "add", "12", "300", "--name", "X", "--flag", "loud=on"}, 2, "--flag"},
      {{"fields", "add", "12", "300", "--name", "X", "--rtl", "--ltr"}, 2, "--rtl"},
      {{"fields", "edit", "12", "999", "--name", "X"}, 1, "has no field 999"},
      {{"subfields", "add", "12", "245", "A", "--name", "Twice"}, 1,
       "فيلدهاي جزيي بايد بر حسب \"حروف مشخصه\" مرتب باشند."},
      {{"subfields", "add", "12", "245", "D"}, 1, "نام فيلد جزئيِ تعيين نشده است."},
      {{"subfields", "add", "12", "245", "7", "--name", "X"}, 2, "* or a letter"},
      {{"subfields", "add", "20", "1", "A", "--name", "X"}, 1,
       "تعداد فيلدهاي جزئي اين فيلد به حداکثر رسيده است."},
      {{"subfields", "edit", "12", "245", "A", "--id", "C"}, 1, "مرتب باشند."},
      {{"subfields", "delete", "12", "245", "*", "--yes"}, 1, "اين فيلد جزيي قابل حذف نيست."},
      // The field gathers its whole content in C: C stays while the field names it.
      {{"subfields", "delete", "12", "245", "C", "--yes"}, 1, "هنوز در فهرست فيلدهاي جزيي"},
      {{"subfields", "delete", "12", "245", "Z", "--yes"}, 1, "has no sub-field Z"},
      {{"fields", "copy-from", "12", "77"}, 1, "no field definition table with code 77"},
  });
  // Still @, A and C: no refusal touched field 245.
  EXPECT_EQ(TableOnServer(12)[0].SubFields.size(), 3u);
  EXPECT_FALSE(fs::exists(Impfdt() + "IFDT0013.DEF"));

  // Copying from another table: its fields join, its definitions win.
  r = Import({"fields", "copy-from", "12", "20", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(Json(r)["fields"].toArray().size(), 2);
  // The copied field lands after 245 at index 1 with its 27 sub-fields, so copy-from appends
  // without sorting.
  EXPECT_EQ(TableOnServer(12)[1].SubFields.size(), 27u);

  EXPECT_EQ(Import({"tables", "delete", "12"}).exit_code, 1);  // asks first
  ASSERT_EQ(Import({"tables", "delete", "12", "--yes"}).exit_code, 0);
  // Deleting the table also removes its IFDTnnnn.DEF file.
  EXPECT_FALSE(fs::exists(Impfdt() + "IFDT0012.DEF"));
}

TEST_F(DefinitionCommandsTest, TableFromSurvey) {
  // One record: field 245 with text before its first separator and sub-fields a and b, plus field
  // 650 twice. Writing it twice gives the survey two records.
  const std::string record = IsoRecord({{245,
                                         "x\x1F"
                                         "aTitle\x1F"
                                         "bRest"},
                                        {650, "one"},
                                        {650, "two"}});
  WriteFile(home_ / "in.iso", record + record);
  ChildResult r = Import({"tables", "from-survey", "iso", home_ / "in.iso", "--code", "4",
                          "--name", "از فايل", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject table = Json(r);
  EXPECT_EQ(table["name"].toString(), QStringLiteral("از فايل"));
  QJsonArray fields = table["fields"].toArray();
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0].toObject()["tag"].toInt(), 245);
  // The leading text counts as the whole-field "*" sub-field, and a and b become A and B.
  EXPECT_EQ(fields[0].toObject()["subfields"].toArray().size(), 3);  // *, A, B
  // 650 occurs twice in one record, so it is made repeatable and given a generated name.
  EXPECT_TRUE(fields[1].toObject()["repeatable"].toBool());
  EXPECT_EQ(fields[1].toObject()["name"].toString(), QStringLiteral("فيلد شماره 650"));

  // Main fields only; a dBASE table's fields by position; an exchange file's field table.
  r = Import({"tables", "from-survey", "iso", home_ / "in.iso", "--code", "5", "--name", "Main",
              "--separator", "none", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // With --separator none nothing is split, so 245 keeps only "*".
  EXPECT_EQ(Json(r)["fields"].toArray()[0].toObject()["subfields"].toArray().size(), 1);
  // Fields of a dBASE table come out in column order and carry the column names.
  WriteFile(home_ / "t.dbf", DbfTable({{"TITLE", 8}, {"AUTHOR", 8}}, {{"Book", "Me"}}));
  r = Import({"tables", "from-survey", "dbf", home_ / "t.dbf", "--code", "6", "--name", "D",
              "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["fields"].toArray().size(), 2);
  EXPECT_EQ(Json(r)["fields"].toArray()[1].toObject()["name"].toString(), "AUTHOR");

  // Lines starting with "***" begin a record; each other line is a tag followed by its content,
  // with "^" before each sub-field.
  WriteFile(home_ / "in.txt", "*** 1\n245 T^aA\n*** 2\n100 N\n");
  r = Import({"tables", "from-survey", "tagged", home_ / "in.txt", "--code", "8", "--name", "T",
              "--start-text", "***", "--separator", "^", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  bool found = false;
  // The field is looked up by tag rather than by position, since its position in the table is not
  // pinned.
  for (const QJsonValue& f : Json(r)["fields"].toArray()) {
    if (f.toObject()["tag"].toInt() != 245) continue;
    found = true;
    EXPECT_EQ(f.toObject()["subfields"].toArray().size(), 2);  // *, A
  }
  EXPECT_TRUE(found) << r.out;

  // A file that cannot be read leaves no table behind; a code in use is refused before
  // anything is written.
  ExpectRefusals({
      {{"tables", "from-survey", "iso", home_ / "none.iso", "--code", "7", "--name", "X"}, 1,
       "فايل ISO يافت نشد."},
      {{"tables", "from-survey", "iso", home_ / "in.iso", "--code", "4", "--name", "X"}, 1,
       "کد درج شده تکراري ميباشد."},
      {{"tables", "from-survey", "iso", home_ / "in.iso", "--name", "X"}, 2, "--code"},
      {{"tables", "from-survey", "dbf", home_ / "t.dbf", "--code", "7", "--name", "X",
        "--tag-width", "2"},
       2, "tagged text files only"},
  });
  // The unreadable file left no table 7 behind.
  EXPECT_FALSE(fs::exists(Impfdt() + "IFDT0007.DEF"));
  // The refused reuse of code 4 did not touch the table already stored under it.
  EXPECT_EQ(TableOnServer(4).size(), 2u);
}

// Real files of others: the table holds every field the survey finds, with its sub-fields.
TEST_F(DefinitionCommandsTest, TableFromSurveyOfRealFiles) {
  // The survey's report is compared with the table built from it, field by field.
  const std::string data = SampleDataDir();
  const std::vector<std::pair<std::string, std::string>> files = {
      {"iso", data + "/iso2709/file-marc__music.mrc"},
      {"dbf", data + "/dbf/ruby-dbf__dbase_03.dbf"}};
  // Each file gets its own code: 30, then 31.
  int code = 30;
  for (const auto& [kind, path] : files) {
    // GTEST_SKIP skips the rest of the test, including any file not yet checked.
    if (!fs::exists(path)) GTEST_SKIP() << "no sample data at " << path;
    // The survey is run through Run with no server address; only the table command below goes
    // through Import.
    ChildResult survey = Run({"import", "survey", kind, path, "--json"});
    ASSERT_EQ(survey.exit_code, 0) << survey.err;
    ChildResult r = Import({"tables", "from-survey", kind, path, "--code", std::to_string(code),
                            "--name", "sample", "--json"});
    ASSERT_EQ(r.exit_code, 0) << path << "\n" << r.err;
    const QJsonArray seen = Json(survey)["fields"].toArray();
    const QJsonArray made = Json(r)["fields"].toArray();
    ASSERT_FALSE(seen.isEmpty()) << path;
    // Equal sizes plus the position-by-position comparison show that the table keeps the survey's
    // field order.
    ASSERT_EQ(made.size(), seen.size()) << path;
    for (qsizetype i = 0; i < seen.size(); ++i) {
      const QJsonObject a = seen[i].toObject(), b = made[i].toObject();
      EXPECT_EQ(a["tag"], b["tag"]) << path;
      EXPECT_EQ(a["repeatable"], b["repeatable"]) << path << " " << a["tag"].toInt();
      EXPECT_EQ(a["subfields"].toArray().size(), b["subfields"].toArray().size())
          << path << " " << a["tag"].toInt();
    }
    // The table read back from the folder holds as many fields as the survey saw.
    EXPECT_EQ(TableOnServer(static_cast<uint16_t>(code)).size(), static_cast<size_t>(seen.size()));
    ++code;
  }
}

}  // namespace
}  // namespace orv::test
