#pragma once
// The server's two word lists: 0, the words taken as articles, and 1, the low-value words.
// A list is read from the server, edited in memory and written back whole.
//
// A word is stored as "~" + the Persian word in the server text form, or as the Latin word
// typed; the list holds each word once, in the order of its stored bytes. On the wire the
// words travel as a block of length-prefixed words (at most 255 bytes each) with a table of
// 16-bit offsets, so a list's block holds at most 65535 bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "requests/operation_records.h"

namespace orv {

constexpr uint16_t kArticlesList = 0;
constexpr uint16_t kLowValueList = 1;
constexpr size_t kMaxWordListBlock = 0xFFFF;

// The editor's title for a list.
std::string_view WordListTitle(uint16_t kind);

// The word dialog's check: at least one of the two words (shows what is wrong).
bool ValidateWord(std::string_view persian, std::string_view latin);
// The stored form of the typed words (UTF-8): the Persian one when given.
std::string StoredWord(std::string_view persian, std::string_view latin);
// Why a word (UTF-8 as typed) cannot be kept as typed: longer than a word's 255 bytes, or
// with a character its form lacks; "" when it can.
std::string WordProblem(std::string_view persian, std::string_view latin);

// The exchange form of the words in order; false (after a message) when the block would
// pass 65535 bytes.
bool BuildWordBlock(const std::vector<std::string>& words, TWordList& out);
// The words of an exchange form; false when an offset or a length reaches outside the block.
bool ReadWordBlock(const TWordList& list, std::vector<std::string>& words);

class TWordListHost {
 public:
  virtual ~TWordListHost() = default;
  // The word dialog with the two words (UTF-8), which refuses what ValidateWord refuses;
  // false when cancelled.
  virtual bool AskWord(std::string& persian, std::string& latin) = 0;
};

class TWordListEditor {
 public:
  explicit TWordListEditor(uint16_t kind) : kind_(kind) {}

  uint16_t Kind() const { return kind_; }
  // Reads the list from the server (GetWordList); false after a message.
  bool Load();
  const std::vector<std::string>& Words() const { return words_; }
  // Word i as shown (UTF-8).
  std::string DisplayWord(size_t i) const;
  // The two boxes of the word dialog for word i (UTF-8).
  void SplitWord(size_t i, std::string& persian, std::string& latin) const;
  bool Saved() const { return saved_; }

  // The commands. Rows count from 0; each returns the row to make current, or -1.
  int Add(TWordListHost& host);
  int Edit(TWordListHost& host, int row);
  bool Delete(int row);
  bool Save();
  // Before the window closes: asks to save changes; false keeps it open (a save that
  // failed leaves the list unsaved).
  bool CloseQuery();

  // Adds / replaces / removes a stored word, keeping the order; -1 after the duplicate
  // message.
  int Insert(std::string word);
  int Replace(int row, std::string word);
  int Find(std::string_view word) const;
  void Erase(int row);

 private:
  uint16_t kind_;
  std::vector<std::string> words_;
  bool saved_ = true;
};

}  // namespace orv
