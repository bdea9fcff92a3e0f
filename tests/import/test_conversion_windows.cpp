// The conversion windows on the offscreen platform, driven by their controls' names, against
// the stand-in server: the method list and its editor, the file choice with its preview and
// the run, and the field definition table editors.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <filesystem>
#include <map>

#include "../windows/gui_support.h"
#include "conversion_fixtures.h"
#include "encoding_fixtures.h"
#include "fixtures.h"
#include "import/windows/fdt_forms.h"
#include "import/windows/get_files_form.h"
#include "import/windows/install.h"
#include "import/windows/method_forms.h"
#include "import/xmf_file.h"
#include "shell/windows/main_form.h"
#include "shell/windows/qt_ui.h"
#include "text/windows/bidi_text.h"
#include "support/admin_session.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// ASSERT_TRUE inside a void helper returns only from the helper. The failure is still recorded,
// but the calling handler goes on.
void SetText(QWidget* w, const char* name, const std::string& text) {
  auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(name));
  ASSERT_TRUE(e) << name;
  e->setText(QString::fromStdString(text));
}
// The index is set directly, so the combo's signals fire as if the user had picked the entry.
void Choose(QWidget* w, const char* name, int index) {
  auto* c = w->findChild<QComboBox*>(QString::fromLatin1(name));
  ASSERT_TRUE(c) << name;
  c->setCurrentIndex(index);
}
// Clicks a button or triggers a tool-bar action, once the current event has been handled.
void Press(QWidget* w, const char* name) {
  // Buttons are searched first, then actions such as tool-bar entries. A control that opens a
  // modal window would block the script handler if it ran at once; queueing lets the handler
  // return first.
  const QString n = QString::fromLatin1(name);
  if (auto* b = w->findChild<QAbstractButton*>(n)) {
    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
  } else if (auto* a = w->findChild<QAction*>(n)) {
    QMetaObject::invokeMethod(a, "trigger", Qt::QueuedConnection);
  } else {
    ADD_FAILURE() << "no control " << name << " in " << w->objectName().toStdString();
  }
}
int Rows(QWidget* w, const char* grid) {
  auto* v = w->findChild<QTableView*>(QString::fromLatin1(grid));
  // Returns -1 when the grid or its model is missing, so such a grid never matches a real count.
  return v && v->model() ? v->model()->rowCount() : -1;
}

class ConversionWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start(tmp_ / "root", {"--admin-password", "pw"}));
    ASSERT_TRUE(session_.Open(server_.port(), "pw"));
    // The forms read and write their field tables and methods in this folder under the server
    // root.
    impfdt_ = tmp_ / "root/install/IMPFDT";
  }
  TempDir tmp_;
  ServerProcess server_;
  AdminSession session_;
  std::string impfdt_;
};

TEST_F(ConversionWindows, MainWindowProvidesTheCommands) {
  TMainForm form(TMainFormOptions{false});
  InstallImportWindows(form);
  // Each command name must resolve to an action once the import windows are installed.
  for (const char* item : {"mi_FDTFiles", "ISO27091", "TaggedFormat1", "ISO27092", "ISO2709Timu2",
                           "miTag2Timu", "DBFTimu2"}) {
    QAction* a = form.Item(QString::fromLatin1(item));
    ASSERT_TRUE(a) << item;
  }
}

