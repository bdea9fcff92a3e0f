#pragma once
// TMainForm: the program's main window. It owns the session (connected server, active
// database), shows one of its two menu bars (mm_Main without an active database,
// mm_ActiveDB with one) and the status panel with the server and the database, and runs
// every command of its menus. A command whose subsystem is not part of the program stays
// visible but disabled.

#include <QHash>
#include <QMainWindow>
#include <functional>

#include "shell/session.h"
#include "text/unicode_cnv.h"

class QAction;
class QLabel;
class QMenuBar;

namespace orv {

struct TMainFormOptions {
  // Start the request dispatcher (a test may run the window without one, as after a
  // failed start).
  bool start_dispatcher = true;
};

class TMainForm : public QMainWindow, public TMainView {
  Q_OBJECT

 public:
  explicit TMainForm(const TMainFormOptions& options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  TSession& Session() { return session_; }
  // Provides the session procedures of the database subsystem and enables their items.
  void SetSessionProcedures(const TSessionProcedures& procedures);
  // Provides the command of a menu item (by its name) and enables the item. Items that
  // need a server run RequireConnected first.
  void SetCommand(const QString& item, std::function<void()> command);

  QAction* Item(const QString& name) const { return items_.value(name); }
  QMenuBar* MainMenuBar() const { return mm_main_; }
  QMenuBar* ActiveDBMenuBar() const { return mm_active_db_; }
  bool DispatcherStarted() const { return dispatcher_started_; }

  // TMainView
  void ShowServerName(std::string_view text) override;
  void ShowServerIcons(bool connected, int left) override;
  void EnableConnectItems(bool connected) override;
  void ShowMenuBar(bool database_active) override;
  void ShowDatabaseName(std::string_view text) override;
  void ShowDatabaseIcons(bool active, int left) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildStatusPanel();
  void Run(const QString& item);
  void UpdateItems();
  void LayoutStatusPanel();
  void Exit();

  TSession session_;
  // The program's one text converter, kept for as long as the main window lives.
  TUnicodeCnv converter_;
  TUnicodeCnv* previous_converter_ = nullptr;
  bool dispatcher_started_ = false;
  bool exiting_ = false;
  QMenuBar* mm_main_ = nullptr;
  QMenuBar* mm_active_db_ = nullptr;
  QHash<QString, QAction*> items_;
  QHash<QString, bool> needs_server_;
  QHash<QString, std::function<void()>> commands_;
  QWidget* panel_ = nullptr;
  QLabel* server_label_ = nullptr;
  QLabel* db_label_ = nullptr;
  QLabel* im_srv_con_ = nullptr;
  QLabel* im_srv_dis_ = nullptr;
  QLabel* im_db_con_ = nullptr;
  QLabel* im_db_dis_ = nullptr;
  bool connected_view_ = false;
};

}  // namespace orv
