#pragma once
// Conversion between UTF-16, the program's code-page-1256 maps, UTF-8 and the server text form.
//
// The server keeps text as single bytes of its DOS Persian code page, in visual order, every
// Persian letter already in its contextual form and lam-alef as one byte. UnicodeToServer maps
// characters, reorders logical into visual order, shapes letters and forms the ligature;
// ServerToUnicode undoes each step. No conversion fails on content: a character outside the
// maps becomes a space. Text is handled as UTF-16 units, so a character outside the Basic
// Multilingual Plane becomes two spaces.
//
// AnsiCharToUnicode / UnicodeCharToAnsi are the program's own code-page-1256 maps: they differ
// on purpose from the real code page (ASCII digits become Persian digits, unlisted bytes become
// spaces). The real code page, for texts shown in windows, is in text/cp1256.h.
//
// An instance holds the working state of one conversion and is cheap to construct; one
// instance serves one conversion at a time. The per-character maps and the string helpers
// need no instance.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

// A growable array of (start, length) stretches. Appending a stretch that begins where the
// last one ends lengthens the last one instead. (Positions are 64-bit: no text is too long.)
class TUIntervalList {
 public:
  struct TInterval {
    int64_t Start;
    int64_t Length;
  };

  void Clear() {
    items_.clear();
    end_ = -1;
  }
  void Append(int64_t start, int64_t length) {
    if (start == end_) {
      items_.back().Length += length;
    } else {
      items_.push_back({start, length});
    }
    end_ = start + length;
  }
  size_t Count() const { return items_.size(); }
  const TInterval& operator[](size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<TInterval> items_;
  int64_t end_ = -1;  // where the last stretch ends; -1 when there is none
};

// A byte string with spare room on both sides, for the converter's working text: short
// stretches of it are copied a word at a time, reading and writing a little beyond their ends.
// The byte after the end is zero.
class TWorkBytes {
 public:
  static constexpr size_t kSpare = 16;

  uint8_t* data() { return bytes_.data() + kSpare; }
  const uint8_t* data() const { return bytes_.data() + kSpare; }
  size_t size() const { return size_; }
  // Keeps the first n bytes (or as many as there are); those beyond are not set.
  void resize(size_t n) {
    if (bytes_.size() < n + 2 * kSpare) bytes_.resize(n + 2 * kSpare);
    size_ = n;
    data()[n] = 0;
  }
  void swap(TWorkBytes& other) noexcept {
    bytes_.swap(other.bytes_);
    std::swap(size_, other.size_);
  }

 private:
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(2 * kSpare);
  size_t size_ = 0;
};

class TUnicodeCnv {
 public:
  TUnicodeCnv() = default;
  TUnicodeCnv(const TUnicodeCnv&) = delete;
  TUnicodeCnv& operator=(const TUnicodeCnv&) = delete;

  // The program's one converter, used by the display and storage conversions. The main
  // window creates an instance and installs it with SetShared for its lifetime; without an
  // installed instance (tests, console programs) each thread gets one of its own. The
  // installed instance belongs to the user-interface thread.
  static TUnicodeCnv& Shared();
  // Installs `cnv` (null: back to the per-thread instance); returns the one installed before.
  static TUnicodeCnv* SetShared(TUnicodeCnv* cnv);

  // Mode is the paragraph direction: 0 left to right, any other value right to left.
  std::string UnicodeToServer(int mode, std::u16string_view text);
  std::u16string ServerToUnicode(int mode, std::string_view bytes);
  // UTF8StrToUnicode, then UnicodeToServer (in one pass: each UTF-16 unit the decoding would
  // give is mapped to its server byte as the UTF-8 is read, with no UTF-16 text between).
  std::string UTF8ToServer(int mode, std::string_view utf8);
  // The same into `out`, which is replaced and keeps its room from one call to the next: a
  // caller that converts many texts into one string allocates nothing per text. (`out` may
  // not be the text converted.)
  void UnicodeToServer(int mode, std::u16string_view text, std::string& out);
  void ServerToUnicode(int mode, std::string_view bytes, std::u16string& out);
  void UTF8ToServer(int mode, std::string_view utf8, std::string& out);
  // UTF8ToServer with the paragraph direction of the text's own content: 0 (left to right)
  // when its first strong character is a left-to-right letter or mark, 2 when it is a
  // right-to-left one, `otherwise` when it has none. The result is appended to `out`, after
  // what it holds.
  void AppendUTF8ToServerByContent(int otherwise, std::string_view utf8, std::string& out);

