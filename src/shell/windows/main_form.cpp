/*
 * The main window. It builds two menu bars from static tables and a status panel, and implements
 * TMainView so TSession can show its state. Every menu action goes through Run. Run applies the
 * server check, sends the database items to the session, and sends all other items to the
 * commands_ map. UpdateItems recomputes which actions are enabled after any change to commands,
 * session procedures or the connected state. The constructor may start the request dispatcher and
 * installs its own shared text converter, which the destructor swaps back.
 */
#include "shell/windows/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

#include "requests/dispatcher.h"
#include "servers/windows/slist_form.h"
#include "ui/messages.h"
#include "shell/windows/pictures.h"

namespace orv {
namespace {

// A string_view need not end in a null, so the length is passed explicitly.
QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// One menu item: its object name (also its key in items_ and commands_), caption, shortcut text
// (empty for none), and whether Run must first find a server connected.
struct TItemDef {
  const char* name;
  const char* caption;
  const char* shortcut;
  bool needs_server;
};

struct TMenuDef {
  const char* name;
  const char* title;
  std::vector<TItemDef> items;
};

// Built once on first use. Ctrl+D and Ctrl+L also appear on the active-database bar; they do not
// clash because only one bar is shown at a time.
const std::vector<TMenuDef>& MainMenus() {
  static const std::vector<TMenuDef> menus = {
      {"mn_Connect",
       "اتصال",
       {
           {"mi_ConnectServer", "اتصال به يک سرور تاويسک", "Ctrl+O", false},
           {"mi_LogOut", "قطع اتصال از سرور", "Ctrl+D", false},
           {"mi_DBSelect", "انتخاب پايگاه فعال", "Ctrl+S", true},
           {"mi_EditServers", "تدوين ليست سرورهاي تاويسک", "Ctrl+L", false},
           {"mi_Journal", "دفتر کارهاي مدير سيستم", "", false},
           {"mi_Exit", "قطع اتصال و خروج از نرم افزار", "Ctrl+X", false},
       }},
      {"mn_Server",
       "سرور",
       {
           {"mi_ServerList", "تدوين فهرست پايگاههاي سرور", "", true},
           {"mi_EdtName", "اصلاح نام مرکز اطلاع رساني", "", true},
           {"mi_EditCenterKind", "اصلاح نوع مرکز اطلاع رساني", "", true},
           {"mi_UsrSec", "تعريف انواع دستيابي استفادهکنندگان", "", true},
           {"mi_AdminPas", "تغيير کلمه عبور مدير سيستم (Administrator)", "", true},
           {"mi_Sync", "اصلاح امکان دسترسي همزمان مدير سيستم (Administrator)", "", true},
           {"mi_AdminRepositoryInf",
            "تعيين کاربر متناظر در آرشيو براي مدير سيستم (Administrator)", "", true},
           {"mi_DefUser", "تعريف استفادهکنندگان سرور", "", true},
           {"mi_Web", "اصلاح دسترسي از طريق شبکه جهاني WEB", "", true},
           {"mi_WordBank", "بانکهاي عبارت", "", true},
           {"N3", "بانک واژگان حروف تعريف", "", true},
           {"N4", "بانک واژگان کم ارزش", "", true},
           {"mi_CircSrvs", "سرورهاي امانت", "", true},
           {"mi_ERSpec", "اصلاح مشخصات سرويس ويژه منابع ديجيتال", "", true},
       }},
      {"mn_Backup",
       "پشتيبان",
       {
           {"mi_Backup", "تهيه پشتيبان", "Ctrl+B", true},
           {"mi_Identify", "شناسايي فايل پشتيبان", "Ctrl+I", true},
           {"mi_Control", " بررسي صحت فايل پشتيبان", "Ctrl+T", true},
       }},
      {"mn_Convert",
       "تبديل",
       {
           {"miTag2Timu", "تبديل فايل Tagged Format به فايل Timu-2 ...", "", true},
           {"TaggedFormat1", "تعريف روشهاي تبديل فايل Tagged Format ...", "", true},
           {"ISO2709Timu2", "تبديل فايل ISO 2709 به فايل Timu-2 ...", "", true},
           {"ISO27091", "تعريف روشهاي تبديل فايل ISO 2709 ...", "", true},
           {"DBFTimu2", "تبديل فايل DBF  به فايل Timu-2 ...", "", true},
           {"ISO27092", "تعريف روشهاي تبديل فايل DBF ...", "", true},
           {"mi_FDTFiles", "جدولهاي تعريف فيلد فايلهاي وارده", "", true},
           {"mi_CopyFDT", "کپي فايلهاي تعاريف تبديل در سرور", "", true},
       }},
      {"mn_Label",
       "برچسب",
       {
           {"mi_Label", "تعريف انواع برچسب", "", true},
       }},
  };
  return menus;
}

// No item here asks Run for the server check.
const std::vector<TMenuDef>& ActiveDBMenus() {
  static const std::vector<TMenuDef> menus = {
      {"mn_Database",
       "پايگاه",
       {
           {"mi_Parent", "تدوين جدول پايگاههاي پدر", "Ctrl+L", false},
           {"mi_ChangeDB", "تغيير پايگاه فعال", "Ctrl+C", false},
           {"mi_DBDisconnect", "بستن پايگاه فعال", "Ctrl+D", false},
           {"mi_Restore", "بازيابي پشتيبان", "Ctrl+R", false},
           {"mi_CheckMstr", "آزمايش صحت فايل اصلي", "", false},
           {"mi_ReorgMstr", "بازسازي فايل اصلي", "", false},
       }},
  };
  return menus;
}

// Icons are centred vertically in the panel: (24 - 16) / 2 = 4 pixels from the top.
constexpr int kPanelHeight = 24;
constexpr int kIconSize = 16;

// The main window's background: the program's picture on a calm ground.
class TBackground : public QWidget {
 public:
  explicit TBackground(QWidget* parent) : QWidget(parent), picture_(SplashPicture()) {
    setObjectName(QStringLiteral("pn_Background"));
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xEC, 0xEF, 0xF1));
    // Centres the picture. For example, a width of 820 and a picture 499 wide put it at x = 160. A
    // picture larger than the widget gets a negative offset and is cropped equally on both sides.
    const QPoint at((width() - picture_.width()) / 2, (height() - picture_.height()) / 2);
    p.setOpacity(0.9);
    p.drawPixmap(at, picture_);
  }

