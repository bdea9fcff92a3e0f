// The encoding report: which character standard an incoming file's text is in, field by
// field and for the whole file, read from fixtures that the conversion's own tables write in
// each standard from the same Persian phrases.
#include <gtest/gtest.h>

#include <filesystem>

#include "encoding_fixtures.h"
#include "fixtures.h"
#include "import/dbf_reader.h"
#include "import/encoding_report.h"
#include "import/iso_reader.h"
#include "import/tagged_reader.h"
#include "support/sample_data.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

std::string Id(TEncoding e) { return std::string(EncodingInfo(e).id); }

// Every fixture converts into the stored form of its phrase: the fixtures are written in
// the standards as the conversion reads them.
TEST(EncodingFixtures, ConvertIntoTheStoredFormOfTheirPhrase) {
  for (TEncoding e : test::AllEncodings()) {
    TImpTextConverter cnv = test::ConverterOf(e);
    for (const std::u16string& phrase : test::PersianPhrases()) {
      const std::string bytes = test::WriteIn(e, phrase);
      EXPECT_EQ(cnv.Convert(1, bytes, 1), test::StoredForm(phrase))
          << Id(e) << ": " << test::Utf8Of(phrase);
    }
  }
}

// ---- a file in each standard, of each kind ----

// An ISO 2709 record with the leader's position 09 given.
std::string IsoRecordCoded(const std::vector<std::pair<int, std::string>>& fields, char coding) {
  std::string r = test::IsoRecord(fields);
  r[9] = coding;
  return r;
}

struct FileCase {
  TEncoding encoding;
  const char* kind;  // iso, dbf, tagged
};

class EachStandard : public ::testing::TestWithParam<FileCase> {};

std::optional<TSurveyResult> SurveyFile(const std::string& kind, const std::string& path,
                                        uint8_t separator) {
  if (kind == "iso") return TIsoMngr(path).FieldSurvey(separator);
  if (kind == "dbf") return TDBFMngr(path).FieldSurvey(separator);
  TTaggedSettings s;
  s.start_text = "***";
  s.header_lines = 1;
  s.header_field = 1;
  s.tag_column = 1;
  s.tag_width = 3;
  s.content_column = 5;
  return TTaggedTextMngr(path, s).FieldSurvey(separator);
}

// Records of two fields: a title (two phrases, with a sub-field) and a name.
std::string WriteFile(const std::string& kind, TEncoding e, const std::string& path) {
  const auto& ph = test::PersianPhrases();
  std::string bytes;
  std::vector<std::vector<std::string>> rows;
  for (size_t r = 0; r < 4; ++r) {
    const std::string title = test::WriteIn(e, ph[r]) + "$b" + test::WriteIn(e, ph[r + 4]);
    const std::string name = test::WriteIn(e, ph[(r + 2) % ph.size()]);
    if (kind == "iso") {
      bytes += IsoRecordCoded({{245, title}, {100, name}, {20, "964-1234-56-7"}},
                              e == TEncoding::kUtf8 ? 'a' : ' ');
    } else if (kind == "dbf") {
      rows.push_back({title, name, "964-1234-56-7"});
    } else {
      bytes += "*** " + std::to_string(r + 1) + "\n245 " + title + "\n100 " + name +
               "\n020 964-1234-56-7\n";
    }
  }
  if (kind == "dbf") bytes = test::DbfTable({{"TITLE", 250}, {"AUTHOR", 120}, {"ISBN", 20}}, rows);
  test::WriteFile(path, bytes);
  return path;
}

