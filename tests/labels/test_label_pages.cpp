// The labels window's workflow against the real stand-in server: the claim on the label
// definitions between two stations, finding LABEL.DEF in the installation folder, and the
// window's commands on the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures.h"
#include "labels/label_grid.h"
#include "labels/label_pages.h"
#include "labels/label_texts.h"
#include "requests/operations.h"
#include "requests/request_codes.h"
#include "support/admin_session.h"
#include "support/scripted_ui.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "text/display_text.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kLabelsClaimedElsewhere = 208;
constexpr const char* kClaimedText = "در حال اصلاح مشخصات جانمايي برچسب";

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> NoOtherFolder(const std::string&) { return std::nullopt; }

class LabelPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start(tmp_ / "root", {"--admin-password", "pw"}));
    ASSERT_TRUE(session_.Open(server_.port(), "pw"));
  }
  std::string LabelDef() const { return tmp_ / "root/install/DBLUSER/LABEL.DEF"; }

  // A second station logged in as the administrator.
  void OpenOther() {
    ScriptedUI ui;
    ASSERT_EQ(SetAdminConcurrent(1, true), kDone);
    ASSERT_TRUE(other_.Open(server_.port(), "pw"));
  }
  // The other station's claim: 0 when granted, else the server's error.
  uint16_t OtherClaims() {
    TRequestRec r = other_.Call(rq::kBeginLabelEdit);
    EXPECT_NE(r.RequestCode, 0) << "no reply";
    return r.Refused() ? r.Param : 0;
  }
  void OtherReleases() { EXPECT_FALSE(other_.Call(rq::kEndLabelEdit).Refused()); }

  TempDir tmp_;
  ServerProcess server_;
  AdminSession session_;
  Client other_;
};

TEST_F(LabelPagesTest, TheClaimLastsWhileTheWindowIsOpenAndEndsOnEveryWayOut) {
  OpenOther();
  ScriptedUI ui;
  // Open: the other station is refused until the window closes.
  int shown = 0;
  EXPECT_TRUE(RunLabelPages(NoOtherFolder, [&](TLabelPages& pages) {
    ++shown;
    EXPECT_EQ(pages.RowCount(), 0);
    EXPECT_EQ(ReadBytes(LabelDef()), HeaderBytes());  // created on opening
    EXPECT_EQ(OtherClaims(), kLabelsClaimedElsewhere);
  }));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(OtherClaims(), 0);

  // Held by the other station: the window does not open.
  ui.Expect(TMsgDlgType::mtError, kClaimedText);
  EXPECT_FALSE(RunLabelPages(NoOtherFolder, [&](TLabelPages&) { ++shown; }));
  EXPECT_EQ(shown, 1);
  OtherReleases();

  // A command abandoned inside the window.
  ui.Expect(TMsgDlgType::mtError, "stop");
  EXPECT_THROW(RunLabelPages(NoOtherFolder, [&](TLabelPages&) { ShowErrorAndAbort("stop"); }),
               EAbort);
  EXPECT_EQ(OtherClaims(), 0);
  OtherReleases();

  // LABEL.DEF cannot be found: the installation folder is not proven and the administrator
  // offers no other.
  fs::rename(tmp_ / "root/install/DBLUSER", tmp_ / "root/install/DBLUSER.away");
  ui.Expect(TMsgDlgType::mtError, "قابل شناسايي نيست");
  ui.Expect(TMsgDlgType::mtError, std::string(labels::kMsgFileNotFound));
  EXPECT_THROW(RunLabelPages(NoOtherFolder, [&](TLabelPages&) { ++shown; }), EAbort);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(OtherClaims(), 0);
}

