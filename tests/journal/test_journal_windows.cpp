// Changes made from the windows journaled as the console's are, and the journal window
// opened from the main window's menu: the real server, the windows offscreen, the journal in
// a temporary XDG_STATE_HOME.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <cstdlib>
#include <fstream>

#include "fixture.h"
#include "gui_support.h"
#include "journal/journal.h"
#include "journal/windows/install.h"
#include "support/temp_dir.h"
#include "journal/windows/journal_form.h"
#include "shell/windows/main_form.h"
#include "shell/windows/qt_ui.h"
#include "users/windows/install.h"

namespace orv::test {
namespace {

// Looks up a descendant of the window by object name and type. A missing one is recorded as a
// non-fatal failure naming both the child and the window, and null is returned.
template <typename T>
T* Find(QWidget* w, const char* name) {
  T* found = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_TRUE(found) << name << " in " << w->objectName().toStdString();
  return found;
}

// Clears the line edit first, so the typed text replaces whatever the window had filled in instead
// of being appended to it.
void Type(QWidget* w, const char* name, const QString& text) {
  auto* edit = Find<QLineEdit>(w, name);
  edit->clear();
  TypeText(edit, text);
}

// Searching as QAbstractButton lets one helper click push buttons and radio buttons alike.
void Press(QWidget* w, const char* button) { Find<QAbstractButton>(w, button)->click(); }

class JournalWindowsTest : public UsersServerTest {
 protected:
  // The variable is set before the base SetUp and before the form is built, so everything created
  // afterwards sees the temporary directory. The final argument 1 replaces any inherited value.
  void SetUp() override {
    ::setenv("XDG_STATE_HOME", (temp_ / "state").c_str(), 1);
    UsersServerTest::SetUp();
    TMainFormOptions options;
    options.start_dispatcher = false;
    form_ = std::make_unique<TMainForm>(options);
    // Run finds menu items by object name, so both sets of windows must be installed on the form
    // before any test triggers an item.
    InstallUserWindows(*form_);
    InstallJournalWindows(*form_);
    // Run asserts that each item is enabled before triggering it, and the form is shown here in
    // its connected state.
    form_->Session().SetConnected(true);
    form_->Session().ShowServerState();
    form_->show();
  }
  // Undoes SetUp in reverse order: the form goes first, then the base fixture, and the variable is
  // removed last.
  void TearDown() override {
    form_.reset();
    UsersServerTest::TearDown();
    ::unsetenv("XDG_STATE_HOME");
  }
  // Triggers a menu item and waits until the script has handled every window it was given. An
  // ASSERT inside this void helper returns only from Run, not from the calling test.
  void Run(const char* item, ModalScript& script) {
    QAction* a = form_->Item(QString::fromLatin1(item));
    ASSERT_TRUE(a && a->isEnabled()) << item;
    a->trigger();
    EXPECT_TRUE(script.WaitDone()) << item;
  }
  // Sets the centre kind through its dialog. This is also a journaled change, and in the test
  // below it becomes the first entry.
  void SetKind(const char* radio) {
    ModalScript kind;
    kind.On("EdtCenterKind", [radio](QWidget* w) {
      Find<QRadioButton>(w, radio)->click();
      Press(w, "bt_OK");
    });
    Run("mi_EditCenterKind", kind);
  }

  TQtUserInterface qt_ui_;
  std::unique_ptr<TMainForm> form_;
};

// Makes three changes in order: kind 1 done, admin password done, and kind 2 refused by the
// server. The journal and its window are then checked against them.
TEST_F(JournalWindowsTest, WindowChangesAreJournaledAndListedInTheJournalWindow) {
  SetKind("rb_Kind1");
  // A distinctive password, so that searching the raw journal file can show it was never written
  // there.
  const std::string password = "Wnd-Pw-5e2f";
  {
    ModalScript script;
    script.On("EdtAdminPass", [&](QWidget* w) {
      Type(w, "ed_Password", QString::fromStdString(password));
      Type(w, "ed_Repeat", QString::fromStdString(password));
      Press(w, "bt_OK");
    });
    Run("mi_AdminPas", script);
  }
  // The server refuses the next change: journaled as refused, with its text.
  FailNext(rq::kSetCenterKind, 1);
  {
    // Answers three windows in turn: the kind dialog picks kind 2 and OK, the refusal message is
    // dismissed, and then the dialog, still open, is cancelled.
    ModalScript refused;
    refused.On("EdtCenterKind", [](QWidget* w) {
            Find<QRadioButton>(w, "rb_Kind2")->click();
            Press(w, "bt_OK");
          })
        .Click("MessageForm", "OK")
        .Click("EdtCenterKind", "bt_Cancel");  // a refused change leaves the window open
    Run("mi_EditCenterKind", refused);
  }

  // Entries come back in the order they were made, and `damaged` counts lines that could not be
  // read.
  const journal::TJournalRead read = journal::ReadJournal();
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.damaged, 0u);
  EXPECT_EQ(read.entries[0].action, "centre kind");
  EXPECT_EQ(read.entries[0].object, "kind 1");
  EXPECT_EQ(read.entries[0].outcome, journal::kDone);
  // The server is recorded as host and port of the test server started by the fixture.
  EXPECT_EQ(read.entries[0].server, "127.0.0.1:" + std::to_string(server_.port()));
  EXPECT_EQ(read.entries[0].admin, "ADMINISTRATOR");
  EXPECT_EQ(read.entries[1].action, "admin password");
  EXPECT_EQ(read.entries[1].outcome, journal::kDone);
  EXPECT_EQ(read.entries[2].object, "kind 2");
  EXPECT_EQ(read.entries[2].outcome, journal::kRefused);
  EXPECT_FALSE(read.entries[2].text.empty());
  {
    // The whole file is read as raw bytes, so the password is looked for everywhere, not only in
    // the decoded fields.
    std::ifstream in(journal::JournalDirectory() + "/journal.jsonl", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text.find(password), std::string::npos);
  }

