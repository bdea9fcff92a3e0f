#pragma once
// The terms of one bank, claimed and open, as the terms editor works on them: the rows it
// shows, adding, changing and deleting a term, and importing terms from a text file.
//
// What the administrator types and sees is UTF-8; a term is stored in the server text form
// in a right-to-left bank (reversed into visual order) and in code page 1256 in a
// left-to-right one.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "termbanks/bank_file.h"
#include "termbanks/text_reader.h"

namespace orv {

// A typed term as stored: without line breaks, converted for the bank's direction.
std::string TermFromTyped(std::string_view utf8, bool right_to_left);
// A stored term as a window shows it.
std::string TermToDisplay(std::string_view stored, bool right_to_left);
// Why a typed term cannot be kept as typed: a character the bank's form lacks (its length is
// cut to a term's limit, and the administrator told); "" when it can.
std::string TermProblem(std::string_view utf8, bool right_to_left);

// How the bytes of a text file to import are to be read.
enum class TImportEncoding { kUtf8, kCp1256 };
// A text file's bytes as UTF-8, for TermsFromUtf8Lines: a leading byte-order mark dropped,
// code page 1256 converted. A file that cannot be read as given is refused as a whole, with
// the line that shows why (shown): bytes that are not UTF-8 in a UTF-8 file, a NUL (no text
// file holds one, and no term may), or a character the bank's terms cannot hold.
std::optional<std::string> ImportTextAsUtf8(std::string_view bytes, TImportEncoding encoding,
                                            bool right_to_left);
// The length range of an import as typed ("from" and "to"): whole numbers from 1 to 32000,
// "from" not above "to"; nullopt after the message.
std::optional<std::pair<size_t, size_t>> CheckImportLengths(std::string_view from,
                                                            std::string_view to);

// Lines of a UTF-8 text as the console import takes them: each line without its leading
// blanks, stored as a typed term would be; lines shorter than `min_length` bytes (stored)
// are left out, longer ones than `max_length` cut keeping their logical beginning. `cuts`
// counts the cut lines.
std::vector<std::string> TermsFromUtf8Lines(std::string_view text, bool right_to_left,
                                            size_t min_length, size_t max_length, size_t* cuts);

// The longest start or end phrase of an advanced import (characters).
constexpr size_t kImportPhraseLength = 40;

// What the import dialog collects (UTF-8 as typed).
struct TImportDialogValues {
  std::string file;
  bool file_right_to_left = false;
  std::string start_phrase;
  std::string end_phrase;
  bool keep_start = false;
  bool keep_end = false;
  bool case_sensitive = false;
  bool whole_text = false;
  std::string from_text = "1";
  std::string to_text = "32000";
};

// The windows the editor's commands open.
class TTermEditorHost {
 public:
  virtual ~TTermEditorHost() = default;
  // The term dialog with `text`; false when cancelled.
  virtual bool AskTerm(std::string& text) = 0;
  // The import dialog (its advanced parts only when `advanced`); false when cancelled.
  virtual bool AskImport(TImportDialogValues& values, bool advanced) = 0;
};

// How an import went.
struct TImportOutcome {
  bool ok = false;  // the bank holds what was imported (false: a failure was shown)
  size_t added = 0;
  size_t duplicates = 0;  // refused by a unique bank
  size_t cut = 0;         // cut to the maximum length
  bool full = false;      // stopped: the bank is full
  bool cancelled = false;
};

class TTermEditor {
 public:
  // Terms a row shows at most (characters).
  static constexpr size_t kRowLength = 255;

  explicit TTermEditor(TTermBankFile& bank);

  TTermBankFile& Bank() { return bank_; }
  bool RightToLeft() const { return bank_.Header().RightToLeft(); }
  // The bank's name as shown.
  std::string Name() const;
  size_t Count() const { return bank_.Count(); }
  // Each term's beginning as shown, in bank order.
  const std::vector<std::string>& Rows() const { return rows_; }
  bool Reload();

  // The commands. Each returns the row (from 1) to make current afterwards, or 0 when
  // nothing changed. `row` is the current row (0 for none).
  size_t Add(TTermEditorHost& host);
  size_t Edit(TTermEditorHost& host, size_t row);
  bool Delete(size_t row);
  // Adding and changing a term as typed (the term dialog's text, or the console's): a
  // character the bank cannot hold is refused; a term longer than a term's limit is cut
  // with a warning, or refused with the limit when `refuse_long`. The term's row (from 1)
  // afterwards, or 0 when nothing changed.
  size_t AddTyped(std::string_view typed, bool refuse_long);
  size_t ChangeTyped(size_t row, std::string_view typed, bool refuse_long);
  // The import through its dialog (simple or advanced).
  TImportOutcome Import(TTermEditorHost& host, bool advanced);

  // Adds the terms `next` gives (in the bank's byte form, reversed first when `reverse`)
  // at the end, under a progress window with a cancel button, writing the index once.
  // `percent` tells how far the source has come, `cuts` how many terms it cut. Shows the
  // summaries (duplicates left out, terms cut) once, at the end.
  TImportOutcome ImportTerms(const std::function<bool(std::string&)>& next,
                             const std::function<int()>& percent, bool reverse,
                             const std::function<size_t()>& cuts);

 private:
  std::optional<std::string> StoredTyped(std::string_view typed, bool refuse_long);

  TTermBankFile& bank_;
  std::vector<std::string> rows_;
};

}  // namespace orv
