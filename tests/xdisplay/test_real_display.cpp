// The windows on a real X display with a window manager, driven by real key presses and
// mouse clicks: Enter on every page of a dialog, the focus after a refusal and after a
// question, lists that drop down, and the program itself started and left by the keyboard.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>

#include "databases/windows/dbs_add_form.h"
#include "databases/windows/dbs_edit_form.h"
#include "import/fdt_editor.h"
#include "import/windows/fdt_forms.h"
#include "import/windows/get_files_form.h"
#include "labels/label_pages.h"
#include "labels/windows/label_prn_form.h"
#include "platform/socket.h"
#include "servers/slist_file.h"
#include "shell/windows/qt_ui.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "ui/messages.h"
#include "x_display.h"

namespace orv::test {
namespace {

// Steps that wait for a state and then act (usually by sending input), run from a timer, so
// they go on inside the modal loops that a dialog opens.
class Steps {
 public:
  Steps() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }
  Steps& When(std::string what, std::function<bool()> ready, std::function<void()> act) {
    steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    return *this;
  }
  // Runs the steps; false (with the step that waited in vain) when one did not come.
  bool Run(std::string& stuck, int timeout_ms = 20000) {
    const bool done = WaitUntil([this] { return steps_.empty(); }, timeout_ms);
    if (!done) stuck = steps_.front().what;
    // Whatever is left open is closed, so nothing waits for ever.
    timer_.stop();
    for (QWidget* w = QApplication::activeModalWidget(); w;
         w = QApplication::activeModalWidget()) {
      w->close();
      QApplication::processEvents();
      if (w == QApplication::activeModalWidget()) break;
    }
    return done;
  }

 private:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  void Tick() {
    if (steps_.empty() || !steps_.front().ready()) return;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    // Outside the timer's slot: the action may open a modal loop of its own.
    QTimer::singleShot(0, [act = std::move(step.act)] { act(); });
  }
  QTimer timer_;
  std::deque<Step> steps_;
};

bool Active(const QWidget* w) { return w && QApplication::activeWindow() == w; }
bool ActiveNamed(const char* name) {
  QWidget* w = QApplication::activeWindow();
  return w && w->objectName() == QLatin1String(name);
}
template <class T>
T* Child(QWidget* w, const char* name) {
  return w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

class RealDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display: " << NoDisplayReason();
  }
  TQtUserInterface ui_;
};

// The edit dialog's first page answers Enter with its "تاييد", the second with OK. (Keys of
// the keyboard's own layout only: a character xdotool has to map onto a spare key first may
// reach the program before its new keyboard map does. Persian typing is tested offscreen.)
TEST_F(RealDisplayTest, EnterConfirmsEachPageOfTheEditDialog) {
  TEditFields fields;
  fields.id = "5";
  TDbsEditForm form(fields, false);
  form.open();
  Steps steps;
  steps
      .When("the dialog is active", [&] { return Active(&form); },
            [&] {
              Child<QRadioButton>(&form, "rb_Name")->click();
              PressKeys(QStringLiteral("Return"));
            })
      .When("page two, its Persian name box focused",
            [&] {
              return form.OnSecondPage() && QApplication::focusWidget() ==
                                                Child<QLineEdit>(&form, "ed_FName");
            },
            [] { TypeKeys(QStringLiteral("Nava")); })
      .When("the name typed",
            [&] { return Child<QLineEdit>(&form, "ed_FName")->text() == QStringLiteral("Nava"); },
            [] { PressKeys(QStringLiteral("Return")); })
      .When("the dialog confirmed", [&] { return !form.isVisible(); }, [] {});
  std::string stuck;
  EXPECT_TRUE(steps.Run(stuck)) << "waited in vain for: " << stuck << "; typed: "
                                 << Child<QLineEdit>(&form, "ed_FName")->text().toStdString();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Choice(), TEditChoice::kName);
  EXPECT_EQ(form.Fields().name_fa, "Nava");
}

