/*
 * Reads and changes a term bank kept as two files: an index (a fixed header, then one position and
 * length record per term) and a text file (a signature, then the term bytes). Load checks both
 * files and holds the entry table in memory. New texts gather in pending_ at offsets past the text
 * file's end and are appended before the index is replaced by a temporary file and a rename. Sort
 * keys are read lazily by EnsureKeys and kept parallel to entries_. Each write step goes through
 * Step, a counter that tests can make fail at a chosen step.
 */
#include "termbanks/bank_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "platform/byte_order.h"
#include "platform/files.h"
#include "platform/termbank_files.h"
#include "platform/safe_dir.h"
#include "termbanks/bank_texts.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

namespace fs = platform;

// Test seam state: g_fail_at is the 1-based step that fails (0 turns failing off), and g_steps
// counts the steps since the last reset.
int g_fail_at = 0;
int g_steps = 0;

// One step of writing bank files; false with an I/O error when the test seam says so.
bool Step(std::error_code& ec) {
  ++g_steps;
  if (g_fail_at > 0 && g_steps == g_fail_at) {
    ec = std::make_error_code(std::errc::io_error);
    return false;
  }
  return true;
}

// Files are written in blocks of this size, and each block is a counted step.
constexpr size_t kWriteBlock = 256 * 1024;
// Staged texts are appended to the text file once they pass this size.
constexpr size_t kStageFlush = 8u << 20;
// A text file up to this size is read whole when every key is needed.
constexpr uint64_t kReadWholeText = 16u << 20;

// Offset of the sorted flag in the raw header, the byte Encode fills from sorted. The writing
// paths test and set it in raw_.
constexpr size_t kSortedOffset = 77;

// Writes `data` into a new file at `path` (replacing a leftover of the same name), flushed
// and closed, with the permissions of `like`.
bool WriteNewFile(const std::string& path, const std::string& like, const uint8_t* data,
                  size_t size, std::error_code& ec) {
  if (!Step(ec)) return false;
  // The file is created with mode 0644, then takes the permissions of the file it will replace.
  fs::File f = fs::CreateEntryAfresh(path, 0644, ec);
  if (!f.IsOpen()) return false;
  fs::CopyPermissions(f, like);
  // Example: 600 KiB goes out as 256, 256 and 88 KiB, three steps, besides the step before
  // creation and the one before the sync.
  for (size_t done = 0; done < size;) {
    const size_t n = std::min(kWriteBlock, size - done);
    if (!Step(ec) || !f.Write(data + done, n, ec)) return false;
    done += n;
  }
  // The data is synced before returning, so a later rename cannot put in place a file whose bytes
  // are not yet on disk.
  if (!Step(ec) || !f.Sync(ec)) return false;
  f.Close();
  return true;
}

void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  // Errors are ignored, because this only clears leftovers and must not mask the error being
  // reported.
  if (fs::FileExists(path)) fs::RemoveFile(path, ignored);
}

std::vector<uint8_t> IndexBytes(const std::array<uint8_t, kBankHeaderSize>& header,
                                const std::vector<TBankEntry>& entries) {
  // The vector starts zeroed. Each record gets a 32-bit position and a 16-bit length, and any
  // further bytes of the record stay zero.
  std::vector<uint8_t> b(kBankHeaderSize + entries.size() * kBankEntrySize);
  std::memcpy(b.data(), header.data(), kBankHeaderSize);
  uint8_t* p = b.data() + kBankHeaderSize;
  for (const TBankEntry& e : entries) {
    PutU32(p, e.position);
    PutU16(p + 4, e.length);
    p += kBankEntrySize;
  }
  return b;
}

std::string Bytes(const uint8_t* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

// Arms the seam: the step-th Step call from now fails, and 0 disarms it.
void FailBankWriteAt(int step) {
  g_fail_at = step;
  g_steps = 0;
}

// Returns the steps run since the last reset and disarms the seam, so a test can count an
// operation's steps and then fail each one in turn.
int BankWriteSteps() {
  const int n = g_steps;
  g_steps = 0;
  g_fail_at = 0;
  return n;
}

// ---- header ----

TCompareRule TBankHeader::Rule() const {
  // The method's top bit is left out of the comparison method, and any nonzero direction becomes
  // true.
  return {static_cast<uint8_t>(method & 0x7F), direction != 0, separator};
}

std::array<uint8_t, kBankHeaderSize> TBankHeader::Encode() const {
  // Layout: the signature from offset 0, id at 30, direction at 32, name length at 33 and the name
  // from 34, then method, separator, unique, sorted and precision at 74 to 78. Unused bytes stay
  // zero.
  std::array<uint8_t, kBankHeaderSize> b{};
  std::memcpy(b.data(), kBankIndexSignature.data(), kBankIndexSignature.size());
  PutU16(b.data() + 30, id);
  b[32] = direction;
  // A longer name is clipped to kBankNameMax bytes.
  const size_t n = std::min(name.size(), kBankNameMax);
  b[33] = static_cast<uint8_t>(n);
  std::memcpy(b.data() + 34, name.data(), n);
  b[74] = method;
  b[75] = separator;
  b[76] = unique;
  b[77] = sorted;
  b[78] = precision;
  return b;
}

std::optional<TBankHeader> TBankHeader::Decode(const uint8_t* b) {
  if (std::memcmp(b, kBankIndexSignature.data(), kBankIndexSignature.size()) != 0) {
    return std::nullopt;
  }
  TBankHeader h;
  h.id = GetU16(b + 30);
  h.direction = b[32];
  // Rejects a name length over the limit, a direction other than 0 or 1, and a method (top bit
  // ignored) outside the known count. The remaining bytes are taken as they are.
  if (b[33] > kBankNameMax || h.direction > 1 || (b[74] & 0x7F) >= kMethodCount) {
    return std::nullopt;
  }
  h.name = Bytes(b + 34, b[33]);
  h.method = b[74];
  h.separator = b[75];
  h.unique = b[76];
  h.sorted = b[77];
  h.precision = b[78];
  return h;
}

// Example: number 7 gives BANK0007.
std::string BankBaseName(uint16_t number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "BANK%04u", static_cast<unsigned>(number));
  return buf;
}

