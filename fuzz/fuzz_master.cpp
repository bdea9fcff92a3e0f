// libFuzzer entry point for the master file readers and the check. The input is one database
// directory's two files: a 4-byte little-endian length n, then n bytes of MASTER.DAT, then the
// rest as XREF.DAT. Each input is written into a private directory, read record by record,
// and checked (the check writes its log there); the walk is bounded by what XREF.DAT holds.
//
// Links orvane_masterfile (with orvane_messages, orvane_text and orvane_platform).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <stdlib.h>

#include "masterfile/maintenance.h"
#include "masterfile/master_reader.h"
#include "ui/messages.h"
#include "ui/silent_progress.h"

namespace {

// Agrees to every question and shows nothing.
class TAgreeingUI final : public orv::TUserInterface {
 public:
  int ShowMessage(const orv::TMessageRequest& r) override {
    return (r.buttons & orv::mbYes) ? orv::mrYes : orv::mrOk;
  }
  std::unique_ptr<orv::TProgress> CreateProgress() override {
    return std::make_unique<orv::TSilentProgress>();
  }
};

const std::string& Directory() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/fuzz-master-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) std::abort();
    return std::string(made);
  }();
  return dir;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t n = data[0] | (data[1] << 8) | (data[2] << 16) | (size_t{data[3]} << 24);
  data += 4;
  size -= 4;
  if (n > size) n = size;
  const std::string& dir = Directory();
  WriteFile(dir + "/MASTER.DAT", data, n);
  WriteFile(dir + "/XREF.DAT", data + n, size - n);

  orv::master::TMasterFiles files;
  std::error_code ec;
  std::string name;
  if (files.Open(dir, ec, name)) {
    orv::master::TControlRecord control;
    orv::master::TMfnRange range;
    if (files.ReadControl(control, ec) && files.ComputeRange(control, range, ec)) {
      orv::master::TRecordView record;
      for (int64_t m = 1; m <= range.highest + 2; ++m) files.ReadRecord(m, record);
    }
    files.MasterHoldsData();
  }
  files.Close();

  static TAgreeingUI ui;
  orv::SetUserInterface(&ui);
  orv::master::TMaintenanceSettings s;
  s.dir = dir;
  s.date = "2026/01/01";
  orv::master::CheckMasterFile(s);
  orv::SetUserInterface(nullptr);
  return 0;
}