// After a refusal the definition dialog stays, the message closed by Enter gives the focus
// back to the box at fault, with what was typed.
TEST_F(RealDisplayTest, ARefusalGivesTheFocusToTheBoxAtFault) {
  TDefinitionFields fields;
  fields.id = "1";
  fields.definition_path = "/nowhere";
  TDBsAddForm form(false, false, fields);
  std::vector<TDefinitionFields> attempts;
  form.SetAttempt([&](TDefinitionFields& f) {
    attempts.push_back(f);
    if (attempts.size() > 1) return TAttempt::kDone;
    ShowError("محل ذکر شده خالي نيست. تعريف پايگاه جديد در اين محل ميسر نيست.\n/nowhere/");
    f.fault = TDefinitionBox::kDefinitionPath;
    return TAttempt::kAgain;
  });
  form.open();
  QLineEdit* id = Child<QLineEdit>(&form, "ed_ID");
  QLineEdit* path = Child<QLineEdit>(&form, "ed_DosPath");
  Steps steps;
  steps
      .When("the id box focused",
            [&] { return Active(&form) && QApplication::focusWidget() == id; },
            [] { TypeKeys(QStringLiteral("12")); })
      .When("the id typed", [&] { return id->text() == QStringLiteral("12"); },
            [] { PressKeys(QStringLiteral("Return")); })
      .When("the message", [] { return ActiveNamed("MessageForm"); },
            [] { PressKeys(QStringLiteral("Return")); })
      .When("the dialog again, the path's box focused",
            [&] { return Active(&form) && QApplication::focusWidget() == path; },
            [] { PressKeys(QStringLiteral("Return")); })
      .When("the dialog closed", [&] { return !form.isVisible(); }, [] {});
  std::string stuck;
  ASSERT_TRUE(steps.Run(stuck)) << "waited in vain for: " << stuck;
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].id, "12");
  EXPECT_EQ(attempts[1].id, "12");
}

// Closing the label editor by a mouse click on "خير" of its question leaves the labels window
// active: the next key goes there.
TEST_F(RealDisplayTest, AfterTheQuestionTheWindowThatAskedIsActive) {
  TempDir tmp;
  TLabelPages pages(tmp / "LABEL.DEF");
  pages.Reload();
  TLabelPrn window(pages, nullptr);
  // Away from the middle of the screen, where the question stands: when the question and the
  // editor close, the pointer is over no window of the program, and the window manager has
  // no window under it to give the focus to.
  window.setGeometry(20, 40, 320, 200);
  window.open();
  auto editor = [] { return QApplication::activeModalWidget(); };
  Steps steps;
  steps.When("the labels window", [&] { return Active(&window); },
             [] { PressKeys(QStringLiteral("Insert")); })
      .When("the editor", [] { return ActiveNamed("TLabelPrnEdit"); },
            [&] {
              if (auto* name = Child<QLineEdit>(editor(), "ed_NameE")) name->setFocus();
              TypeKeys(QStringLiteral("Shelf"));
            })
      .When("a name typed",
            [&] {
              auto* name = Child<QLineEdit>(editor(), "ed_NameE");
              return name && !name->text().isEmpty();
            },
            [] { PressKeys(QStringLiteral("Escape")); })
      .When("the question", [] { return ActiveNamed("MessageForm"); },
            [] { ClickOn(Child<QPushButton>(QApplication::activeWindow(), "No")); })
      .When("the labels window active again", [&] { return Active(&window); },
            [] { PressKeys(QStringLiteral("Insert")); })
      .When("the editor again, opened by a key", [] { return ActiveNamed("TLabelPrnEdit"); },
            [] { PressKeys(QStringLiteral("Escape")); })
      .When("back in the labels window", [&] { return Active(&window); },
            [&] { window.reject(); });
  std::string stuck;
  ASSERT_TRUE(steps.Run(stuck)) << "waited in vain for: " << stuck;
  EXPECT_EQ(pages.RowCount(), 0);
}

