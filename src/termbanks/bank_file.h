#pragma once
// A term bank's two files, DBLUSER/BANKnnnn.DIR and DBLUSER/BANKnnnn.TXT (little-endian):
//
//   .DIR  a 79-byte header, then one 6-byte entry per term in the bank's order:
//           0  30  "TIMU Term Bank Directory File" + 1Ah
//          30   2  bank number
//          32   1  direction: 1 right to left (Persian terms), 0 left to right
//          33  41  name: length byte + 40 ("~" + Persian name in the server form, or Latin)
//          74   1  comparison method 0 to 4
//          75   1  separator (methods 3 and 4), 0 for none
//          76   1  unique: 1 when two equal terms are not allowed
//          77   1  sorted: 1 when the entries are in the comparison's order
//          78   1  comparison length: leading bytes of a term that are compared
//         entry: u32 position of the text in .TXT, u16 length of the text.
//   .TXT  "TIMU Term Bank Text File" + 1Ah (25 bytes), then the texts end to end. Texts of
//         changed or deleted terms stay unreferenced until the bank is defragmented.
//
// A term is stored in the server text form in a right-to-left bank and in code page 1256
// in a left-to-right one; it is at most 32000 bytes long, and a bank holds at most 10000.
// Its key is its first min(length, comparison length) bytes.
//
// TTermBankFile works on one bank. Every operation opens the files it needs and closes them
// again. No change ever rewrites a file in place: new texts are appended to .TXT (which the
// old index does not reach), and a new index is written completely under a temporary name,
// flushed, and renamed over .DIR. Defragmenting and reversing, which need a new .TXT too,
// write both new files completely (BANKnnnn.NEW and BANKnnnn.NDX), flush them, and rename
// the text first and the index second; an interruption between the two renames leaves
// BANKnnnn.NDX alone beside the new text, and the next Open finishes the change. So after
// an interruption at any point the bank is the old one or the new one, complete.
//
// Failures are shown to the administrator (the messages of the bank files, or the I/O
// error) and the operation returns false; the object then holds what the files hold.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "termbanks/compare.h"
#include "ui/io_error.h"

namespace orv {

constexpr size_t kBankHeaderSize = 79;
constexpr size_t kBankEntrySize = 6;
constexpr size_t kBankTextSignatureSize = 25;
constexpr size_t kMaxBankTerms = 10000;
constexpr size_t kMaxTermLength = 32000;
constexpr size_t kBankNameMax = 40;
constexpr std::string_view kBankIndexSignature = "TIMU Term Bank Directory File\x1A";
constexpr std::string_view kBankTextSignature = "TIMU Term Bank Text File\x1A";

// The header's fields.
struct TBankHeader {
  uint16_t id = 0;
  uint8_t direction = 0;  // 1 right to left
  std::string name;       // stored name, at most 40 bytes
  uint8_t method = 0;
  uint8_t separator = 0;
  uint8_t unique = 0;
  uint8_t sorted = 0;
  uint8_t precision = 0;  // comparison length

  bool RightToLeft() const { return direction != 0; }
  TCompareRule Rule() const;
  // The 79 bytes: signature, the fields, zeros after the name.
  std::array<uint8_t, kBankHeaderSize> Encode() const;
  // The fields of 79 bytes; nullopt when the signature is wrong or a field is out of range
  // (name longer than 40, direction above 1, method above 4).
  static std::optional<TBankHeader> Decode(const uint8_t* bytes);
};

struct TBankEntry {
  uint32_t position = 0;
  uint16_t length = 0;
  bool operator==(const TBankEntry&) const = default;
};

// BANKnnnn (at least four digits).
std::string BankBaseName(uint16_t number);

// Progress of a long rewrite: called with the share done, 0 to 100.
using TBankProgress = std::function<void(int percent)>;

class TTermBankFile {
 public:
  TTermBankFile() = default;
  TTermBankFile(const TTermBankFile&) = delete;
  TTermBankFile& operator=(const TTermBankFile&) = delete;

  // Opens bank `number` in install_dir + "DBLUSER/" (finishing a change an interruption
  // left half done) and checks both files: sizes and signatures, the header's fields, at
  // most 10000 entries, each entry's text inside the text file and at most 32000 bytes.
  // Shows what is wrong and returns false when the bank cannot be worked on.
  bool Open(const std::string& install_dir, uint16_t number);
  bool IsOpen() const { return open_; }

  const TBankHeader& Header() const { return header_; }
  size_t Count() const { return entries_.size(); }
  const std::vector<TBankEntry>& Entries() const { return entries_; }
  std::string IndexPath() const { return base_ + ".DIR"; }
  std::string TextPath() const { return base_ + ".TXT"; }

  // Term `index` (1 to Count()); nullopt after showing the I/O error.
  std::optional<std::string> ReadTerm(size_t index) const;
  // The key of term `index`.
  std::optional<std::string> ReadKey(size_t index) const;
  // Every term's first (left-to-right bank) or last (right-to-left bank: its logical
  // beginning) `max_bytes` bytes, in bank order, in one pass over the text file.
  std::optional<std::vector<std::string>> ReadPreviews(size_t max_bytes) const;
  // The terms (from 1, in bank order) that the bank counts as equal to `text` (in the
  // bank's byte form): their keys and its key equal by the bank's comparison, as a unique
  // bank finds a duplicate. Nullopt after showing the I/O error.
  std::optional<std::vector<size_t>> FindTerms(std::string_view text) const;

