/*
 * Implements the text helpers: conversions between code-page-1256 window text and the server text
 * form, stored names, comparison-method names, folding keys, word buffers, numbered file names and
 * a Yes/No/Cancel prompt. Decode and Encode both go through the program's one shared converter.
 * For visual text, Encode reverses its result and Decode reverses its input, so each undoes the
 * other, and DecodeServerTextExact relies on that round trip. The other groups work on plain bytes
 * and do not depend on one another.
 */
#include "text/text_helpers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

#include "ui/messages.h"
#include "text/unicode_cnv.h"

namespace orv {
namespace {

std::string_view Short(std::string_view text) { return text.substr(0, kShortStrMax); }

bool StartsWithMark(std::string_view name) { return !name.empty() && name[0] == kNameMark; }

}  // namespace

// ---- display and storage conversions ----

std::string DecodeServerText(bool visual, std::string_view text) {
  std::string bytes(text);
  std::replace(bytes.begin(), bytes.end(), '\x16', ' ');
  TUnicodeCnv& cnv = TUnicodeCnv::Shared();
  std::u16string wide;
  if (visual) {
    // Visual bytes are stored first byte rightmost, so they are reversed into reading order and
    // converted with paragraph mode 2, right to left.
    std::reverse(bytes.begin(), bytes.end());
    wide = cnv.ServerToUnicode(2, bytes);
  } else {
    wide = cnv.ServerToUnicode(0, bytes);
  }
  // The converter's direction marks are taken out before the text goes back into the code page.
  wide = TUnicodeCnv::WideReplaceAll(wide, u"\u200E", u"");
  wide = TUnicodeCnv::WideReplaceAll(wide, u"\u200F", u"");
  return TUnicodeCnv::UnicodeToAnsi(wide);
}

std::string EncodeServerText(bool visual, std::string_view text) {
  // Latin text starts in Latin context, so Persian digits are turned back into ASCII until a
  // Persian character appears.
  const std::u16string wide = ShapeDigits(visual, TUnicodeCnv::AnsiToUnicode(text));
  TUnicodeCnv& cnv = TUnicodeCnv::Shared();
  if (!visual) return cnv.UnicodeToServer(0, wide);
  std::string bytes = cnv.UnicodeToServer(2, wide);
  // Reversing puts the first byte rightmost, the exact reverse of what DecodeServerText does
  // before it converts.
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

std::string DecodeServerTextExact(bool visual, std::string_view text) {
  std::string shown = DecodeServerText(visual, text);
  // The reading is kept only if typing it again gives exactly the stored bytes.
  if (EncodeServerText(visual, shown) == text) return shown;
  // The same bytes read in the other paragraph direction: a Persian text stored in
  // left-to-right order with a number at its end comes back with the number in front when
  // read in its own direction.
  std::string other = DecodeServerText(!visual, ReverseText(text));
  if (EncodeServerText(visual, other) == text) return other;
  return shown;
}

std::u16string ShapeDigits(bool persian, std::u16string_view text) {
  std::u16string out(text);
  // The context changes as the text is read: a Latin letter switches to Latin, any other character
  // above U+0080 switches to Persian, and ASCII signs leave it unchanged; with persian set, "A۱"
  // becomes "A1" while "۱" alone is kept.
  for (char16_t& c : out) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
      persian = false;
    } else if (c >= 0x06F0 && c <= 0x06F9) {
      if (!persian) c = static_cast<char16_t>(u'0' + (c - 0x06F0));
    } else if (c > 0x80) {
      persian = true;
    }
  }
  return out;
}

// ---- stored names ----

std::string StoredNameToDisplay(std::string_view name) {
  // Only marked names are stored in visual order; a Latin name is shown as stored.
  if (StartsWithMark(name)) return DecodeServerText(true, name.substr(1));
  return std::string(name);
}

std::string StoredNameToMarkedDisplay(std::string_view name) {
  // The Persian name gets one right-to-left mark in front; the Latin one is put between two
  // left-to-right marks.
  if (StartsWithMark(name)) return kRightToLeftMark + DecodeServerText(true, name.substr(1));
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back(kLeftToRightMark);
  out.append(name);
  out.push_back(kLeftToRightMark);
  return out;
}

std::string StoredNameToPlain(std::string_view name) {
  if (StartsWithMark(name)) return std::string(name.substr(1));
  return ReverseText(name);
}

std::string StripNameMark(std::string_view text) {
  return std::string(StartsWithMark(text) ? text.substr(1) : text);
}

