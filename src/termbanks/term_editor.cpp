/*
 * Moves terms between what the administrator types (UTF-8) and what the bank stores: code page
 * 1256, further encoded to the server form in a right-to-left bank. It also checks text files and
 * length limits before an import. TTermEditor works over an open TTermBankFile and keeps one
 * display row per term, rebuilding rows_ with Reload after each change. Add, Edit and Import ask
 * the host for input, then call AddTyped, ChangeTyped or ImportTerms. ImportTerms stages each term
 * and commits them all as one change at the end.
 */
#include "termbanks/term_editor.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "platform/files.h"
#include "platform/interrupt.h"
#include "termbanks/bank_texts.h"
#include "text/cp1256.h"
#include "text/digits.h"
#include "text/storable.h"
#include "text/text_helpers.h"
#include "ui/messages.h"

namespace orv {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// A whole number typed in a box (blanks around it allowed).
std::optional<long long> WholeNumber(std::string_view typed) {
  // Blanks around the number are allowed, but from_chars takes no sign other than '-', so "+5" is
  // refused.
  const std::string ascii = AsciiDigits(typed);
  std::string_view text = ascii;
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Empty text, trailing characters such as "12a", and numbers beyond long long (out-of-range
  // error) all give nullopt.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string TermFromTyped(std::string_view utf8, bool right_to_left) {
  std::string line;
  line.reserve(utf8.size());
  for (char c : utf8) {
    // Line breaks are dropped anywhere in the text, so a pasted "a\r\nb" becomes the single term
    // "ab".
    if (c != '\r' && c != '\n') line.push_back(c);
  }
  const std::string ansi = Utf8ToCp1256(line);
  // Only a right-to-left bank stores the server form; a left-to-right bank keeps the code page
  // 1256 bytes.
  return right_to_left ? EncodeServerText(true, ansi) : ansi;
}

std::string TermToDisplay(std::string_view stored, bool right_to_left) {
  return Cp1256ToUtf8(right_to_left ? DecodeServerText(true, stored) : std::string(stored));
}

std::string TermProblem(std::string_view utf8, bool right_to_left) {
  const TTextForm form = right_to_left ? TTextForm::kServer : TTextForm::kCodePage;
  // The check uses the form the bank stores, so a character one form has and the other lacks is
  // refused only for the bank that cannot hold it.
  if (auto c = UnstorableCharacter(utf8, form)) {
    return "حرف «" + *c + "» در عبارتهاي اين بانک قابل ذخيره نيست.";
  }
  return {};
}

std::optional<std::string> ImportTextAsUtf8(std::string_view bytes, TImportEncoding encoding,
                                            bool right_to_left) {
  // Shows the line holding byte `at` of `text`, then yields nullopt so each refusal returns
  // directly.
  auto refuse = [&](std::string_view text, size_t at, std::string_view why) {
    ShowError(bank_text::TextLineProblem(LineNumberAt(text, at), why));
    return std::nullopt;
  };
  if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    return refuse(bytes, nul, bank_text::kTextHoldsNul);
  }
  std::string text;
  if (encoding == TImportEncoding::kCp1256) {
    text = Cp1256ToUtf8(bytes);
  } else {
    // A UTF-8 byte order mark is skipped before validation, so it neither counts as text nor
    // shifts line numbers.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (auto at = InvalidUtf8At(bytes)) {
      return refuse(bytes, *at, bank_text::kTextNotUtf8);
    }
    text.assign(bytes);
  }
  const TTextForm form = right_to_left ? TTextForm::kServer : TTextForm::kCodePage;
  size_t line_start = 0;
  // Every line is checked before anything is imported, so one unstorable character refuses the
  // whole file. CR and LF each end a line, which makes a CRLF count as two, with an empty line
  // between.
  while (line_start < text.size()) {
    size_t line_end = text.find_first_of("\r\n", line_start);
    if (line_end == std::string::npos) line_end = text.size();
    const std::string_view line(text.data() + line_start, line_end - line_start);
    if (auto c = UnstorableCharacter(line, form)) {
      return refuse(text, line_start, "حرف «" + *c + "» در عبارتهاي اين بانک قابل ذخيره نيست.");
    }
    line_start = line_end + 1;
  }
  return text;
}

std::optional<std::pair<size_t, size_t>> CheckImportLengths(std::string_view from,
                                                            std::string_view to) {
  const auto low = WholeNumber(from);
  if (!low || *low < 1 || *low > static_cast<long long>(kMaxTermLength)) {
    ShowError(bank_text::kMinLengthNumber);
    return std::nullopt;
  }
  const auto high = WholeNumber(to);
  if (!high || *high < 1 || *high > static_cast<long long>(kMaxTermLength)) {
    ShowError(bank_text::kMaxLengthNumber);
    return std::nullopt;
  }
  // Both numbers must lie in 1 to kMaxTermLength, and "5" to "3" is refused as an inverted range.
  if (*low > *high) {
    ShowError(bank_text::kLengthRange);
    return std::nullopt;
  }
  return std::pair{static_cast<size_t>(*low), static_cast<size_t>(*high)};
}