TEST_P(EachStandard, IsPickedForTheFileAndEveryField) {
  const FileCase c = GetParam();
  test::TempDir dir;
  test::ScriptedUI ui;
  const std::string path = WriteFile(c.kind, c.encoding, dir / "in.dat");
  std::optional<TSurveyResult> survey = SurveyFile(c.kind, path, '$');
  ASSERT_TRUE(survey);
  const TEncodingReport& r = survey->encoding;
  ASSERT_TRUE(r.file.has_text);
  EXPECT_EQ(Id(r.file.best), Id(c.encoding));
  EXPECT_TRUE(r.file.decided) << "confidence " << r.file.confidence << ", fit " << r.file.fit;
  size_t with_text = 0;
  for (const TFieldEncoding& f : r.fields) {
    if (!f.verdict.has_text) continue;  // the ISBN
    ++with_text;
    EXPECT_EQ(Id(f.verdict.best), Id(c.encoding)) << "field " << f.tag;
    EXPECT_TRUE(f.verdict.decided) << "field " << f.tag;
    EXPECT_FALSE(f.sample.empty());
  }
  EXPECT_EQ(with_text, 2u);
  // Letters written in their contextual forms are all in forms their neighbours allow.
  EXPECT_EQ(r.file.ranking[0].evidence.impossible, 0u);
  EXPECT_EQ(r.file.ranking[0].evidence.undefined, 0u);
  EXPECT_TRUE(r.disagreeing.empty());
  EXPECT_EQ(r.leaders, std::string(c.kind) == "iso");
  EXPECT_FALSE(r.leader.Lies());
}

