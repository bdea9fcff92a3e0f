#pragma once
// What the three readers of incoming files hand out, and how they tell what they skipped.
//
// Every reader gives one record at a time as a directory of (tag, start, length) entries over
// a data area of at most 65530 bytes: the form the record converter and the exchange file
// take. A reader keeps a log of the stretches of its file that it had to pass over (damaged
// records, bytes between records that are no record, a record cut short by the end of the
// file), each with its byte position in the file and why, and of the records it took although
// they were not quite as their file said (a record whose stated length was wrong, read at the
// length its own directory and terminators agree on).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

constexpr size_t kImpMaxData = 65530;  // bytes of data in one record
constexpr size_t kImpMaxFields = 500;  // directory entries of one record; tags of a survey

// A directory entry: 6 bytes in files (u16 tag, u16 start, u16 length), start counted from
// 0 in the record's data.
struct TImpDirEntry {
  uint16_t tag = 0;
  uint16_t start = 0;
  uint16_t length = 0;
  bool operator==(const TImpDirEntry&) const = default;
};

struct TImpRecord {
  std::vector<TImpDirEntry> dir;
  std::string data;  // bytes
  // ISO 2709: the leader's position 09, the character coding scheme ("a": UCS/UTF-8);
  // 0 for files without a leader.
  uint8_t coding = 0;

  void Clear() {
    dir.clear();
    data.clear();
    coding = 0;
  }
  // The bytes of entry i (which the reader has checked to lie within the data).
  std::string_view Field(size_t i) const {
    return std::string_view(data).substr(dir[i].start, dir[i].length);
  }
};

// A stretch of the file that a reader passed over.
struct TSkippedStretch {
  uint64_t at = 0;      // its first byte's position in the file, from 0
  uint64_t bytes = 0;   // its length in bytes of the file
  uint64_t record = 0;  // when the stretch is one record: its place among the records the
                        // reader found in the file (refused ones included), from 1; else 0
  std::string why;      // English
};

// A record that was read, but not as its file stated it: taken at another length than its
// leader gives.
struct TRepairedRecord {
  uint64_t at = 0;      // its first byte's position in the file, from 0
  uint64_t bytes = 0;   // the length taken, in bytes of the file
  uint64_t record = 0;  // its place among the records the reader found in the file, from 1
  uint64_t stated = 0;  // the length its leader states
  std::string why;      // English
};

// The stretches a reader skipped in its current pass, and the records it repaired: the first
// kKept of each are kept, the rest counted. A handler, when set, sees every skipped stretch as
// it is found. A repaired record was read: it is no skipped stretch and not in Total().
class TSkipLog {
 public:
  static constexpr size_t kKept = 1000;

  void Clear() {
    items_.clear();
    total_ = 0;
    repairs_.clear();
    repaired_total_ = 0;
  }
  void Add(TSkippedStretch s) {
    ++total_;
    if (handler_) handler_(s);
    if (items_.size() < kKept) items_.push_back(std::move(s));
  }
  const std::vector<TSkippedStretch>& Items() const { return items_; }
  uint64_t Total() const { return total_; }
  void SetHandler(std::function<void(const TSkippedStretch&)> handler) {
    handler_ = std::move(handler);
  }

  void AddRepaired(TRepairedRecord r) {
    ++repaired_total_;
    if (repairs_.size() < kKept) repairs_.push_back(std::move(r));
  }
  const std::vector<TRepairedRecord>& Repaired() const { return repairs_; }
  uint64_t RepairedTotal() const { return repaired_total_; }

 private:
  std::vector<TSkippedStretch> items_;
  uint64_t total_ = 0;
  std::vector<TRepairedRecord> repairs_;
  uint64_t repaired_total_ = 0;
  std::function<void(const TSkippedStretch&)> handler_;
};

enum class TReadResult {
  kRecord,  // a record was read
  kEnd,     // no further record
  kFailed,  // the read failed (the reason has been shown or logged)
};

// What the survey pass and the console share of the three readers: a pass from the top of
// the file, one record after another.
class TImpReader {
 public:
  virtual ~TImpReader() = default;
  // Goes back to the top of the file and clears the log of skipped stretches.
  virtual bool Rewind() = 0;
  virtual TReadResult Next(TImpRecord& record) = 0;
  const TSkipLog& Skipped() const { return skipped_; }
  TSkipLog& Skipped() { return skipped_; }

 protected:
  TSkipLog skipped_;
};

}  // namespace orv