std::vector<std::string> TermsFromUtf8Lines(std::string_view text, bool right_to_left,
                                            size_t min_length, size_t max_length, size_t* cuts) {
  std::vector<std::string> terms;
  size_t at = 0;
  while (at < text.size()) {
    size_t stop = at;
    while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n') ++stop;
    std::string_view line = text.substr(at, stop - at);
    at = stop + 1;
    // CRLF counts as one break here, while a lone CR or LF each end a line.
    if (stop + 1 < text.size() && text[stop] == '\r' && text[stop + 1] == '\n') ++at;
    while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
    std::string term = TermFromTyped(line, right_to_left);
    // The length is measured on the stored bytes, after encoding, not on the typed characters.
    // Raising min_length to 1 always drops empty and all-blank lines.
    if (term.size() < std::max<size_t>(min_length, 1)) continue;
    // A cut is counted only when the caller passes a counter; the cut term is still kept.
    if (CutTerm(term, max_length, right_to_left) && cuts) ++*cuts;
    terms.push_back(std::move(term));
  }
  return terms;
}

TTermEditor::TTermEditor(TTermBankFile& bank) : bank_(bank) { Reload(); }

std::string TTermEditor::Name() const {
  return Cp1256ToUtf8(StoredNameToDisplay(bank_.Header().name));
}

bool TTermEditor::Reload() {
  rows_.clear();
  // On a failed read rows_ stays empty and false is returned, so the editor shows no rows.
  auto previews = bank_.ReadPreviews(kRowLength);
  if (!previews) return false;
  rows_.reserve(previews->size());
  for (const std::string& p : *previews) rows_.push_back(TermToDisplay(p, RightToLeft()));
  return true;
}

size_t TTermEditor::Add(TTermEditorHost& host) {
  if (bank_.Count() >= kMaxBankTerms) {
    ShowError(bank_text::kBankFull);
    return 0;
  }
  std::string text;
  if (!host.AskTerm(text)) return 0;
  return AddTyped(text, false);
}

size_t TTermEditor::Edit(TTermEditorHost& host, size_t row) {
  // Rows count from 1. Row 0, a row past the end, or an empty bank turns the edit into an add.
  if (bank_.Count() == 0 || row == 0 || row > bank_.Count()) return Add(host);
  auto stored = bank_.ReadTerm(row);
  if (!stored) return 0;
  std::string text = TermToDisplay(*stored, RightToLeft());
  if (!host.AskTerm(text)) return 0;
  return ChangeTyped(row, text, false);
}

std::optional<std::string> TTermEditor::StoredTyped(std::string_view typed, bool refuse_long) {
  if (std::string problem = TermProblem(typed, RightToLeft()); !problem.empty()) {
    ShowError(problem);
    return std::nullopt;
  }
  std::string term = TermFromTyped(typed, RightToLeft());
  // With refuse_long, an over-long term is refused with its size. Otherwise CutTerm shortens it
  // and the administrator is warned.
  if (refuse_long && term.size() > kMaxTermLength) {
    ShowError(bank_text::TermTooLong(term.size()));
    return std::nullopt;
  }
  if (CutTerm(term, kMaxTermLength, RightToLeft())) {
    ShowMessageDlg(bank_text::TermsCut(1), TMsgDlgType::mtWarning, mbOK);
  }
  return term;
}

size_t TTermEditor::AddTyped(std::string_view typed, bool refuse_long) {
  if (bank_.Count() >= kMaxBankTerms) {
    ShowError(bank_text::kBankFull);
    return 0;
  }
  const std::optional<std::string> term = StoredTyped(typed, refuse_long);
  if (!term) return 0;
  size_t index = 0;
  // The new term is offered at position Count()+1. The index AddTerm reports is returned, or 0
  // when it failed, and the rows are read again either way.
  const bool added = bank_.AddTerm(*term, bank_.Count() + 1, true, &index);
  Reload();
  return added ? index : 0;
}

size_t TTermEditor::ChangeTyped(size_t row, std::string_view typed, bool refuse_long) {
  // Rows run from 1 to Count(); any other row changes nothing and returns 0.
  if (row == 0 || row > bank_.Count()) return 0;
  const std::optional<std::string> term = StoredTyped(typed, refuse_long);
  if (!term) return 0;
  size_t index = 0;
  const bool changed = bank_.ChangeTerm(row, *term, &index);
  Reload();
  return changed ? index : 0;
}

bool TTermEditor::Delete(size_t row) {
  if (row == 0 || row > bank_.Count()) return false;
  if (ShowMessageDlg(bank_text::kConfirmDeleteTerm, TMsgDlgType::mtConfirmation, mbYesNo) !=
      mrYes) {
    return false;
  }
  const bool deleted = bank_.DeleteTerm(row);
  Reload();
  return deleted;
}