// ---- opening ----

bool TTermBankFile::Open(const std::string& install_dir, uint16_t number) {
  install_dir_ = install_dir;
  number_ = number;
  // The index, the text file and every temporary share this base path under DBLUSER.
  base_ = fs::JoinPath(fs::JoinPath(install_dir, "DBLUSER"), BankBaseName(number));
  return Load();
}

bool TTermBankFile::Load() {
  // Everything is reset first, so a failed load leaves the object closed and empty.
  open_ = false;
  entries_.clear();
  keys_.clear();
  keys_loaded_ = false;
  pending_.clear();
  staged_ = 0;

  // A change interrupted between its two renames left the new index beside the new text:
  // finish it. Any other leftover is an unfinished change of which nothing was renamed.
  const std::string index_path = IndexPath(), text_path = TextPath();
  const std::string new_text = base_ + ".NEW", new_index = base_ + ".NDX";
  // An .NDX without a .NEW means the text rename happened. The index is renamed into place only if
  // it is not older than the current text file; otherwise it is dropped.
  if (fs::FileExists(new_index) && !fs::FileExists(new_text)) {
    const auto index_time = fs::ModifiedTime(new_index), text_time = fs::ModifiedTime(text_path);
    std::error_code ec;
    if (!index_time || !text_time || *index_time < *text_time ||
        !fs::RenameReplacing(new_index, index_path, ec)) {
      RemoveQuietly(new_index);
    }
  }
  // Whatever temporaries remain after recovery are removed. .DTM is the temporary of WriteIndex.
  RemoveQuietly(new_index);
  RemoveQuietly(new_text);
  RemoveQuietly(base_ + ".DTM");

  std::error_code ec;
  fs::File index = fs::OpenEntryRead(index_path, ec);
  if (!index.IsOpen()) {
    ShowError(std::string(bank_text::kIndexAccessError) + index_path + " (" +
              SystemErrorText(ec) + ")");
    return false;
  }
  const long long size = index.Size(ec);
  std::array<uint8_t, kBankHeaderSize> raw{};
  // A file shorter than the header is reported as a bad signature. A read error is reported as
  // such, because it sets ec.
  if (size < static_cast<long long>(kBankHeaderSize) ||
      index.ReadAt(0, raw.data(), raw.size(), ec) != static_cast<long long>(raw.size()) ||
      std::memcmp(raw.data(), kBankIndexSignature.data(), kBankIndexSignature.size()) != 0) {
    if (ec) {
      ShowError(IOErrorText(ec, TFileAction::kReading, index_path));
    } else {
      ShowError(bank_text::kIndexSignatureError);
    }
    return false;
  }
  const auto header = TBankHeader::Decode(raw.data());
  // Bytes that do not fill a whole record are ignored. Example: header plus two records plus 3
  // bytes gives count 2.
  const uint64_t count = (static_cast<uint64_t>(size) - kBankHeaderSize) / kBankEntrySize;
  if (!header || count > kMaxBankTerms) {
    ShowError(std::string(bank_text::kIndexDamaged) + index_path);
    return false;
  }
  std::vector<uint8_t> table(count * kBankEntrySize);
  if (index.ReadAt(kBankHeaderSize, table.data(), table.size(), ec) !=
      static_cast<long long>(table.size())) {
    ShowError(ec ? IOErrorText(ec, TFileAction::kReading, index_path)
                 : std::string(bank_text::kIndexDamaged) + index_path);
    return false;
  }
  index.Close();

  fs::File text = fs::OpenEntryRead(text_path, ec);
  if (!text.IsOpen()) {
    ShowError(std::string(bank_text::kTextAccessError) + "\r\n" +
              IOErrorText(ec, TFileAction::kOpening, text_path));
    return false;
  }
  const long long text_size = text.Size(ec);
  char signature[kBankTextSignatureSize];
  if (text_size < static_cast<long long>(kBankTextSignatureSize) ||
      text.ReadAt(0, signature, sizeof signature, ec) != static_cast<long long>(sizeof signature) ||
      std::memcmp(signature, kBankTextSignature.data(), sizeof signature) != 0) {
    ShowError(ec ? IOErrorText(ec, TFileAction::kReading, text_path)
                 : std::string(bank_text::kTextSignatureError));
    return false;
  }
  // Every entry must name a text inside the text file, of at most 32000 bytes.
  std::vector<TBankEntry> entries(count);
  // A position inside the signature, a length over the term limit, or an end past the text file
  // all count as damage. The sum is done in 64 bits so that it cannot wrap.
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = table.data() + i * kBankEntrySize;
    TBankEntry e{GetU32(p), GetU16(p + 4)};
    if (e.position < kBankTextSignatureSize || e.length > kMaxTermLength ||
        uint64_t{e.position} + e.length > static_cast<uint64_t>(text_size)) {
      ShowError(std::string(bank_text::kIndexDamaged) + index_path);
      return false;
    }
    entries[i] = e;
  }
  // Members change only after every check has passed.
  header_ = *header;
  raw_ = raw;
  rule_ = header_.Rule();
  entries_ = std::move(entries);
  text_size_ = static_cast<uint64_t>(text_size);
  open_ = true;
  return true;
}