 private:
  QPixmap picture_;
};

}  // namespace

// Order matters: the menus must exist before the command map is filled and UpdateItems runs over
// items_.
TMainForm::TMainForm(const TMainFormOptions& options, QWidget* parent)
    : QMainWindow(parent), session_(this) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("نرمافزار مديريت پايگاههاي تاويسک (Admin)"));

  // The dispatcher first; a failed start is reported with the system's own dialog and the
  // program runs on without it.
  if (options.start_dispatcher) {
    dispatcher_started_ = StartRequestDispatcher();
    if (!dispatcher_started_) {
      ShowSystemError(kDispatcherFailedText);
      StopRequestDispatcher();
    }
  }

  // SetShared returns the converter shared until now; the destructor reinstalls it so the shared
  // pointer does not outlive converter_.
  previous_converter_ = TUnicodeCnv::SetShared(&converter_);

  // From here on the whole program reads right to left.
  QApplication::setLayoutDirection(Qt::RightToLeft);
  setLayoutDirection(Qt::RightToLeft);

  BuildMenus();
  BuildStatusPanel();
  resize(820, 560);

  // The default login procedure; SetSessionProcedures can replace it.
  session_.Procedures().choose_server_and_login = [this] { return ChooseServerAndLogin(this); };
  // Only these four items start with a command. Any other ordinary item stays disabled until
  // SetCommand supplies one.
  commands_.insert(QStringLiteral("mi_ConnectServer"), [this] { session_.Connect(); });
  commands_.insert(QStringLiteral("mi_LogOut"), [this] { session_.Disconnect(true); });
  commands_.insert(QStringLiteral("mi_EditServers"), [this] { EditServerList(this); });
  commands_.insert(QStringLiteral("mi_Exit"), [this] { Exit(); });
  UpdateItems();
}

TMainForm::~TMainForm() { TUnicodeCnv::SetShared(previous_converter_); }

void TMainForm::BuildMenus() {
  // Every action starts disabled and UpdateItems decides later. A non-native bar stays inside the
  // window, so the two bars can be swapped by hiding one.
  auto build = [this](const std::vector<TMenuDef>& menus, const char* name) {
    auto* bar = new QMenuBar;
    bar->setObjectName(QString::fromLatin1(name));
    bar->setNativeMenuBar(false);
    for (const TMenuDef& m : menus) {
      QMenu* menu = bar->addMenu(QString::fromUtf8(m.title));
      menu->setObjectName(QString::fromLatin1(m.name));
      for (const TItemDef& d : m.items) {
        QAction* a = menu->addAction(QString::fromUtf8(d.caption));
        const QString item = QString::fromLatin1(d.name);
        a->setObjectName(item);
        // An empty shortcut string means no shortcut.
        if (*d.shortcut) {
          a->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut)));
          a->setShortcutContext(Qt::WindowShortcut);
        }
        a->setEnabled(false);
        items_.insert(item, a);
        needs_server_.insert(item, d.needs_server);
        // The item name is captured by value, so each action keeps its own key after the loop
        // moves on.
        connect(a, &QAction::triggered, this, [this, item] { Run(item); });
      }
    }
    return bar;
  };
  mm_main_ = build(MainMenus(), "mm_Main");
  mm_active_db_ = build(ActiveDBMenus(), "mm_ActiveDB");
  items_.value(QStringLiteral("mi_CopyFDT"))->setVisible(false);

  // Both bars live in one holder; exactly one is visible, and the actions of a hidden bar
  // answer no shortcut.
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("pn_MenuBars"));
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(mm_main_);
  layout->addWidget(mm_active_db_);
  // The window starts with no active database, hence mm_Main.
  mm_active_db_->hide();
  setMenuWidget(holder);
}

