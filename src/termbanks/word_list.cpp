/*
 * Keeps one word list as a sorted vector of distinct stored words and converts it to and from the
 * server's block of length-prefixed words. Load unpacks and sorts the list; Add, Edit and Delete
 * take words through the host's dialog and keep the order through Insert, Replace and Erase; Save
 * packs and sends the list. saved_ tells CloseQuery whether there are changes left to save.
 */
#include "termbanks/word_list.h"

#include <algorithm>

#include "requests/operations.h"
#include "termbanks/bank_texts.h"
#include "text/cp1256.h"
#include "text/storable.h"
#include "text/text_helpers.h"
#include "ui/messages.h"

namespace orv {
namespace {

// The length prefix is one byte, so 255 is the longest word it can carry.
constexpr size_t kMaxWordLength = 255;

}  // namespace

std::string_view WordListTitle(uint16_t kind) {
  // Any kind other than kArticlesList gets the second title.
  return kind == kArticlesList ? "بانک واژگان حروف تعريف" : "بانک واژگان کمارزش";
}

bool ValidateWord(std::string_view persian, std::string_view latin) {
  if (persian.empty() && latin.empty()) {
    ShowError(bank_text::kWordMissing);
    return false;
  }
  return true;
}

std::string StoredWord(std::string_view persian, std::string_view latin) {
  return MakeStoredName(Utf8ToCp1256(persian), Utf8ToCp1256(latin));
}

std::string WordProblem(std::string_view persian, std::string_view latin) {
  return StoredNameProblem(persian, latin, kMaxWordLength, "کلمه فارسي", "کلمه لاتين");
}

// Example: "ab" and "c" give Text 2,'a','b',1,'c' and Offsets 0,3. Sizing first means nothing is
// written for an oversized list, and it keeps every offset within 16 bits.
bool BuildWordBlock(const std::vector<std::string>& words, TWordList& out) {
  out = {};
  size_t size = 0;  // at full width: a 16-bit sum would wrap
  for (const std::string& w : words) size += std::min(w.size(), kMaxWordLength) + 1;
  if (size > kMaxWordListBlock) {
    ShowError(bank_text::kWordListTooBig);
    return false;
  }
  out.Offsets.reserve(words.size());
  out.Text.reserve(size);
  for (const std::string& w : words) {
    // Words over 255 bytes are cut here, as the first pass counted them.
    const size_t n = std::min(w.size(), kMaxWordLength);
    out.Offsets.push_back(static_cast<uint16_t>(out.Text.size()));
    out.Text.push_back(static_cast<uint8_t>(n));
    out.Text.insert(out.Text.end(), w.begin(), w.begin() + static_cast<long>(n));
  }
  return true;
}

bool ReadWordBlock(const TWordList& list, std::vector<std::string>& words) {
  words.clear();
  words.reserve(list.Offsets.size());
  for (uint16_t offset : list.Offsets) {
    // The first test keeps Text[offset] readable, and the second keeps the word inside Text; one
    // bad entry discards the whole list.
    if (offset >= list.Text.size() || size_t{offset} + 1 + list.Text[offset] > list.Text.size()) {
      words.clear();
      return false;
    }
    words.emplace_back(reinterpret_cast<const char*>(list.Text.data()) + offset + 1,
                       list.Text[offset]);
  }
  return true;
}

bool TWordListEditor::Load() {
  TWordList list;
  std::vector<std::string> words;
  if (GetWordList(1, kind_, list) != kDone || !ReadWordBlock(list, words)) {
    ShowError(bank_text::kWordListReadError);
    return false;
  }
  // The table keeps the words in order and each once.
  std::sort(words.begin(), words.end());
  // std::unique drops only neighbours, which is why the sort comes first; std::string orders bytes
  // as unsigned, the stored-byte order that Find and Insert search in.
  words.erase(std::unique(words.begin(), words.end()), words.end());
  words_ = std::move(words);
  saved_ = true;
  return true;
}

std::string TWordListEditor::DisplayWord(size_t i) const {
  if (i >= words_.size()) return {};
  return Cp1256ToUtf8(StoredNameToDisplay(words_[i]));
}

void TWordListEditor::SplitWord(size_t i, std::string& persian, std::string& latin) const {
  persian.clear();
  latin.clear();
  if (i >= words_.size()) return;
  // The view's flag says which box gets the text; the other box stays empty.
  if (auto view = ShowStoredName(words_[i], true)) {
    (view->persian ? persian : latin) = Cp1256ToUtf8(view->text);
  }
}

int TWordListEditor::Find(std::string_view word) const {
  // A binary search, valid only while words_ stays sorted.
  auto it = std::lower_bound(words_.begin(), words_.end(), word);
  if (it == words_.end() || *it != word) return -1;
  return static_cast<int>(it - words_.begin());
}

int TWordListEditor::Insert(std::string word) {
  auto it = std::lower_bound(words_.begin(), words_.end(), word);
  if (it != words_.end() && *it == word) {
    ShowError(bank_text::kDuplicateWord);
    return -1;
  }
  it = words_.insert(it, std::move(word));
  saved_ = false;
  return static_cast<int>(it - words_.begin());
}

int TWordListEditor::Replace(int row, std::string word) {
  if (row < 0 || row >= static_cast<int>(words_.size())) return -1;
  // Storing the same word again keeps the row and is not a duplicate.
  if (words_[static_cast<size_t>(row)] == word) return row;
  if (Find(word) >= 0) {
    ShowError(bank_text::kDuplicateWord);
    return -1;
  }
  // The old word is removed first so that Insert does not find it. The row returned is where the
  // new word sorts: replacing "b" in "b","c","d" with "e" returns 2.
  words_.erase(words_.begin() + row);
  return Insert(std::move(word));
}

void TWordListEditor::Erase(int row) {
  if (row < 0 || row >= static_cast<int>(words_.size())) return;
  words_.erase(words_.begin() + row);
  saved_ = false;
}

int TWordListEditor::Add(TWordListHost& host) {
  saved_ = false;
  std::string persian, latin;
  if (!host.AskWord(persian, latin)) return -1;
  if (std::string problem = WordProblem(persian, latin); !problem.empty()) {
    ShowError(problem);
    return -1;
  }
  return Insert(StoredWord(persian, latin));
}

int TWordListEditor::Edit(TWordListHost& host, int row) {
  saved_ = false;
  if (row < 0 || row >= static_cast<int>(words_.size())) return -1;
  std::string persian, latin;
  // The dialog opens with the current word in its box.
  SplitWord(static_cast<size_t>(row), persian, latin);
  if (!host.AskWord(persian, latin)) return -1;
  if (std::string problem = WordProblem(persian, latin); !problem.empty()) {
    ShowError(problem);
    return -1;
  }
  return Replace(row, StoredWord(persian, latin));
}

bool TWordListEditor::Delete(int row) {
  saved_ = false;
  if (row < 0 || row >= static_cast<int>(words_.size())) return false;
  if (ShowMessageDlg(bank_text::kConfirmDeleteWord, TMsgDlgType::mtConfirmation, mbYesNo) !=
      mrYes) {
    return false;
  }
  words_.erase(words_.begin() + row);
  return true;
}

bool TWordListEditor::Save() {
  TWordList block;
  if (!BuildWordBlock(words_, block)) return false;
  if (SaveWordList(1, kind_, block.Offsets, block.Text) != kDone) {
    ShowError(bank_text::kWordListSaveError);
    return false;
  }
  // Set only after the server answers kDone.
  saved_ = true;
  return true;
}

bool TWordListEditor::CloseQuery() {
  if (saved_) return true;
  const int answer =
      ShowMessageDlg(bank_text::kSaveBeforeClosing, TMsgDlgType::mtConfirmation, mbYesNo);
  // No closes the list unsaved; Yes closes it only if Save succeeds.
  if (answer != mrYes) return true;
  return Save();
}

}  // namespace orv