// Reports the error with the action and path last recorded by NoteFile. It then reloads from disk,
// which discards pending texts and staged entries, and always returns false so that callers can
// return its result.
bool TTermBankFile::Failed(const std::error_code& ec, std::string_view headline) {
  std::string text = std::string(headline);
  if (!text.empty()) text += "\r\n";
  ShowError(text + IOErrorText(ec, io_action_, io_path_));
  // Whatever was held in memory, the files are the truth.
  Load();
  return false;
}

// ---- reading ----

std::optional<std::string> TTermBankFile::ReadAt(uint64_t position, size_t length) const {
  // Positions at or past text_size_ lie in pending_. Example: with text_size_ 1000, position 1010
  // and length 5 give pending_ bytes 10 to 14. A range running past pending_ gives an empty
  // string.
  if (position >= text_size_) {
    const uint64_t at = position - text_size_;
    if (at + length > pending_.size()) return std::string();
    return pending_.substr(static_cast<size_t>(at), length);
  }
  std::error_code ec;
  // The file is opened on every call. EnsureKeys and ReadPreviews open it only once for all terms.
  fs::File f = fs::OpenEntryRead(TextPath(), ec);
  std::string s(length, '\0');
  if (!f.IsOpen() || f.ReadAt(position, s.data(), length, ec) != static_cast<long long>(length)) {
    ShowError(IOErrorText(ec ? ec : std::make_error_code(std::errc::io_error),
                          TFileAction::kReading, TextPath()));
    return std::nullopt;
  }
  return s;
}

std::optional<std::string> TTermBankFile::ReadTerm(size_t index) const {
  // Indices are 1-based. A closed bank, 0, or an index past the end gives nullopt with no message.
  if (!open_ || index < 1 || index > entries_.size()) return std::nullopt;
  const TBankEntry& e = entries_[index - 1];
  return ReadAt(e.position, e.length);
}

std::optional<std::string> TTermBankFile::ReadKey(size_t index) const {
  if (!open_ || index < 1 || index > entries_.size()) return std::nullopt;
  const TBankEntry& e = entries_[index - 1];
  // A key is the first precision bytes of a term, or the whole term when it is shorter.
  return ReadAt(e.position, std::min<size_t>(e.length, header_.precision));
}

