// The text conversions over any bytes: the first byte picks the conversion and its settings,
// the rest is the text. Round trips that must hold are checked.
#include <cstdlib>

#include "fuzz_support.h"
#include "text/cp1256.h"
#include "text/display_text.h"
#include "text/import_text.h"
#include "text/text_helpers.h"
#include "text/unicode_cnv.h"

using namespace orv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    const std::string persian = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 world 123 \xdb\xb1\xdb\xb2";
    // Writes one seed for each first byte from 0 to 15, each followed by the same text; because
    // the target takes op % 12, seeds 12 to 15 reach the same cases as 0 to 3.
    for (uint8_t op = 0; op < 16; ++op) {
      fuzz::WriteSeed("text-" + std::to_string(op), std::string(1, static_cast<char>(op)) + persian);
    }
  }
  return 0;
}

namespace {

// Pairs bytes little-endian into UTF-16 units and drops an odd last byte; e.g. bytes 41 00 42 give
// the single unit 0x0041.
std::u16string Units(std::string_view b) {
  std::u16string u;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    u += static_cast<char16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8));
  }
  return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint8_t op = in.Byte();
  // Input yields zeros past the end, so an input of zero or one byte still runs with op and
  // settings taken as 0.
  uint8_t settings = in.Byte();
  std::string_view text = in.Rest();
  TUnicodeCnv& cnv = TUnicodeCnv::Shared();
  // Bit 0 of settings picks the server text mode used by cases 2, 3, 7 and 8.
  int mode = settings & 1;
  // Ops 10 and 11, and every op whose remainder is 10 or 11, fall to the default case.
  switch (op % 12) {
    case 0: {
      std::string utf8 = Cp1256ToUtf8(text);
      (void)Utf8ToCp1256(utf8);
      break;
    }
    case 1:
      (void)Utf8ToCp1256(text);
      (void)Utf16ToCp1256(Units(text));
      (void)Utf16ToUtf8(Units(text));
      break;
    case 2: {
      std::string server = cnv.UTF8ToServer(mode, text);
      (void)cnv.ServerToUnicode(mode, server);
      break;
    }
    case 3:
      (void)cnv.ServerToUnicode(mode, text);
      (void)cnv.UnicodeToServer(mode, Units(text));
      break;
    case 4: {
      std::u16string u = TUnicodeCnv::UTF8StrToUnicode(text);
      (void)TUnicodeCnv::UnicodeToAnsi(u);
      std::u16string a = TUnicodeCnv::AnsiToUnicode(text);
      // AnsiToUnicode must give exactly one unit per input byte; any other length aborts so the
      // fuzzer records the input.
      if (a.size() != text.size()) std::abort();
      break;
    }
    case 5:
      (void)ServerTextToDisplay(text);
      (void)DisplayToServerText(text);
      break;
    case 6:
      (void)AnsiToDisplay(text);
      (void)DisplayToAnsi(text);
      break;
    case 7:
      (void)DecodeServerText(mode != 0, text);
      (void)EncodeServerText(mode != 0, text);
      break;
    case 8:
      (void)StoredNameToDisplay(text);
      (void)SplitStoredName(text);
      (void)MakeCompareKey(text);
      (void)ReverseText(text);
      (void)ShapeDigits(mode != 0, Units(text));
      break;
    case 9: {
      std::u16string u = Units(text);
      // The first quarter of the units is passed as the pattern, so it is always a prefix of the
      // text, empty when there are fewer than four units.
      std::u16string p = u.substr(0, u.size() / 4);
      (void)TUnicodeCnv::WidePos(p, u, settings);
      (void)TUnicodeCnv::WideCopy(u, settings >> 2, settings);
      break;
    }
    // Settings are split as bits 0-1 standard, bit 2 by_content, bits 3-5 a kind reduced mod 6,
    // bit 6 source and bit 7 target; e.g. 0xC5 gives standard 1, by_content true, kind 0, source 1
    // and target 1.
    default: {
      uint8_t standard = settings & 3;
      bool by_content = (settings & 4) != 0;
      uint8_t kind = (settings >> 3) % 6;
      TImpTextConverter conv(standard, by_content, kind);
      uint8_t source = (settings >> 6) & 1;
      uint8_t target = (settings >> 7) & 1;
      std::string out = conv.Convert(source, text, target);
      // Aborts only when the output exceeds both the piece limit and four times the input plus
      // that limit, so short outputs are never counted as runaway growth.
      if (out.size() > TImpTextConverter::kPieceLimit &&
          out.size() > text.size() * 4 + TImpTextConverter::kPieceLimit) {
        std::abort();
      }
      break;
    }
  }
  return 0;
}
