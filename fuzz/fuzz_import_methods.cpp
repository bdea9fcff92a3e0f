// Feeds bytes to the readers of the conversion method files (ISO.DEF, DBF.DEF, TAGTEXT.DEF).
// The first byte picks the kind (its value modulo 3); the rest is the file. Every method the
// file gives is read, shown in the editor's values and written back; a damaged file must give
// a message at worst, never a crash or an unbounded allocation.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "import/imp_methods.h"
#include "import/method_list.h"
#include "platform/files.h"
#include "ui/messages.h"

namespace {

class TSilentUI final : public orv::TUserInterface {
 public:
  int ShowMessage(const orv::TMessageRequest& r) override {
    return orv::CancelResultFor(r.buttons);
  }
  std::unique_ptr<orv::TProgress> CreateProgress() override { return nullptr; }
};

const std::string& Folder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/fuzz-import-methods-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) std::abort();
    return std::string(made) + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSilentUI ui;
  orv::SetUserInterface(&ui);
  if (size == 0) return 0;
  const orv::TMethodKind kind = static_cast<orv::TMethodKind>(1 + data[0] % 3);
  const std::string folder = Folder();
  const std::string path = folder + orv::MethodFileName(kind);
  std::error_code ec;
  if (!orv::platform::WriteFileAtomically(path, data + 1, size - 1, ec)) return 0;

  // Every record straight from the bytes.
  const size_t record = orv::MethodRecordSize(kind);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  for (size_t at = 0; at + record <= bytes.size(); at += record) {
    const orv::TConvMethod m = orv::DecodeMethod(kind, bytes.substr(at, record));
    const orv::TMethodEditValues v = orv::ValuesFromMethod(m);
    const std::string again = orv::EncodeMethod(orv::MethodFromValues(kind, v));
    if (again.size() != record) std::abort();
  }

  // Through the manager, as the list reads and changes the file.
  orv::TImpDefMngr mngr(kind, folder);
  if (!mngr.Ready()) return 0;
  const int count = mngr.Count();
  if (count < 0 || static_cast<size_t>(count) > bytes.size() / record) std::abort();
  if (auto all = mngr.ReadAll()) {
    for (int i = 1; i <= count && i <= 8; ++i) {
      orv::TConvMethod m;
      if (!mngr.Read(i, m)) std::abort();
    }
    orv::TConvMethod extra;
    extra.kind = kind;
    mngr.Insert(count + 1, extra);
    if (mngr.Count() != count + 1) std::abort();
    mngr.Delete(count + 1);
    mngr.Find(static_cast<uint16_t>(count));
  }
  orv::platform::RemoveFile(path, ec);
  return 0;
}
