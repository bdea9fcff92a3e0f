// The exchange file opened as a conversion run or its check opens it: header, field table,
// index slots and the records they point to.
#include "fuzz_support.h"
#include "import/xmf_file.h"
#include "import_checks.h"

#include <fstream>
#include <iterator>

using namespace orv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    TImportSubFieldEntry sub;
    sub.sf_Char = '@';
    sub.sf_Name = "whole";
    TImportFieldEntry field;
    field.fld_Tag = 245;
    field.fld_Name = "Title";
    field.SubFields = {sub};
    std::string path = fuzz::ScratchDir() + "seed.XMF";
    {
      // The inner braces end x's lifetime before the file is read back, so anything x writes when
      // it goes is already in the seed.
      TAdminXMFMngr x(path, {field}, 3, "A description");
      if (x.Ready()) {
        (void)x.AppendRec(2, {{245, 0, 5}, {100, 5, 2}}, "TitleAu");
        (void)x.AppendRec(1, {{245, 0, 3}}, "One");
      }
    }
    std::ifstream f(path, std::ios::binary);
    // Reads the whole file; if no file was made, the seed written is empty.
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fuzz::WriteSeed("xmf-two", bytes);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::WriteInput("in.XMF", data, size);
  TAdminXMFMngr x(path);
  // A file that fails either Ready or Open simply ends the run; only crashes or aborts count.
  if (!x.Ready() || !x.Open()) return 0;
  int32_t count = x.RecordCount();
  TImpRecord r;
  // Records are numbered from 1, and the cap of 2000 bounds one run even when the header claims a
  // huge count.
  for (int32_t i = 1; i <= count && i <= 2000; ++i) {
    TXMFSlot slot;
    (void)x.ReadSlot(i, slot);
    bool written = false;
    if (x.ReadRec(i, r, written)) fuzz::CheckRecord(r);
  }
  x.Done();
  return 0;
}
