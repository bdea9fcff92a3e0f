#pragma once
// Character and direction conversion of imported text into the server text form.
//
// Every piece of text that a conversion run moves into a sub-field passes through one
// converter, chosen once from the conversion method's settings: with the direction taken from
// the field definitions, the method's Persian character standard decides the characters and
// the text is only turned around when the two directions differ; with the direction decided
// by the content, the content kind decides both characters and order.
//
// Directions are 0 (left to right) and 1 (right to left); any value other than 0 counts as 1.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode_cnv.h"

namespace orv {

// Persian character standards of a conversion method.
constexpr uint8_t kStandardIranSystem = 0;
constexpr uint8_t kStandardSayeh = 1;
constexpr uint8_t kStandardPaniz = 2;
constexpr uint8_t kStandardUtf8 = 3;

// Kinds of content when the direction is decided by the content.
constexpr uint8_t kContentWindows = 0;    // Microsoft Windows, code page 1256
constexpr uint8_t kContentWindows95 = 1;  // Persianized Windows 95
constexpr uint8_t kContentParsAzarakhsh = 2;
constexpr uint8_t kContentCdsIsis = 3;  // Persianized CDS-ISIS
constexpr uint8_t kContentUnicode = 4;  // UTF-8

// The paragraph direction of a text by its content, as UnicodeToServer takes it: 0 (left to
// right) when its first strong character is a left-to-right letter, 2 when it is a
// right-to-left one, `otherwise` when it has none.
int ParagraphModeOf(std::u16string_view text, int otherwise);

// A sub-field's text as stored (in the field's direction, right-to-left fields in visual order
// first byte rightmost) read back into logical order: the reading that converts back into the
// stored bytes with the paragraph direction of its own content, the one of the field's
// direction first; the field direction's when neither does. Direction marks are dropped.
std::u16string ReadImportedText(bool right_to_left, std::string_view stored);

class TImpTextConverter {
 public:
  enum class TAlgorithm {
    IranSystem,     // clean-up, then turn
    Sayeh,          // pair tables, then turn
    Paniz,          // pair tables, then turn
    TurnOnly,       // UTF-8 by field, any other standard, and unknown content kinds
    Reorderer,      // content kinds 0, 1 and 3
    ParsAzarakhsh,  // content kind 2
    Unicode,        // content kind 4
  };

  // Longest inputs and results of the converters.
  static constexpr size_t kReordererInput = 16000;
  static constexpr size_t kBufferLimit = 65000;  // pair tables and Pars Azarakhsh
  static constexpr size_t kPieceLimit = 65530;   // Unicode conversion result

  TImpTextConverter(uint8_t standard, bool direction_by_content, uint8_t kind);
  TImpTextConverter(const TImpTextConverter&) = delete;
  TImpTextConverter& operator=(const TImpTextConverter&) = delete;

  TAlgorithm Algorithm() const { return algorithm_; }

  // Converts one piece of text from the source direction to the target direction.
  std::string Convert(uint8_t source_dir, std::string_view text, uint8_t target_dir);
  // The same into `out`, which is replaced and keeps its room from one call to the next (it
  // may not be the text converted).
  void Convert(uint8_t source_dir, std::string_view text, uint8_t target_dir, std::string& out);
  // The conversion of the Unicode algorithm (content kind 4), appended to `out` after what it
  // holds: the same bytes Convert gives, without a string between.
  void AppendUnicode(uint8_t source_dir, std::string_view text, uint8_t target_dir,
                     std::string& out) {
    if (!KeptAsItIs(source_dir, text)) {
      AppendConverted(source_dir, text, target_dir, out);
    } else if (target_dir == 0) {
      out.append(text);
    } else {
      AppendReversed(text, out);
    }
  }
  // `text` appended to `out` back to front.
  static void AppendReversed(std::string_view text, std::string& out);
  // `text` written back to front at dst, which has room for it.
  static void CopyReversed(char* dst, std::string_view text);
  // Whether a piece is its own server form under the Unicode algorithm (turned round for a
  // right-to-left target): printable ASCII (20h to 7Eh) in a paragraph that reads left to
  // right (the text holds a Latin letter, or its source direction is left to right), with
  // nothing to reorder or shape. Most pieces of a catalogue record are such, and short: they
  // are spared the whole conversion.
  static bool KeptAsItIs(uint8_t source_dir, std::string_view text) {
    bool letter = source_dir == 0;
    const size_t n = text.size();
    if (n >= 8) {
      // Eight bytes at a time (the last word overlapping the one before), on the low seven
      // bits of each: b + 60h reaches 80h from b = 20h up, b + 1 from 7Fh up; a byte from
      // 80h up fails on its own high bit. A letter, lower-cased, reaches 80h adding 1Fh and
      // not adding 05h.
      constexpr uint64_t kOnes = 0x0101010101010101u;
      constexpr uint64_t kHigh = 0x80 * kOnes;
      uint64_t unplain = 0, letters = 0;
      for (size_t i = 0;; i += 8) {
        if (i + 8 > n) i = n - 8;
        uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        const uint64_t y = x & ~kHigh;
        unplain |= x | ~(y + 0x60 * kOnes) | (y + kOnes);
        const uint64_t l = y | 0x20 * kOnes;
        letters |= (l + 0x1F * kOnes) & ~(l + 0x05 * kOnes);
        if (i + 8 == n) break;
      }
      return (unplain & kHigh) == 0 && (letter || (letters & kHigh) != 0) && n <= kPieceLimit;
    }
    for (const char ch : text) {
      const auto c = static_cast<uint8_t>(ch);
      if (static_cast<uint8_t>(c - 0x20) >= 0x5F) return false;
      letter |= static_cast<uint8_t>((c | 0x20) - 'a') < 26;
    }
    return letter && text.size() <= kPieceLimit;
  }

 private:
  struct TRun {
    size_t start;
    size_t length;
  };
  void AppendConverted(uint8_t source_dir, std::string_view text, uint8_t target_dir,
                       std::string& out);
  void Reorder(uint8_t source, std::string_view text, uint8_t target, std::string& out);
  void ParsAzarakhsh(uint8_t source, std::string_view text, uint8_t target,
                     std::string& out) const;
  void PairTables(std::string_view text, std::string& out) const;

  TAlgorithm algorithm_;
  uint8_t kind_ = 0;
  TUnicodeCnv unicode_;  // the run's own converter
  // The reorderer's working text and runs, kept between pieces to spare allocations.
  std::string work_;
  std::vector<TRun> opposite_;
  std::vector<TRun> digits_;
};

}  // namespace orv
