// The label windows on the offscreen platform against the real stand-in server, driven by
// their controls' names: from the main menu to a generated layout on disk, editing, closing
// with changes, copying and deleting, and the claim held while the window is open.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures.h"
#include "labels/label_grid.h"
#include "labels/label_texts.h"
#include "labels/windows/install.h"
#include "labels/windows/label_generate_form.h"
#include "labels/windows/label_prn_form.h"
#include "requests/operations.h"
#include "requests/request_codes.h"
#include "shell/windows/main_form.h"
#include "shell/windows/qt_ui.h"
#include "support/admin_session.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "text/display_text.h"
#include "windows/gui_support.h"

namespace orv::test {
namespace {

// Reads the whole file as raw bytes so the tests can compare LABEL.DEF byte for byte with
// HeaderBytes and LayoutBytes. A file that cannot be opened reads as empty.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Finds the window's QAction by object name and fires it, as a toolbar click would. The ASSERT
// returns only from this helper, so the calling script step goes on after reporting the missing
// name.
void Trigger(QWidget* w, const char* action) {
  auto* a = w->findChild<QAction*>(QString::fromLatin1(action));
  ASSERT_NE(a, nullptr) << action;
  a->trigger();
}

// Sets a QLineEdit's text by object name without sending key events. The dialog then reads it as
// if the user had typed it.
void SetText(QWidget* w, const char* field, const QString& text) {
  auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(field));
  ASSERT_NE(e, nullptr) << field;
  e->setText(text);
}

// Yields the model behind the table view with that object name, or null when the window has no
// such view.
QAbstractItemModel* Grid(QWidget* w, const char* name) {
  auto* v = w->findChild<QTableView*>(QString::fromLatin1(name));
  return v ? v->model() : nullptr;
}

// Reads the text of the QLabel named "Message" inside a message dialog, which the scripts know by
// the class name MessageForm.
QString MessageOf(QWidget* w) { return w->findChild<QLabel*>(QStringLiteral("Message"))->text(); }

// Each test starts its own server in a fresh temporary root and logs in twice. The main session
// drives the windows, and the second station, other_, probes whether the label claim is free.
class LabelWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start(tmp_ / "root", {"--admin-password", "pw"}));
    ASSERT_TRUE(session_.Open(server_.port(), "pw"));
    // A second station logged in as the administrator too.
    ASSERT_EQ(SetAdminConcurrent(1, true), kDone);
    // SetAdminConcurrent goes first, over the main session, so that the server accepts this second
    // administrator login.
    ASSERT_TRUE(other_.Open(server_.port(), "pw"));
  }
  // The server root's install/DBLUSER folder, where the windows find, read and rewrite LABEL.DEF.
  std::string LabelDef() const { return tmp_ / "root/install/DBLUSER/LABEL.DEF"; }
  // The other station's claim on the label definitions: granted (and released at once).
  bool OtherCanClaim() {
    // A refusal means the window under test still holds the claim. A grant is given back at once,
    // so that the window or the next probe can claim again.
    if (other_.Call(rq::kBeginLabelEdit).Refused()) return false;
    other_.Call(rq::kEndLabelEdit);
    return true;
  }
  // Overwrites LABEL.DEF with the header followed by one record per layout, in the given order.
  // That order becomes the window's row order.
  void WriteLayouts(const std::vector<TLabelLayout>& layouts) {
    Bytes bytes = HeaderBytes();
    for (const TLabelLayout& l : layouts) {
      const Bytes one = LayoutBytes(l.Name, l.PageHeight, l.Rects);
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // any window reads it.
    std::ofstream(LabelDef(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  TQtUserInterface ui_;  // the program's own message dialog
  TempDir tmp_;
  ServerProcess server_;
  AdminSession session_;
  Client other_;
  // Two rectangles on a 20 cm page, so the window shows 2 labels for this row.
  const TLabelLayout kA{"Avery", 20, {{1, 1, 4, 2}, {5, 1, 4, 2}}};
  // kB has a Latin name, which the edit window shows in ed_NameE while leaving the Persian field
  // empty.
  const TLabelLayout kB{"Spine", 5, {{0.5f, 0.5f, 1, 3}}};
};

TEST_F(LabelWindowsTest, FromTheMainMenuToAGeneratedLayout) {
  TMainFormOptions options;
  // InstallLabelWindows hooks the label windows into the main form. The session is then marked
  // connected before the label menu item is checked as enabled.
  options.start_dispatcher = false;  // the session's dispatcher is logged in already
  TMainForm form(options);
  InstallLabelWindows(form);
  form.Session().SetConnected(true);
  QAction* item = form.Item(QStringLiteral("mi_Label"));
  ASSERT_TRUE(item->isEnabled());

  // Each On step handles the next modal window of that class name, in the order listed. Click
  // presses the named button there. WaitDone is true once every step has run.
  ModalScript script;
  script
      .On("TLabelPrn",
          [&](QWidget* w) {
            EXPECT_EQ(Grid(w, "gr_LabelPages")->rowCount(), 0);
            // While TLabelPrn is open it holds the claim on the label definitions, so the other
            // station is refused.
            EXPECT_FALSE(OtherCanClaim());
            Trigger(w, "tb_Insert");
          })
      .On("TLabelPrnEdit",
          [](QWidget* w) {
            SetText(w, "ed_NameF", QStringLiteral("برچسب کتاب"));
            // The page height is typed as "29/7" and must be read as 29.7. The later checks expect
            // "29.70" in the grid and 29.7f in the file.
            SetText(w, "ed_PageHeight", QStringLiteral("29/7"));  // "/" is the separator too
            w->findChild<QPushButton*>("bt_Generate")->click();
          })
      .On("TLabelGenerate",
          [](QWidget* w) {
            // 3 columns by 2 rows give the 6 rectangles the edit window shows next.
            const std::pair<const char*, const char*> fields[] = {
                {"ed_Left", "1"}, {"ed_Top", "1"}, {"ed_Width", "5"}, {"ed_Height", "3"},
                {"ed_Cols", "3"}, {"ed_Rows", "2"}, {"ed_GapV", "0.5"}, {"ed_GapH", "0.5"}};
            for (const auto& [name, text] : fields) SetText(w, name, QString::fromLatin1(text));
            w->findChild<QPushButton*>("bt_OK")->click();
          })
      .On("TLabelPrnEdit",
          [](QWidget* w) {
            QAbstractItemModel* rects = Grid(w, "gr_Labels");
            ASSERT_EQ(rects->rowCount(), 6);
            // Column 1 of the fourth rectangle, which is the first of the second grid row, reads
            // 4.60. That is top 1 + height 3 + gap 0.5 + the 0.1 inset.
            EXPECT_EQ(rects->index(3, 1).data().toString(), QStringLiteral("4.60"));
            w->findChild<QPushButton*>("bt_Save")->click();
          })
      .On("TLabelPrn", [&](QWidget* w) {
        QAbstractItemModel* rows = Grid(w, "gr_LabelPages");
        ASSERT_EQ(rows->rowCount(), 1);
        EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("برچسب کتاب"));
        // The row shows the label count in column 1 and the page height with two decimals in
        // column 2.
        EXPECT_EQ(rows->index(0, 1).data().toInt(), 6);
        EXPECT_EQ(rows->index(0, 2).data().toString(), QStringLiteral("29.70"));
        w->findChild<QPushButton*>("bt_Close")->click();
      });
  item->trigger();
  EXPECT_TRUE(script.WaitDone());

  // The same numbers as typed, plus the four 0.1 values. A Persian name is stored as "~" followed
  // by its server-text form.
  const TLabelGrid grid{1, 1, 5, 3, 0.1, 0.1, 0.1, 0.1, 3, 2, 0.5, 0.5};
  EXPECT_EQ(ReadBytes(LabelDef()),
            Concat({HeaderBytes(), LayoutBytes("~" + DisplayToServerText("برچسب کتاب"), 29.7f,
                                               GenerateLabels(grid))}));
  // Closing the window with bt_Close gives the claim back.
  EXPECT_TRUE(OtherCanClaim());
  // The generation dialog lives on with what was typed.
  EXPECT_EQ(LabelGenerateForm()->Field(TLabelGridField::kWidth)->text(), QStringLiteral("5"));
}

TEST_F(LabelWindowsTest, EditingAndClosingWithChanges) {
  WriteLayouts({kA, kB});
  const Bytes before = ReadBytes(LabelDef());
  // The generation dialog is passed in here rather than taken from the main form as in the menu
  // test.
  TLabelGenerate generate;
  ModalScript script;
  script
      .On("TLabelPrn",
          [](QWidget* w) {
            auto* grid = w->findChild<QTableView*>("gr_LabelPages");
            // Return on the selected second row opens that layout for editing.
            grid->setCurrentIndex(grid->model()->index(1, 0));
            QTest::keyClick(w, Qt::Key_Return);
          })
      .On("TLabelPrnEdit",
          [](QWidget* w) {
            EXPECT_EQ(w->findChild<QLineEdit*>("ed_NameE")->text(), QStringLiteral("Spine"));
            EXPECT_EQ(w->findChild<QLineEdit*>("ed_NameF")->text(), QString());
            EXPECT_EQ(w->findChild<QLineEdit*>("ed_PageHeight")->text(), QStringLiteral("5.00"));
            QAbstractItemModel* rects = Grid(w, "gr_Labels");
            ASSERT_EQ(rects->rowCount(), 1);
            // The rectangle grid rejects a value that is not a number but accepts 2.25. That
            // change makes Cancel ask about unsaved work.
            EXPECT_FALSE(rects->setData(rects->index(0, 2), QStringLiteral("x")));
            EXPECT_TRUE(rects->setData(rects->index(0, 2), QStringLiteral("2.25")));
            w->findChild<QPushButton*>("bt_Cancel")->click();
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QString::fromUtf8(labels::kMsgUnsaved.data()));
            // No discards the edit, so the file must still match what was written.
            w->findChild<QPushButton*>("No")->click();
          })
      .On("TLabelPrn",
          [&](QWidget* w) {
            EXPECT_EQ(ReadBytes(LabelDef()), before);
            Trigger(w, "tb_Edit");  // the current row stays the second
          })
      .On("TLabelPrnEdit",
          [](QWidget* w) {
            // bt_Add inserts an empty rectangle before the current one, which is the first.
            // Setting column 2 to 1 yields the {0, 0, 1, 0} expected at the end.
            w->findChild<QPushButton*>("bt_Add")->click();  // before the current row
            QAbstractItemModel* rects = Grid(w, "gr_Labels");
            ASSERT_EQ(rects->rowCount(), 2);
            EXPECT_TRUE(rects->setData(rects->index(0, 2), QStringLiteral("1")));
            // Closing with the close box asks about the changes too, and Yes saves them.
            w->close();  // the close box
          })
      .Click("MessageForm", "Yes")
      .On("TLabelPrn", [](QWidget* w) {
        EXPECT_EQ(Grid(w, "gr_LabelPages")->index(1, 1).data().toInt(), 2);
        w->findChild<QPushButton*>("bt_Close")->click();
      });
  OpenLabelWindow(nullptr, &generate);
  EXPECT_TRUE(script.WaitDone());
  // The added rectangle comes first, then kB's own rectangle unchanged. The 2.25 from the first,
  // discarded visit is not kept.
  const TLabelLayout edited{"Spine", 5, {{0, 0, 1, 0}, {0.5f, 0.5f, 1, 3}}};
  EXPECT_EQ(ReadBytes(LabelDef()),
            Concat({HeaderBytes(), LayoutBytes(kA.Name, kA.PageHeight, kA.Rects),
                    LayoutBytes(edited.Name, edited.PageHeight, edited.Rects)}));
}

TEST_F(LabelWindowsTest, CopyDeleteRefusedSavesAndTheTestSheet) {
  WriteLayouts({kA});
  TLabelGenerate generate;
  const std::string pdf = tmp_ / "sheet.pdf";
  ModalScript script;
  // Confirming the copy appends it as a second row named "Avery (Repeat)".
  script.On("TLabelPrn", [](QWidget* w) { Trigger(w, "tb_Copy"); })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QString::fromUtf8(labels::kMsgConfirmCopy.data()));
            w->findChild<QPushButton*>("Yes")->click();
          })
      .On("TLabelPrn",
          [](QWidget* w) {
            QAbstractItemModel* rows = Grid(w, "gr_LabelPages");
            ASSERT_EQ(rows->rowCount(), 2);
            EXPECT_EQ(rows->index(1, 0).data().toString(), QStringLiteral("Avery (Repeat)"));
            // Delete removes the current row, which is the original, leaving only the copy.
            QTest::keyClick(w, Qt::Key_Delete);  // the first row is current
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_TRUE(MessageOf(w).contains(QStringLiteral("\"صفحه برچسب\"")));
            w->findChild<QPushButton*>("Yes")->click();
          })
      .On("TLabelPrn",
          [](QWidget* w) {
            QAbstractItemModel* rows = Grid(w, "gr_LabelPages");
            ASSERT_EQ(rows->rowCount(), 1);
            EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("Avery (Repeat)"));
            // A new layout with no name: Save is refused first. With a name and a height but no
            // rectangles it is refused again. Cancel then asks twice: Cancel keeps the editor
            // open, and No drops it.
            Trigger(w, "tb_Insert");
          })
      .On("TLabelPrnEdit", [](QWidget* w) { w->findChild<QPushButton*>("bt_Save")->click(); })
      .Click("MessageForm", "OK")  // no name
      .On("TLabelPrnEdit",
          [](QWidget* w) {
            SetText(w, "ed_NameE", QStringLiteral("X"));
            SetText(w, "ed_PageHeight", QStringLiteral("10"));
            w->findChild<QPushButton*>("bt_Save")->click();
          })
      .On("MessageForm",
          [](QWidget* w) {
            EXPECT_EQ(MessageOf(w), QString::fromUtf8(labels::kMsgNoRects.data()));
            w->findChild<QPushButton*>("OK")->click();
          })
      .On("TLabelPrnEdit", [](QWidget* w) { w->findChild<QPushButton*>("bt_Cancel")->click(); })
      .Click("MessageForm", "Cancel")  // stays open
      .On("TLabelPrnEdit", [](QWidget* w) { w->findChild<QPushButton*>("bt_Cancel")->click(); })
      .Click("MessageForm", "No")
      .On("TLabelPrn",
          [&](QWidget* w) {
            EXPECT_EQ(Grid(w, "gr_LabelPages")->rowCount(), 1);
            // SaveSheetPdf writes the test sheet for the current layout to a PDF, checked on disk
            // after the script ends.
            EXPECT_TRUE(qobject_cast<TLabelPrn*>(w)->SaveSheetPdf(QString::fromStdString(pdf)));
            Trigger(w, "tb_Preview");
          })
      .On("TGridReportForm", [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); })
      .On("TLabelPrn", [](QWidget* w) { w->findChild<QPushButton*>("bt_Close")->click(); });
  OpenLabelWindow(nullptr, &generate);
  EXPECT_TRUE(script.WaitDone());
  // Only the copy remains: kA's page height and rectangles under the repeat name.
  TLabelLayout copy = kA;
  copy.Name = "Avery (Repeat)";
  EXPECT_EQ(ReadBytes(LabelDef()),
            Concat({HeaderBytes(), LayoutBytes(copy.Name, copy.PageHeight, copy.Rects)}));
  const Bytes head = ReadBytes(pdf);
  EXPECT_EQ(std::string(head.begin(), head.begin() + 5), "%PDF-");
}

}  // namespace
}  // namespace orv::test