TImportOutcome TTermEditor::Import(TTermEditorHost& host, bool advanced) {
  TImportOutcome outcome;
  if (bank_.Count() >= kMaxBankTerms) {
    ShowError(bank_text::kBankFull);
    return outcome;
  }
  TImportDialogValues v;
  if (!host.AskImport(v, advanced)) {
    // A cancelled dialog is not a failure, so ok is set along with cancelled.
    outcome.ok = true;
    outcome.cancelled = true;
    return outcome;
  }
  if (!platform::FileExists(v.file)) {
    ShowError(bank_text::kImportFileMissing);
    return outcome;
  }
  const auto lengths = CheckImportLengths(v.from_text, v.to_text);
  if (!lengths) return outcome;
  // The phrases are searched for as the file's bytes hold them: in code page 1256, whole.
  if (advanced) {
    for (const auto& [what, phrase] :
         {std::pair{"عبارت شروع", &v.start_phrase}, std::pair{"عبارت خاتمه", &v.end_phrase}}) {
      const std::string problem =
          StorableProblem(what, *phrase, TTextForm::kCodePage, kImportPhraseLength);
      if (!problem.empty()) {
        ShowError(problem);
        return outcome;
      }
    }
  }
  TTextImportParams params;
  params.file = v.file;
  params.file_right_to_left = v.file_right_to_left;
  params.bank_right_to_left = RightToLeft();
  if (advanced) {
    params.start_phrase = Utf8ToCp1256(v.start_phrase);
    params.end_phrase = Utf8ToCp1256(v.end_phrase);
    params.keep_start = v.keep_start;
    params.keep_end = v.keep_end;
    params.case_sensitive = v.case_sensitive;
    params.whole_text = v.whole_text;
  }
  params.min_length = lengths->first;
  params.max_length = lengths->second;
  TTextReader reader;
  if (!reader.Prepare(params)) return outcome;
  // Progress is Position*100/(Size+1); the +1 avoids dividing by zero for an empty file and keeps
  // the value under 100. For example, Size 999 and Position 500 give 50.
  return ImportTerms(
      [&](std::string& term) { return reader.Next(term); },
      [&] { return static_cast<int>(reader.Position() * 100 / (reader.Size() + 1)); },
      params.DirectionsDiffer(), [&] { return reader.Cuts(); });
}

TImportOutcome TTermEditor::ImportTerms(const std::function<bool(std::string&)>& next,
                                        const std::function<int()>& percent, bool reverse,
                                        const std::function<size_t()>& cuts) {
  TImportOutcome outcome;
  // Ctrl+C stops the reading; the terms read so far are then written as one change, which
  // a late Ctrl+C does not cut short.
  platform::TInterruptScope interrupts;
  std::unique_ptr<TProgress> progress = UserInterface().CreateProgress();
  progress->ShowProgress(bank_text::kImporting, true);
  std::string term;
  bool failed = false;
  while (true) {
    progress->ProcessEvents();
    if (!progress->Running()) {
      outcome.cancelled = true;
      break;
    }
    // The reader reports the end of its terms by returning false.
    if (!next(term)) break;
    progress->SetPosition(percent());
    // The bank's limit is checked before each term, so terms past it are never staged.
    if (bank_.Count() >= kMaxBankTerms) {
      outcome.full = true;
      break;
    }
    // When the file's direction differs from the bank's, the term's bytes are reversed.
    if (reverse) std::reverse(term.begin(), term.end());
    bool duplicate = false;
    // A duplicate is counted and skipped without stopping the import; any other refusal ends the
    // loop.
    if (!bank_.Stage(term, bank_.Count() + 1, nullptr, &duplicate)) {
      if (duplicate) {
        ++outcome.duplicates;
        continue;
      }
      failed = true;  // shown; the bank holds what its files hold
      break;
    }
    ++outcome.added;
  }
  progress->Close();
  // Staged terms are committed once, and only when nothing failed and something was staged; a
  // failed commit counts as a failure.
  if (!failed && bank_.StagedCount() > 0 && !bank_.Commit()) failed = true;
  Reload();
  if (failed) {
    // After a failure nothing counts as added, and no summary messages are shown.
    outcome.added = 0;
    return outcome;
  }
  // Cuts are read only after reading has finished, so terms cut by the last read are included.
  outcome.cut = cuts ? cuts() : 0;
  if (outcome.cancelled) {
    ShowMessageDlg(bank_text::ImportStopped(outcome.added), TMsgDlgType::mtInformation, mbOK);
  }
  if (outcome.full) ShowError(bank_text::kBankFull);
  if (outcome.duplicates > 0) {
    ShowMessageDlg(bank_text::DuplicatesSkipped(outcome.duplicates), TMsgDlgType::mtWarning, mbOK);
  }
  if (outcome.cut > 0) {
    ShowMessageDlg(bank_text::TermsCut(outcome.cut), TMsgDlgType::mtWarning, mbOK);
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace orv
