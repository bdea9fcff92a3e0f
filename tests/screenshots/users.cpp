// The users subsystem's pictures, with the demo server connected (a Persian scheme, a
// Persian user, web help texts and two circulation servers are added to it first):
//
//   users-schemes.png        users-scheme.png          users-options.png
//   users-list.png           users-user.png            users-password.png
//   users-rights.png         users-rights-add.png      users-archive.png
//   users-admin-password.png users-admin-concurrent.png users-web-access.png
//   users-centre-name.png    users-centre-kind.png     users-digital-resources.png
//   users-digital-search.png users-digital-display.png users-circ-servers.png
//   users-effective.png      what each user can do in each database, and why

#include <QTabWidget>

#include "requests/operations.h"
#include "screenshots/shots.h"
#include "ui/messages.h"
#include "users/access_schemes.h"
#include "users/server_settings.h"
#include "users/server_users.h"
#include "users/windows/effective_form.h"
#include "users/windows/schemes_form.h"
#include "users/windows/settings_forms.h"
#include "users/windows/users_form.h"

namespace orv {
namespace {

// Answers the scheme and options dialogs with fixed values.
class TFixedSchemes final : public TSchemesHost {
 public:
  // Only the Persian name is filled in; returning true accepts the dialog, so Insert adds the
  // scheme.
  bool EditScheme(TSchemeFields& fields) override {
    fields.persian = "جستجو و ملاحظه گزارشها";
    return true;
  }
  // The options dialog is answered with preset 2.
  bool EditOptions(TOptionChecks& checks) override {
    checks = PresetChecks(2);
    return true;
  }
};

// Every user dialog is declined; AddUser below receives its fields directly.
class TNoWindows final : public TUsersHost {
 public:
  bool EditUser(TUserFields&) override { return false; }
  std::optional<std::vector<TUserRight>> EditRights(uint16_t) override { return std::nullopt; }
  bool EditRepositoryUser(std::string_view, TRepositoryUser&) override { return false; }
};

// A Persian scheme, a Persian user with rights, web help texts and circulation servers.
void AddDemoContent() {
  // Each change runs as its own command and saves before the next one starts.
  RunCommand([] {
    TSchemeList schemes;
    schemes.Load();
    TFixedSchemes host;
    schemes.Insert(host);
    schemes.Save();
  });
  RunCommand([] {
    TUsersEditClaim claim;
    TNoWindows windows;
    TServerUsers users(windows, claim.UserCount());
    TUserFields fields;
    fields.name = "علي رضايي";
    fields.level = 2;
    fields.web_entry = true;
    // The user is added with two rights entries alongside the fields.
    users.AddUser(fields, {{1, 3, 0}, {2, 1, 0}});
  });
  RunCommand([] {
    // The current settings are read first, so only the two help texts change and the rest is
    // written back as it was.
    TWebAccessFields web = ReadWebAccess();
    web.persian = "براي اتصال به سرور با کتابخانه تماس بگيريد.";
    web.english = "Ask the library for a password.";
    ApplyWebAccess(web);
  });
  RunCommand([] {
    TCircServers circ;
    circ.Load();
    // Two rows are inserted at the top and filled; a single Save writes both.
    circ.Store(circ.Insert(0), "امانت مرکزي", "http://circ.example.org/loan");
    circ.Store(circ.Insert(1), "Branch loans", "http://branch.example.org/loan");
    circ.Save();
  });
}

// Pictures filtered out by the shots' name filter are skipped without showing the window; hiding
// it afterwards lets the next picture of the same window start from a hidden state.
template <typename Window>
void Shoot(const TShots& shots, Window& w, const char* name) {
  if (!shots.Wanted(name)) return;
  w.show();
  shots.Save(&w, name);
  w.hide();
}

}  // namespace

void ShootUserWindows(TShots& shots) {
  if (!shots.connected) return;
  AddDemoContent();
  RunCommand([&] {
    TUserSchems schemes;
    schemes.Load();
    schemes.SetCurrentRow(2);
    Shoot(shots, schemes, "users-schemes.png");
    TUserSchemsAdd scheme({"جستجو و ملاحظه گزارشها", "", "3"});
    Shoot(shots, scheme, "users-scheme.png");
    TUsersOptions options(PresetChecks(3));
    Shoot(shots, options, "users-options.png");
  });
  RunCommand([&] {
    TUsersEditClaim claim;
    TSrvUsrsEdit users(claim.UserCount());
    users.Fill();
    Shoot(shots, users, "users-list.png");
    // User 3's saved data fills the user window; its rights callback is replaced with one that
    // does nothing.
    TUserInfo info = users.Users().ReadUser(3);
    TUserFields fields = FieldsOf(info);
    fields.rights = [] {};
    TSrvUsrAdd user(fields);
    Shoot(shots, user, "users-user.png");
    TChangePass password(kUserPasswordRules);
    Shoot(shots, password, "users-password.png");
    // The rights list is opened for user 3 before it is pictured.
    TSrvUserFascs rights(SharedLookUps(), 3);
    rights.Open();
    Shoot(shots, rights, "users-rights.png");
    TSrvUsrFascsAddMulty add(SharedLookUps());
    Shoot(shots, add, "users-rights-add.png");
    TRepositoryInfDlg archive("علي رضايي", {"areza", "secret"});
    Shoot(shots, archive, "users-archive.png");
  });
  RunCommand([&] {
    TSrvUsrsEffective effective;
    effective.Load();
    Shoot(shots, effective, "users-effective.png");
  });
  RunCommand([&] {
    TEdtAdminPass password;
    Shoot(shots, password, "users-admin-password.png");
    TEdtAdminConCurrent concurrent(ReadAdminConcurrent());
    Shoot(shots, concurrent, "users-admin-concurrent.png");
    TEdtWebAccess web(ReadWebAccess());
    Shoot(shots, web, "users-web-access.png");
    TEdtCenterName names(ReadCentreNames());
    Shoot(shots, names, "users-centre-name.png");
    TEdtCenterKind kind(ReadCentreKind());
    Shoot(shots, kind, "users-centre-kind.png");
    TDigitalResourcesFields fields = ReadDigitalResources();
    fields.active = true;
    fields.guest_url = "http://archive.example.org/guest";
    // One search box and one display box are ticked so the tab pictures show a checked option.
    fields.search[0] = fields.display[1] = true;
    TElectronicResourcesDlg digital(fields);
    Shoot(shots, digital, "users-digital-resources.png");
    auto* pages = digital.findChild<QTabWidget*>("pc_Pages");
    // The same dialog is pictured three times, switching its tab page between pictures.
    pages->setCurrentIndex(1);
    Shoot(shots, digital, "users-digital-search.png");
    pages->setCurrentIndex(2);
    Shoot(shots, digital, "users-digital-display.png");
    TCircSrvs circ;
    circ.Load();
    Shoot(shots, circ, "users-circ-servers.png");
  });
}

}  // namespace orv
