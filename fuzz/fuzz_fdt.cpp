// The field definition tables of incoming files: IFDTDIR.DEF and a table file. Input: u16
// size of the directory part, its bytes, then the bytes of IFDT0001.DEF. Every table the
// directory names is loaded; a table read as sound is written back and read again alike.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_support.h"
#include "import/fdt_file.h"

using namespace orv;

namespace {

// Reads the whole file as binary. A file that cannot be opened gives an empty string, because the
// failed stream makes the iterator range empty.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    std::string folder = fuzz::ScratchSubdir("seed-IMPFDT");
    TImpFDTMngr m(folder);
    TImportSubFieldEntry a, b;
    a.sf_Char = 'A';
    a.sf_Name = "Title proper";
    b.sf_Char = 'B';
    b.sf_Name = "Remainder";
    TImportFieldEntry f;
    f.fld_Tag = 245;
    f.fld_Name = "Title";
    f.SubFields = {a, b};
    if (m.Ready() && m.InsFDT(1, {1, "MARC"}, {f})) {
      std::string dir = Slurp(m.DirectoryPath());
      std::string table = Slurp(m.TablePath(1));
      // The first two seed bytes are the directory's size, low byte first. This matches the u16
      // the test reads back. For example, a 300-byte directory gives 0x2C, 0x01.
      std::string seed{static_cast<char>(dir.size()), static_cast<char>(dir.size() >> 8)};
      fuzz::WriteSeed("fdt-one", seed + dir + table);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzz::ScratchSubdir("IMPFDT");
  fuzz::Input in(data, size);
  size_t dir_size = in.Word();
  std::string_view rest = in.Rest();
  // The size is clamped to what is left. A size word of 500 with 120 bytes remaining puts all 120
  // into IFDTDIR.DEF and leaves IFDT0001.DEF empty.
  if (dir_size > rest.size()) dir_size = rest.size();
  std::error_code ec;
  // Removes the files left by the previous input, so the manager sees only the two files written
  // below. Failures are ignored through ec.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::filesystem::remove(e.path(), ec);
  }
  fuzz::WriteInput("IMPFDT/IFDTDIR.DEF", rest.substr(0, dir_size));
  fuzz::WriteInput("IMPFDT/IFDT0001.DEF", rest.substr(dir_size));
  TImpFDTMngr m(folder);
  if (!m.Ready()) return 0;
  std::vector<TImpFDTDirEntry> entries = m.ReadDirectory();
  (void)m.FindCode(1);
  int count = m.FDTCount();
  // Tables are numbered from 1, and at most 8 are loaded however large FDTCount claims to be.
  for (int p = 1; p <= count && p <= 8; ++p) {
    TImpFDTDirEntry entry;
    TImpFieldTable fields;
    if (!m.LoadFDT(p, entry, fields)) continue;
    if (fields.size() > 500) std::abort();
    for (const TImportFieldEntry& f : fields) {
      if (f.SubFields.size() > 27 || f.fld_Name.size() > 30) std::abort();
      (void)CheckSubFields(f);
    }
    std::string encoded = EncodeTableFile(fields);
    // A table that encodes to nothing is not written back.
    if (encoded.empty()) continue;
    TImpFDTDirEntry again_entry;
    TImpFieldTable again;
    // A failed ModifyFDT is accepted. But once it succeeds, reading the same position again must
    // succeed and give the same number of fields.
    if (m.ModifyFDT(p, entry.name, fields)) {
      if (!m.LoadFDT(p, again_entry, again) || again.size() != fields.size()) std::abort();
    }
  }
  return 0;
}