std::optional<std::vector<std::string>> TTermBankFile::ReadPreviews(size_t max_bytes) const {
  std::vector<std::string> out;
  // A closed bank gives an empty list, not nullopt.
  if (!open_) return out;
  out.reserve(entries_.size());
  std::error_code ec;
  fs::File f = fs::OpenEntryRead(TextPath(), ec);
  if (!f.IsOpen()) {
    ShowError(IOErrorText(ec, TFileAction::kOpening, TextPath()));
    return std::nullopt;
  }
  // For this kind of bank the preview is the last max_bytes of each term instead of the first.
  const bool tail = header_.RightToLeft();
  std::string whole;
  // The whole file is read only for more than 16 terms and at most kReadWholeText bytes. Otherwise
  // each preview is read on its own.
  if (text_size_ <= kReadWholeText && entries_.size() > 16) {
    whole.resize(static_cast<size_t>(text_size_));
    if (f.ReadAt(0, whole.data(), whole.size(), ec) != static_cast<long long>(whole.size())) {
      ShowError(IOErrorText(ec ? ec : std::make_error_code(std::errc::io_error),
                            TFileAction::kReading, TextPath()));
      return std::nullopt;
    }
  }
  for (const TBankEntry& e : entries_) {
    const size_t n = std::min<size_t>(e.length, max_bytes);
    // Example: for a term of length 50 and max_bytes 20, the tail preview starts at position + 30.
    const uint64_t at = e.position + (tail ? e.length - n : 0);
    if (at >= text_size_) {
      out.push_back(pending_.substr(static_cast<size_t>(at - text_size_), n));
      continue;
    }
    if (!whole.empty()) {
      out.push_back(whole.substr(static_cast<size_t>(at), n));
      continue;
    }
    std::string s(n, '\0');
    if (f.ReadAt(at, s.data(), n, ec) != static_cast<long long>(n)) {
      ShowError(IOErrorText(ec ? ec : std::make_error_code(std::errc::io_error),
                            TFileAction::kReading, TextPath()));
      return std::nullopt;
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Cuts the same prefix that EnsureKeys stores, so a searched text and a stored key compare alike.
TSortKey TTermBankFile::KeyOf(std::string_view text) const {
  return TSortKey(std::string(text.substr(0, std::min<size_t>(text.size(), header_.precision))),
                  rule_);
}

bool TTermBankFile::EnsureKeys() const {
  // Once loaded, keys stay in step with entries_ through the changing methods. Load and Redefine
  // drop them.
  if (keys_loaded_) return true;
  std::vector<TSortKey> keys;
  keys.reserve(entries_.size());
  std::error_code ec;
  fs::File f = fs::OpenEntryRead(TextPath(), ec);
  if (!f.IsOpen()) {
    ShowError(IOErrorText(ec, TFileAction::kOpening, TextPath()));
    return false;
  }
  std::string whole;
  // Unlike ReadPreviews, the whole-file read here does not depend on the number of terms.
  if (text_size_ <= kReadWholeText) {
    whole.resize(static_cast<size_t>(text_size_));
    if (f.ReadAt(0, whole.data(), whole.size(), ec) != static_cast<long long>(whole.size())) {
      ShowError(IOErrorText(ec ? ec : std::make_error_code(std::errc::io_error),
                            TFileAction::kReading, TextPath()));
      return false;
    }
  }
  std::string key;
  for (const TBankEntry& e : entries_) {
    const size_t n = std::min<size_t>(e.length, header_.precision);
    // The key of a staged term comes from pending_, since its bytes are not yet in the file.
    if (e.position >= text_size_) {
      key = pending_.substr(static_cast<size_t>(e.position - text_size_), n);
    } else if (!whole.empty()) {
      key.assign(whole, e.position, n);
    } else {
      key.resize(n);
      if (f.ReadAt(e.position, key.data(), n, ec) != static_cast<long long>(n)) {
        ShowError(IOErrorText(ec ? ec : std::make_error_code(std::errc::io_error),
                              TFileAction::kReading, TextPath()));
        return false;
      }
    }
    // The keys are built in a local vector and installed only after full success, so a failed read
    // leaves keys_loaded_ false.
    keys.emplace_back(key, rule_);
  }
  keys_ = std::move(keys);
  keys_loaded_ = true;
  return true;
}

// Returns the 1-based index of a key that is exactly equal. The halving search needs keys_ in the
// order InsertionIndex keeps and does not consult skip. The linear search passes over index skip,
// where 0 passes over nothing.
std::optional<size_t> TTermBankFile::FindEqual(const TSortKey& key, size_t skip) const {
  // A sorted bank is searched by halves. A unique bank that is not sorted (a file made
  // elsewhere) is searched term by term, so that no duplicate gets past it.
  if (raw_[kSortedOffset] != 0) {
    // The bounds are signed so that high can fall to 0 below low without wrapping.
    long low = 1, high = static_cast<long>(keys_.size());
    while (low <= high) {
      const long middle = (low + high) / 2;
      const int c =
          TSortKey::Compare(keys_[static_cast<size_t>(middle - 1)], key, TCompareMode::kExact);
      if (c == 0) return static_cast<size_t>(middle);
      if (c < 0) {
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    return std::nullopt;
  }
  for (size_t i = 1; i <= keys_.size(); ++i) {
    if (i != skip && TSortKey::Compare(keys_[i - 1], key, TCompareMode::kExact) == 0) return i;
  }
  return std::nullopt;
}

std::optional<std::vector<size_t>> TTermBankFile::FindTerms(std::string_view text) const {
  if (!open_ || !EnsureKeys()) return std::nullopt;
  const TSortKey key = KeyOf(text);
  std::vector<size_t> found;
  // Always a full scan, so every match is found in ascending order, even in a sorted bank.
  for (size_t i = 1; i <= keys_.size(); ++i) {
    if (TSortKey::Compare(keys_[i - 1], key, TCompareMode::kExact) == 0) found.push_back(i);
  }
  return found;
}

// Returns the 1-based place where a key keeps the ordering. An equal key found by the search gives
// its own index, so the new key goes before it. Example: keys A C E and new key D: C is lower, so
// low becomes 3; E is higher, so high becomes 2; the result is 3.
size_t TTermBankFile::InsertionIndex(const TSortKey& key) const {
  const long count = static_cast<long>(keys_.size());
  long low = 1, high = count;
  while (low <= high) {
    const long middle = (low + high) / 2;
    const int c =
        TSortKey::Compare(keys_[static_cast<size_t>(middle - 1)], key, TCompareMode::kOrdering);
    if (c == 0) return static_cast<size_t>(middle);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  // high is now the last index whose key orders below the new one, and 0 means the key goes first.
  if (high == 0) return 1;
  long index = high;
  // From high, moves past keys that order at or below the key, which ends at high + 1.
  while (index <= count && TSortKey::Compare(keys_[static_cast<size_t>(index - 1)], key,
                                             TCompareMode::kOrdering) <= 0) {
    ++index;
  }
  return static_cast<size_t>(index);
}

// ---- writing ----

bool TTermBankFile::WriteIndex(const std::array<uint8_t, kBankHeaderSize>& raw,
                               const std::vector<TBankEntry>& entries, std::error_code& ec) {
  const std::vector<uint8_t> bytes = IndexBytes(raw, entries);
  const std::string temp = base_ + ".DTM";
  NoteFile(TFileAction::kWriting, temp);
  // The extra Step gives the test seam a failure point between the finished temporary and the
  // rename.
  const bool written = WriteNewFile(temp, IndexPath(), bytes.data(), bytes.size(), ec) && Step(ec);
  if (written) NoteFile(TFileAction::kRenaming, temp);
  if (!written || !fs::RenameReplacing(temp, IndexPath(), ec)) {
    RemoveQuietly(temp);
    return false;
  }
  // The new index is complete on disk before it is renamed; the rename itself replaces the
  // old one in one step (as the program's other files are replaced).
  return true;
}

// Writes pending_ at text_size_, the end the index knows, then syncs. text_size_ and pending_
// change only on success.
bool TTermBankFile::AppendStaged(std::error_code& ec) {
  if (pending_.empty()) return true;
  NoteFile(TFileAction::kWriting, TextPath());
  fs::File f = fs::OpenEntryReadWrite(TextPath(), ec);
  if (!f.IsOpen()) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < pending_.size();) {
    const size_t n = std::min(kWriteBlock, pending_.size() - done);
    ok = Step(ec) && f.WriteAt(text_size_ + done, pending_.data() + done, n, ec);
    done += n;
  }
  ok = ok && Step(ec) && f.Sync(ec);
  if (!ok) {
    // The old index reaches nothing of what was written; take it away again if possible.
    std::error_code ignored;
    fs::TruncateFile(f, text_size_, ignored);
    return false;
  }
  text_size_ += pending_.size();
  pending_.clear();
  return true;
}

// Copies the texts of entries_, in order (indices into entries_), into a new text file with no
// gaps. Each text's bytes can be reversed. It then writes an index for the new file with the
// header raw, clips terms over kMaxTermLength and counts them into *cut. Callers commit first, so
// every entry lies inside the text file.
bool TTermBankFile::Rewrite(const std::array<uint8_t, kBankHeaderSize>& raw,
                            const std::vector<uint32_t>& order, bool reverse,
                            const TBankProgress& progress, size_t* cut, std::error_code& ec) {
  const std::string new_text = base_ + ".NEW", new_index = base_ + ".NDX";
  // Any failure before the first rename removes both new files and leaves the old pair untouched.
  auto give_up = [&] {
    RemoveQuietly(new_text);
    RemoveQuietly(new_index);
    return false;
  };
  size_t cuts = 0;
  std::vector<TBankEntry> entries;
  entries.reserve(order.size());
  uint64_t written = 0;
  {
    NoteFile(TFileAction::kReading, TextPath());
    fs::File source = fs::OpenEntryRead(TextPath(), ec);
    if (!source.IsOpen()) return give_up();
    if (!Step(ec)) return give_up();
    NoteFile(TFileAction::kCreating, new_text);
    fs::File out = fs::CreateEntryAfresh(new_text, 0644, ec);
    if (!out.IsOpen()) return give_up();
    fs::CopyPermissions(out, TextPath());
    // The new file starts with the signature, so the first term lands at kBankTextSignatureSize,
    // as Load requires.
    std::string block(kBankTextSignature);
    // Room for one block plus a term, since a block is flushed only after it reaches kWriteBlock.
    block.reserve(kWriteBlock + kMaxTermLength);
    auto flush = [&] {
      if (block.empty()) return true;
      NoteFile(TFileAction::kWriting, new_text);
      if (!Step(ec) || !out.Write(block.data(), block.size(), ec)) return false;
      written += block.size();
      block.clear();
      return true;
    };
    // A text file of moderate size is read at once rather than text by text.
    std::string whole;
    if (text_size_ <= kReadWholeText) {
      whole.resize(static_cast<size_t>(text_size_));
      if (source.ReadAt(0, whole.data(), whole.size(), ec) !=
          static_cast<long long>(whole.size())) {
        NoteFile(TFileAction::kReading, TextPath());
        if (!ec) ec = std::make_error_code(std::errc::io_error);
        return give_up();
      }
    }
    std::string text;
    for (size_t k = 0; k < order.size(); ++k) {
      const TBankEntry& e = entries_[order[k]];
      size_t n = e.length;
      if (n > kMaxTermLength) {
        n = kMaxTermLength;
        ++cuts;
      }
      if (!whole.empty()) {
        text.assign(whole, e.position, n);
      } else {
        text.resize(n);
        if (source.ReadAt(e.position, text.data(), n, ec) != static_cast<long long>(n)) {
          NoteFile(TFileAction::kReading, TextPath());
          if (!ec) ec = std::make_error_code(std::errc::io_error);
          return give_up();
        }
      }
      if (reverse) std::reverse(text.begin(), text.end());
      // The position counts the bytes already flushed plus those waiting in the block.
      const uint64_t position = written + block.size();
      // Positions are stored in 32 bits, so a text file past that range cannot be described.
      if (position + n > UINT32_MAX) {
        NoteFile(TFileAction::kWriting, new_text);
        ec = std::make_error_code(std::errc::file_too_large);
        return give_up();
      }
      entries.push_back({static_cast<uint32_t>(position), static_cast<uint16_t>(n)});
      block += text;
      if (block.size() >= kWriteBlock && !flush()) return give_up();
      // Percent of the terms copied. Example: term 3 of 8 reports 37.
      if (progress && order.size() > 0) progress(static_cast<int>((k + 1) * 100 / order.size()));
    }
    // The last partial block and a sync finish the text before any index is written.
    if (!flush() || !Step(ec) || !out.Sync(ec)) return give_up();
  }
  const std::vector<uint8_t> index = IndexBytes(raw, entries);
  NoteFile(TFileAction::kWriting, new_index);
  if (!WriteNewFile(new_index, IndexPath(), index.data(), index.size(), ec)) return give_up();
  NoteFile(TFileAction::kRenaming, new_text);
  // The text first: until the index follows, the new index waits beside it and the next
  // opening finishes the change. The folder is flushed between the two renames, so that
  // the index's rename never reaches the disk without the text's.
  if (!Step(ec) || !fs::RenameReplacing(new_text, TextPath(), ec)) return give_up();
  std::error_code ignored;
  fs::SyncDirectory(fs::DirName(IndexPath()), ignored);
  NoteFile(TFileAction::kRenaming, new_index);
  // If this rename fails, the new text is already in place and the .NDX stays for the next Load to
  // finish.
  if (!Step(ec) || !fs::RenameReplacing(new_index, IndexPath(), ec)) return false;
  entries_ = std::move(entries);
  // The new size includes the signature.
  text_size_ = written;
  if (cut) *cut = cuts;
  return true;
}

// ---- changes ----

bool TTermBankFile::Stage(std::string_view text, size_t position, size_t* index, bool* duplicate) {
  if (duplicate) *duplicate = false;
  if (!open_ || entries_.size() >= kMaxBankTerms || text.size() > kMaxTermLength) return false;
  // Keys are needed to check uniqueness, to find the sorted place, or to keep loaded keys in step.
  const bool keyed = header_.unique || raw_[kSortedOffset] != 0 || keys_loaded_;
  TSortKey key;
  if (keyed) {
    if (!EnsureKeys()) return false;
    key = KeyOf(text);
    if (header_.unique && FindEqual(key, 0)) {
      if (duplicate) *duplicate = true;
      return false;
    }
  }
  // A sorted bank places the text by its key. Others take the requested 1-based position, clamped:
  // 0 means first, and with 10 entries, 99 gives 11.
  size_t at = raw_[kSortedOffset] != 0 ? InsertionIndex(key)
                                       : std::clamp<size_t>(position, 1, entries_.size() + 1);
  // The new text goes right after everything in the file and in pending_.
  const uint64_t where = text_size_ + pending_.size();
  if (where + text.size() > UINT32_MAX) {
    std::error_code ec = std::make_error_code(std::errc::file_too_large);
    ShowError(IOErrorText(ec, TFileAction::kWriting, TextPath()));
    return false;
  }
  // When this text would carry pending_ past kStageFlush, the bytes already pending are appended
  // first and pending_ starts again empty.
  if (pending_.size() + text.size() > kStageFlush) {
    // The texts may go to the file before the index: nothing reaches them until it is
    // written.
    std::error_code ec;
    if (!AppendStaged(ec)) return Failed(ec, {});
  }
  pending_.append(text);
  entries_.insert(entries_.begin() + static_cast<long>(at - 1),
                  TBankEntry{static_cast<uint32_t>(where), static_cast<uint16_t>(text.size())});
  // keys_loaded_ implies keyed, so the key inserted here is always a computed one.
  if (keys_loaded_) keys_.insert(keys_.begin() + static_cast<long>(at - 1), std::move(key));
  ++staged_;
  if (index) *index = at;
  return true;
}

bool TTermBankFile::Commit() {
  if (!open_) return false;
  std::error_code ec;
  // The texts go to the file before the index, so the index never names bytes the file lacks.
  if (!AppendStaged(ec) || !WriteIndex(raw_, entries_, ec)) return Failed(ec, {});
  staged_ = 0;
  return true;
}

bool TTermBankFile::AddTerm(std::string_view text, size_t position, bool report_duplicates,
                            size_t* index, bool* duplicate) {
  if (!open_) return false;
  // Earlier staged changes are written first, so this term is committed on its own.
  if (staged_ > 0 && !Commit()) return false;
  if (entries_.size() >= kMaxBankTerms) {
    ShowError(bank_text::kBankFull);
    return false;
  }
  bool dup = false;
  if (duplicate) *duplicate = false;
  // A longer text is clipped to the term limit, not refused.
  if (!Stage(text.substr(0, kMaxTermLength), position, index, &dup)) {
    if (dup) {
      if (duplicate) *duplicate = true;
      if (report_duplicates) ShowError(bank_text::kDuplicateTerm);
    }
    return false;
  }
  return Commit();
}

bool TTermBankFile::ChangeTerm(size_t index, std::string_view text, size_t* new_index) {
  if (!open_ || index < 1 || index > entries_.size()) return false;
  if (staged_ > 0 && !Commit()) return false;
  text = text.substr(0, kMaxTermLength);
  const bool sorted = raw_[kSortedOffset] != 0;
  size_t p = index;
  TSortKey key;
  const bool keyed = header_.unique || sorted || keys_loaded_;
  if (keyed) {
    if (!EnsureKeys()) return false;
    key = KeyOf(text);
  }
  // Only a key that really changes needs a duplicate check and a new place. Otherwise p stays at
  // index.
  if ((header_.unique || sorted) &&
      TSortKey::Compare(key, keys_[index - 1], TCompareMode::kExact) != 0) {
    if (header_.unique && FindEqual(key, index)) {
      ShowError(bank_text::kDuplicateTerm);
      return false;
    }
    p = InsertionIndex(key);
  }
  entries_.erase(entries_.begin() + static_cast<long>(index - 1));
  if (keys_loaded_) keys_.erase(keys_.begin() + static_cast<long>(index - 1));
  // An unsorted bank keeps the term at its index. In a sorted one, p was found with the old entry
  // present. Example: index 2 and p 5 give 4 after the erase.
  if (!sorted) {
    p = index;
  } else if (index < p) {
    --p;
  }
  // The changed text is appended as new bytes. The old bytes stay in the text file until
  // Defragment.
  const uint64_t where = text_size_ + pending_.size();
  if (where + text.size() > UINT32_MAX) {
    NoteFile(TFileAction::kWriting, TextPath());
    return Failed(std::make_error_code(std::errc::file_too_large), {});
  }
  pending_.append(text);
  entries_.insert(entries_.begin() + static_cast<long>(p - 1),
                  TBankEntry{static_cast<uint32_t>(where), static_cast<uint16_t>(text.size())});
  if (keys_loaded_) keys_.insert(keys_.begin() + static_cast<long>(p - 1), std::move(key));
  if (!Commit()) return false;
  if (new_index) *new_index = p;
  return true;
}

bool TTermBankFile::DeleteTerm(size_t index) {
  if (!open_ || index < 1 || index > entries_.size()) return false;
  if (staged_ > 0 && !Commit()) return false;
  // The change is made on a copy, so entries_ keeps its state if writing the index fails.
  std::vector<TBankEntry> entries = entries_;
  entries.erase(entries.begin() + static_cast<long>(index - 1));
  std::error_code ec;
  if (!WriteIndex(raw_, entries, ec)) return Failed(ec, {});
  entries_ = std::move(entries);
  if (keys_loaded_) keys_.erase(keys_.begin() + static_cast<long>(index - 1));
  return true;
}

void TTermBankFile::QuickSort(const std::vector<TSortKey>& keys, std::vector<uint32_t>& order) {
  // Hoare's quicksort as every station runs it: the pivot is the key of the middle entry of
  // the range; advance from the left while a key is smaller, retreat from the right while
  // it is greater, swap and step both until the two cross; then the two parts. (The smaller
  // part is taken first to keep the stack short; the parts are disjoint, so the outcome is
  // the same.) The slots carry each key's prefix, so most comparisons stay in the slots.
  struct TSlot {
    // The key's prefix from Prefix. Unequal prefixes decide the order without a full comparison.
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<TSlot> slots(order.size());
  for (size_t i = 0; i < order.size(); ++i) slots[i] = {keys[order[i]].Prefix(), order[i]};
  auto compare = [&](const TSlot& a, const TSlot& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    return TSortKey::Compare(keys[a.index], keys[b.index], TCompareMode::kOrdering);
  };
  struct TRange {
    long low, high;
  };
  std::vector<TRange> pending;
  if (slots.size() > 1) pending.push_back({0, static_cast<long>(slots.size()) - 1});
  while (!pending.empty()) {
    long low = pending.back().low, high = pending.back().high;
    pending.pop_back();
    while (low < high) {
      long i = low, j = high;
      // The pivot is copied, because swaps can move the slot it came from.
      const TSlot pivot = slots[static_cast<size_t>((low + high) / 2)];
      do {
        while (compare(slots[static_cast<size_t>(i)], pivot) < 0) ++i;
        while (compare(slots[static_cast<size_t>(j)], pivot) > 0) --j;
        if (i <= j) {
          std::swap(slots[static_cast<size_t>(i)], slots[static_cast<size_t>(j)]);
          ++i;
          --j;
        }
      } while (i <= j);
      // The larger part waits; the smaller one goes on at once.
      if (j - low < high - i) {
        if (i < high) pending.push_back({i, high});
        high = j;
      } else {
        if (low < j) pending.push_back({low, j});
        low = i;
      }
    }
  }
  // order now lists the original indices in key order.
  for (size_t i = 0; i < slots.size(); ++i) order[i] = slots[i].index;
}

// Sorts every entry by key, writes the index with the sorted flag set and reorders keys_ the same
// way. The text file is not touched.
bool TTermBankFile::Sort() {
  if (!open_) return false;
  if (staged_ > 0 && !Commit()) return false;
  if (!EnsureKeys()) return false;
  std::vector<uint32_t> order(entries_.size());
  std::iota(order.begin(), order.end(), 0u);
  QuickSort(keys_, order);
  std::vector<TBankEntry> entries(entries_.size());
  for (size_t k = 0; k < order.size(); ++k) entries[k] = entries_[order[k]];
  std::array<uint8_t, kBankHeaderSize> raw = raw_;
  // The signature is also written again into the header copy.
  std::memcpy(raw.data(), kBankIndexSignature.data(), kBankIndexSignature.size());
  raw[kSortedOffset] = 1;
  std::error_code ec;
  if (!WriteIndex(raw, entries, ec)) return Failed(ec, {});
  std::vector<TSortKey> keys(keys_.size());
  for (size_t k = 0; k < order.size(); ++k) keys[k] = std::move(keys_[order[k]]);
  keys_ = std::move(keys);
  entries_ = std::move(entries);
  raw_ = raw;
  header_.sorted = 1;
  return true;
}

// Clears only the flag and keeps the order. A unique bank is refused with a message, and an
// already unsorted bank returns true without writing.
bool TTermBankFile::Unsort() {
  if (!open_) return false;
  if (header_.unique) {
    ShowError(bank_text::kUniqueCannotUnsortBank);
    return false;
  }
  if (raw_[kSortedOffset] == 0) return true;
  if (staged_ > 0 && !Commit()) return false;
  std::array<uint8_t, kBankHeaderSize> raw = raw_;
  raw[kSortedOffset] = 0;
  std::error_code ec;
  if (!WriteIndex(raw, entries_, ec)) return Failed(ec, {});
  raw_ = raw;
  header_.sorted = 0;
  return true;
}

// Counts terms whose key equals the previous term's key. All duplicates are counted only where
// equal keys stand together. Example: A A A B gives 2.
std::optional<size_t> TTermBankFile::CountDuplicates() const {
  if (!open_ || !EnsureKeys()) return std::nullopt;
  size_t n = 0;
  for (size_t i = 1; i < keys_.size(); ++i) {
    if (TSortKey::Compare(keys_[i], keys_[i - 1], TCompareMode::kExact) == 0) ++n;
  }
  return n;
}

bool TTermBankFile::RemoveDuplicates(size_t* removed) {
  if (removed) *removed = 0;
  if (!open_) return false;
  if (staged_ > 0 && !Commit()) return false;
  if (!EnsureKeys()) return false;
  // Each term is compared with the one that stood right before it, removed or not.
  std::vector<TBankEntry> entries;
  std::vector<size_t> kept;
  entries.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0 && TSortKey::Compare(keys_[i], keys_[i - 1], TCompareMode::kExact) == 0) continue;
    entries.push_back(entries_[i]);
    kept.push_back(i);
  }
  const size_t gone = entries_.size() - entries.size();
  // Nothing is written when no term was removed.
  if (gone > 0) {
    std::error_code ec;
    if (!WriteIndex(raw_, entries, ec)) return Failed(ec, {});
    std::vector<TSortKey> keys;
    keys.reserve(kept.size());
    for (size_t i : kept) keys.push_back(std::move(keys_[i]));
    keys_ = std::move(keys);
    entries_ = std::move(entries);
  }
  if (removed) *removed = gone;
  return true;
}

// Writes a new text file that holds only the bytes the index names, in index order, which drops
// the bytes of deleted and replaced terms.
bool TTermBankFile::Defragment(const TBankProgress& progress, size_t* cut) {
  if (cut) *cut = 0;
  if (!open_) return false;
  if (staged_ > 0 && !Commit()) return false;
  std::vector<uint32_t> order(entries_.size());
  std::iota(order.begin(), order.end(), 0u);
  std::error_code ec;
  if (!Rewrite(raw_, order, false, progress, cut, ec)) {
    return Failed(ec, bank_text::kDefragmentFailed);
  }
  return true;
}

bool TTermBankFile::Redefine(const TBankHeader& h, bool reverse_texts,
                             const std::function<bool(size_t)>& agree_to_remove,
                             const TBankProgress& progress) {
  if (!open_) return false;
  if (staged_ > 0 && !Commit()) return false;
  TBankHeader next = h;
  // An Encode and Decode round trip rejects values that the next Load would refuse.
  if (!TBankHeader::Decode(next.Encode().data())) {
    ShowError(std::string(bank_text::kIndexDamaged) + IndexPath());
    return false;
  }
  const TBankHeader& now = header_;
  const uint8_t method = next.method & 0x7F;
  const bool separated = method == kMethodLettersSeparated || method == kMethodWordsSeparated;
  // The comparison stays the same when direction, method, precision and, for the separated
  // methods, the separator are unchanged.
  const bool same_comparison = next.direction == now.direction && method == (now.method & 0x7F) &&
                               next.precision == now.precision &&
                               (!separated || next.separator == now.separator);
  // A bank that is not unique keeps its sorted flag only under the same comparison; otherwise it
  // is marked unsorted.
  if (!next.unique) next.sorted = same_comparison ? (raw_[kSortedOffset] != 0 ? 1 : 0) : 0;
  // A unique bank is sorted again and rid of duplicates when it becomes unique or its comparison
  // changes.
  const bool resort = next.unique && (!now.unique || !same_comparison);

  std::vector<uint32_t> order(entries_.size());
  std::iota(order.begin(), order.end(), 0u);
  if (resort) {
    // The keys under the new definition: of the reversed texts when the direction changes.
    const TCompareRule rule = next.Rule();
    std::vector<TSortKey> keys;
    keys.reserve(entries_.size());
    for (const TBankEntry& e : entries_) {
      const size_t n = std::min<size_t>(e.length, next.precision);
      std::optional<std::string> key =
          reverse_texts ? ReadAt(e.position + e.length - n, n) : ReadAt(e.position, n);
      // ReadAt has already shown the error.
      if (!key) return false;
      if (reverse_texts) std::reverse(key->begin(), key->end());
      keys.emplace_back(std::move(*key), rule);
    }
    QuickSort(keys, order);
    std::vector<uint32_t> kept;
    kept.reserve(order.size());
    // In sorted order equal keys stand together, so only the first of each run is kept.
    for (size_t k = 0; k < order.size(); ++k) {
      if (k > 0 &&
          TSortKey::Compare(keys[order[k]], keys[order[k - 1]], TCompareMode::kExact) == 0) {
        continue;
      }
      kept.push_back(order[k]);
    }
    const size_t duplicates = order.size() - kept.size();
    // Declining leaves the bank untouched. Without a callback, the duplicates are removed.
    if (duplicates > 0 && agree_to_remove && !agree_to_remove(duplicates)) return false;
    order = std::move(kept);
    next.sorted = 1;
  }
  const std::array<uint8_t, kBankHeaderSize> raw = next.Encode();
  std::error_code ec;
  // Texts are copied only when they must be reversed. Otherwise only a new index, in the new
  // order, is written.
  if (reverse_texts) {
    if (!Rewrite(raw, order, true, progress, nullptr, ec)) {
      return Failed(ec, bank_text::kDefragmentFailed);
    }
  } else {
    std::vector<TBankEntry> entries(order.size());
    for (size_t k = 0; k < order.size(); ++k) entries[k] = entries_[order[k]];
    if (!WriteIndex(raw, entries, ec)) return Failed(ec, {});
    entries_ = std::move(entries);
  }
  // The header is taken from the bytes written, so it matches the file, for example with a clipped
  // name.
  header_ = *TBankHeader::Decode(raw.data());
  raw_ = raw;
  rule_ = header_.Rule();
  // The loaded keys were built under the old rule. The next method that needs keys reads them
  // again.
  keys_.clear();
  keys_loaded_ = false;
  return true;
}

}  // namespace orv
