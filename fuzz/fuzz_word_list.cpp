// A word list's block as the server sends it: u16 number of offsets, the offsets, then the
// text. What reads as sound builds back into the same words.
#include <cstdlib>

#include "fuzz_support.h"
#include "termbanks/word_list.h"

using namespace orv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    TWordList list;
    if (BuildWordBlock({"~\x8f\x90", "and", "the"}, list)) {
      std::vector<uint8_t> seed{static_cast<uint8_t>(list.Offsets.size()), 0};
      for (uint16_t o : list.Offsets) {
        seed.push_back(static_cast<uint8_t>(o));
        seed.push_back(static_cast<uint8_t>(o >> 8));
      }
      seed.insert(seed.end(), list.Text.begin(), list.Text.end());
      fuzz::WriteSeed("words-three", seed);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  TWordList list;
  size_t count = in.Word();
  for (size_t i = 0; i < count && in.Remaining() >= 2; ++i) list.Offsets.push_back(in.Word());
  std::string_view text = in.Rest();
  list.Text.assign(text.begin(), text.end());
  for (size_t i = 0; i < list.Count(); ++i) (void)list.Word(i);
  std::vector<std::string> words;
  if (!ReadWordBlock(list, words)) return 0;
  TWordList again;
  if (BuildWordBlock(words, again)) {
    std::vector<std::string> back;
    if (!ReadWordBlock(again, back) || back != words) std::abort();
  }
  return 0;
}