// The handlers run in order as modal windows appear. An add attempt without a name is refused with
// a message, then accepted once a name is given. The edit reopens the window showing the saved
// name and sets the separator, and the deletion is confirmed with Yes.
TEST_F(ConversionWindows, MethodListAddsEditsAndDeletes) {
  WriteDefs(impfdt_, 4, {FieldDef(245, "@")}, {});
  TQtUserInterface ui;
  TImpDefineConv form(TMethodKind::kIso);
  ASSERT_TRUE(form.Open());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("روشهاي تبديل فايل ISO 2709 به فايل Timu-2"));
  ModalScript script;
  script
      .On("TImpDefineConvEdit",
          [](QWidget* w) {
            // A name is required: the first OK is refused.
            SetText(w, "ed_Number", "5");
            Choose(w, "cb_Table", 0);
            Press(w, "bt_OK");
          })
      .Click("MessageForm", "OK")
      .On("TImpDefineConvEdit",
          [](QWidget* w) {
            SetText(w, "ed_LatinName", "Marc");
            Press(w, "bt_OK");
          })
      .On("TImpDefineConvEdit",
          [](QWidget* w) {
            EXPECT_EQ(w->findChild<QLineEdit*>("ed_LatinName")->text(), "Marc");
            // The separator combo is indexed by byte value, so index 0x1F selects the byte 0x1F,
            // as the saved method then shows.
            Choose(w, "cb_Separator", 0x1F);
            Press(w, "bt_OK");
          })
      .Click("MessageForm", "Yes");
  form.AddMethod();
  EXPECT_EQ(Rows(&form, "gr_Methods"), 1);
  form.EditMethod();
  ASSERT_EQ(form.List().Methods().size(), 1u);
  EXPECT_EQ(form.List().Methods()[0].iso.Separator, 0x1F);
  // Table 4 is the only table written, so it is the first combo entry chosen in the add step.
  EXPECT_EQ(form.List().Methods()[0].iso.FieldTable, 4);
  EXPECT_EQ(form.List().Methods()[0].iso.Standard, 0);  // preselected
  form.DeleteMethod();
  EXPECT_EQ(Rows(&form, "gr_Methods"), 0);
  EXPECT_TRUE(script.WaitDone());
  // The file size is checked exactly, so any change to the layout of ISO.DEF changes this number.
  EXPECT_EQ(fs::file_size(impfdt_ + "/ISO.DEF"), 89u);
}

TEST_F(ConversionWindows, ChooseFilesPreviewAndRun) {
  // Two records hold three fields in all. Field 245 is defined with the sub-fields "@" and "A", so
  // its "a" sub-field is known.
  WriteDefs(impfdt_, 4, {FieldDef(100, "@"), FieldDef(245, "@A")}, {IsoMethod(7, 4)});
  WriteFile(tmp_ / "in.iso", IsoRecord({{100, "Author"},
                                        {245,
                                         "Title\x1F"
                                         "aSub"}}) +
                                 IsoRecord({{245, "Second"}}));
  TQtUserInterface ui;
  ModalScript script;
  script
      .On("TImpGetFiles",
          [](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("تبديل فايل ISO 2709 به فايل Timu-2"));
            // Pressing OK with nothing chosen brings up a message, and then the same window
            // appears again.
            Press(w, "bt_OK");  // nothing chosen yet
          })
      .Click("MessageForm", "OK")
      .On("TImpGetFiles",
          [&](QWidget* w) {
            SetText(w, "ed_InFile", tmp_ / "in.iso");
            SetText(w, "ed_OutFile", tmp_ / "out.XMF");
            Choose(w, "cb_Method", 0);
            Press(w, "bt_Preview");
          })
      .On("TImpPreview",
          [](QWidget* w) {
            auto* grid = w->findChild<QTableWidget*>("gr_Preview");
            ASSERT_TRUE(grid);
            // There is one row per field of the two records, so row 1 is the first record's 245.
            // Column 2 shows the incoming text with the 1Fh separator drawn as "|". Column 3 shows
            // the converted text, with "^" and the id in upper case.
            ASSERT_EQ(grid->rowCount(), 3);
            EXPECT_EQ(grid->item(1, 2)->text(), "Title|aSub");
            EXPECT_EQ(grid->item(1, 3)->text(), "Title^ASub");
            Press(w, "bt_Close");
          })
      .On("TImpGetFiles", [](QWidget* w) { Press(w, "bt_OK"); })
      .On("MessageForm", [](QWidget* w) {
        // The message label stores its text through IsolatedRuns, so the expected phrase is
        // wrapped the same way before it is searched for.
        EXPECT_NE(w->findChild<QLabel*>("Message")->text().indexOf(
                      IsolatedRuns(QStringLiteral("عمل تبديل فايل ISO به پايان رسيد."))),
                  -1);
        Press(w, "OK");
      });
  RunConversionCommand(TMethodKind::kIso, nullptr);
  EXPECT_TRUE(script.WaitDone());
  TAdminXMFMngr x(tmp_ / "out.XMF");
  ASSERT_TRUE(x.Ready());
  // Both incoming records reach the output file.
  EXPECT_EQ(x.RecordCount(), 2);
}