TEST_F(LabelPagesTest, TheWindowsCommandsOnTheFile) {
  const TLabelLayout a{"~" + DisplayToServerText("برچسب کتاب"), 29.7f,
                       {{1.1f, 1.1f, 4.8f, 2.8f}, {6.6f, 1.1f, 4.8f, 2.8f}}};
  const TLabelLayout b{"Avery", 20, {{0.5f, 0.5f, 3, 2}}};
  const TLabelLayout c{"Spine", 1, {{0, 0, 1, 1}}};
  auto bytes = [](const TLabelLayout& l) { return LayoutBytes(l.Name, l.PageHeight, l.Rects); };
  ScriptedUI ui;
  RunLabelPages(NoOtherFolder, [&](TLabelPages& pages) {
    // Add: the editor starts from an empty layout; a cancelled editor adds nothing.
    int edited = 0;
    auto put = [&](const TLabelLayout& l) {
      return [&, l](TLabelLayout& layout) {
        ++edited;
        EXPECT_EQ(layout, TLabelLayout{});
        layout = l;
        return true;
      };
    };
    EXPECT_EQ(pages.Add(-1, [](TLabelLayout&) { return false; }), -1);
    EXPECT_EQ(pages.Add(-1, put(a)), 0);
    EXPECT_EQ(pages.Add(0, put(b)), 0);  // the current row stays
    EXPECT_EQ(pages.Add(1, put(c)), 1);
    EXPECT_EQ(edited, 3);
    EXPECT_EQ(ReadBytes(LabelDef()), Concat({HeaderBytes(), bytes(a), bytes(b), bytes(c)}));
    ASSERT_EQ(pages.RowCount(), 3);
    EXPECT_EQ(pages.Rows()[0].lp_Name, "برچسب کتاب");
    EXPECT_EQ(pages.Rows()[0].lp_LabelInPage, 2);
    EXPECT_FLOAT_EQ(pages.Rows()[0].lp_PageHeight, 29.7f);
    EXPECT_EQ(pages.Rows()[1].lp_Name, "Avery");

    // Edit: the row's layout in, the saved one written in its place.
    const TLabelLayout b2{"Avery 2", 21, {{1, 1, 3, 2}, {5, 1, 3, 2}}};
    EXPECT_EQ(pages.Edit(1, [&](TLabelLayout& layout) {
                EXPECT_EQ(layout, b);
                layout = b2;
                return true;
              }),
              1);
    EXPECT_EQ(ReadBytes(LabelDef()), Concat({HeaderBytes(), bytes(a), bytes(b2), bytes(c)}));

    // Copy, declined and agreed: the copy is appended under its repeat name.
    ui.Expect(TMsgDlgType::mtConfirmation, std::string(labels::kMsgConfirmCopy), mrNo);
    ui.Expect(TMsgDlgType::mtConfirmation, std::string(labels::kMsgConfirmCopy), mrYes);
    EXPECT_EQ(pages.Copy(0), 0);
    EXPECT_EQ(pages.RowCount(), 3);
    EXPECT_EQ(pages.Copy(0), 0);
    TLabelLayout a_copy = a;
    a_copy.Name = CopyLabelName(a.Name);
    EXPECT_EQ(ReadBytes(LabelDef()),
              Concat({HeaderBytes(), bytes(a), bytes(b2), bytes(c), bytes(a_copy)}));

    // Delete the last row: the current row no longer exists, the first one is current.
    ui.Expect(TMsgDlgType::mtConfirmation, "تاييد حذف \"صفحه برچسب\" تحت مکاننما.", mrNo);
    ui.Expect(TMsgDlgType::mtConfirmation, "صفحه برچسب", mrYes);
    EXPECT_EQ(pages.Delete(3), 3);
    EXPECT_EQ(pages.Delete(3), 0);
    EXPECT_EQ(ReadBytes(LabelDef()), Concat({HeaderBytes(), bytes(a), bytes(b2), bytes(c)}));
  });
}

TEST_F(LabelPagesTest, WithTwoHundredFiftyLayoutsAddAndCopyAreRefused) {
  Bytes full = HeaderBytes();
  for (int i = 0; i < 250; ++i) {
    const Bytes one = LayoutBytes("L" + std::to_string(i), 10, {{0, 0, 1, 1}});
    full.insert(full.end(), one.begin(), one.end());
  }
  {
    std::ofstream out(LabelDef(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(full.data()), static_cast<std::streamsize>(full.size()));
  }
  ScriptedUI ui;
  RunLabelPages(NoOtherFolder, [&](TLabelPages& pages) {
    EXPECT_EQ(pages.RowCount(), 250);
    ui.Expect(TMsgDlgType::mtError, std::string(labels::kMsgTooManyLayouts));
    ui.Expect(TMsgDlgType::mtError, std::string(labels::kMsgTooManyLayouts));
    EXPECT_THROW(pages.Add(0, [](TLabelLayout&) -> bool {
      ADD_FAILURE() << "the editor opened";
      return false;
    }), EAbort);
    EXPECT_THROW(pages.Copy(0), EAbort);  // before asking
  });
  EXPECT_EQ(ReadBytes(LabelDef()), full);
}

}  // namespace
}  // namespace orv::test