std::string AddNameMark(std::string_view text) {
  // An empty text stays empty, so a lone "~" is never made.
  if (text.empty()) return {};
  return kNameMark + std::string(text);
}

std::string MakeStoredName(std::string_view persian, std::string_view latin) {
  if (!persian.empty()) return kNameMark + EncodeServerText(true, persian);
  return std::string(latin);
}

std::pair<std::string, std::string> SplitStoredName(std::string_view name) {
  if (StartsWithMark(name)) return {std::string(name), {}};
  return {{}, std::string(name)};
}

std::optional<TStoredNameView> ShowStoredName(std::string_view name, bool convert) {
  if (name.empty()) return std::nullopt;
  TStoredNameView view;
  view.persian = StartsWithMark(name);
  // Without convert the box shows the stored bytes, "~" included.
  view.text = (convert && view.persian) ? StoredNameToDisplay(name) : std::string(name);
  return view;
}

std::string ReadStoredName(std::string_view latin_box, std::string_view persian_box, bool convert) {
  if (persian_box.empty()) return std::string(latin_box);
  if (convert) return kNameMark + EncodeServerText(true, persian_box);
  return std::string(persian_box);
}

// ---- comparison methods ----

namespace {
constexpr std::array<std::string_view, 5> kCompareMethodNames = {
    "ساده", "حرف به حرف", "کلمه به کلمه", "حرف به حرف با جداکننده", "کلمه به کلمه با جدا کننده",
};
}  // namespace

std::string_view CompareMethodName(uint8_t method) {
  const int i = CompareMethodIndex(method);
  return i < 0 ? std::string_view() : kCompareMethodNames[static_cast<size_t>(i)];
}

int CompareMethodIndex(uint8_t method) {
  // The high bit is ignored: 82h gives index 2, and 85h gives -1.
  const int m = method & 0x7F;
  return m < static_cast<int>(kCompareMethodNames.size()) ? m : -1;
}

uint8_t CompareMethodFromIndex(int index) {
  if (index < 0 || index >= static_cast<int>(kCompareMethodNames.size())) {
    ShowErrorAndAbort("Invalid Compare Method Type");
  }
  return static_cast<uint8_t>(index);
}

// ---- names, digits, tokens ----

namespace {

// Maps every byte to the byte it compares as, starting from the byte itself: lower-case ASCII goes
// to upper case, the server digits 80h to 89h that DosDigits makes go to ASCII digits, and each
// listed group of neighbouring bytes goes to one member of the group.
constexpr std::array<uint8_t, 256> MakeCompareFold() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b);
  for (int b = 0x61; b <= 0x7A; ++b) t[b] = static_cast<uint8_t>(b - 0x20);
  for (int b = 0x80; b <= 0x89; ++b) t[b] = static_cast<uint8_t>(b - 0x80 + 0x30);
  for (int b : {0x91, 0x93, 0x95, 0x97, 0x99, 0x9B, 0x9D, 0x9F, 0xA1}) {
    t[b] = static_cast<uint8_t>(b - 1);
  }
  for (int b : {0xA8, 0xAA, 0xAC, 0xAE}) t[b] = static_cast<uint8_t>(b - 1);
  for (int b : {0xE2, 0xE3, 0xE4}) t[b] = 0xE1;
  for (int b : {0xE6, 0xE7, 0xE8}) t[b] = 0xE5;
  t[0xEA] = 0xE9;
  t[0xEC] = 0xEB;
  t[0xEE] = 0xED;
  t[0xF0] = 0xEF;
  t[0xF3] = 0xF1;
  t[0xF5] = 0xF4;
  t[0xF7] = 0xF6;
  t[0xFA] = t[0xFB] = 0xF9;
  t[0xFC] = t[0xFE] = 0xFD;
  // Skipped bytes.
  for (int b : {0x00, 0x20, 0x24, 0x2D, 0x5F, 0x8B}) t[b] = 0;
  return t;
}
constexpr std::array<uint8_t, 256> kCompareFold = MakeCompareFold();

}  // namespace

std::string MakeCompareKey(std::string_view name) {
  std::string key;
  // Only the first 255 bytes count; "Ab-c" gives the key "ABC".
  for (char c : Short(name)) {
    const uint8_t f = kCompareFold[static_cast<uint8_t>(c)];
    if (f != 0) key.push_back(static_cast<char>(f));
  }
  return key;
}