  // Adds a term (at most 32000 bytes). A sorted bank places it by its key, in front of an
  // equal key (byte for byte) when the search meets one; any other goes in front of term
  // `position` (1 to Count() + 1; beyond: at the end). In a unique bank a term whose key
  // equals another's is refused; with report_duplicates the refusal is shown. `index`
  // receives where the term stands.
  bool AddTerm(std::string_view text, size_t position, bool report_duplicates, size_t* index,
               bool* duplicate = nullptr);
  // Replaces term `index`'s text; `new_index` receives where it stands afterwards.
  bool ChangeTerm(size_t index, std::string_view text, size_t* new_index = nullptr);
  bool DeleteTerm(size_t index);

  // Terms added one after another and written once: Stage places a term in memory as
  // AddTerm would (false with `duplicate` set when a unique bank refuses it, false when the
  // bank is full), Commit appends their texts and writes the index once. Staged terms read
  // back like the others before the commit. Nothing staged is written without Commit.
  bool Stage(std::string_view text, size_t position, size_t* index, bool* duplicate);
  bool Commit();
  size_t StagedCount() const { return staged_; }

  // Sorts in ordering mode (the quicksort every station uses, so equal keys end in the same
  // order everywhere), marks the bank sorted and writes the index.
  bool Sort();
  // Marks a sorted bank unsorted; a unique bank refuses.
  bool Unsort();
  // How many terms RemoveDuplicates would remove (each whose key equals, exactly, the key of
  // the term before it).
  std::optional<size_t> CountDuplicates() const;
  bool RemoveDuplicates(size_t* removed = nullptr);
  // Rewrites the text file with the live texts only, in bank order. `cut` receives the
  // number of texts cut to 32000 bytes.
  bool Defragment(const TBankProgress& progress = {}, size_t* cut = nullptr);

  // A new definition: the header `h` (built from the bank's definition) with, when
  // `reverse_texts`, every text's bytes reversed (the direction changed). A bank that stays
  // non-unique keeps its sorted mark only when direction, method, comparison length and (for
  // methods 3 and 4) separator are unchanged; a bank that becomes unique, or whose
  // comparison changes while unique, is sorted and its duplicates removed. Before removing
  // any, `agree_to_remove` is asked with their number; false cancels the whole change.
  // Everything is written in one replacement of the files.
  bool Redefine(const TBankHeader& h, bool reverse_texts,
                const std::function<bool(size_t duplicates)>& agree_to_remove = {},
                const TBankProgress& progress = {});

 private:
  bool Load();
  bool EnsureKeys() const;
  TSortKey KeyOf(std::string_view text) const;
  std::optional<size_t> FindEqual(const TSortKey& key, size_t skip) const;
  size_t InsertionIndex(const TSortKey& key) const;
  // Orders `order` (indexes into `keys`) by the quicksort.
  static void QuickSort(const std::vector<TSortKey>& keys, std::vector<uint32_t>& order);
  bool WriteIndex(const std::array<uint8_t, kBankHeaderSize>& raw,
                  const std::vector<TBankEntry>& entries, std::error_code& ec);
  bool AppendStaged(std::error_code& ec);
  // Writes a new text file with the texts of the entries in `order` (reversed when asked)
  // and a new index with `raw` and their entries, and puts both in place.
  bool Rewrite(const std::array<uint8_t, kBankHeaderSize>& raw, const std::vector<uint32_t>& order,
               bool reverse, const TBankProgress& progress, size_t* cut, std::error_code& ec);
  // Shows the failure (after `headline` when given), reads the files again; false.
  // Shows the headline and the I/O error of the file last noted; reads the files again.
  bool Failed(const std::error_code& ec, std::string_view headline);
  // The file the writing steps are at, and what they do to it, for Failed's message.
  void NoteFile(TFileAction action, std::string path) {
    io_action_ = action;
    io_path_ = std::move(path);
  }
  std::optional<std::string> ReadAt(uint64_t position, size_t length) const;

  bool open_ = false;
  std::string install_dir_;
  std::string base_;  // install_dir + "DBLUSER/" + BANKnnnn
  TFileAction io_action_ = TFileAction::kWriting;
  std::string io_path_;
  uint16_t number_ = 0;
  TBankHeader header_;
  std::array<uint8_t, kBankHeaderSize> raw_{};  // the header as in the file
  TCompareRule rule_;
  std::vector<TBankEntry> entries_;
  uint64_t text_size_ = 0;  // bytes of the text file on disk
  std::string pending_;     // staged texts, from text_size_ on
  size_t staged_ = 0;
  // The keys of the entries, parallel to entries_, made when first needed.
  mutable std::vector<TSortKey> keys_;
  mutable bool keys_loaded_ = false;
};

// Test seam: the `step`-th step of writing bank files from now (counting every file
// created, every block written, every flush and every rename) fails with an I/O error;
// 0 stops failing. BankWriteSteps counts the steps taken since the last call of either.
void FailBankWriteAt(int step);
int BankWriteSteps();

}  // namespace orv