// The windows nest: the table list, the name editor, the field list, the field editor, then the
// sub-field list and its editor. The handlers then climb back out, saving on the way.
TEST_F(ConversionWindows, FieldTablesEditors) {
  TQtUserInterface ui;
  ModalScript script;
  script.On("TImportFDT", [](QWidget* w) { Press(w, "tb_Insert"); })
      .On("TNameEdit",
          [](QWidget* w) {
            SetText(w, "ed_Number", "31");
            SetText(w, "ed_EName", "Books");
            Press(w, "bt_OK");
          })
      .On("TImpFDTFields",
          [](QWidget* w) {
            EXPECT_EQ(w->findChild<QLabel*>("lb_TableName")->text(), "Books");
            Press(w, "tb_Insert");
          })
      .On("TImpFDTFieldsEdit",
          [](QWidget* w) {
            SetText(w, "ed_Tag", "245");
            SetText(w, "ed_LatinName", "Title");
            Press(w, "bt_SubFields");
          })
      .On("TImpFDTSubFields", [](QWidget* w) { Press(w, "tb_Insert"); })
      .On("TImpFDTSubFieldsEdit",
          [](QWidget* w) {
            Choose(w, "cb_Id", 1);  // "A"
            SetText(w, "ed_LatinName", "Main title");
            Press(w, "bt_OK");
          })
      .On("TImpFDTSubFields",
          [](QWidget* w) {
            EXPECT_EQ(Rows(w, "gr_SubFields"), 1);
            Press(w, "bt_Save");
          })
      .On("TImpFDTFieldsEdit", [](QWidget* w) { Press(w, "bt_OK"); })
      .On("TImpFDTFields",
          [](QWidget* w) {
            EXPECT_EQ(Rows(w, "gr_Fields"), 1);
            EXPECT_EQ(w->findChild<QLabel*>("lb_Count")->text(),
                      QStringLiteral("تعداد فيلدها : 1"));
            Press(w, "bt_Close");  // unsaved: the question, answered Yes (save)
          })
      .Click("MessageForm", "Yes")
      .On("TImportFDT", [](QWidget* w) {
        EXPECT_EQ(Rows(w, "gr_Tables"), 1);
        Press(w, "tb_Close");
      });
  ShowFieldDefinitionTables(nullptr);
  EXPECT_TRUE(script.WaitDone());
  TImpFDTMngr m(impfdt_);
  TImpFDTDirEntry entry;
  TImpFieldTable fields;
  // Reloading from disk shows that the table was saved under code 31 with its one field.
  ASSERT_TRUE(m.LoadFDT(m.FindCode(31), entry, fields));
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].fld_Tag, 245);
  // The field had a sub-field from the list: no "@" was made for it.
  ASSERT_EQ(fields[0].SubFields.size(), 1u);
  EXPECT_EQ(fields[0].SubFields[0].sf_Char, 'A');
}

// Sayeh text and a method that reads Iran System: the preview shows the warning with the
// sample read both ways, the run asks before it starts, and a No writes nothing.
TEST_F(ConversionWindows, AMethodThatDoesNotFitTheTextIsWarnedAbout) {
  // Field 245 is defined right to left (direction 1), matching the Persian content written into
  // it.
  WriteDefs(impfdt_, 4, {FieldDef(245, "@", 1)}, {IsoMethod(7, 4)});
  std::string iso;
  for (size_t r = 0; r < 3; ++r) {
    // IsoRecord leaves "a" at leader position 9, which in MARC declares Unicode text; this test
    // blanks it.
    std::string record = IsoRecord({{245, WriteIn(TEncoding::kSayeh, PersianPhrases()[r])}});
    record[9] = ' ';  // the leader says nothing of UTF-8
    iso += record;
  }
  WriteFile(tmp_ / "in.iso", iso);
  TQtUserInterface ui;
  ModalScript script;
  script
      .On("TImpGetFiles",
          [&](QWidget* w) {
            SetText(w, "ed_InFile", tmp_ / "in.iso");
            SetText(w, "ed_OutFile", tmp_ / "out.XMF");
            Choose(w, "cb_Method", 0);
            Press(w, "bt_Preview");
          })
      .On("TImpPreview",
          [](QWidget* w) {
            auto* warning = w->findChild<QLabel*>("lb_EncodingWarning");
            ASSERT_TRUE(warning);
            EXPECT_TRUE(warning->isVisibleTo(w));
            EXPECT_NE(warning->text().indexOf(QStringLiteral("«سايه» شبيهتر است")), -1)
                << warning->text().toStdString();
            // The sample is compared as UTF-8, since QString::fromStdString reads its argument as
            // UTF-8.
            EXPECT_NE(warning->text().indexOf(QStringLiteral("نمونه با «سايه»: ") +
                                              QString::fromStdString(Utf8Of(PersianPhrases()[0]))),
                      -1);
            EXPECT_EQ(w->findChild<QLabel*>("lb_Encoding")->text(),
                      QStringLiteral("استاندارد حروف متن فايل وارده: «سايه» (اطمينان 100 درصد)."));
            Press(w, "bt_Close");
          })
      .On("TImpGetFiles", [](QWidget* w) { Press(w, "bt_OK"); })
      .On("MessageForm", [](QWidget* w) {
        const QString text = w->findChild<QLabel*>("Message")->text();
        EXPECT_TRUE(text.endsWith(QStringLiteral("آيا تبديل با همين روش ادامه يابد؟")))
            << text.toStdString();
        Press(w, "No");
      });
  RunConversionCommand(TMethodKind::kIso, nullptr);
  EXPECT_TRUE(script.WaitDone());
  // Answering No leaves no output file.
  EXPECT_FALSE(fs::exists(tmp_ / "out.XMF"));
  for (const auto& e : fs::directory_iterator(tmp_.path())) {
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();  // no temporary left
  }
}

