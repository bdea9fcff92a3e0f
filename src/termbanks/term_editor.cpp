#include "termbanks/term_editor.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "platform/files.h"
#include "termbanks/bank_texts.h"
#include "text/cp1256.h"
#include "text/digits.h"
#include "text/text_helpers.h"
#include "ui/messages.h"

namespace orv {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// A whole number typed in a box (blanks around it allowed).
std::optional<long long> WholeNumber(std::string_view typed) {
  const std::string ascii = AsciiDigits(typed);
  std::string_view text = ascii;
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string TermFromTyped(std::string_view utf8, bool right_to_left) {
  std::string line;
  line.reserve(utf8.size());
  for (char c : utf8) {
    if (c != '\r' && c != '\n') line.push_back(c);
  }
  const std::string ansi = Utf8ToCp1256(line);
  return right_to_left ? EncodeServerText(true, ansi) : ansi;
}

std::string TermToDisplay(std::string_view stored, bool right_to_left) {
  return Cp1256ToUtf8(right_to_left ? DecodeServerText(true, stored) : std::string(stored));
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
    if (stop + 1 < text.size() && text[stop] == '\r' && text[stop + 1] == '\n') ++at;
    while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
    std::string term = TermFromTyped(line, right_to_left);
    if (term.size() < std::max<size_t>(min_length, 1)) continue;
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
  std::string term = TermFromTyped(text, RightToLeft());
  if (CutTerm(term, kMaxTermLength, RightToLeft())) {
    ShowMessageDlg(bank_text::TermsCut(1), TMsgDlgType::mtWarning, mbOK);
  }
  size_t index = 0;
  const bool added = bank_.AddTerm(term, bank_.Count() + 1, true, &index);
  Reload();
  return added ? index : 0;
}

size_t TTermEditor::Edit(TTermEditorHost& host, size_t row) {
  if (bank_.Count() == 0 || row == 0 || row > bank_.Count()) return Add(host);
  auto stored = bank_.ReadTerm(row);
  if (!stored) return 0;
  std::string text = TermToDisplay(*stored, RightToLeft());
  if (!host.AskTerm(text)) return 0;
  std::string term = TermFromTyped(text, RightToLeft());
  if (CutTerm(term, kMaxTermLength, RightToLeft())) {
    ShowMessageDlg(bank_text::TermsCut(1), TMsgDlgType::mtWarning, mbOK);
  }
  size_t index = 0;
  const bool changed = bank_.ChangeTerm(row, term, &index);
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
    outcome.ok = true;
    outcome.cancelled = true;
    return outcome;
  }
  if (!platform::FileExists(v.file)) {
    ShowError(bank_text::kImportFileMissing);
    return outcome;
  }
  const auto from = WholeNumber(v.from_text);
  const auto to = WholeNumber(v.to_text);
  if (!to || *to < 1) {
    ShowError(bank_text::kMaxLengthNumber);
    return outcome;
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
  params.min_length = static_cast<size_t>(std::max<long long>(from.value_or(1), 1));
  params.max_length = static_cast<size_t>(std::min<long long>(*to, kMaxTermLength));
  TTextReader reader;
  if (!reader.Prepare(params)) return outcome;
  return ImportTerms(
      [&](std::string& term) { return reader.Next(term); },
      [&] { return static_cast<int>(reader.Position() * 100 / (reader.Size() + 1)); },
      params.DirectionsDiffer(), [&] { return reader.Cuts(); });
}

TImportOutcome TTermEditor::ImportTerms(const std::function<bool(std::string&)>& next,
                                        const std::function<int()>& percent, bool reverse,
                                        const std::function<size_t()>& cuts) {
  TImportOutcome outcome;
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
    if (!next(term)) break;
    progress->SetPosition(percent());
    if (bank_.Count() >= kMaxBankTerms) {
      outcome.full = true;
      break;
    }
    if (reverse) std::reverse(term.begin(), term.end());
    bool duplicate = false;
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
  if (!failed && bank_.StagedCount() > 0 && !bank_.Commit()) failed = true;
  Reload();
  if (failed) {
    outcome.added = 0;
    return outcome;
  }
  outcome.cut = cuts ? cuts() : 0;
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
