// orvane-cli's conversion commands: the real program, with definitions at hand and on the
// real tavisk-server.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <filesystem>
#include <fstream>
#include <map>

#include "conversion_fixtures.h"
#include "encoding_fixtures.h"
#include "fixtures.h"
#include "support/cli_fixture.h"
#include "text/import_text.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Reads a whole file as raw bytes; a file that cannot be opened reads as empty. The refusal test
// uses it to snapshot the definitions folder before and after its runs.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Shared setup for the conversion-command tests; every input and output file lives under home_.
class ConvertCliTest : public CliServerTest {
 protected:
  // Two ISO records with the eight bytes of "garbage!" between them. The runs are expected to read
  // both records and report those 8 bytes as one skipped stretch.
  void WriteIso() {
    // The literal is split after "\x1F" because a hex escape takes every hex digit that follows:
    // "\x1Fa" would be read as one escape, not as the separator followed by the sub-field id "a".
    std::string iso = IsoRecord({{100, "Author"},
                                 {245,
                                  "Title\x1F"
                                  "aSub"}});
    iso += "garbage!";
    iso += IsoRecord({{245, "Second"}});
    WriteFile(home_ / "in.iso", iso);
  }
  // Tag 100 lists only "@", and tag 245 lists "@" and "A". The 245 field written by WriteIso
  // therefore comes out as "Title^ASub".
  TImpFieldTable Table() { return {FieldDef(100, "@"), FieldDef(245, "@A")}; }
};

// A record taken at the length its parts agree on is reported as repaired, with its place,
// by the survey and by the run, in JSON and in text; it is not among the skipped.
TEST_F(ConvertCliTest, SurveyAndConvertReportRepairedRecords) {
  // Record b is written with a stated length 15 bytes short of its real size, so the second record
  // can only be taken at the length its parts agree on.
  const std::string a = IsoRecord({{100, "Author"}});
  const std::string b = IsoRecord({{245,
                                    "Title\x1F"
                                    "aSub"}});
  // b starts right after a, so the expected place of record 2 is a.size(). The report must give
  // the real b.size() and the stated b.size() - 15.
  WriteFile(home_ / "in.iso", a + WithStatedLength(b, b.size() - 15));
  WriteDefs(home_ / "defs", 5, Table(), {IsoMethod(3, 5)});
  const std::vector<std::vector<std::string>> commands = {
      {"import", "survey", "iso", home_ / "in.iso"},
      {"import", "convert", "iso", home_ / "in.iso", home_ / "out.XMF", "--method", "3", "--defs",
       home_ / "defs"}};
  // args is a copy, so pushing "--json" below touches only this pass. The text form and the JSON
  // form then run the same command.
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args[1]);
    ChildResult r = Run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Repaired"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("record 2 at " + std::to_string(a.size()) + ", " + std::to_string(b.size()) +
                   " bytes (stated " + std::to_string(b.size() - 15) + ")"),
        std::string::npos)
        << r.out;
    // A repaired record must not also be counted among the skipped.
    EXPECT_EQ(r.out.find("Skipped"), std::string::npos) << r.out;
    args.push_back("--json");
    r = Run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    QJsonObject doc = Json(r);
    // The survey reports its count under "records" and the run under "converted". Both must be 2,
    // with the repaired record included.
    EXPECT_EQ(doc[args[1] == "survey" ? "records" : "converted"].toInt(), 2);
    EXPECT_TRUE(doc["skipped"].toArray().isEmpty());
    QJsonArray repaired = doc["repaired"].toArray();
    ASSERT_EQ(repaired.size(), 1);
    QJsonObject o = repaired[0].toObject();
    EXPECT_EQ(o["at"].toInt(), static_cast<int>(a.size()));
    EXPECT_EQ(o["bytes"].toInt(), static_cast<int>(b.size()));
    EXPECT_EQ(o["record"].toInt(), 2);
    EXPECT_EQ(o["stated_length"].toInt(), static_cast<int>(b.size() - 15));
    EXPECT_FALSE(o["why"].toString().isEmpty());
  }
}

