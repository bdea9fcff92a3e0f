#pragma once
// Text, digit and name helpers shared by the windows and workflows.
//
// Window texts here are code-page-1256 byte strings, as the program's texts have always been;
// a window turns them into Unicode and back with text/cp1256.h. Server texts are in the
// server text form (text/unicode_cnv.h). The display and storage conversions use the
// program's one converter, TUnicodeCnv::Shared().
//
// A stored name is one name field holding either "~" followed by a Persian name in the
// server text form (right-to-left visual order), or a Latin name exactly as typed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

// ---- display and storage conversions ----

// Server-form text to code-page-1256 text for a window. `visual`: the server keeps the text
// in right-to-left visual order (Persian texts); clear for Latin texts. Persian digits come
// out as ASCII digits; the direction marks are dropped.
std::string DecodeServerText(bool visual, std::string_view text);
// What the user typed (code page 1256) into the server text form. ASCII digits become server
// digits, except in Latin context (after a Latin letter).
std::string EncodeServerText(bool visual, std::string_view text);
// The reading of a server text that EncodeServerText(visual, ...) turns back into the same
// bytes, so that what is shown can be typed again and finds what it shows: DecodeServerText's
// when it does, else the reading in the other paragraph direction when that one does, else
// DecodeServerText's (for bytes that no typed text gives).
std::string DecodeServerTextExact(bool visual, std::string_view text);
// Persian digits in Latin context (after a Latin letter) become ASCII digits; `persian` is
// the context at the start. Other characters above U+0080 set Persian context.
std::u16string ShapeDigits(bool persian, std::u16string_view text);

// ---- stored names ----

constexpr char kNameMark = '~';
constexpr char kLeftToRightMark = '\xFD';  // in code page 1256
constexpr char kRightToLeftMark = '\xFE';

std::string StoredNameToDisplay(std::string_view name);
// A Persian name after a right-to-left mark; a Latin one between two left-to-right marks.
std::string StoredNameToMarkedDisplay(std::string_view name);
// A Persian name as stored, without its "~"; a Latin name with its characters reversed.
std::string StoredNameToPlain(std::string_view name);
std::string StripNameMark(std::string_view text);
// "~" in front of a text that is not empty.
std::string AddNameMark(std::string_view text);
// "~" + the stored form of the Persian text when it is not empty, else the Latin text.
std::string MakeStoredName(std::string_view persian, std::string_view latin);
// (Persian part, Latin part): a name beginning with "~" goes whole into the Persian part.
std::pair<std::string, std::string> SplitStoredName(std::string_view name);

// Where a window's pair of name boxes shows a stored name: which box, and its text. The
// other box is left as it is. None for an empty name.
struct TStoredNameView {
  bool persian = false;  // the Persian box, else the Latin one
  std::string text;
};
std::optional<TStoredNameView> ShowStoredName(std::string_view name, bool convert);
// The stored name from the texts of the two boxes: the Latin text when the Persian box is
// empty, else the Persian text (made into "~" + its stored form when `convert` is set).
std::string ReadStoredName(std::string_view latin_box, std::string_view persian_box, bool convert);

// ---- comparison methods of term banks ----

// The method's name (UTF-8) from the low seven bits of the byte; "" for any other value.
std::string_view CompareMethodName(uint8_t method);
// 0 to 4, or -1.
int CompareMethodIndex(uint8_t method);
// The method for a list index 0 to 4; any other index ends the command with "Invalid
// Compare Method Type".
uint8_t CompareMethodFromIndex(int index);

// ---- names, digits, tokens ----

// Short strings hold at most 255 bytes; longer arguments are cut to that.
constexpr size_t kShortStrMax = 255;

// The folding key of a name: two names are the same when their keys are equal. Letter case,
// the contextual forms of a Persian letter, the two kinds of digits, spaces and the signs
// "$", "-", "_" and the tatweel make no difference.
std::string MakeCompareKey(std::string_view name);
// Every ASCII digit replaced by the server digit.
std::string DosDigits(std::string_view text);
// The decimal text of n in server digits (a minus sign for negative values).
std::string NumberToDosDigits(int32_t n);
std::string ReverseShortStr(std::string_view text);
// The bytes in reverse order (any length).
std::string ReverseText(std::string_view text);
// The part of `text` before the first `separator` (all of it when there is none); the token
// and its separator are taken off `text`.
std::string ExtractToken(std::string& text, char separator);
// "@", "A" ... "Z" for the set bits 0 to 26, then a left-to-right mark.
std::string LettersToText(uint32_t set);
// Bit (c - 40h) for every character c from "@" to "_" in the text.
uint32_t TextToLetters(std::string_view text);

// ---- word buffers: a 16-bit little-endian length N, then N bytes ----

using TWordBuffer = std::vector<uint8_t>;

// A buffer holding the text; a text longer than 65535 bytes is cut to 65535 (what the
// length can say). Lacking memory the command is abandoned silently.
TWordBuffer NewWordBuffer(std::string_view text);
void SetWordLength(TWordBuffer& buffer, uint16_t length);
// 0 for a buffer too short to hold the length.
uint16_t GetWordLength(const TWordBuffer& buffer);
// `count` bytes of the text from `start` (counted from 1), cut at the end of the text and at
// the end of the buffer; empty when the text is shorter than `start` or count is 0 or less.
std::string CopyFromWordBuffer(const TWordBuffer& buffer, int start, int count);

// ---- file names built from numbers (the number is taken as unsigned 16-bit) ----

std::string GetFSTFileName(int number);    // FST<n>.DEF
std::string GetFSTFSFileName(int number);  // FSTFS<n>.DEF
std::string GetFSTFCFileName(int number);  // FSTFC<n>.DEF
std::string GetBankName(int number);       // BANK<n, at least 4 digits>
std::string GetIFDTFileName(int number);   // IFDT<n, at least 4 digits>.DEF

// ---- dialogs ----

// A warning with Yes, No and Cancel: 1 for Yes, 2 for No, 0 for anything else.
int AskYesNoCancel(std::string_view text);

}  // namespace orv