void TMainForm::BuildStatusPanel() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new TBackground(central), 1);

  panel_ = new QWidget(central);
  panel_->setObjectName(QStringLiteral("pn_Status"));
  panel_->setFixedHeight(kPanelHeight);
  panel_->setAutoFillBackground(true);
  // The panel's filter relays out the labels on resize; the icons' filters catch double-clicks.
  panel_->installEventFilter(this);
  layout->addWidget(panel_);
  setCentralWidget(central);

  auto icon = [this](const char* name, const QPixmap& pixmap) {
    auto* l = new QLabel(panel_);
    l->setObjectName(QString::fromLatin1(name));
    l->setPixmap(pixmap);
    l->setFixedSize(kIconSize, kIconSize);
    l->installEventFilter(this);
    return l;
  };
  im_srv_con_ = icon("im_SrvCon", ServerIcon(true));
  im_srv_dis_ = icon("im_SrvDis", ServerIcon(false));
  im_db_con_ = icon("im_DbCon", DatabaseIcon(true));
  im_db_dis_ = icon("im_DbDis", DatabaseIcon(false));
  server_label_ = new QLabel(FromUtf8(kNotChosenCaption), panel_);
  server_label_->setObjectName(QStringLiteral("TheServerNameLB"));
  db_label_ = new QLabel(FromUtf8(kNotChosenCaption), panel_);
  db_label_->setObjectName(QStringLiteral("lb_DBName"));
  for (QLabel* l : {server_label_, db_label_}) {
    // Each name stands right beside its icon, whatever the direction of its text.
    l->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
    l->setTextFormat(Qt::PlainText);
  }
  im_srv_con_->hide();
  im_db_con_->hide();
  // Both server icons start at the disconnected position. ShowServerIcons moves the pair later.
  im_srv_dis_->move(kServerIconDisconnectedLeft, (kPanelHeight - kIconSize) / 2);
  im_srv_con_->move(kServerIconDisconnectedLeft, (kPanelHeight - kIconSize) / 2);
  im_db_dis_->move(kDatabaseIconLeft, (kPanelHeight - kIconSize) / 2);
  im_db_con_->move(kDatabaseIconLeft, (kPanelHeight - kIconSize) / 2);
  LayoutStatusPanel();
}

void TMainForm::LayoutStatusPanel() {
  // The panel's filter is installed before the labels exist, so a resize can arrive while
  // server_label_ is still null.
  if (!panel_ || !server_label_) return;
  // The names stand to the right of their icons, each as wide as its text (at most the
  // space up to the next icon), so a Persian name is not left with empty room at its start.
  auto fit = [](QLabel* label, int left, int room) {
    // The label's width is its text plus 4 pixels, capped by room and never below 0. The server
    // label starts at 20 + 16 + 6 = 42 with room 400 - 6 - 42 = 352. The database label starts at
    // 422; on an 820-pixel panel its room is 820 - 422 - 6 = 392.
    const int text = label->fontMetrics().horizontalAdvance(label->text()) + 4;
    label->setGeometry(left, 0, std::max(0, std::min(room, text)), kPanelHeight);
  };
  const int server_left = kServerIconDisconnectedLeft + kIconSize + 6;
  fit(server_label_, server_left, kDatabaseIconLeft - 6 - server_left);
  const int db_left = kDatabaseIconLeft + kIconSize + 6;
  fit(db_label_, db_left, panel_->width() - db_left - 6);
}

// Only the procedures that are set replace the current ones; an empty one leaves the existing
// procedure in place, so none can be removed this way.
void TMainForm::SetSessionProcedures(const TSessionProcedures& procedures) {
  TSessionProcedures& p = session_.Procedures();
  if (procedures.choose_server_and_login) {
    p.choose_server_and_login = procedures.choose_server_and_login;
  }
  if (procedures.select_database) p.select_database = procedures.select_database;
  if (procedures.open_database) p.open_database = procedures.open_database;
  if (procedures.close_database) p.close_database = procedures.close_database;
  UpdateItems();
}