std::vector<FileCase> AllFileCases() {
  std::vector<FileCase> out;
  for (TEncoding e : test::AllEncodings()) {
    for (const char* kind : {"iso", "dbf", "tagged"}) out.push_back({e, kind});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Files, EachStandard, ::testing::ValuesIn(AllFileCases()),
                         [](const ::testing::TestParamInfo<FileCase>& p) {
                           std::string name = Id(p.param.encoding) + "_" + p.param.kind;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// ---- disagreements ----

// A file whose titles are UTF-8 and whose other fields are Iran System: the file reads as
// Iran System (most of its text), the title field is named as the one that disagrees.
TEST(EncodingReport, NamesTheFieldThatDisagreesWithTheFile) {
  test::TempDir dir;
  test::ScriptedUI ui;
  const auto& ph = test::PersianPhrases();
  std::string bytes;
  for (size_t r = 0; r < 4; ++r) {
    bytes += IsoRecordCoded({{245, test::WriteIn(TEncoding::kUtf8, ph[r])},
                             {100, test::WriteIn(TEncoding::kIranSystem, ph[r + 1])},
                             {650, test::WriteIn(TEncoding::kIranSystem, ph[r + 2])},
                             {700, test::WriteIn(TEncoding::kIranSystem, ph[r + 3])}},
                            ' ');
  }
  test::WriteFile(dir / "mixed.iso", bytes);
  const std::optional<TSurveyResult> s = TIsoMngr(dir / "mixed.iso").FieldSurvey(0x1F);
  ASSERT_TRUE(s);
  const TEncodingReport& r = s->encoding;
  EXPECT_EQ(Id(r.file.best), "iran-system");
  ASSERT_NE(r.Field(245), nullptr);
  EXPECT_EQ(Id(r.Field(245)->verdict.best), "utf-8");
  EXPECT_EQ(Id(r.Field(700)->verdict.best), "iran-system");
  EXPECT_EQ(r.disagreeing, std::vector<uint16_t>{245});
  // Each record holds both: neither reads decidedly one way, no leader is blamed.
  EXPECT_FALSE(r.leader.Lies());
}

// Records 2 and 4 say UTF-8 in the leader and are Iran System; record 5 says nothing of
// UTF-8 and is; the others tell the truth. The leaders that lie are named by record.
TEST(EncodingReport, NamesTheRecordsWhoseLeaderLies) {
  test::TempDir dir;
  test::ScriptedUI ui;
  const auto& ph = test::PersianPhrases();
  std::string bytes;
  const char coding[] = {' ', 'a', ' ', 'a', ' ', 'a'};
  for (size_t r = 0; r < 6; ++r) {
    const TEncoding e = r == 4 || r == 5 ? TEncoding::kUtf8 : TEncoding::kIranSystem;
    bytes += IsoRecordCoded({{245, test::WriteIn(e, ph[r])}, {100, test::WriteIn(e, ph[r + 1])}},
                            coding[r]);
  }
  test::WriteFile(dir / "liar.iso", bytes);
  const std::optional<TSurveyResult> s = TIsoMngr(dir / "liar.iso").FieldSurvey(0x1F);
  ASSERT_TRUE(s);
  const TLeaderCheck& l = s->encoding.leader;
  EXPECT_TRUE(s->encoding.leaders);
  EXPECT_EQ(l.says_utf8, 3u);
  EXPECT_EQ(l.says_other, 3u);
  EXPECT_EQ(l.false_utf8, (std::vector<uint64_t>{2, 4}));
  EXPECT_EQ(l.false_utf8_total, 2u);
  EXPECT_EQ(l.false_utf8_reads[static_cast<size_t>(TEncoding::kIranSystem)], 2u);
  EXPECT_EQ(l.missed_utf8, (std::vector<uint64_t>{5}));
  EXPECT_EQ(Id(s->encoding.file.best), "iran-system");
}

// Pre-shaped text reads in its own order: a right-to-left field is in logical order, a
// left-to-right one (turned by the run) in visual order. Text with no byte outside ASCII is
// not judged, and the sample decodes as the phrase.
TEST(EncodingReport, ToldOrderAndPlainAscii) {
  const std::u16string& phrase = test::PersianPhrases()[1];
  for (TEncoding e : {TEncoding::kIranSystem, TEncoding::kSayeh, TEncoding::kPaniz}) {
    std::string bytes = test::WriteIn(e, phrase);
    TEncodingTally logical;
    logical.AddText(bytes);
    std::reverse(bytes.begin(), bytes.end());
    TEncodingTally visual;
    visual.AddText(bytes);
    EXPECT_EQ(Judge(logical).order, TTextOrder::kLogical) << Id(e);
    EXPECT_EQ(Judge(visual).order, TTextOrder::kVisual) << Id(e);
    EXPECT_EQ(Id(Judge(visual).best), Id(e));
    EXPECT_EQ(DecodeAs(e, bytes, TTextOrder::kVisual), test::Utf8Of(phrase)) << Id(e);
  }
  TEncodingTally ascii;
  ascii.AddText("ISBN 964-1234-56-7 {x}");
  EXPECT_FALSE(Judge(ascii).has_text);
  EXPECT_TRUE(Judge(ascii).ranking.empty());
}

// ---- a method against the file ----

TConvMethod MethodReading(TEncoding e, uint8_t standard_by_field = 0xFF) {
  TConvMethod m;
  m.kind = TMethodKind::kIso;
  m.iso.Separator = 0x1F;
  const TEncodingInfo& info = EncodingInfo(e);
  m.iso.DirByContent = info.by_content ? 1 : 0;
  m.iso.Standard = standard_by_field != 0xFF ? standard_by_field : info.standard;
  m.iso.ContentKind = info.kind;
  if (standard_by_field != 0xFF) m.iso.DirByContent = 0;
  return m;
}

TEST(EncodingReport, WarnsBeforeAMethodThatDoesNotFit) {
  test::TempDir dir;
  test::ScriptedUI ui;
  const auto& ph = test::PersianPhrases();
  auto write = [&](TEncoding e) {
    std::string bytes;
    for (size_t r = 0; r < 3; ++r) {
      bytes += IsoRecordCoded({{245, test::WriteIn(e, ph[r])}}, ' ');
    }
    const std::string path = dir / (Id(e) + ".iso");
    test::WriteFile(path, bytes);
    return path;
  };
  const std::string sayeh = write(TEncoding::kSayeh);
  const std::string utf8 = write(TEncoding::kUtf8);
  {
    TIsoMngr reader(sayeh);
    const TMethodEncodingCheck ok = CheckMethodEncoding(reader, MethodReading(TEncoding::kSayeh), 10);
    EXPECT_FALSE(ok.warn);
    const TMethodEncodingCheck wrong =
        CheckMethodEncoding(reader, MethodReading(TEncoding::kIranSystem), 10);
    ASSERT_TRUE(wrong.warn);
    EXPECT_EQ(Id(wrong.method), "iran-system");
    EXPECT_NE(wrong.warning.find("«ايران سيستم(تيمو)» ميخواند، اما متن فايل وارده به «سايه» "
                                 "شبيهتر است"),
              std::string::npos)
        << wrong.warning;
    // Both readings of the sample: the one the run would store, and the right one.
    EXPECT_NE(wrong.warning.find("نمونه با «سايه»: " + test::Utf8Of(ph[0])), std::string::npos)
        << wrong.warning;
  }
  {
    // UTF-8 "by field" keeps the bytes as they are: the warning says so.
    TIsoMngr reader(utf8);
    const TMethodEncodingCheck by_field =
        CheckMethodEncoding(reader, MethodReading(TEncoding::kUtf8, kStandardUtf8), 10);
    ASSERT_TRUE(by_field.warn);
    EXPECT_NE(by_field.warning.find("روش تبديل «UTF-8» حروف متن را تبديل نميکند"),
              std::string::npos)
        << by_field.warning;
    EXPECT_FALSE(CheckMethodEncoding(reader, MethodReading(TEncoding::kUtf8), 10).warn);
  }
}

// ---- real files by others ----

std::string Sample(const std::string& name) {
  const std::string path = test::SampleDataDir() + "/iso2709/" + name;
  return fs::exists(path) ? path : std::string();
}

// A catalogue of Persian books whose leaders say MARC-8 while the records are UTF-8, and
// one whose leaders tell the truth.
TEST(EncodingReport, RealCataloguesAndTheirLeaders) {
  const std::string lying = Sample("nyu__per_273r_pkgd_marc_final.mrc");
  const std::string honest = Sample("nyu__per_ret_20160422_98r.mrc");
  if (lying.empty() || honest.empty()) GTEST_SKIP() << "no sample data";
  test::ScriptedUI ui;
  ui.AllowUnexpected();
  const std::optional<TSurveyResult> a = TIsoMngr(lying).FieldSurvey(0x1F);
  ASSERT_TRUE(a);
  EXPECT_EQ(Id(a->encoding.file.best), "utf-8");
  EXPECT_TRUE(a->encoding.file.decided);
  EXPECT_GT(a->encoding.leader.missed_utf8_total, 200u);
  EXPECT_EQ(a->encoding.leader.false_utf8_total, 0u);
  const std::optional<TSurveyResult> b = TIsoMngr(honest).FieldSurvey(0x1F);
  ASSERT_TRUE(b);
  EXPECT_EQ(Id(b->encoding.file.best), "utf-8");
  EXPECT_FALSE(b->encoding.leader.Lies());
  EXPECT_TRUE(b->encoding.disagreeing.empty());
}

// Files in other scripts and with Latin accents read as some table's letters, but not as
// Persian text: no verdict is given and no method is warned about.
TEST(EncodingReport, OtherScriptsAreNotTakenForPersian) {
  const std::vector<std::string> files = {
      Sample("pymarc__1251.dat"),               // Cyrillic, code page 1251
      Sample("ruby-marc__cp866_multirecord.marc"),  // Cyrillic, code page 866
      Sample("marc4j__brkrtest.mrc"),           // Latin, MARC-8 accents
      Sample("afronkin__rusmarc_2.iso"),
  };
  for (const std::string& f : files) {
    if (f.empty()) GTEST_SKIP() << "no sample data";
  }
  test::ScriptedUI ui;
  ui.AllowUnexpected();
  for (const std::string& f : files) {
    TIsoMngr reader(f);
    const TMethodEncodingCheck c =
        CheckMethodEncoding(reader, MethodReading(TEncoding::kIranSystem), 500);
    EXPECT_TRUE(c.report.file.has_text) << f;
    EXPECT_FALSE(c.report.file.decided) << f;
    EXPECT_FALSE(c.warn) << f;
  }
}

}  // namespace
}  // namespace orv