// One local conversion, then a dump of its output, a preview of its input, and two runs that must
// fail without side effects.
TEST_F(ConvertCliTest, ConvertWithDefinitionsAtHand) {
  WriteDefs(home_ / "defs", 5, Table(), {IsoMethod(3, 5)});
  WriteIso();
  ChildResult r = Run({"import", "convert", "iso", home_ / "in.iso", home_ / "out.XMF", "--method",
                       "3", "--defs", home_ / "defs", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject doc = Json(r);
  EXPECT_EQ(doc["outcome"].toString(), "done");
  // The junk between the records is neither counted nor read as a record, so all three counts stay
  // at 2.
  EXPECT_EQ(doc["counted"].toInt(), 2);
  EXPECT_EQ(doc["read"].toInt(), 2);
  EXPECT_EQ(doc["converted"].toInt(), 2);
  QJsonArray skipped = doc["skipped"].toArray();
  ASSERT_EQ(skipped.size(), 1);
  // 8 is the length of "garbage!" in WriteIso.
  EXPECT_EQ(skipped[0].toObject()["bytes"].toInt(), 8);
  EXPECT_FALSE(skipped[0].toObject()["why"].toString().isEmpty());
  EXPECT_EQ(doc["messages"].toArray().last().toString(),
            QStringLiteral("عمل تبديل فايل ISO به پايان رسيد."));

  // The dump reads the written exchange file back, to check what was actually stored.
  r = Run({"import", "dump", home_ / "out.XMF", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonArray records = Json(r)["records"].toArray();
  ASSERT_EQ(records.size(), 2);
  // Field 1 is tag 245. The "\x1F" separator is written as "^" and the sub-field id is
  // upper-cased.
  EXPECT_EQ(records[0].toObject()["fields"].toArray()[1].toObject()["text"].toString(),
            "Title^ASub");

  // "--records 1" limits the preview to the first record. That record shows its incoming fields
  // beside their converted form.
  r = Run({"import", "preview", "iso", home_ / "in.iso", "--method", "3", "--defs", home_ / "defs",
           "--records", "1", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  records = Json(r)["records"].toArray();
  ASSERT_EQ(records.size(), 1);
  QJsonObject first = records[0].toObject();
  EXPECT_EQ(first["incoming"].toArray().size(), 2);
  EXPECT_EQ(first["converted"].toArray()[1].toObject()["text"].toString(), "Title^ASub");

  // A run that fails: the incoming file as the exchange file, an unknown method.
  r = Run({"import", "convert", "iso", home_ / "in.iso", home_ / "in.iso", "--method", "3",
           "--defs", home_ / "defs", "--json"});
  // Naming the incoming file as the exchange file is refused. The JSON report is still printed,
  // with the outcome "failed".
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(Json(r)["outcome"].toString(), "failed");
  // The refused run must not truncate or remove the incoming file.
  EXPECT_TRUE(fs::file_size(home_ / "in.iso") > 0);
  // Method 4 is not among the definitions. The error names the number, and no exchange file is
  // created.
  r = Run({"import", "convert", "iso", home_ / "in.iso", home_ / "o2.XMF", "--method", "4",
           "--defs", home_ / "defs"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("4"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(home_ / "o2.XMF"));
}

// A missing incoming file fails with exit 1, and the message gives the system error and the full
// path. No exchange file is left behind.
TEST_F(ConvertCliTest, AnIncomingFileThatIsNotThereIsNamed) {
  WriteDefs(home_ / "defs", 5, Table(), {IsoMethod(3, 5)});
  const std::string missing = home_ / "none.iso";
  ChildResult r = Run({"import", "convert", "iso", missing, home_ / "out.XMF", "--method", "3",
                       "--defs", home_ / "defs"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("I/O error 2 (No such file or directory) while opening " + missing),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(home_ / "out.XMF"));
}

TEST_F(ConvertCliTest, AUtf8PersianPhraseComesBackInItsOrderInEitherKindOfField) {
  // Direction by content, UTF-8 text: the sub-field "@" reads left to right, "A" right to left.
  WriteDefs(home_ / "defs", 5, {FieldDef(245, "@"), FieldDef(246, "@", 1)},
            {IsoMethod(7, 5, 0x1F, 0, 1, kContentUnicode)});
  // Both fields hold the same phrase, which is written with Persian digits.
  WriteFile(home_ / "in.iso", IsoRecord({{245, "جلد ۳ از ۵"}, {246, "جلد ۳ از ۵"}}));
  ChildResult r = Run({"import", "convert", "iso", home_ / "in.iso", home_ / "out.XMF", "--method",
                       "7", "--defs", home_ / "defs"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = Run({"import", "dump", home_ / "out.XMF", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const QJsonArray fields = Json(r)["records"].toArray()[0].toObject()["fields"].toArray();
  ASSERT_EQ(fields.size(), 2);
  for (const auto& f : fields) {
    // In both fields the digits come out as ASCII digits and the words keep their order, whatever
    // direction the field's definition gives.
    EXPECT_EQ(f.toObject()["text"].toString(), QStringLiteral("جلد 3 از 5"));
  }
  r = Run({"import", "preview", "iso", home_ / "in.iso", "--method", "7", "--defs", home_ / "defs",
           "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The preview must convert exactly as the run does.
  const QJsonArray converted = Json(r)["records"].toArray()[0].toObject()["converted"].toArray();
  ASSERT_EQ(converted.size(), 2);
  EXPECT_EQ(converted[0].toObject()["text"].toString(), QStringLiteral("جلد 3 از 5"));
}

TEST_F(ConvertCliTest, ConvertWithTheServersDefinitions) {
  // This test works on the server's own definitions folder, not on a local one.
  const std::string impfdt = ServerRoot() + "/install/IMPFDT";
  // This test's definitions alone, without the demo's.
  fs::remove_all(impfdt);
  fs::create_directories(impfdt);
  WriteDefs(impfdt, 6, Table(), {IsoMethod(8, 6), TaggedMethod(9, 6, "*** ", '$')});
  WriteIso();
  // Address() takes the place of "--defs", so the definitions are read from the server. That
  // requires the admin run.
  ChildResult r = RunAsAdmin({"import", "convert", "iso", home_ / "in.iso", home_ / "out.XMF",
                              "--method", "8", Address(), "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["converted"].toInt(), 2);

  // A tagged record that starts with "*** " and uses "$" as its sub-field separator, as method 9
  // defines.
  WriteFile(home_ / "in.txt", "*** 1\n245 A$aB\n");
  r = RunAsAdmin({"import", "convert", "tagged", home_ / "in.txt", home_ / "t.XMF", "--method", "9",
                  Address()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Converted: 1"), std::string::npos) << r.out;

  r = RunAsAdmin({"import", "methods", "list", Address(), "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonArray methods = Json(r)["methods"].toArray();
  // The list holds the ISO method first and the tagged one second, with each one's own details.
  ASSERT_EQ(methods.size(), 2);
  EXPECT_EQ(methods[0].toObject()["kind"].toString(), "iso");
  EXPECT_EQ(methods[0].toObject()["number"].toInt(), 8);
  EXPECT_EQ(methods[0].toObject()["table"].toInt(), 6);
  EXPECT_EQ(methods[1].toObject()["kind"].toString(), "tagged");
  EXPECT_EQ(methods[1].toObject()["start_text"].toString(), "*** ");
  // Filtering the list by the kind "dbf" matches neither method, so the list is empty.
  r = RunAsAdmin({"import", "methods", "list", Address(), "dbf", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Json(r)["methods"].toArray().isEmpty());
}

// The exchange file's description is kept whole or refused (60 bytes of the server's letters),
// and the exchange file never goes into the definitions folder the run reads, nor over the
// server list: each is refused (exit 1) before anything is written.
TEST_F(ConvertCliTest, RefusedBeforeAnythingIsWritten) {
  WriteDefs(home_ / "defs", 5, Table(), {IsoMethod(3, 5)});
  WriteIso();
  std::map<std::string, std::string> defs;
  // The folder is snapshotted by path and content so the check after the loop can catch a changed
  // file as well as a new one.
  for (const auto& e : fs::directory_iterator(home_ / "defs")) defs[e.path()] = ReadFile(e.path());
  // what labels the trace, out is the exchange file, extra holds more arguments, and err is text
  // expected on stderr.
  struct Case {
    const char* what;
    std::string out;
    std::vector<std::string> extra;
    const char* err;
  } cases[] = {
      {"a long description", home_ / "a.XMF", {"--description", std::string(61, 'd')}, "شرح حداکثر 60 حرف"},
      {"a sign the server lacks", home_ / "b.XMF", {"--description", "فهرست ۳×۵"}, "حرف «×» در شرح"},
      {"over a method file", home_ / "defs/ISO.DEF", {}, "فايل ديگري بيرون از اين پوشه انتخاب کنيد."},
      {"into the definitions", home_ / "defs/out.XMF", {}, "فايل ديگري بيرون از اين پوشه انتخاب کنيد."},
      {"over the server list", home_ / "SLIST.DAT", {}, "فايل ديگري انتخاب کنيد."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"import", "convert", "iso", home_ / "in.iso", c.out,
                                     "--method", "3", "--defs", home_ / "defs"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ChildResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // ISO.DEF already exists as a method file, so only its content is checked, through the
    // snapshot compare.
    if (c.out != home_ / "defs/ISO.DEF") {
      EXPECT_FALSE(fs::exists(c.out));
    }
  }
  std::map<std::string, std::string> after;
  for (const auto& e : fs::directory_iterator(home_ / "defs")) after[e.path()] = ReadFile(e.path());
  // Comparing the whole maps catches a changed file as well as any new one, such as defs/out.XMF.
  EXPECT_EQ(after, defs);
  // At the limit: kept whole.
  ChildResult r = Run({"import", "convert", "iso", home_ / "in.iso", home_ / "c.XMF", "--method", "3",
                       "--defs", home_ / "defs", "--description", std::string(60, 'd')});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Paniz text with a method that reads Iran System: the preview warns, the run asks first;
// without an answer nothing is written and the exit status says so; --yes goes on.
TEST_F(ConvertCliTest, AMethodThatDoesNotFitTheTextAsksFirst) {
  WriteDefs(home_ / "defs", 5, {FieldDef(245, "@", 1)}, {IsoMethod(3, 5)});
  std::string iso;
  // Three records, each holding one of the Persian phrases written in Paniz.
  for (size_t r = 0; r < 3; ++r) {
    std::string record = IsoRecord({{245, WriteIn(TEncoding::kPaniz, PersianPhrases()[r])}});
    record[9] = ' ';
    iso += record;
  }
  WriteFile(home_ / "in.iso", iso);
  const std::vector<std::string> convert = {"import", "convert", "iso", home_ / "in.iso",
                                            home_ / "out.XMF", "--method", "3", "--defs",
                                            home_ / "defs", "--json"};
  // Without "--yes" there is no answer, so the run stops with exit 1 before writing.
  ChildResult r = Run(convert);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("warning: روش تبديل متن را «ايران سيستم(تيمو)» ميخواند، اما متن فايل "
                       "وارده به «پانيذ» شبيهتر است"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("آيا تبديل با همين روش ادامه يابد؟"), std::string::npos) << r.err;
  // The JSON report is still printed. It names how the method reads the text and which encoding
  // fits the file best.
  QJsonObject doc = Json(r);
  EXPECT_EQ(doc["outcome"].toString(), "failed");
  EXPECT_EQ(doc["converted"].toInt(), 0);
  EXPECT_EQ(doc["encoding"].toObject()["method"].toString(), "iran-system");
  EXPECT_EQ(doc["encoding"].toObject()["file"].toObject()["best"].toString(), "paniz");
  EXPECT_FALSE(doc["encoding"].toObject()["warning"].toString().isEmpty());
  EXPECT_FALSE(fs::exists(home_ / "out.XMF"));

  // The same command with "--yes" goes on and converts all three records.
  std::vector<std::string> agreed = convert;
  agreed.push_back("--yes");
  r = Run(agreed);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["converted"].toInt(), 3);

  // The preview only warns. It asks nothing and exits 0.
  r = Run({"import", "preview", "iso", home_ / "in.iso", "--method", "3", "--defs", home_ / "defs",
           "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: روش تبديل متن را"), std::string::npos) << r.err;
  EXPECT_EQ(Json(r)["encoding"].toObject()["file"].toObject()["best"].toString(), "paniz");
}

// Each of these misuses exits 2, apart from the 1 of a run that fails. The cases are: no method;
// an unknown input kind; no definitions; a server address given together with "--defs"; method
// 70000; "--records 0"; "methods show" with only an address; "methods list" with the kind "xml".
TEST_F(ConvertCliTest, Usage) {
  const std::string in = home_ / "in.iso";
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"import", "convert", "iso", in, "o.XMF", "--defs", "d"}},                   // no method
      {{"import", "convert", "xml", in, "o.XMF", "--method", "1", "--defs", "d"}},  // kind
      {{"import", "convert", "iso", in, "o.XMF", "--method", "1"}},                 // no defs
      {{"import", "convert", "iso", in, "o.XMF", "S", "--method", "1", "--defs", "d"}},  // both
      {{"import", "convert", "iso", in, "o.XMF", "--method", "70000", "--defs", "d"}},
      {{"import", "preview", "iso", in, "--method", "1", "--defs", "d", "--records", "0"}},
      {{"import", "methods", "show", "S"}},
      {{"import", "methods", "list", "S", "xml"}},
  };
  for (const Case& c : cases) {
    // The trace is labelled by subcommand and kind, because several cases share the same first
    // words.
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    EXPECT_EQ(Run(c.args).exit_code, 2);
  }
}

}  // namespace
}  // namespace orv::test