  ModalScript window;
  window.On("JournalForm", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("دفتر کارهاي مدير سيستم"));
    EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
    auto* grid = Find<QTableView>(w, "gr_Journal");
    QAbstractItemModel* m = grid->model();
    EXPECT_EQ(m->objectName(), QStringLiteral("cds_Journal"));
    ASSERT_EQ(m->rowCount(), 3);
    // The newest first.
    EXPECT_EQ(m->index(0, 3).data().toString(), QStringLiteral("kind 2"));
    // Column 3 holds the object, column 4 the outcome as shown in Persian, and column 1 the
    // server.
    EXPECT_EQ(m->index(0, 4).data().toString(), QStringLiteral("رد شد"));
    EXPECT_EQ(m->index(2, 4).data().toString(), QStringLiteral("انجام شد"));
    EXPECT_TRUE(m->index(0, 1).data().toString().contains(QStringLiteral("127.0.0.1:")));

    // Each filter narrows the model as soon as it changes. The text "password" leaves only the
    // admin password entry, a server absent from the journal leaves none, and clearing the filter
    // brings back all three.
    Type(w, "ed_Text", "password");
    EXPECT_EQ(m->rowCount(), 1);
    Find<QLineEdit>(w, "ed_Text")->clear();
    Type(w, "ed_Server", "10.9.9.9");
    EXPECT_EQ(m->rowCount(), 0);
    Find<QLineEdit>(w, "ed_Server")->clear();
    EXPECT_EQ(m->rowCount(), 3);
    // The date has no effect until cb_Since is checked. Tomorrow then excludes everything made
    // today, and yesterday includes all three entries.
    Find<QDateEdit>(w, "de_Since")->setDate(QDate::currentDate().addDays(1));
    Find<QCheckBox>(w, "cb_Since")->setChecked(true);
    EXPECT_EQ(m->rowCount(), 0);
    Find<QDateEdit>(w, "de_Since")->setDate(QDate::currentDate().addDays(-1));
    EXPECT_EQ(m->rowCount(), 3);
    // The count label shows rows shown out of total, here 3 of 3.
    EXPECT_TRUE(Find<QLabel>(w, "lb_Count")->text().contains(QStringLiteral("3 از 3")));
    Press(w, "bt_Close");
  });
  Run("mi_Journal", window);
}

// Runs without the fixture: the journal file is written by hand into a temporary directory, and
// the form is given that directory and loaded explicitly.
TEST(JournalWindow, DamagedLinesAreCountedAndTheRestShown) {
  TempDir dir;
  {
    std::ofstream out(dir / "journal.jsonl");
    journal::TEntry e;
    e.time = "2026-03-01T08:00:00Z";
    e.server = "10.0.0.5:4100";
    e.server_name = "Branch";
    e.admin = "ADMINISTRATOR";
    e.action = "db delete";
    e.object = "database 7";
    e.outcome = "failed";
    e.text = "no reply\r\nfrom the server";
    // One good encoded entry is followed by two damaged lines: a JSON object cut short, and a line
    // of raw bytes.
    out << journal::EncodeEntry(e) << "\n{\"time\":\n\xFF\xFE\n";
  }
  TJournalForm form(nullptr, dir.path());
  form.Load();
  auto* grid = form.findChild<QTableView*>("gr_Journal");
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->model()->rowCount(), 1);
  // When a server name is set, the server column shows the name with host and port in parentheses.
  EXPECT_EQ(grid->model()->index(0, 1).data().toString(),
            QStringLiteral("Branch (10.0.0.5:4100)"));
  EXPECT_EQ(grid->model()->index(0, 4).data().toString(), QStringLiteral("ناموفق"));
  // The text on one line of the grid.
  EXPECT_EQ(grid->model()->index(0, 5).data().toString(), QStringLiteral("no reply  from the server"));
  // The label ends with the number of damaged lines, 2 here.
  EXPECT_TRUE(form.findChild<QLabel*>("lb_Count")->text().endsWith(QStringLiteral(": 2")))
      << form.findChild<QLabel*>("lb_Count")->text().toStdString();
}

}  // namespace
}  // namespace orv::test