  // Decodes UTF-8. An ill-formed sequence (a stray or missing continuation byte, an overlong
  // form, a surrogate, a value above U+10FFFF, a truncated end) gives one U+FFFD for each
  // maximal part of a sequence; characters above U+FFFF give surrogate pairs.
  static std::u16string UTF8StrToUnicode(std::string_view utf8);
  static void UTF8StrToUnicode(std::string_view utf8, std::u16string& out);

  // The program's code-page-1256 maps over whole texts, one unit for one byte.
  static std::string UnicodeToAnsi(std::u16string_view text);
  static std::u16string AnsiToUnicode(std::string_view bytes);

  static uint8_t UnicodeCharToServer(char16_t c);
  static char16_t ServerCharToUnicode(uint8_t b);
  static char16_t AnsiCharToUnicode(uint8_t b);
  static uint8_t UnicodeCharToAnsi(char16_t c);

  // The part of `text` from `start` (counted from 1; below 1 counts as 1) of at most `count`
  // units; a count of 0 or less gives an empty text.
  static std::u16string WideCopy(std::u16string_view text, int start, int count);
  // The first position (from 1) at or after `from` where `pattern` stands in `text`, or 0.
  // An empty pattern is never found.
  static int WidePos(std::u16string_view pattern, std::u16string_view text, int from);
  // Every occurrence of `pattern` replaced, searched from the left, the search going on
  // behind each inserted replacement. An empty pattern leaves the text as it is.
  static std::u16string WideReplaceAll(std::u16string_view text, std::u16string_view pattern,
                                       std::u16string_view replacement);

 private:
  void Reorder(int mode);
  void TakeText(std::string_view bytes);
  void ComputeKinds();
  template <bool kKinds>
  static unsigned MapToServer(std::u16string_view text, uint8_t* t, TUnicodeCnv* cnv);
  // Decodes UTF-8 into server bytes in Text; returns the flags of the bytes.
  unsigned MapUTF8ToServer(std::string_view utf8);
  // UTF-8 to the server form, appended to `out` after its first `at` bytes.
  template <bool kByContent>
  void UTF8ToServerAt(int mode, std::string_view utf8, std::string& out, size_t at);
  // The steps after the mapping of Text (whose kinds are in kinds_), for a text that is not
  // its own visual order: reordered, shaped, lam-alef formed, into `out` after its first `at`
  // bytes.
  void FinishToServer(int mode, unsigned seen, std::string& out, size_t at);
  template <bool kStrongBits>
  void FindStretches();
  template <bool kRightToLeft, bool kFromServer>
  void FindRuns();
  void WriteVisualOrder(uint8_t* dst) const;
  template <bool kDropJoiners>
  size_t WriteShaped(uint8_t* dst) const;
  size_t WriteWideRightToLeft(char16_t* o) const;
  template <bool kDropJoiners>
  size_t ShapeLetters(uint8_t* out) const;

  // Working state of one conversion. Positions are 0-based here.
  TWorkBytes Text;            // the bytes being reordered and shaped
  size_t Position = 0;        // current position in Text
  uint8_t BaseLevel = 0;      // 0 left to right, 2 right to left
  uint8_t PreviousClass = 0;  // resolved class of the previous run
  uint8_t PreviousClassForNeutrals = 0;
  uint8_t LastStrong = 0;  // class of the last strong run (0, 1 or 2)
  // The runs by direction level: each entry starts a stretch of one level (0 stays, 1 is
  // reversed, 2 is reversed twice), which reaches to the next entry's start; with a marker, a
  // left-to-right mark goes in front of the stretch (only from the server form). An entry is
  // one word: start << 3 | marker << 2 | level.
  std::vector<uint64_t> LevelRuns;  // room for LevelRunCount entries and more
  size_t LevelRunCount = 0;
  size_t Markers = 0;  // how many markers go in
  bool ToServer = false;

  // Scratch space kept between conversions to spare allocations.
  TWorkBytes out_;              // the visual order while it is written
  std::vector<char16_t> wide_;  // ServerToUnicode's result while it is built
  std::vector<uint8_t> kinds_;  // the kind of each byte of Text, for resolving its runs
  std::vector<uint64_t> starts_;  // where each stretch of one kind begins, a bit a byte
  std::vector<uint64_t> strongs_;  // which bytes are strong (classes 0, 1, 2), a bit a byte
};

}  // namespace orv
