// A term bank's .DIR and .TXT files as the bank's maintenance opens and works on them.
// Input: u16 size of the .DIR part, the .DIR bytes, then the .TXT bytes; the first byte
// after them, when there is one, is not part of the files: with bit 0 set the bank is also
// sorted and defragmented.
#include <cstdlib>

#include "fuzz_support.h"
#include "termbanks/bank_file.h"

using namespace orv;

namespace {

std::vector<uint8_t> Seed(const std::string& dir, const std::string& txt) {
  std::vector<uint8_t> out{static_cast<uint8_t>(dir.size()), static_cast<uint8_t>(dir.size() >> 8)};
  out.insert(out.end(), dir.begin(), dir.end());
  out.insert(out.end(), txt.begin(), txt.end());
  return out;
}

std::string Header(uint8_t direction, uint8_t method, uint8_t unique, uint8_t sorted) {
  std::string h(kBankIndexSignature);
  h += std::string("\x01\x00", 2);
  h += static_cast<char>(direction);
  std::string name = "Terms";
  h += static_cast<char>(name.size());
  h += name;
  h += std::string(kBankNameMax - name.size(), '\0');
  h += static_cast<char>(method);
  h += '-';
  h += static_cast<char>(unique);
  h += static_cast<char>(sorted);
  h += static_cast<char>(20);
  return h;
}

void Entry(std::string& dir, uint32_t pos, uint16_t len) {
  for (int i = 0; i < 4; ++i) dir += static_cast<char>(pos >> (8 * i));
  dir += static_cast<char>(len);
  dir += static_cast<char>(len >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    std::string txt(kBankTextSignature);
    txt += "applebanana-cherry";
    for (uint8_t method = 0; method <= 4; ++method) {
      std::string dir = Header(method % 2, method, method == 2, 0);
      Entry(dir, 25, 5);
      Entry(dir, 30, 6);
      Entry(dir, 36, 7);
      fuzz::WriteSeed("bank-method" + std::to_string(method), Seed(dir, txt));
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string install = fuzz::ScratchDir();
  static const std::string folder = fuzz::ScratchSubdir("DBLUSER");
  fuzz::Input in(data, size);
  size_t dir_size = in.Word();
  std::string_view rest = in.Rest();
  if (dir_size > rest.size()) dir_size = rest.size();
  std::string_view txt = rest.substr(dir_size);
  bool work = false;
  if (!txt.empty() && txt.size() % 2 == 1) {  // an odd tail: its last byte is the flag
    work = (txt.back() & 1) != 0;
    txt.remove_suffix(1);
  }
  std::string base = "DBLUSER/" + BankBaseName(1);
  fuzz::WriteInput(base + ".DIR", rest.substr(0, dir_size));
  fuzz::WriteInput(base + ".TXT", txt);
  std::remove((install + base + ".NDX").c_str());
  std::remove((install + base + ".NEW").c_str());

  TTermBankFile bank;
  if (!bank.Open(install, 1)) return 0;
  if (bank.Count() > kMaxBankTerms) std::abort();
  for (size_t i = 1; i <= bank.Count(); ++i) {
    auto t = bank.ReadTerm(i);
    if (t && t->size() > kMaxTermLength) std::abort();
    (void)bank.ReadKey(i);
  }
  (void)bank.ReadPreviews(40);
  (void)bank.CountDuplicates();
  if (work) {
    (void)bank.Sort();
    (void)bank.Defragment();
  }
  return 0;
}
