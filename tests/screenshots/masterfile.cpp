// The master file commands' windows, taken as the check and the reorganization show them on
// a small generated database in a temporary folder: each question and message as a message
// dialog or question window, the progress window half-way.
//
//   masterfile-check-confirm.png        masterfile-check-progress.png
//   masterfile-check-done.png           masterfile-reorganize-confirm.png
//   masterfile-reorganize-dictionary.png masterfile-reorganize-progress.png
//   masterfile-reorganize-done.png      masterfile-reorganize-fewer.png
//   masterfile-switch-completed.png

#include <QTemporaryDir>

#include <cstdio>
#include <deque>
#include <string>

#include "masterfile/maintenance.h"
#include "masterfile/master_switch.h"
#include "mstgen.h"
#include "platform/byte_order.h"
#include "screenshots/shots.h"
#include "shell/windows/choice_form.h"
#include "shell/windows/message_form.h"
#include "shell/windows/wait_form.h"
#include "ui/messages.h"

namespace orv {
namespace {

// A progress window that is pictured once, half-way.
class TShotProgress final : public TProgress {
 public:
  TShotProgress(const TShots& shots, const char* name) : shots_(shots), name_(name) {}
  void ShowAnimated(std::string_view text, int a) override { wait_.ShowAnimated(text, a); }
  void ShowProgress(std::string_view text, bool c) override { wait_.ShowProgress(text, c); }
  void SetText(std::string_view text) override { wait_.SetText(text); }
  void SetPosition(int percent) override {
    wait_.SetPosition(percent);
    if (percent >= 40 && !taken_ && name_) {
      taken_ = true;
      shots_.Save(&wait_, name_);
    }
  }
  void ProcessEvents() override {}
  bool Running() const override { return wait_.Running(); }
  void Close() override { wait_.Close(); }

 private:
  const TShots& shots_;
  const char* name_;
  TWaitFrm wait_;
  bool taken_ = false;
};

// Pictures each message and question under the next name of its list and answers it.
class TShotUI final : public TUserInterface {
 public:
  TShotUI(const TShots& shots, QWidget* parent) : shots_(shots), parent_(parent) {
    previous_ = SetUserInterface(this);
  }
  ~TShotUI() override { SetUserInterface(previous_); }

  std::deque<const char*> names;  // nullptr: not pictured
  const char* progress_name = nullptr;
  int choice_answer = mrNo;

  int ShowMessage(const TMessageRequest& r) override {
    TMessageForm form(QString::fromUtf8(r.text.c_str()), r.kind, r.buttons, false, parent_);
    if (const char* name = Next()) {
      form.show();
      shots_.Save(&form, name);
    }
    return (r.buttons & mbYes) ? mrYes : mrOk;
  }
  int ShowChoice(const TChoiceRequest& r) override {
    TChoiceForm form(r, parent_);
    if (const char* name = Next()) {
      form.show();
      shots_.Save(&form, name);
    }
    return choice_answer;
  }
  std::unique_ptr<TProgress> CreateProgress() override {
    return std::make_unique<TShotProgress>(shots_, progress_name);
  }

 private:
  const char* Next() {
    if (names.empty()) return nullptr;
    const char* n = names.front();
    names.pop_front();
    return n;
  }
  const TShots& shots_;
  QWidget* parent_;
  TUserInterface* previous_;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// SFIELDS.DEF, FDT.DEF (the identifier: tag 245, whole field, Persian placeholders) and a
// CTRLD.DAT whose dictionary is up to date.
void WriteDefinitions(const std::string& dir) {
  std::string sf(82, '\0');
  sf[41 + 37] = 1;
  sf[41 + 38] = static_cast<char>(245);
  sf[41 + 40] = '@';
  WriteFile(dir + "/SFIELDS.DEF", sf);
  std::string fdt(35, '\0');
  fdt[31] = 1;
  std::string field(45, '\0');
  field[0] = static_cast<char>(245);
  field[44] = 1;
  std::string sub(37, '\0');
  sub[0] = '@';
  sub[32] = 1;
  WriteFile(dir + "/FDT.DEF", fdt + field + sub);
  std::string ctrld(61, '\0');
  PutU32(reinterpret_cast<uint8_t*>(ctrld.data()) + 29, 5200);
  PutU32(reinterpret_cast<uint8_t*>(ctrld.data()) + 33, 255);
  WriteFile(dir + "/CTRLD.DAT", ctrld);
}

}  // namespace

void ShootMasterFileWindows(TShots& shots) {
  QTemporaryDir temp;
  if (!temp.isValid()) return;
  const std::string dir = temp.path().toStdString();
  mstgen::TGenOptions g;
  g.records = 5200;
  g.damaged_per_mille = 4;
  mstgen::TGenResult result;
  std::string error;
  if (!mstgen::Generate(dir, g, result, error)) {
    std::fprintf(stderr, "masterfile shots: %s\n", error.c_str());
    return;
  }
  WriteDefinitions(dir);
  QWidget* parent = reinterpret_cast<QWidget*>(shots.form);
  master::TMaintenanceSettings s;
  s.dir = dir;
  s.progress_every = std::chrono::milliseconds(0);
  {
    TShotUI ui(shots, parent);
    ui.names = {"masterfile-check-confirm.png", "masterfile-check-done.png"};
    ui.progress_name = "masterfile-check-progress.png";
    RunCommand([&] { master::CheckMasterFile(s); });
  }
  {
    TShotUI ui(shots, parent);
    ui.names = {"masterfile-reorganize-confirm.png", "masterfile-reorganize-dictionary.png",
                "masterfile-reorganize-done.png"};
    ui.progress_name = "masterfile-reorganize-progress.png";
    RunCommand([&] { master::ReorganizeMasterFile(s); });
  }
  {
    // An XREF.DAT cut to nothing: the question before a far smaller master file.
    WriteFile(dir + "/XREF.DAT", "");
    TShotUI ui(shots, parent);
    ui.names = {nullptr, "masterfile-reorganize-fewer.png"};
    RunCommand([&] { master::ReorganizeMasterFile(s); });
  }
  {
    // A switch-over that stopped after its journal: the next check finishes it.
    WriteFile(dir + "/MST.NEW", std::string(512, '\0'));
    std::string x(512, '\0');
    PutU32(reinterpret_cast<uint8_t*>(x.data()), static_cast<uint32_t>(-1));
    WriteFile(dir + "/XRF.NEW", x);
    WriteFile(dir + "/" + master::kJournalName, master::JournalText({512, 512}));
    TShotUI ui(shots, parent);
    ui.names = {nullptr, "masterfile-switch-completed.png"};
    RunCommand([&] { master::CheckMasterFile(s); });
  }
}

}  // namespace orv