// Back from the sub-field list, Enter confirms the field dialog (it does not open the list
// again).
TEST_F(RealDisplayTest, EnterConfirmsTheFieldDialogAfterTheSubFieldList) {
  TImpFieldTable table;
  TFieldValues values;
  values.tag_text = "245";
  values.latin_name = "Title";
  TImpFDTFieldsEdit dialog(values, table, -1);
  dialog.open();
  int lists = 0;
  Steps steps;
  steps.When("the field dialog", [&] { return Active(&dialog); },
             [&] { ClickOn(Child<QPushButton>(&dialog, "bt_SubFields")); })
      .When("the sub-field list", [&] { return ActiveNamed("TImpFDTSubFields"); },
            [&] {
              ++lists;
              PressKeys(QStringLiteral("Escape"));
            })
      .When("the field dialog again", [&] { return Active(&dialog); },
            [] { PressKeys(QStringLiteral("Return")); })
      .When("the field dialog confirmed", [&] { return !dialog.isVisible(); }, [] {});
  std::string stuck;
  ASSERT_TRUE(steps.Run(stuck)) << "waited in vain for: " << stuck;
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The definitions a conversion dialog is opened with.
class NoDefinitions final : public TImportDefSource {
 public:
  bool Method(TMethodKind, uint16_t, TConvMethod&) override { return false; }
  bool FieldTable(uint16_t, TImpFieldTable&) override { return false; }
  std::optional<std::vector<TConvMethod>> Methods(TMethodKind) override { return {}; }
};

// The conversion dialog's method box shows its first method, drops its list down on a click
// and on Alt+Down, and Escape in it closes the list, never the dialog.
TEST_F(RealDisplayTest, TheMethodBoxDropsDownAndKeepsTheDialogOnEscape) {
  std::vector<TConvMethod> methods(2);
  methods[0].iso.Number = 1;
  methods[0].iso.Name = "Books";
  methods[1].iso.Number = 2;
  methods[1].iso.Name = "Serials";
  NoDefinitions source;
  TImpGetFiles dialog(TMethodKind::kIso, methods, source);
  QComboBox* box = Child<QComboBox>(&dialog, "cb_Method");
  EXPECT_EQ(box->currentIndex(), 0);
  dialog.open();
  auto dropped = [box] { return box->view()->isVisible(); };
  Steps steps;
  steps.When("the dialog", [&] { return Active(&dialog); }, [box] { ClickOn(box); })
      .When("the list dropped by a click", dropped, [] { PressKeys(QStringLiteral("Escape")); })
      .When("the list closed, the box focused",
            [&] { return !dropped() && QApplication::focusWidget() == box; },
            [] { PressKeys(QStringLiteral("Escape")); })
      .When("(Escape given)", [] { return true; }, [] { PressKeys(QStringLiteral("alt+Down")); })
      .When("the list dropped by Alt+Down", dropped, [] { PressKeys(QStringLiteral("Escape")); })
      .When("the list closed again", [&] { return !dropped() && dialog.isVisible(); },
            [&] { dialog.reject(); });
  std::string stuck;
  ASSERT_TRUE(steps.Run(stuck)) << "waited in vain for: " << stuck;
}

// The program itself, by its keys alone: its main window's title is its own (not followed by
// the program's name a second time); Ctrl+O, Enter, the password and Enter log in to a real
// server; Ctrl+X and Enter on the question log out and end the program.
TEST_F(RealDisplayTest, TheProgramIsDrivenByItsKeys) {
  TempDir program_dir;
  TempDir server_root;
  ServerProcess server;
  ASSERT_TRUE(server.Start(server_root / "root", {"--demo", "--admin-password", "pw"}));
  TCltSrvRec row{};
  SetRecordKind(row, 3);
  SetRecordNameE(row, "Demo");
  SetRecordServerName(row, "localhost");
  SetRecordIP(row, {127, 0, 0, 1});
  SetRecordPort(row, server.port());
  std::error_code ec;
  ASSERT_TRUE(WriteSListFile(program_dir / "SLIST.DAT", {row}, {}, ec)) << ec.message();

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ORVANE_PROGRAM_DIR"), QString::fromStdString(program_dir.path()));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(ORVANE_BIN), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  auto active_title = [] {
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"),
                                        QStringLiteral("getwindowname")});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  auto expect_active = [&](const QString& title) {
    const bool came = WaitUntil([&] { return active_title() == title; });
    EXPECT_TRUE(came) << "expected " << title.toStdString() << ", the active window is "
                      << active_title().toStdString();
    return came;
  };
  const QString main_title = QStringLiteral("نرمافزار مديريت پايگاههاي تاويسک (Admin)");
  if (expect_active(main_title)) {
    PressKeys(QStringLiteral("ctrl+o"));
    if (expect_active(QStringLiteral("اتصال به يک سرور تاويسک"))) {
      PressKeys(QStringLiteral("Return"));
      if (expect_active(QStringLiteral("کلمه عبور"))) {
        // The password's keys, then Enter, in that order.
        SendInputAndWait({QStringLiteral("type"), QStringLiteral("pw")});
        SendInputAndWait({QStringLiteral("key"), QStringLiteral("Return")});
        if (expect_active(main_title)) {
          PressKeys(QStringLiteral("ctrl+x"));
          if (expect_active(QStringLiteral("تاييد"))) PressKeys(QStringLiteral("Return"));
        }
      }
    }
  }
  const bool ended = WaitUntil([&] { return program.state() == QProcess::NotRunning; });
  if (!ended) program.kill();
  EXPECT_TRUE(ended);
  program.waitForFinished(10000);
}

}  // namespace
}  // namespace orv::test