std::string DosDigits(std::string_view text) {
  std::string out(Short(text));
  for (char& c : out) {
    // Each digit moves into the server range: '7' becomes 87h.
    if (c >= '0' && c <= '9') c = static_cast<char>(0x80 + (c - '0'));
  }
  return out;
}

// A minus sign is kept as '-', since only digits are changed.
std::string NumberToDosDigits(int32_t n) { return DosDigits(std::to_string(n)); }

std::string ReverseShortStr(std::string_view text) { return ReverseText(Short(text)); }

std::string ReverseText(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

std::string ExtractToken(std::string& text, char separator) {
  const size_t at = text.find(separator);
  std::string token;
  if (at == std::string::npos) {
    // With no separator the whole text becomes the token and the text is left empty.
    token.swap(text);
  } else {
    token = text.substr(0, at);
    // The separator goes with the token: "a,b,c" gives "a" and leaves "b,c".
    text.erase(0, at + 1);
  }
  return token;
}

std::string LettersToText(uint32_t set) {
  std::string out;
  // Bit 0 gives "@", bit 1 "A" and bit 26 "Z"; bits 27 to 31 are not written.
  for (int bit = 0; bit <= 26; ++bit) {
    if (set & (1u << bit)) out.push_back(static_cast<char>('@' + bit));
  }
  out.push_back(kLeftToRightMark);
  return out;
}

uint32_t TextToLetters(std::string_view text) {
  uint32_t set = 0;
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    // The characters "[" to "_" set bits 27 to 31, which LettersToText never writes back.
    if (b >= 0x40 && b <= 0x5F) set |= 1u << (b - 0x40);
  }
  return set;
}

// ---- word buffers ----

TWordBuffer NewWordBuffer(std::string_view text) {
  // The length is kept to 65535, the most the two-byte length can hold.
  const size_t n = std::min<size_t>(text.size(), 0xFFFF);
  TWordBuffer buffer;
  try {
    // The first two bytes hold the length and the text follows; lacking memory, the command is
    // given up.
    buffer.resize(n + 2);
  } catch (const std::bad_alloc&) {
    AbortCommand();
  }
  SetWordLength(buffer, static_cast<uint16_t>(n));
  std::copy_n(text.begin(), n, buffer.begin() + 2);
  return buffer;
}

void SetWordLength(TWordBuffer& buffer, uint16_t length) {
  if (buffer.size() < 2) buffer.resize(2);
  // The low byte comes first: 300 is written as 2Ch, 01h.
  buffer[0] = static_cast<uint8_t>(length);
  buffer[1] = static_cast<uint8_t>(length >> 8);
}

uint16_t GetWordLength(const TWordBuffer& buffer) {
  if (buffer.size() < 2) return 0;
  return static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
}

std::string CopyFromWordBuffer(const TWordBuffer& buffer, int start, int count) {
  // The text ends at its length or at the end of the buffer, whichever comes first.
  const size_t length =
      std::min<size_t>(GetWordLength(buffer), buffer.size() < 2 ? 0 : buffer.size() - 2);
  if (count <= 0) return {};
  // A start below 1 is read as 1.
  const size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
  if (from >= length) return {};
  // The copy is also capped at 255 bytes; for a 10-byte text with start 8 and count 5, three bytes
  // come back.
  const size_t n = std::min({static_cast<size_t>(count), length - from, kShortStrMax});
  return std::string(reinterpret_cast<const char*>(buffer.data()) + 2 + from, n);
}

// ---- file names ----

namespace {
std::string Numbered(const char* format, int number) {
  char buf[32];
  // The number is taken as unsigned 16-bit, so -1 gives 65535 and 70000 gives 4464.
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(static_cast<uint16_t>(number)));
  return buf;
}
}  // namespace

std::string GetFSTFileName(int number) { return Numbered("FST%u.DEF", number); }
std::string GetFSTFSFileName(int number) { return Numbered("FSTFS%u.DEF", number); }
std::string GetFSTFCFileName(int number) { return Numbered("FSTFC%u.DEF", number); }
std::string GetBankName(int number) { return Numbered("BANK%04u", number); }
std::string GetIFDTFileName(int number) { return Numbered("IFDT%04u.DEF", number); }

// ---- dialogs ----

int AskYesNoCancel(std::string_view text) {
  switch (ShowMessageDlg(text, TMsgDlgType::mtWarning, mbYesNoCancel)) {
    case mrYes:
      return 1;
    case mrNo:
      return 2;
    // Cancel and any other dialog result give 0.
    default:
      return 0;
  }
}

}  // namespace orv