// Fields proposed from an incoming file carry the standard of their text: a UTF-8 title in
// a file of Iran System names, every leader saying UTF-8.
TEST_F(ConversionWindows, FieldsProposedFromAFileShowTheirStandard) {
  // Table 4 holds only field 100. The file adds 650, 245 and 20, which makes the four rows
  // expected later.
  WriteDefs(impfdt_, 4, {FieldDef(100, "@")}, {});
  std::string iso;
  for (size_t r = 0; r < 3; ++r) {
    iso += IsoRecord({{100, WriteIn(TEncoding::kIranSystem, PersianPhrases()[r])},
                      {650, WriteIn(TEncoding::kIranSystem, PersianPhrases()[r + 2])},
                      {245, "Title"},
                      {20, "964-00-0001-1"}});
  }
  iso += IsoRecord({{100, "Author"}, {245, WriteIn(TEncoding::kUtf8, PersianPhrases()[5])}});
  WriteFile(tmp_ / "in.iso", iso);
  // Resets LastFileSelectValues so no choice from an earlier test carries into this run.
  LastFileSelectValues() = TFileSelectValues{};
  TQtUserInterface ui;
  TImpFDTMngr m(impfdt_);
  TImpFDTFields form(m, m.FindCode(4));
  ASSERT_TRUE(form.Load());
  auto* grid = form.findChild<QTableView*>("gr_Fields");
  ASSERT_TRUE(grid);
  // The standard column stays hidden until fields are proposed from a file.
  EXPECT_TRUE(grid->isColumnHidden(6));
  ModalScript script;
  script
      .On("TImpFilesType",
          [](QWidget* w) {
            w->findChild<QRadioButton*>("rb_Kind1")->setChecked(true);  // ISO-2709
            Press(w, "bt_OK");
          })
      .On("TimpFileSelect", [&](QWidget* w) {
        SetText(w, "ed_FileName", tmp_ / "in.iso");
        Press(w, "bt_OK");
      });
  form.ImportFromFile();
  EXPECT_TRUE(script.WaitDone());
  QAbstractItemModel* model = grid->model();
  ASSERT_EQ(model->rowCount(), 4);
  EXPECT_FALSE(grid->isColumnHidden(6));
  std::map<QString, QString> standard;
  for (int r = 0; r < model->rowCount(); ++r) {
    standard[model->index(r, 0).data().toString()] = model->index(r, 6).data().toString();
  }
  // Field 245 holds plain Latin text in three records and UTF-8 Persian in the fourth, and is
  // shown as UTF-8. Field 20 holds only digits and hyphens, so no standard is shown for it.
  EXPECT_EQ(standard["100"], QStringLiteral("ايران سيستم(تيمو) 100%"));
  EXPECT_EQ(standard["245"], QStringLiteral("UTF-8 100%"));
  EXPECT_EQ(standard["20"], "");
  const QString notes = form.findChild<QLabel*>("lb_Encoding")->text();
  EXPECT_NE(notes.indexOf(QStringLiteral("متن فيلدهاي 245 به استاندارد ديگري")), -1)
      << notes.toStdString();
  // All four leaders say UTF-8, but only records 1 to 3 hold Iran System text, so only those three
  // are listed.
  EXPECT_NE(notes.indexOf(QStringLiteral("سرآغاز 3 رکورد (شماره 1، 2، 3) در موقعيت 09 متن را UTF-8 "
                                         "اعلام ميکند، اما متن آنها «ايران سيستم(تيمو)» است.")),
            -1)
      << notes.toStdString();
}

}  // namespace
}  // namespace orv::test
