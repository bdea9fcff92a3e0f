// orvane-cli labels ...: the real program against the real stand-in server.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <QString>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "labels/label_grid.h"
#include "requests/request_codes.h"
#include "support/cli_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// The test sheet is checked through this tool's text output and is skipped when the tool is
// absent.
constexpr const char* kPdfToText = "/usr/bin/pdftotext";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LabelsCliTest : public CliServerTest {
 protected:
  // LABEL.DEF is removed before each test, so every test starts without the file, whatever an
  // earlier one left.
  void SetUp() override { fs::remove(LabelDef()); }
  static std::string LabelDef() { return ServerRoot() + "/install/DBLUSER/LABEL.DEF"; }

  // labels add-grid for the 3 x 2 grid of 5 x 3 labels from (1, 1), gaps 0.5.
  ChildResult AddGrid(const std::string& name, std::vector<std::string> extra = {}) {
    // Any extra arguments are appended after these defaults. The refusal cases rely on the later
    // value of a repeated option being the one used.
    std::vector<std::string> args = {"labels", "add-grid", Address(), "--name", name,
                                     "--page-height", "29.7", "--left", "1", "--top", "1",
                                     "--width", "5", "--height", "3", "--cols", "3", "--rows",
                                     "2", "--gap-h", "0.5", "--gap-v", "0.5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunAsAdmin(args);
  }
  // The same numbers AddGrid passes, plus the four 0.1 values the generated rectangles carry.
  static constexpr TLabelGrid kGrid{1, 1, 5, 3, 0.1, 0.1, 0.1, 0.1, 3, 2, 0.5, 0.5};

  // The layout names from the JSON listing, in file order.
  std::vector<std::string> Names() {
    ChildResult r = RunAsAdmin({"--json", "labels", "list", Address()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& v : Json(r)["layouts"].toArray()) {
      names.push_back(v.toObject()["name"].toString().toStdString());
    }
    return names;
  }
};

TEST_F(LabelsCliTest, AddListShowCopyAndDelete) {
  ChildResult r = RunAsAdmin({"labels", "list", Address()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // An empty listing prints nothing and leaves the file uncreated.
  EXPECT_FALSE(fs::exists(LabelDef()));  // listing creates nothing

  r = AddGrid("برچسب کتاب", {"--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["number"].toInt(), 1);
  ASSERT_EQ(AddGrid("Avery").exit_code, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"برچسب کتاب", "Avery"}));
  // The header and each layout take 16067 bytes apiece, so two layouts make 3 × 16067.
  EXPECT_EQ(fs::file_size(LabelDef()), 3u * 16067);

  // Every rectangle as generated.
  r = RunAsAdmin({"--json", "labels", "show", Address(), "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  QJsonObject shown = Json(r);
  EXPECT_TRUE(shown["persian"].toBool());
  EXPECT_EQ(shown["page_height"].toDouble(), 29.7);
  const QJsonArray rects = shown["rectangles"].toArray();
  const std::vector<TLabelRect> expected = GenerateLabels(kGrid);
  ASSERT_EQ(rects.size(), static_cast<qsizetype>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const QJsonObject o = rects[static_cast<qsizetype>(i)].toObject();
    // The file holds floats, so each JSON double is narrowed to float before comparing with the
    // generated rectangle.
    EXPECT_EQ(static_cast<float>(o["x"].toDouble()), expected[i].StartX) << i;
    EXPECT_EQ(static_cast<float>(o["y"].toDouble()), expected[i].StartY) << i;
    EXPECT_EQ(static_cast<float>(o["width"].toDouble()), expected[i].Width) << i;
    EXPECT_EQ(static_cast<float>(o["height"].toDouble()), expected[i].Height) << i;
  }
  r = RunAsAdmin({"labels", "show", Address(), "2"});
  // Rectangle 4 is the first of the second row: x 1 + 0.1 = 1.10, y 1 + 3 + 0.5 + 0.1 = 4.60,
  // width 5 − 0.2 = 4.80, height 3 − 0.2 = 2.80.
  EXPECT_NE(r.out.find("4\t1.10\t4.60\t4.80\t2.80\n"), std::string::npos) << r.out;

  // Copy and delete ask; without --yes nothing changes and the command fails.
  const std::string before = ReadAll(LabelDef());
  // Copy and delete both ask for confirmation. Without --yes they exit 1, name --yes on standard
  // error and leave the file as it was.
  for (const char* command : {"copy", "delete"}) {
    r = RunAsAdmin({"labels", command, Address(), "2"});
    EXPECT_EQ(r.exit_code, 1) << command;
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(LabelDef()), before) << command;
  }
  r = RunAsAdmin({"--yes", "labels", "copy", Address(), "2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // A copy is appended, so copying layout 2 of two makes layout 3.
  EXPECT_EQ(r.out, "copied layout 2 to layout 3\n");
  r = RunAsAdmin({"--yes", "labels", "delete", Address(), "1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Deleting layout 1 moves the rest up, leaving Avery and its copy.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Avery", "Avery (Repeat)"}));
}

TEST_F(LabelsCliTest, RefusalsChangeNothing) {
  ASSERT_EQ(AddGrid("Kept").exit_code, 0);
  const std::string before = ReadAll(LabelDef());
  // Each case appends one wrong option to AddGrid's valid defaults, so only that option is
  // refused. The layout "Kept" must survive them all.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* says;  // on standard error
  } cases[] = {
      {{"--rows", "40", "--cols", "26"}, 1, "1000"},
      {{"--width", "0"}, 1, "عرض يک برچسب"},
      {{"--height", "0.2"}, 1, "ارتفاع يک برچسب"},
      {{"--cols", "0"}, 1, "دست کم 1"},
      {{"--cols", "2.5"}, 1, "تعداد برچسبها در هر سطر"},
      {{"--page-height", "0.5"}, 1, "ارتفاع مناسبي براي صفحه تعيين نگرديده."},
      {{"--name", " "}, 1, "نامي براي نوع برچسب انتخاب نشده"},
      // A negative number is a number, refused for what it is.
      {{"--left", "-1"}, 1, "\"حاشيه سمت چپ کاغذ\" نبايد منفي باشد."},
      {{"--gap-v", "-0.5"}, 1, "\"فاصله بين دو برچسب در هر ستون\" نبايد منفي باشد."},
      {{"--rows", "-2"}, 1, "دست کم 1"},
      {{"--left", "x"}, 1, "\"حاشيه سمت چپ کاغذ\" عدد نيست."},
      // A name the layout's 60 bytes cannot hold as typed: refused, not cut.
      {{"--name", std::string(61, 'N')}, 1, "نام لاتين حداکثر 60 حرف"},
      {{"--name", "برچسب ۳×۵"}, 1, "حرف «×» در نام فارسي"},
  };
  for (const Case& c : cases) {
    ChildResult r = AddGrid("Refused", c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Exit 2 marks a usage error: missing grid options, a layout that is not a number, a sheet with
  // no --pdf. Exit 1 marks a refusal: no layout 9, a folder that does not exist, LABEL.DEF itself
  // or its folder.
  struct Usage {
    std::vector<std::string> args;
    int exit_code;
  } usages[] = {
      {{"labels", "add-grid", Address(), "--name", "x", "--page-height", "10"}, 2},
      {{"labels", "show", Address(), "x"}, 2},
      {{"labels", "show", Address(), "9"}, 1},
      {{"--yes", "labels", "delete", Address(), "9"}, 1},
      {{"labels", "sheet", Address(), "1"}, 2},
      {{"labels", "sheet", Address(), "1", "--pdf", "/nonexistent/sheet.pdf"}, 1},
      // Never over LABEL.DEF, nor into the folder that holds it.
      {{"labels", "sheet", Address(), "1", "--pdf", LabelDef()}, 1},
      {{"labels", "sheet", Address(), "1", "--pdf", ServerRoot() + "/install/DBLUSER/sheet.pdf"}, 1},
  };
  for (const Usage& u : usages) EXPECT_EQ(RunAsAdmin(u.args).exit_code, u.exit_code) << u.args[1];
  EXPECT_EQ(ReadAll(LabelDef()), before);
  // The refused sheet into LABEL.DEF's folder must not leave a file behind.
  EXPECT_FALSE(fs::exists(ServerRoot() + "/install/DBLUSER/sheet.pdf"));
}

// A copy's name is the original's with " (Repeat)", cut to the 60 bytes a name holds: when
// that cuts into the original's name, the administrator is told.
TEST_F(LabelsCliTest, ACopyWhoseNameIsCutSaysSo) {
  // A 60-byte name is the longest accepted. Its copy keeps 51 bytes plus the 9 of " (Repeat)",
  // making 60.
  ASSERT_EQ(AddGrid(std::string(60, 'N')).exit_code, 0);
  ChildResult r = RunAsAdmin({"--yes", "labels", "copy", Address(), "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string copy = std::string(51, 'N') + " (Repeat)";
  EXPECT_NE(r.err.find("information: نام فرم کپي شده براي جا شدن در 60 حرف کوتاه شد: " + copy),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Names(), (std::vector<std::string>{std::string(60, 'N'), copy}));
  // A short name is not cut, and nothing is said.
  ASSERT_EQ(AddGrid("Short").exit_code, 0);
  // Layout 3 is "Short". Adding the 9 bytes of " (Repeat)" to its 5 gives 14, well inside 60.
  r = RunAsAdmin({"--yes", "labels", "copy", Address(), "3"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("کوتاه شد"), std::string::npos) << r.err;
}

// A layout's place moves up when one before it is deleted; its name stays with it. A name
// that two layouts share, or none has, is refused rather than guessed.
TEST_F(LabelsCliTest, LayoutsNamedByPlaceOrByName) {
  // Four layouts, two of them sharing the name "Twin".
  for (const char* name : {"Spine", "Shelf", "Twin", "Twin"}) ASSERT_EQ(AddGrid(name).exit_code, 0);
  ChildResult r = RunAsAdmin({"--json", "labels", "show", Address(), "--name", "Shelf"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["number"].toInt(), 2);
  ASSERT_EQ(RunAsAdmin({"--yes", "labels", "delete", Address(), "--name", "Spine"}).exit_code, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Shelf", "Twin", "Twin"}));
  r = RunAsAdmin({"--json", "labels", "show", Address(), "--name", "Shelf"});
  // After Spine is deleted, Shelf moves from number 2 to number 1.
  EXPECT_EQ(Json(r)["number"].toInt(), 1) << "the same layout, moved up";

  // A shared or unknown name exits 1. Naming a layout both by number and by --name is a usage
  // error and exits 2.
  const struct {
    std::vector<std::string> args;
    int exit_code;
    const char* says;
  } refused[] = {
      {{"labels", "show", Address(), "--name", "Twin"}, 1, "two layouts are named 'Twin'"},
      {{"labels", "show", Address(), "--name", "Nowhere"}, 1, "there is no layout named 'Nowhere'"},
      {{"labels", "show", Address(), "1", "--name", "Shelf"}, 2, "usage:"},
      {{"--yes", "labels", "delete", Address(), "--name", "Twin"}, 1, "two layouts are named"},
  };
  const std::string before = ReadAll(LabelDef());
  for (const auto& c : refused) {
    ChildResult bad = RunAsAdmin(c.args);
    EXPECT_EQ(bad.exit_code, c.exit_code) << bad.err;
    EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
  }
  EXPECT_EQ(ReadAll(LabelDef()), before);
}

TEST_F(LabelsCliTest, AnotherStationsClaimRefusesChanges) {
  // The other station: logged in first, it lets a second administrator in and claims the
  // label definitions.
  Client other;
  ASSERT_TRUE(other.Open(server_->port(), kPassword));
  // 0x015D with 1 lets a second administrator log in, so the command-line run is accepted while
  // this station stays logged in holding the claim.
  ASSERT_FALSE(other.Call(0x015D, 1).Refused());  // SetAdminConcurrent
  ASSERT_FALSE(other.Call(rq::kBeginLabelEdit).Refused());
  ChildResult r = AddGrid("Refused");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("در حال اصلاح مشخصات جانمايي برچسب"), std::string::npos) << r.err;
  // The refused add must not even create LABEL.DEF, which SetUp removed.
  EXPECT_FALSE(fs::exists(LabelDef()));
  // Reading goes on meanwhile; once released, changes do too.
  EXPECT_EQ(RunAsAdmin({"labels", "list", Address()}).exit_code, 0);
  ASSERT_FALSE(other.Call(rq::kEndLabelEdit).Refused());
  EXPECT_EQ(AddGrid("Added").exit_code, 0);
}

TEST_F(LabelsCliTest, ASheetThatCannotBeWrittenNamesItsFile) {
  ASSERT_EQ(AddGrid("Avery").exit_code, 0);
  const std::string pdf = home_ / "missing/sheet.pdf";
  ChildResult r = RunAsAdmin({"labels", "sheet", Address(), "1", "--pdf", pdf});
  EXPECT_EQ(r.exit_code, 1);
  // The error names the system error number, its text and the path being written.
  EXPECT_NE(r.err.find("I/O error 2 (No such file or directory) while writing " + pdf),
            std::string::npos)
      << r.err;
}

TEST_F(LabelsCliTest, TheTestSheetHasEveryLabelAtTrueSize) {
  if (!fs::exists(kPdfToText)) GTEST_SKIP() << "no pdftotext";
  ASSERT_EQ(AddGrid("Avery").exit_code, 0);
  const std::string pdf = home_ / "sheet.pdf";
  ChildResult r = RunAsAdmin({"labels", "sheet", Address(), "1", "--pdf", pdf});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // Each number stands in the middle of its rectangle, measured from the paper's corner.
  ChildResult words = RunChild(kPdfToText, {"-bbox", pdf, "-"}, home_.path());
  ASSERT_EQ(words.exit_code, 0) << words.err;
  const QString html = QString::fromStdString(words.out);
  EXPECT_EQ(html.count(QStringLiteral("<page ")), 1);
  const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(\d+)</word>)re"));
  const std::vector<TLabelRect> rects = GenerateLabels(kGrid);
  std::vector<int> found(rects.size(), 0);
  // 72 points per inch over 2.54 cm per inch is about 28.35 points per centimetre.
  const double pt_per_cm = 72.0 / 2.54;
  for (auto m = word.globalMatch(html); m.hasNext();) {
    const auto w = m.next();
    const int n = w.captured(5).toInt();
    // Each word's centre is the middle of its box, converted to centimetres.
    const double x = (w.captured(1).toDouble() + w.captured(3).toDouble()) / 2 / pt_per_cm;
    const double y = (w.captured(2).toDouble() + w.captured(4).toDouble()) / 2 / pt_per_cm;
    // The scale bar's "10" and the caption's page numbers stand in the paper's margins.
    if (y < 1 || y > 28.7) continue;
    ASSERT_TRUE(n >= 1 && n <= static_cast<int>(rects.size())) << n;
    const TLabelRect& rect = rects[static_cast<size_t>(n) - 1];
    EXPECT_NEAR(x, rect.StartX + rect.Width / 2, 0.1) << "label " << n;
    EXPECT_NEAR(y, rect.StartY + rect.Height / 2, 0.3) << "label " << n;
    ++found[static_cast<size_t>(n) - 1];
  }
  // Every label number must appear exactly once inside the paper's margins.
  EXPECT_EQ(found, std::vector<int>(rects.size(), 1));

  // The page height and the layout's name, as the text reads.
  ChildResult text = RunChild(kPdfToText, {pdf, "-"}, home_.path());
  // NFKC folds presentation forms back to plain letters. U+202A to U+202E are Unicode
  // bidirectional embedding marks, removed so the Persian words match as plain text.
  QString plain = QString::fromStdString(text.out).normalized(QString::NormalizationForm_KC);
  plain.remove(QRegularExpression(QStringLiteral("[\u202A-\u202E]")));
  EXPECT_TRUE(plain.contains(QStringLiteral("ارتفاع صفحه"))) << text.out;
  EXPECT_TRUE(plain.contains(QStringLiteral("29.70"))) << text.out;
  EXPECT_TRUE(plain.contains(QStringLiteral("Avery"))) << text.out;
  EXPECT_TRUE(plain.contains(QStringLiteral("10 cm"))) << text.out;
}

// A layout changed in place as the layout editor changes it: its name and page height, one
// rectangle at a time, or all of them generated again; the layout named by its place or by
// its name, the rest of the file untouched.
TEST_F(LabelsCliTest, EditALayoutAndItsRectangles) {
  ASSERT_EQ(AddGrid("Avery").exit_code, 0);
  ASSERT_EQ(AddGrid("Spine").exit_code, 0);
  // Record n starts at n × 16067 bytes, so record 0 is the header and record 2 is the second
  // layout.
  auto record = [&](int n) {
    return ReadAll(LabelDef()).substr(static_cast<size_t>(n) * 16067, 16067);
  };
  const std::string spine = record(2);

  // Editing the name and page height leaves the 6 generated rectangles in place.
  ChildResult r = RunAsAdmin(
      {"--json", "labels", "edit", Address(), "1", "--name", "برچسب کتاب", "--page-height", "20"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["page_height"].toDouble(), 20);
  EXPECT_EQ(Json(r)["labels"].toInt(), 6);
  EXPECT_EQ(Names(), (std::vector<std::string>{"برچسب کتاب", "Spine"}));
  EXPECT_TRUE(Json(RunAsAdmin({"--json", "labels", "show", Address(), "1"}))["persian"].toBool());
  // Editing layout 1 must leave layout 2's bytes untouched.
  EXPECT_TRUE(record(2) == spine) << "layout 2 changed";
  // Back to a Latin name, found by its Persian one.
  r = RunAsAdmin({"labels", "edit", Address(), "--layout", "برچسب کتاب", "--name", "Book"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1\tBook\t6\t20.00\n");

  // One rectangle at a time, on the layout named Spine.
  auto rects = [&](const std::string& which) {
    ChildResult shown = RunAsAdmin({"labels", "show", Address(), which});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    return shown.out.substr(shown.out.find("#\tX"));
  };
  r = RunAsAdmin(
      {"--json", "labels", "rect", Address(), "add", "1", "2", "3", "4", "--name", "Spine"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json(r)["labels"].toInt(), 7);
  // "0/5" is read as 0.5. --before 1 puts this rectangle first, so the one added just before moves
  // from 7 to 8.
  ASSERT_EQ(
      RunAsAdmin({"labels", "rect", Address(), "2", "add", "0.5", "0/5", "1", "1", "--before", "1"})
          .exit_code,
      0);
  // The arguments are the rectangle's number, then X, Y, width and height.
  ASSERT_EQ(RunAsAdmin({"labels", "rect", Address(), "2", "change", "8", "9", "9.25", "9", "9"})
                .exit_code,
            0);
  std::string shown = rects("2");
  EXPECT_EQ(shown.substr(0, shown.find('\n', shown.find('\n') + 1) + 1),
            "#\tX\tY\tWidth\tHeight\n1\t0.50\t0.50\t1.00\t1.00\n");
  EXPECT_NE(shown.find("\n8\t9.00\t9.25\t9.00\t9.00\n"), std::string::npos) << shown;
  // Deleting asks; unanswered, nothing changes.
  const std::string before = ReadAll(LabelDef());
  // Deleting a rectangle asks first. Unanswered, it exits 1 with the question on standard error.
  r = RunAsAdmin({"labels", "rect", Address(), "2", "delete", "1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("تاييد حذف برچسب تحت مکاننما."), std::string::npos) << r.err;
  EXPECT_TRUE(ReadAll(LabelDef()) == before) << "LABEL.DEF changed";
  r = RunAsAdmin({"--yes", "--json", "labels", "rect", Address(), "2", "delete", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // 8 rectangles less the deleted first leaves 7, with the first generated rectangle back in
  // front.
  EXPECT_EQ(Json(r)["labels"].toInt(), 7);
  shown = rects("2");
  EXPECT_EQ(shown.substr(0, shown.find('\n', shown.find('\n') + 1) + 1),
            "#\tX\tY\tWidth\tHeight\n1\t1.10\t1.10\t4.80\t2.80\n");

  // Generated again: asked first, then the rectangles replaced, the name and height kept.
  const std::vector<std::string> grid = {"--left",   "0", "--top",  "0", "--width", "4",
                                         "--height", "2", "--cols", "1", "--rows",  "2"};
  // --replace on an existing layout asks before discarding its rectangles.
  std::vector<std::string> replace = {"labels", "add-grid", Address(), "1", "--replace"};
  replace.insert(replace.end(), grid.begin(), grid.end());
  const std::string generated = ReadAll(LabelDef());
  r = RunAsAdmin(replace);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("اين عمل منجر به حذف تعاريف موجود برچسبها ميگردد. تاييد مي کنيد؟"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(ReadAll(LabelDef()) == generated) << "LABEL.DEF changed";
  replace.insert(replace.begin(), "--yes");
  r = RunAsAdmin(replace);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The name and height are kept while the grid gives 2 labels. With no gap given, the second row
  // starts at 0 + 2 + 0.1 = 2.10.
  EXPECT_EQ(r.out, "1\tBook\t2\t20.00\n");
  EXPECT_EQ(rects("1"),
            "#\tX\tY\tWidth\tHeight\n1\t0.10\t0.10\t3.80\t1.80\n2\t0.10\t2.10\t3.80\t1.80\n");
  std::vector<std::string> by_name = {"--yes",     "labels", "add-grid", Address(),
                                      "--replace", "--name", "Spine"};
  by_name.insert(by_name.end(), grid.begin(), grid.end());
  // The same grid on the layout named Spine gives it the same rectangles as layout 1.
  ASSERT_EQ(RunAsAdmin(by_name).exit_code, 0);
  EXPECT_EQ(rects("2"), rects("1"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Book", "Spine"}));
  // Replacing rectangles does not change a layout's size: still the header and two records.
  EXPECT_EQ(fs::file_size(LabelDef()), 3u * 16067);
}

// What the layout commands refuse: each with its message, LABEL.DEF left as it was.
TEST_F(LabelsCliTest, LayoutChangesThatAreRefused) {
  // "Full" gets 25 × 40 = 1000 rectangles, the most a page holds, so adding one more to it is
  // refused below.
  ASSERT_EQ(AddGrid("One", {"--cols", "1", "--rows", "1"}).exit_code, 0);
  ASSERT_EQ(AddGrid("Full", {"--cols", "25", "--rows", "40", "--width", "0.5", "--height", "0.5"})
                .exit_code,
            0);
  const std::string before = ReadAll(LabelDef());
  const std::string a = Address();
  const std::vector<std::string> grid = {"--left",   "0", "--top",  "0", "--width", "4",
                                         "--height", "2", "--cols", "1", "--rows",  "2"};
  auto with_grid = [&](std::vector<std::string> args, const std::vector<std::string>& then = {}) {
    args.insert(args.end(), grid.begin(), grid.end());
    args.insert(args.end(), then.begin(), then.end());
    return args;
  };
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string says;
  } cases[] = {
      {{"labels", "edit", a, "1"}, 2, "nothing to change"},
      {{"labels", "edit", a, "--name", "x"}, 2, "usage"},
      {{"labels", "edit", a, "1", "--page-height", "0.5"},
       1,
       "ارتفاع مناسبي براي صفحه تعيين نگرديده."},
      {{"labels", "edit", a, "1", "--page-height", "x"},
       1,
       "ارتفاع مناسبي براي صفحه تعيين نگرديده."},
      {{"labels", "edit", a, "1", "--name", " "}, 1, "نامي براي نوع برچسب انتخاب نشده"},
      {{"labels", "edit", a, "1", "--name", std::string(61, 'N')}, 1, "نام لاتين حداکثر 60 حرف"},
      {{"labels", "edit", a, "--layout", "Nope", "--name", "x"}, 1, "no layout named 'Nope'"},
      {{"labels", "edit", a, "9", "--name", "x"}, 1, "there is no layout 9"},
      {{"labels", "rect", a, "1", "change", "2", "1", "1", "1", "1"},
       1,
       "the layout has no label 2 (it holds 1)"},
      {{"labels", "rect", a, "1", "add", "1", "1", "x", "1"}, 1, "WIDTH 'x' is no measure"},
      {{"labels", "rect", a, "1", "add", "1", "1", "1", std::string(40, '9')}, 1, "HEIGHT '9999"},
      {{"labels", "rect", a, "1", "add", "1", "1", "1", "1", "--before", "3"}, 1, "has no label 3"},
      {{"labels", "rect", a, "1", "change", "1", "1", "1", "1", "1", "--before", "1"},
       2,
       "--before"},
      {{"labels", "rect", a, "1", "move", "1"}, 2, "usage"},
      {{"--yes", "labels", "rect", a, "1", "delete", "1"}, 1, "هيچ برچسبي تعريف نشده است"},
      {{"labels", "rect", a, "add", "1", "1", "1", "1", "--name", "Full"},
       1,
       "حداکثر 1000 برچسب در يک صفحه قابل تعريف است."},
      {with_grid({"labels", "add-grid", a, "1", "--replace", "--page-height", "9"}), 2, "usage"},
      {with_grid({"labels", "add-grid", a, "1", "--replace", "--name", "One"}), 2, "usage"},
      {with_grid({"--yes", "labels", "add-grid", a, "1", "--replace"}, {"--width", "0"}), 1,
       "عرض يک برچسب"},
      {with_grid({"--yes", "labels", "add-grid", a, "--replace", "--name", "Two"}), 1,
       "no layout named 'Two'"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE names the expected message on any failure inside this iteration.
    SCOPED_TRACE(c.says);
    ChildResult r = RunAsAdmin(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // No refused case may alter LABEL.DEF.
  EXPECT_TRUE(ReadAll(LabelDef()) == before) << "LABEL.DEF changed";

  // While another station edits the layouts, nothing is changed.
  Client other;
  ASSERT_TRUE(other.Open(server_->port(), kPassword));
  ASSERT_FALSE(other.Call(0x015D, 1).Refused());  // SetAdminConcurrent
  ASSERT_FALSE(other.Call(rq::kBeginLabelEdit).Refused());
  // While the other station holds the claim, editing, adding a rectangle and regenerating all exit
  // 1 with the claim message.
  for (const auto& args :
       {std::vector<std::string>{"labels", "edit", a, "1", "--name", "x"},
        std::vector<std::string>{"labels", "rect", a, "1", "add", "1", "1", "1", "1"},
        with_grid({"--yes", "labels", "add-grid", a, "1", "--replace"})}) {
    ChildResult r = RunAsAdmin(args);
    EXPECT_EQ(r.exit_code, 1) << args[1];
    EXPECT_NE(r.err.find("در حال اصلاح مشخصات جانمايي برچسب"), std::string::npos) << r.err;
  }
  ASSERT_FALSE(other.Call(rq::kEndLabelEdit).Refused());
  EXPECT_TRUE(ReadAll(LabelDef()) == before) << "LABEL.DEF changed";
}

}  // namespace
}  // namespace orv::test
