// orvane-cli's import commands: the real program against the real tavisk-server.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <filesystem>
#include <map>

#include "encoding_fixtures.h"
#include "fixtures.h"
#include "import/fdt_file.h"
#include "import/xmf_file.h"
#include "support/cli_fixture.h"
#include "support/scripted_ui.h"
#include "text/display_text.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Adds nothing of its own: Run, RunAsAdmin, Json and home_ come from CliServerTest.
class ImportCliTest : public CliServerTest {};

TEST_F(ImportCliTest, SurveyReportsFieldsAndSkippedStretches) {
  // \x1F separates subfields: "x" before the first separator plus a and b give three subfields,
  // and two 650 fields make 650 repeatable.
  const std::string a = IsoRecord({{245,
                                    "x\x1F"
                                    "aTitle\x1F"
                                    "bRest"},
                                   {650, "one"},
                                   {650, "two"}});
  // The two \x1A bytes begin no record, so they are reported as one stretch at a.size(), 2 bytes
  // long, and both copies are still read.
  WriteFile(home_ / "in.iso", a + "\x1A\x1A" + a);
  ChildResult r = Run({"import", "survey", "iso", home_ / "in.iso", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject doc = Json(r);
  EXPECT_EQ(doc["records"].toInt(), 2);
  QJsonArray fields = doc["fields"].toArray();
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0].toObject()["tag"].toInt(), 245);
  EXPECT_EQ(fields[0].toObject()["subfields"].toArray().size(), 3);  // *, A, B
  EXPECT_TRUE(fields[1].toObject()["repeatable"].toBool());
  // The expected name is the survey's generated caption with the tag, since ISO fields carry no
  // names.
  EXPECT_EQ(fields[1].toObject()["name"].toString(), QStringLiteral("فيلد شماره 650"));
  QJsonArray skipped = doc["skipped"].toArray();
  ASSERT_EQ(skipped.size(), 1);
  EXPECT_EQ(skipped[0].toObject()["at"].toInt(), static_cast<int>(a.size()));
  EXPECT_EQ(skipped[0].toObject()["bytes"].toInt(), 2);
  EXPECT_FALSE(skipped[0].toObject()["why"].toString().isEmpty());

  // Tagged text: each record begins with a line starting "***", and "^" separates subfields.
  WriteFile(home_ / "in.txt", "*** 1\n245 T^aA\n*** 2\n100 N\n");
  r = Run(
      {"import", "survey", "tagged", home_ / "in.txt", "--start-text", "***", "--separator", "^"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Records: 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Record Header"), std::string::npos) << r.out;

  WriteFile(home_ / "t.dbf", DbfTable({{"TITLE", 8}}, {{"Book"}}));
  r = Run({"import", "survey", "dbf", home_ / "t.dbf", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["fields"].toArray()[0].toObject()["name"].toString(), "TITLE");

  // The three cases whose arguments are malformed (no file, format "xml", separator 300) exit 2;
  // the two whose arguments parse but whose input fails (missing file, start text matching no
  // line) exit 1.
  struct Case {
    std::vector<std::string> args;
    int status;
  } refused[] = {
      {{"import", "survey", "iso"}, 2},
      {{"import", "survey", "xml", home_ / "in.iso"}, 2},
      {{"import", "survey", "iso", home_ / "in.iso", "--separator", "300"}, 2},
      {{"import", "survey", "iso", home_ / "missing.iso"}, 1},
      {{"import", "survey", "tagged", home_ / "in.txt", "--start-text", "###"}, 1},  // no field
  };
  for (const Case& c : refused) {
    // The last argument tells which case failed.
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(Run(c.args).exit_code, c.status);
  }
}

// The encoding report in the survey: Sayeh text with one UTF-8 field, and a leader that
// says UTF-8 for the first record.
TEST_F(ImportCliTest, SurveyReportsTheCharacterStandards) {
  const auto& ph = PersianPhrases();
  std::string iso;
  for (size_t r = 0; r < 3; ++r) {
    // Titles and names use phrases r and r+3 in Sayeh; field 880 holds UTF-8 text only in the
    // third record and "-" in the others.
    std::string record = IsoRecord({{245, WriteIn(TEncoding::kSayeh, ph[r])},
                                    {100, WriteIn(TEncoding::kSayeh, ph[r + 3])},
                                    {880, r == 2 ? WriteIn(TEncoding::kUtf8, ph[7]) : "-"}});
    // In ISO 2709/MARC, leader byte 09 set to 'a' marks Unicode. Only the first record claims it,
    // though its text is Sayeh.
    record[9] = r == 0 ? 'a' : ' ';
    iso += record;
  }
  WriteFile(home_ / "in.iso", iso);
  ChildResult r = Run({"import", "survey", "iso", home_ / "in.iso", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const QJsonObject enc = Json(r)["encoding"].toObject();
  const QJsonObject file = enc["file"].toObject();
  EXPECT_EQ(file["best"].toString(), "sayeh");
  EXPECT_TRUE(file["decided"].toBool());
  EXPECT_GT(file["confidence"].toDouble(), 0.99);
  ASSERT_EQ(file["ranking"].toArray().size(), 8);
  // The UTF-8 field's bytes are letters no Sayeh text has.
  const QJsonObject in_file = file["ranking"].toArray()[0].toObject();
  EXPECT_EQ(in_file["standard"].toString(), "sayeh");
  EXPECT_GT(in_file["evidence"].toObject()["undefined"].toInt(), 0);
  std::map<int, QJsonObject> fields;
  // The field reports are keyed by tag so they can be looked up below.
  for (const QJsonValue& f : enc["fields"].toArray()) fields[f.toObject()["tag"].toInt()] = f.toObject();
  EXPECT_EQ(fields[880]["best"].toString(), "utf-8");
  const QJsonObject in_titles = fields[245]["ranking"].toArray()[0].toObject();
  EXPECT_EQ(in_titles["standard"].toString(), "sayeh");
  EXPECT_GT(in_titles["evidence"].toObject()["letters"].toInt(), 50);
  EXPECT_EQ(in_titles["evidence"].toObject()["undefined"].toInt(), 0);
  EXPECT_EQ(in_titles["evidence"].toObject()["impossible_forms"].toInt(), 0);
  // The sample read both ways: as the standard it is, and as the runner-up.
  const QJsonObject sample = fields[245]["sample"].toObject();
  EXPECT_EQ(sample["sayeh"].toString(), QString::fromStdString(Utf8Of(ph[0])));
  // Two readings: the best standard and the runner-up.
  EXPECT_EQ(sample.size(), 2);
  EXPECT_EQ(enc["disagreeing_fields"].toArray(), QJsonArray({880}));
  const QJsonObject leader = enc["leader"].toObject();
  EXPECT_EQ(leader["says_utf8"].toInt(), 1);
  // Record numbers count from 1, so [1] is the first record, the only one whose leader says UTF-8.
  EXPECT_EQ(leader["false_utf8_records"].toArray(), QJsonArray({1}));
  EXPECT_EQ(leader["false_utf8_reads_as"].toString(), "sayeh");

  // Without --json the same findings are printed as text.
  r = Run({"import", "survey", "iso", home_ / "in.iso"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Encoding: Sayeh, confidence 100%"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Fields in another standard than the file: 880"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Leader position 09 says UTF-8 in 1 record(s) whose text is Sayeh: 1"),
            std::string::npos)
      << r.out;
}

TEST_F(ImportCliTest, TablesCopyListAndShow) {
  // A local IMPFDT folder with one table, copied to the server, then read back there.
  fs::create_directories(home_ / "defs/IMPFDT");
  {
    ScriptedUI ui;
    TImpFDTMngr m(home_ / "defs/IMPFDT");
    TImportFieldEntry f;
    f.fld_Tag = 245;
    f.fld_Name = "Title";
    // Flag 1 is expected to appear as merge_repeated_subfields in the show output below.
    f.fld_Flags = 1;
    TImportSubFieldEntry s;
    // The '@' subfield is reported with the id "*" by show.
    s.sf_Char = '@';
    s.sf_Name = "whole";
    f.SubFields.push_back(s);
    ASSERT_TRUE(m.InsFDT(1, {77, "~" + DisplayToServerText("عنوان")}, {f}));
  }
  ChildResult r =
      RunAsAdmin({"import", "tables", "copy", Address(), home_ / "defs", "--yes", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonArray copied = Json(r)["copied"].toArray();
  // Two files are copied from the local folder.
  EXPECT_EQ(copied.size(), 2);
  EXPECT_TRUE(fs::exists(ServerRoot() + "/install/IMPFDT/IFDT0077.DEF"));

  r = RunAsAdmin({"import", "tables", "list", Address(), "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonArray tables = Json(r)["tables"].toArray();
  ASSERT_EQ(tables.size(), 1);
  EXPECT_EQ(tables[0].toObject()["code"].toInt(), 77);
  // The list reports the name without the leading "~" it was stored with.
  EXPECT_EQ(tables[0].toObject()["name"].toString(), QStringLiteral("عنوان"));

  r = RunAsAdmin({"import", "tables", "show", Address(), "77", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject table = Json(r);
  EXPECT_EQ(table["file"].toString(), "IFDT0077.DEF");
  QJsonObject field = table["fields"].toArray()[0].toObject();
  EXPECT_EQ(field["tag"].toInt(), 245);
  EXPECT_TRUE(field["merge_repeated_subfields"].toBool());
  EXPECT_EQ(field["subfields"].toArray()[0].toObject()["id"].toString(), "*");

  // An absent code fails with exit 1 and an error that names it; a subcommand the program does not
  // have exits 2.
  r = RunAsAdmin({"import", "tables", "show", Address(), "78"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("78"), std::string::npos);
  EXPECT_EQ(RunAsAdmin({"import", "tables", "drop", Address()}).exit_code, 2);
  // Without --yes the replacing of the server's folder goes unanswered: nothing is copied.
  r = RunAsAdmin({"import", "tables", "copy", Address(), home_ / "defs"});
  EXPECT_EQ(r.exit_code, 1);
  // A source folder that does not exist fails with exit 1 before anything is copied.
  r = RunAsAdmin({"import", "tables", "copy", Address(), home_ / "nowhere", "--yes"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("نادرست است."), std::string::npos) << r.err;
}

TEST_F(ImportCliTest, DumpShowsAnExchangeFile) {
  const std::string path = home_ / "out.XMF";
  {
    ScriptedUI ui;
    TImportFieldEntry f;
    f.fld_Tag = 245;
    f.fld_Name = "Title";
    // Two subfields, @ and A; only A has sf_Dir set.
    for (char id : {'@', 'A'}) {
      TImportSubFieldEntry s;
      s.sf_Char = static_cast<uint8_t>(id);
      s.sf_Dir = id == 'A';
      f.SubFields.push_back(s);
    }
    // The header is given a record count of 3 even though only one record is appended; dump
    // reports the header's count.
    TAdminXMFMngr x(path, {f}, 3, DisplayToServerText("شرح فايل"));
    ASSERT_TRUE(x.Ready());
    const std::string text = "Latin^A" + DisplayToServerText("کتاب");
    // Record number 2 holds a single field 245 that starts at 0 and spans the whole text.
    ASSERT_TRUE(x.AppendRec(2, {{245, 0, static_cast<uint16_t>(text.size())}}, text));
  }
  ChildResult r = Run({"import", "dump", path, "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject doc = Json(r);
  EXPECT_EQ(doc["description"].toString(), QStringLiteral("شرح فايل"));
  EXPECT_EQ(doc["record_count"].toInt(), 3);
  // 104 + 2 + 45 + 2 × 37 = 225.
  EXPECT_EQ(doc["index_offset"].toInt(), 104 + 2 + 45 + 2 * 37);
  QJsonArray records = doc["records"].toArray();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].toObject()["number"].toInt(), 2);
  QJsonObject field = records[0].toObject()["fields"].toArray()[0].toObject();
  // The stored text reads back as display text, with the "^A" separator left in.
  EXPECT_EQ(field["text"].toString(), QStringLiteral("Latin^Aکتاب"));

  r = Run({"import", "dump", path});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Record 2"), std::string::npos);

  // A file that begins with this header is refused with exit 1 and an error that names Timu-2.
  WriteFile(home_ / "bad.XMF", "TIMU Export File Ver 2.0");
  r = Run({"import", "dump", home_ / "bad.XMF"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Timu-2"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace orv::test