// Names not among the menu items are ignored. A second call for the same item replaces its
// command.
void TMainForm::SetCommand(const QString& item, std::function<void()> command) {
  if (!items_.contains(item)) return;
  commands_.insert(item, std::move(command));
  UpdateItems();
}

// By default an item is enabled when it has a command, but four cases override that. The select
// and change items need all three database procedures. The close item needs only close_database.
// The connect pair follows connected_view_ whatever commands_ holds. For example, with
// select_database and open_database but no close_database, the select and change items are
// disabled while the close item is also disabled.
void TMainForm::UpdateItems() {
  const TSessionProcedures& p = session_.Procedures();
  const bool can_select = p.select_database && p.open_database && p.close_database;
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    const QString& name = it.key();
    bool enabled = commands_.contains(name);
    if (name == QLatin1String("mi_DBSelect") || name == QLatin1String("mi_ChangeDB")) {
      enabled = can_select;
    } else if (name == QLatin1String("mi_DBDisconnect")) {
      enabled = static_cast<bool>(p.close_database);
    } else if (name == QLatin1String("mi_ConnectServer")) {
      enabled = !connected_view_;
    } else if (name == QLatin1String("mi_LogOut")) {
      enabled = connected_view_;
    }
    it.value()->setEnabled(enabled);
  }
}

void TMainForm::Run(const QString& item) {
  RunCommand([&] {
    // When a server is required and none is connected, RequireConnected abandons the command
    // before anything else runs, and RunCommand catches the abandonment.
    if (needs_server_.value(item)) session_.RequireConnected();
    // The database items always go to the session, never to commands_.
    if (item == QLatin1String("mi_DBSelect") || item == QLatin1String("mi_ChangeDB")) {
      session_.SelectActiveDB();
    } else if (item == QLatin1String("mi_DBDisconnect")) {
      session_.CloseActiveDB();
    } else if (auto it = commands_.find(item); it != commands_.end()) {
      // A copy: the command may replace itself while it runs.
      std::function<void()> command = *it;
      command();
    }
  });
}

// exiting_ makes closeEvent accept without calling CloseQuery, so an exit the administrator
// already confirmed is not questioned again.
void TMainForm::Exit() {
  if (!session_.ExitQuery()) return;
  exiting_ = true;
  close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (exiting_ || session_.CloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
  // The flag is cleared on every close attempt so it cannot carry over to a later one.
  exiting_ = false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Returning through the base class lets the resize itself proceed.
  if (watched == panel_ && event->type() == QEvent::Resize) LayoutStatusPanel();
  if (event->type() == QEvent::MouseButtonDblClick) {
    // The disconnected server icon is only visible while disconnected, so a double-click on it
    // runs connect through Run like the menu item.
    if (watched == im_srv_dis_) {
      Run(QStringLiteral("mi_ConnectServer"));
      return true;
    }
    if (watched == im_db_dis_) {
      // The double-click is consumed even when selection is disabled, and then nothing runs.
      if (Item(QStringLiteral("mi_DBSelect"))->isEnabled()) Run(QStringLiteral("mi_DBSelect"));
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::ShowServerName(std::string_view text) {
  // Label widths follow their text, so every text change needs a new layout.
  server_label_->setText(FromUtf8(text));
  LayoutStatusPanel();
}

void TMainForm::ShowServerIcons(bool connected, int left) {
  const int y = (kPanelHeight - kIconSize) / 2;
  // Both icons of a pair move together so swapping visibility never makes the icon jump.
  im_srv_con_->move(left, y);
  im_srv_dis_->move(left, y);
  im_srv_con_->setVisible(connected);
  im_srv_dis_->setVisible(!connected);
}

void TMainForm::EnableConnectItems(bool connected) {
  // connected_view_ is what UpdateItems reads for the connect and log-out items.
  connected_view_ = connected;
  UpdateItems();
}

void TMainForm::ShowMenuBar(bool database_active) {
  // Exactly one bar is visible, which also keeps the hidden bar's shortcuts silent.
  mm_main_->setVisible(!database_active);
  mm_active_db_->setVisible(database_active);
}

void TMainForm::ShowDatabaseName(std::string_view text) {
  db_label_->setText(FromUtf8(text));
  LayoutStatusPanel();
}

void TMainForm::ShowDatabaseIcons(bool active, int left) {
  const int y = (kPanelHeight - kIconSize) / 2;
  im_db_con_->move(left, y);
  im_db_dis_->move(left, y);
  im_db_con_->setVisible(active);
  im_db_dis_->setVisible(!active);
}

}  // namespace orv
