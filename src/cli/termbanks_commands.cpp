// orvane-cli: term banks and word lists. The commands run the workflows of the windows: the
// definition and name dialogs are answered from the command line, the questions by the
// terminal or --yes.
#include <cstdio>
#include <optional>

#include "cli/cli.h"
#include "platform/files.h"
#include "termbanks/bank_list.h"
#include "termbanks/bank_texts.h"
#include "termbanks/term_editor.h"
#include "termbanks/word_list.h"
#include "text/cp1256.h"
#include "text/text_helpers.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv::cli {
namespace {

// kMaxBankTerms as a long long, so it can serve as a bound for ParseNumber and NumberArg.
constexpr auto kMaxTerms = static_cast<long long>(kMaxBankTerms);

// The dialogs of the bank list, answered from the command line.
class TConsoleBankHost final : public TBankListHost {
 public:
  // The command fills these before calling Add, Rename or Redefine. An empty optional makes the
  // matching dialog answer as cancelled.
  std::optional<TBankDefinition> definition;
  std::optional<TBankNames> names;

  // Copies the prepared definition into the dialog's result and reports success only if
  // ValidateBankDefinition finds no bad field. An invalid definition therefore reaches the list as
  // a cancelled dialog.
  bool AskDefinition(TBankDefinition& d, bool editing) override {
    if (!definition) return false;
    d = *definition;
    return ValidateBankDefinition(d, editing) == TDefinitionField::kNone;
  }
  // Uses the same scheme for names: the prepared names are copied in and accepted only if
  // ValidateBankNames passes.
  bool AskNames(TBankNames& n) override {
    if (!names) return false;
    n = *names;
    return ValidateBankNames(n);
  }
  // There is no terms window on the console, so showing terms does nothing.
  void ShowTerms(TTermEditor&) override {}
};

// The "length" key carries the row's precision, which is the comparison length.
QJsonObject RowJson(const TBankRow& r) {
  QJsonObject o;
  o["id"] = r.id;
  o["name"] = Q(r.NameText());
  o["right_to_left"] = r.right_to_left;
  o["method"] = r.EvalType();
  o["method_name"] = Q(r.EvalTypeName());
  o["separator"] = Q(r.SeparatorText());
  o["unique"] = r.unique;
  o["sorted"] = r.sorted;
  o["count"] = r.count;
  o["length"] = r.precision;
  return o;
}

// The server's term bank list, read for the command (logged in first).
struct TBankSession {
  // host must stay declared before list, because list is built with a reference to host and
  // members are built in declaration order.
  TConsoleBankHost host;
  TWordBankList list{host};
};

TBankSession& Banks(TCliContext& context) {
  context.Login();
  // The session is kept by the context through Hold, and every command works on it through the
  // returned reference.
  TBankSession& s = context.Hold<TBankSession>();
  // A list that cannot be read from the server ends the command with kExitRefused.
  if (!s.list.Load()) EndCommand(kExitRefused);
  return s;
}

// The same, with the bank of the argument N current (a bank's number stays with it).
TBankSession& NamedBank(TCliContext& context) {
  TBankSession& s = Banks(context);
  const long long id = context.Number("N");
  // SelectBank makes the bank with this number current. N is limited to 1 through 9999 by its
  // NumberArg, so the uint16_t cast keeps the value.
  if (!s.list.SelectBank(static_cast<uint16_t>(id))) {
    context.Refuse("the server has no term bank " + std::to_string(id));
  }
  return s;
}

const TBankRow& CurrentRow(const TWordBankList& list) {
  // at() throws std::out_of_range if Current() does not index a row. Callers use this only after a
  // bank has been selected or added.
  return list.Rows().at(static_cast<size_t>(list.Current()));
}

int BanksList(TCliContext& context) {
  TBankSession& s = Banks(context);
  QJsonArray rows;
  for (const TBankRow& r : s.list.Rows()) {
    // In JSON mode the rows are gathered and printed once after the loop. In text mode each row
    // prints one tab-separated line as it is reached.
    if (context.options.json) {
      rows.append(RowJson(r));
    } else {
      std::printf("%u\t%s\t%s\t%s\t%s\t%s\t%u\n", r.id, r.NameText().c_str(),
                  r.DirectionText().c_str(), r.EvalTypeName().c_str(), r.SortedText().c_str(),
                  r.UniqueText().c_str(), r.count);
    }
  }
  if (context.options.json) PrintJson(QJsonObject{{"banks", rows}});
  return kExitDone;
}

int BanksShow(TCliContext& context) {
  TBankSession& s = NamedBank(context);
  // The row is copied, and the file values read below override its count and sorted state in the
  // JSON object.
  const TBankRow row = CurrentRow(s.list);
  QJsonObject o = RowJson(row);
  // WithBank returns false when the bank cannot be opened. The lambda records what the files hold,
  // so the output reflects the files rather than the list row.
  bool read = s.list.WithBank([&](TTermBankFile& bank) {
    uint64_t live = 0;
    // Bytes in use are the sum of the entries' lengths plus the text file's signature. For
    // example, entries of 10, 20 and 5 bytes give 35 + kBankTextSignatureSize.
    for (const TBankEntry& e : bank.Entries()) live += e.length;
    std::error_code ec;
    platform::File text = platform::File::OpenRead(bank.TextPath(), ec);
    // A text file that cannot be opened gives size -1, and that value is printed as the byte
    // count.
    const long long size = text.IsOpen() ? text.Size(ec) : -1;
    o["count"] = static_cast<qint64>(bank.Count());
    o["sorted"] = bank.Header().sorted != 0;
    o["index_file"] = Q(bank.IndexPath());
    o["text_file"] = Q(bank.TextPath());
    o["text_bytes"] = static_cast<qint64>(size);
    o["live_text_bytes"] = static_cast<qint64>(live + kBankTextSignatureSize);
  });
  if (!read) return kExitRefused;
  if (context.options.json) {
    PrintJson(o);
    return kExitDone;
  }
  // The text output reads the values back from the JSON object, so both forms show the same
  // numbers. The state is printed in Persian as sorted or unsorted.
  std::printf(
      "Bank:              %d\nName:              %s\nDirection:         %s\n"
      "Comparison:        %s\nComparison length: %d\nRepeats:           %s\n"
      "State:             %s\nTerms:             %lld\nIndex file:        %s\n"
      "Text file:         %s (%lld bytes, %lld in use)\n",
      o["id"].toInt(), row.NameText().c_str(), row.DirectionText().c_str(),
      row.EvalTypeName().c_str(), row.precision, row.UniqueText().c_str(),
      o["sorted"].toBool() ? "مرتب شده" : "مرتب نشده", o["count"].toInteger(),
      o["index_file"].toString().toUtf8().constData(),
      o["text_file"].toString().toUtf8().constData(), o["text_bytes"].toInteger(),
      o["live_text_bytes"].toInteger());
  return kExitDone;
}

int BanksAdd(TCliContext& context) {
  const TCliOptions& options = context.options;
  TBankSession& s = Banks(context);
  TBankDefinition d;
  // The id and length texts go in unparsed, as the dialog's fields would hold them.
  // AskDefinition's validation judges them, so the "0" default for a missing --length cannot pass
  // its 10-to-250 range.
  d.id_text = options.Value("id").value_or("");
  // A name holding Persian letters becomes the Persian name; any other becomes the Latin name, and
  // the other field stays empty.
  const std::string name = options.Value("name").value_or("");
  (HoldsPersianLetters(name) ? d.persian_name : d.latin_name) = name;
  long long method = 0;
  // Without --method the method stays 0. A given value outside 0 through 4 is a usage error.
  if (auto m = options.Value("method"); m && !ParseNumber(*m, 0, 4, method)) {
    context.UsageError("--method takes 0 to 4");
  }
  d.method = static_cast<int>(method);
  // The separator is taken only for the two methods that use one; for the others it keeps its
  // default.
  if (d.method == kMethodLettersSeparated || d.method == kMethodWordsSeparated) {
    d.separator = options.Value("separator").value_or("");
  }
  d.precision_text = options.Value("length").value_or("0");
  d.unique = options.Has("unique");
  d.right_to_left = options.Has("rtl");
  // The definition must be set before Add, because Add obtains it by asking the host.
  s.host.definition = d;
  if (!s.list.Add()) return kExitRefused;
  if (options.json) {
    // The summary shows the list's current row as it stands after Add.
    PrintJson(RowJson(CurrentRow(s.list)));
  } else {
    std::printf("term bank %u added\n", CurrentRow(s.list).id);
  }
  return kExitDone;
}

int BanksRename(TCliContext& context) {
  TBankSession& s = NamedBank(context);
  const std::string& name = context.Arg("TEXT");
  // The same rule as for a bank's name decides which of the two name fields receives the text.
  TBankNames names;
  (HoldsPersianLetters(name) ? names.persian_name : names.latin_name) = name;
  s.host.names = names;
  return s.list.Rename() ? kExitDone : kExitRefused;
}

int BanksDelete(TCliContext& context) {
  TBankSession& s = NamedBank(context);
  return s.list.Delete() ? kExitDone : kExitRefused;
}

int BanksExport(TCliContext& context) {
  // A FILE of "-" means standard output.
  const std::string& path = context.Arg("FILE");
  // Standard output holds either the terms or the JSON document.
  if (path == "-" && context.options.json) context.UsageError("--json and FILE - both write standard output");
  TBankSession& s = NamedBank(context);
  size_t count = 0;
  bool written = false;
  s.list.WithBank([&](TTermBankFile& bank) {
    // Never over a file of this bank (or of any other in its folder).
    if (path != "-" && !context.OutputAllowed(path, {bank.IndexPath(), bank.TextPath()},
                                              {platform::DirName(bank.IndexPath())})) {
      // Returning here leaves written false, so the command exits with kExitRefused without
      // touching the file.
      return;
    }
    std::string text;
    // Terms are converted to their display form according to the bank's direction before they are
    // written.
    const bool rtl = bank.Header().RightToLeft();
    // Term positions run from 1 through Count().
    for (size_t i = 1; i <= bank.Count(); ++i) {
      auto term = bank.ReadTerm(i);
      // The whole text is built before anything is written, so one unreadable term stops the
      // export with nothing written.
      if (!term) return;
      text += TermToDisplay(*term, rtl);
      text += '\n';
    }
    std::error_code ec;
    if (path == "-") {
      std::fwrite(text.data(), 1, text.size(), stdout);
    } else if (!platform::WriteFileAtomically(path, text.data(), text.size(), ec)) {
      ShowError(IOErrorText(ec, TFileAction::kWriting, path));
      return;
    }
    // count is set only after a successful write, together with written.
    count = bank.Count();
    written = true;
  });
  if (!written) return kExitRefused;
  // When the terms went to standard output, no summary follows, so that stream holds only the
  // terms.
  if (path == "-") return kExitDone;
  if (context.options.json) {
    PrintJson(QJsonObject{{"bank", CurrentRow(s.list).id},
                          {"terms", static_cast<qint64>(count)},
                          {"file", Q(path)}});
  } else {
    std::printf("%zu terms written to %s\n", count, path.c_str());
  }
  return kExitDone;
}

// The import dialog answered from the command line.
class TConsoleImportHost final : public TTermEditorHost {
 public:
  // Carries the import dialog's values, which were filled from the command line before the bank
  // was opened.
  explicit TConsoleImportHost(TImportDialogValues values) : values_(std::move(values)) {}
  // There is no dialog for typing a term here, so the request is answered as cancelled.
  bool AskTerm(std::string&) override { return false; }
  // Always hands back the prepared values and never cancels. The second parameter is ignored.
  bool AskImport(TImportDialogValues& values, bool) override {
    values = values_;
    return true;
  }

 private:
  TImportDialogValues values_;
};

// The options of the window's advanced import.
constexpr const char* kAdvancedImportOptions[] = {
    "start", "end", "keep-start", "keep-end", "case-sensitive", "whole-text", "file-rtl"};

// Prints the import's counts. The JSON form also reports whether the bank filled up and whether
// the import was cancelled.
void PrintImportOutcome(const TCliOptions& options, const TImportOutcome& outcome, uint16_t bank) {
  if (options.json) {
    PrintJson(QJsonObject{{"bank", bank},
                          {"added", static_cast<qint64>(outcome.added)},
                          {"duplicates", static_cast<qint64>(outcome.duplicates)},
                          {"cut", static_cast<qint64>(outcome.cut)},
                          {"full", outcome.full},
                          {"cancelled", outcome.cancelled}});
  } else {
    std::printf("%zu terms added, %zu duplicates left out, %zu cut\n", outcome.added,
                outcome.duplicates, outcome.cut);
  }
}

// The window's advanced import: the file's bytes as they are, the terms found between a
// start and an end phrase, a line each or the whole text between them as one.
int BanksImportAdvanced(TCliContext& context) {
  const TCliOptions& options = context.options;
  // The advanced import reads the bytes unconverted, so any encoding option is a usage error here.
  if (options.Has("encoding") || options.Has("raw")) {
    context.UsageError(
        "the phrase options take the file's bytes as they are: they have no --encoding or --raw");
  }
  TImportDialogValues values;
  values.file = context.Arg("FILE");
  values.file_right_to_left = options.Has("file-rtl");
  values.start_phrase = options.Value("start").value_or("");
  values.end_phrase = options.Value("end").value_or("");
  values.keep_start = options.Has("keep-start");
  values.keep_end = options.Has("keep-end");
  values.case_sensitive = options.Has("case-sensitive");
  values.whole_text = options.Has("whole-text");
  // The length bounds pass as text, as the dialog's fields hold them. They default to 1 and
  // kMaxTermLength.
  values.from_text = options.Value("from").value_or("1");
  values.to_text = options.Value("to").value_or(std::to_string(kMaxTermLength));
  // The bank is selected, which means logging in, only after the options have been checked.
  TBankSession& s = NamedBank(context);
  TImportOutcome outcome;
  s.list.WithBank([&](TTermBankFile& bank) {
    TTermEditor editor(bank);
    TConsoleImportHost host(values);
    // Import asks the host for the dialog's values, and the host hands back the ones prepared
    // above.
    outcome = editor.Import(host, true);
  });
  if (!outcome.ok) return kExitRefused;
  PrintImportOutcome(options, outcome, CurrentRow(s.list).id);
  // A bank that filled up, or an import that was cancelled, still prints its counts but exits with
  // kExitRefused.
  return outcome.full || outcome.cancelled ? kExitRefused : kExitDone;
}

int BanksImport(TCliContext& context) {
  const TCliOptions& options = context.options;
  // Any one of the advanced options switches the whole command to the phrase-based import.
  for (const char* option : kAdvancedImportOptions) {
    if (options.Has(option)) return BanksImportAdvanced(context);
  }
  const std::string encoding = options.Value("encoding").value_or("utf-8");
  if (encoding != "utf-8" && encoding != "cp1256") context.UsageError("--encoding is utf-8 or cp1256");
  // --raw conflicts only with an explicitly given --encoding. Without one, encoding holds its
  // utf-8 default, which raw mode never uses.
  if (options.Has("raw") && options.Value("encoding")) {
    context.UsageError("--raw takes the file's bytes as they are: it has no --encoding");
  }
  // The window's length range, with the window's own checks.
  const auto lengths =
      CheckImportLengths(options.Value("from").value_or("1"),
                         options.Value("to").value_or(std::to_string(kMaxTermLength)));
  // CheckImportLengths applies the window's checks to --from and --to and yields the pair
  // (minimum, maximum) only when both pass.
  if (!lengths) return kExitRefused;
  TBankSession& s = NamedBank(context);
  const std::string& path = context.Arg("FILE");
  std::error_code ec;
  // The file is read whole, up to kMaxImportFileSize. A read failure refuses the command with the
  // system's message.
  auto bytes = platform::ReadWholeFile(path, ec, kMaxImportFileSize);
  if (!bytes) context.Refuse("cannot read " + path + ": " + ec.message());
  TImportOutcome outcome;
  s.list.WithBank([&](TTermBankFile& bank) {
    TTermEditor editor(bank);
    // A full bank is refused before any term is read.
    if (bank.Count() >= kMaxBankTerms) {
      ShowError(bank_text::kBankFull);
      return;
    }
    const bool rtl = bank.Header().RightToLeft();
    const size_t min = lengths->first;
    const size_t max = lengths->second;
    // Raw mode hands the bytes to TTextReader unconverted. The file's direction and the bank's
    // direction are both taken from the bank.
    if (options.Has("raw")) {
      TTextImportParams params;
      params.file = path;
      params.file_right_to_left = params.bank_right_to_left = rtl;
      params.min_length = min;
      params.max_length = max;
      TTextReader reader;
      if (!reader.PrepareBytes(params, std::string(bytes->begin(), bytes->end()))) return;
      // ImportTerms pulls each term through the first function and progress through the second.
      // The third argument is false, and the last function reports the cut count. Progress is
      // position * 100 / (size + 1): the + 1 avoids dividing by zero on an empty file. For
      // example, position 50 of 99 bytes gives 50.
      outcome = editor.ImportTerms(
          [&](std::string& term) { return reader.Next(term); },
          [&] { return static_cast<int>(reader.Position() * 100 / (reader.Size() + 1)); }, false,
          [&] { return reader.Cuts(); });
      return;
    }
    // Nothing is stored of a file that cannot be read as given: not UTF-8 (or the code
    // page named), a NUL, a character the bank cannot hold.
    const std::optional<std::string> text = ImportTextAsUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
        encoding == "cp1256" ? TImportEncoding::kCp1256 : TImportEncoding::kUtf8, rtl);
    // An unconvertible file stores nothing, because the function returns before ImportTerms runs.
    if (!text) return;
    size_t cuts = 0;
    // TermsFromUtf8Lines splits the text into terms within the min-to-max byte range and counts,
    // in cuts, the terms it shortened.
    const std::vector<std::string> terms = TermsFromUtf8Lines(*text, rtl, min, max, &cuts);
    size_t next = 0;
    // The first function hands out the prepared terms in order. Progress is next * 100 / (count +
    // 1); for example, 3 of 3 terms gives 75, so it stays below 100.
    outcome = editor.ImportTerms(
        [&](std::string& term) {
          if (next >= terms.size()) return false;
          term = terms[next++];
          return true;
        },
        [&] { return static_cast<int>(next * 100 / (terms.size() + 1)); }, false,
        [&] { return cuts; });
  });
  if (!outcome.ok) return kExitRefused;
  PrintImportOutcome(options, outcome, CurrentRow(s.list).id);
  return outcome.full || outcome.cancelled ? kExitRefused : kExitDone;
}

// One function serves every confirmation-style list command. The template takes a bool-returning
// member of TWordBankList, such as Sort or Reverse, runs it on the named bank, and prints the
// current row afterwards.
template <bool (TWordBankList::*command)()>
int BankCommand(TCliContext& context) {
  TBankSession& s = NamedBank(context);
  if (!(s.list.*command)()) return kExitRefused;
  if (context.options.json) {
    PrintJson(RowJson(CurrentRow(s.list)));
  } else {
    const TBankRow& r = CurrentRow(s.list);
    std::printf("%u\t%s\t%s\t%s\t%u\n", r.id, r.NameText().c_str(), r.DirectionText().c_str(),
                r.SortedText().c_str(), r.count);
  }
  return kExitDone;
}

int BanksRedefine(TCliContext& context) {
  const TCliOptions& options = context.options;
  // Each pair of opposite options is a usage error when both members are given.
  if (options.Has("unique") && options.Has("not-unique")) {
    context.UsageError("--unique and --not-unique exclude each other");
  }
  if (options.Has("rtl") && options.Has("ltr")) {
    context.UsageError("--rtl and --ltr exclude each other");
  }
  // -1 marks a method that was not given, so the row's method is kept.
  long long method = -1;
  if (auto m = options.Value("method"); m && !ParseNumber(*m, 0, 4, method)) {
    context.UsageError("--method takes 0 to 4");
  }
  // The bank is selected only after the option checks pass.
  TBankSession& s = NamedBank(context);
  // The definition dialog as the window fills it from the row, with what was given changed.
  TBankDefinition d = DefinitionFromRow(CurrentRow(s.list));
  if (method >= 0) d.method = static_cast<int>(method);
  if (auto length = options.Value("length")) d.precision_text = *length;
  if (options.Has("unique")) d.unique = true;
  if (options.Has("not-unique")) d.unique = false;
  if (options.Has("rtl")) d.right_to_left = true;
  if (options.Has("ltr")) d.right_to_left = false;
  if (auto separator = options.Value("separator")) d.separator = *separator;
  // The dialog empties the separator of a method without one.
  if (d.method != kMethodLettersSeparated && d.method != kMethodWordsSeparated) d.separator.clear();
  // Redefine obtains this definition by asking the host, as Add does.
  s.host.definition = d;
  if (!s.list.Redefine()) return kExitRefused;
  if (options.json) {
    PrintJson(RowJson(CurrentRow(s.list)));
  } else {
    const TBankRow& r = CurrentRow(s.list);
    std::printf("%u\t%s\t%s\t%s\t%s\t%s\t%u\n", r.id, r.NameText().c_str(),
                r.DirectionText().c_str(), r.EvalTypeName().c_str(), r.SortedText().c_str(),
                r.UniqueText().c_str(), r.count);
  }
  return kExitDone;
}

QJsonObject TermJson(size_t position, const std::string& text) {
  return QJsonObject{{"position", static_cast<qint64>(position)}, {"text", Q(text)}};
}

// Terms as "position<TAB>text" lines, or under "terms" in the JSON document.
void PrintTerms(TCliContext& context, const TTermBankFile& bank,
                const std::vector<size_t>& positions, QJsonObject document) {
  QJsonArray terms;
  const bool rtl = bank.Header().RightToLeft();
  // Positions are 1-based. An unreadable term ends the command; in text mode the lines already
  // printed stay on the output.
  for (size_t i : positions) {
    auto term = bank.ReadTerm(i);
    if (!term) EndCommand(kExitRefused);
    const std::string text = TermToDisplay(*term, rtl);
    if (context.options.json) {
      terms.append(TermJson(i, text));
    } else {
      std::printf("%zu\t%s\n", i, text.c_str());
    }
  }
  // The JSON document is printed once, after every term has been read, so an unreadable term
  // produces no partial JSON.
  if (context.options.json) {
    document["terms"] = terms;
    PrintJson(document);
  }
}

int BanksTerms(TCliContext& context) {
  const TCliOptions& options = context.options;
  // The defaults start at the first term and allow kMaxTerms of them, which lists the whole bank.
  long long from = 1, count = kMaxTerms;
  if (auto f = options.Value("from"); f && !ParseNumber(*f, 1, kMaxTerms, from)) {
    context.UsageError("--from takes a position from 1 to " + std::to_string(kMaxTerms));
  }
  if (auto c = options.Value("count"); c && !ParseNumber(*c, 1, kMaxTerms, count)) {
    context.UsageError("--count takes 1 to " + std::to_string(kMaxTerms));
  }
  TBankSession& s = NamedBank(context);
  bool read = s.list.WithBank([&](TTermBankFile& bank) {
    std::vector<size_t> positions;
    // The list stops at the bank's end or after count positions. For example, from 5 and count 3
    // on a 6-term bank gives positions 5 and 6.
    for (size_t i = static_cast<size_t>(from);
         i <= bank.Count() && positions.size() < static_cast<size_t>(count); ++i) {
      positions.push_back(i);
    }
    // The JSON document carries the bank number from N and the bank's total term count, not the
    // number listed.
    PrintTerms(context, bank, positions,
               QJsonObject{{"bank", static_cast<int>(context.Number("N"))},
                           {"count", static_cast<qint64>(bank.Count())}});
  });
  return read ? kExitDone : kExitRefused;
}

// The term a command names: by its position K (the terms after a deleted one move up, and a
// change in a sorted bank may move the term), or by --term TEXT, its text as the bank
// holds it (which stays with the term). One that is not there, or a text two terms share,
// ends the command.
size_t NamedTerm(TCliContext& context, TTermBankFile& bank) {
  if (context.Has("K")) {
    // K's NumberArg already enforces at least 1, so only the upper bound is checked against the
    // bank. For example, K 7 on a 6-term bank is refused.
    const auto k = static_cast<size_t>(context.Number("K"));
    if (k > bank.Count()) {
      context.Refuse("term bank " + std::to_string(context.Number("N")) + " has no term " +
                     std::to_string(k) + " (it holds " + std::to_string(bank.Count()) + ")");
    }
    return k;
  }
  const std::string typed = context.options.Value("term").value_or("");
  // The typed text is converted to the stored form for the bank's direction and then compared byte
  // for byte with each stored term.
  const std::string stored = TermFromTyped(typed, bank.Header().RightToLeft());
  size_t found = 0;
  // The whole bank is scanned even after a match, because a second equal term has to be found in
  // order to refuse the ambiguity.
  for (size_t i = 1; i <= bank.Count(); ++i) {
    auto term = bank.ReadTerm(i);
    if (!term) EndCommand(kExitRefused);
    if (*term != stored) continue;
    if (found) {
      context.Refuse("two terms read '" + typed + "' (" + std::to_string(found) + " and " +
                     std::to_string(i) + "): give its position");
    }
    found = i;
  }
  if (!found) {
    context.Refuse("term bank " + std::to_string(context.Number("N")) + " has no term '" +
                   typed + "'");
  }
  return found;
}

// "banks term N add|change|delete": the terms editor's commands on one term.
int BanksTerm(TCliContext& context) {
  TBankSession& s = NamedBank(context);
  size_t position = 0;
  size_t count = 0;
  bool done = false;
  // deleting is taken before the lambda because the output after it depends on which form was
  // used.
  const bool deleting = context.Took("delete");
  bool read = s.list.WithBank([&](TTermBankFile& bank) {
    TTermEditor editor(bank);
    if (context.Took("add")) {
      // AddTyped returns the position the new term took, which in a sorted bank depends on its
      // comparison. A return of 0 means the term was refused.
      position = editor.AddTyped(context.Arg("TEXT"), true);
      done = position != 0;
    } else if (context.Took("change")) {
      // The term is named first, so a missing or ambiguous one ends the command before any change.
      // ChangeTyped returns the term's new position, or 0 if refused.
      position = editor.ChangeTyped(NamedTerm(context, bank), context.Arg("TEXT"), true);
      done = position != 0;
    } else {
      position = NamedTerm(context, bank);
      // A delete reports the position it named, and Delete's result alone decides success.
      done = editor.Delete(position);
    }
    // count holds the number of terms after the change.
    count = bank.Count();
  });
  if (!read || !done) return kExitRefused;
  const int bank_id = static_cast<int>(context.Number("N"));
  if (context.options.json) {
    // The JSON key is "deleted" for a delete and "position" for an add or change, and either one
    // holds the position.
    PrintJson(QJsonObject{{"bank", bank_id},
                          {deleting ? "deleted" : "position", static_cast<qint64>(position)},
                          {"count", static_cast<qint64>(count)}});
  } else if (deleting) {
    std::printf("deleted term %zu of term bank %d (%zu left)\n", position, bank_id, count);
  } else {
    std::printf("term %zu of term bank %d (%zu terms)\n", position, bank_id, count);
  }
  return kExitDone;
}

int BanksFind(TCliContext& context) {
  TBankSession& s = NamedBank(context);
  std::vector<size_t> found;
  bool searched = false;
  bool read = s.list.WithBank([&](TTermBankFile& bank) {
    const std::string& typed = context.Arg("TEXT");
    // A text the bank cannot hold is reported, and searched stays false, so the command exits with
    // kExitRefused.
    if (std::string problem = TermProblem(typed, bank.Header().RightToLeft()); !problem.empty()) {
      ShowError(problem);
      return;
    }
    // FindTerms matches by the bank's own comparison over its comparison length, not by exact
    // text. An empty optional means the search itself failed.
    auto positions = bank.FindTerms(TermFromTyped(typed, bank.Header().RightToLeft()));
    if (!positions) return;
    searched = true;
    found = *positions;
    // No match prints nothing here. The refusal after the lambda then reports it and ends the
    // command with exit 1.
    if (found.empty()) return;
    PrintTerms(context, bank, found,
               QJsonObject{{"bank", static_cast<int>(context.Number("N"))},
                           {"count", static_cast<qint64>(bank.Count())}});
  });
  if (!read || !searched) return kExitRefused;
  if (found.empty()) {
    context.Refuse("term bank " + std::to_string(context.Number("N")) + " has no term equal to '" +
                   context.Arg("TEXT") + "'");
  }
  return kExitDone;
}

// ---- word lists ----

std::optional<uint16_t> ListKind(const std::string& text) {
  // KIND accepts the names or their digits. Anything else yields nullopt, but ChoiceArg admits
  // only these four, so the callers' dereference always finds a value.
  if (text == "articles" || text == "0") return kArticlesList;
  if (text == "low-value" || text == "1") return kLowValueList;
  return std::nullopt;
}

void PrintWords(const TCliOptions& options, const TWordListEditor& editor) {
  if (options.json) {
    QJsonArray words;
    // Words are printed in their display form, one per line, or as a JSON array together with the
    // list's kind.
    for (size_t i = 0; i < editor.Words().size(); ++i) words.append(Q(editor.DisplayWord(i)));
    PrintJson(QJsonObject{{"kind", editor.Kind()}, {"words", words}});
    return;
  }
  for (size_t i = 0; i < editor.Words().size(); ++i) {
    std::printf("%s\n", editor.DisplayWord(i).c_str());
  }
}

std::string StoredFromArgument(const std::string& word) {
  // A word holding Persian letters fills the first slot of StoredWord; any other fills the second.
  return HoldsPersianLetters(word) ? StoredWord(word, "") : StoredWord("", word);
}

int WordsList(TCliContext& context) {
  const uint16_t kind = *ListKind(context.Arg("KIND"));
  context.Login();
  TWordListEditor editor(kind);
  if (!editor.Load()) return kExitRefused;
  PrintWords(context.options, editor);
  return kExitDone;
}

// Adds or removes every word given; nothing is saved unless each of them can be.
int WordsChange(TCliContext& context, bool add) {
  const uint16_t kind = *ListKind(context.Arg("KIND"));
  context.Login();
  TWordListEditor editor(kind);
  if (!editor.Load()) return kExitRefused;
  bool all = true;
  for (const std::string& word : context.Words("WORD")) {
    const std::string stored = StoredFromArgument(word);
    const std::string problem = HoldsPersianLetters(word) ? WordProblem(word, "") : WordProblem("", word);
    // A stored form that is empty or is just "~" counts as no word given.
    if (stored.empty() || stored == "~") {
      ShowError(bank_text::kWordMissing);
      all = false;
    } else if (add && !problem.empty()) {
      ShowError(problem);
      all = false;
    } else if (add) {
      // Insert is called before all is tested, so the remaining words are still tried and their
      // errors shown after one failure. A negative result marks a failure.
      all = editor.Insert(stored) >= 0 && all;
    } else if (const int row = editor.Find(stored); row >= 0) {
      editor.Erase(row);
    } else {
      ShowError(std::string(bank_text::kWordNotListed) + ": " + word);
      all = false;
    }
  }
  // Any failure skips the save, so the loaded list on the server stays as it was.
  if (!all || !editor.Save()) return kExitRefused;
  PrintWords(context.options, editor);
  return kExitDone;
}

int WordsAdd(TCliContext& context) { return WordsChange(context, true); }
int WordsRemove(TCliContext& context) { return WordsChange(context, false); }

}  // namespace

std::vector<TCliCommand> TermBankCommands() {
  // Bank numbers run from 1 to 9999, the same range that banks add accepts for --id.
  const TCliArg bank = NumberArg("N", 1, 9999, "a term bank's number (stays with the bank)");
  const TCliForm on_bank{{ServerArg(), bank}};
  const TCliArg position =
      NumberArg("K", 1, kMaxTerms,
                "a term's position in the bank, from 1 (the terms after a deleted one move up, "
                "and a change in a sorted bank may move the term; --term TERM names it by its "
                "text instead)");
  const TCliArg term_text = TextArg("TEXT", "the term's text as typed");
  // The choice admits the digit forms beside the names, and ListKind maps both forms to the same
  // list.
  const TCliArg kind = ChoiceArg("KIND", {"articles", "low-value", "0", "1"},
                                 "the word list: 'articles' (list 0) or 'low-value' (list 1)");
  const TCliArg word = Repeated(TextArg(
      "WORD", "a word; one in Persian script is kept as a Persian word, any other as a Latin one"));
  // The five forms of "banks term" choose the action by its word. A change or delete names its
  // term either by K or by the --term option.
  return {
      {.name = "banks list",
       .forms = {{{ServerArg()}}},
       .summary = "List the server's term banks: number, name, direction of the terms, "
                  "comparison, state (sorted or not), repeats (allowed or not) and number of "
                  "terms.",
       .run = BanksList},
      {.name = "banks show",
       .forms = {on_bank},
       .summary = "Show one term bank's definition as its files hold it, its number of terms and "
                  "how much of its text file its terms use.",
       .run = BanksShow,
       .traits = kTakesHold},
      {.name = "banks add",
       .forms = {{{ServerArg()}, {"id", "name", "length"}}},
       .summary = "Define a new term bank (numbered 1 to 9999). A name in Persian script is kept "
                  "as a Persian name, any other as a Latin name.",
       .options = {{"id", "N", "the bank's number (1 to 9999)"},
                   {"name", "TEXT", "the bank's name"},
                   {"method", "M",
                    "comparison: 0 plain, 1 letter by letter, 2 word by word, 3 and 4 the same "
                    "with a separator (default 0)"},
                   {"rtl", nullptr, "terms read right to left (Persian); left to right without it"},
                   {"separator", "C", "the separator character of methods 3 and 4"},
                   {"unique", nullptr, "no two equal terms (the bank is kept sorted)"},
                   {"length", "N",
                    "comparison length: leading characters compared, 10 to 250 (required)"}},
       .run = BanksAdd},
      {.name = "banks rename",
       .forms = {{{ServerArg(), bank, TextArg("TEXT", "the new name")}}},
       .summary = "Rename a term bank.",
       .run = BanksRename},
      {.name = "banks delete",
       .forms = {on_bank},
       .summary = "Delete a term bank and its files (asks first; --yes agrees).",
       .run = BanksDelete},
      {.name = "banks export",
       .forms = {{{ServerArg(), bank,
                   FileArg("FILE", "the file to write, or - for standard output")}}},
       .summary = "Write a term bank's terms to FILE (- for standard output), in UTF-8, one term "
                  "a line. FILE may not be one of the bank's own files, lie in the server's "
                  "DBLUSER folder, or be a file this run reads (SLIST.DAT, a password file).",
       .run = BanksExport,
       .traits = kTakesHold},
      {.name = "banks import",
       .forms = {{{ServerArg(), bank, FileArg("FILE", "the text file to read")}}},
       .summary = "Add the lines of FILE (UTF-8, or code page 1256 with --encoding cp1256; one "
                  "term a line) to a term bank, each converted as a typed term is; blank lines "
                  "are left out, leading blanks dropped, long lines cut, and duplicates in a bank "
                  "without repeats left out. A file that is not text in its encoding, holds a "
                  "NUL, or holds a character the bank cannot keep is refused whole, naming the "
                  "line (exit 1). Progress on standard error. With --start, --end or another "
                  "of the advanced import's options, the file is read as the window's advanced "
                  "import reads it: its bytes as they are, the terms taken from the text "
                  "between the start and end phrases (each at most 40 characters).",
       .options = {{"from", "N", "leave out terms shorter than N bytes (1 to 32000, default 1)"},
                   {"to", "N",
                    "cut terms longer than N bytes (1 to 32000, at least --from; default 32000)"},
                   {"encoding", "utf-8|cp1256", "how FILE's bytes are read (default utf-8)"},
                   {"raw", nullptr,
                    "take the file's bytes as they are (as the window's import does), without "
                    "converting them"},
                   {"start", "TEXT",
                    "advanced import: take the text after each TEXT (up to the next one, or "
                    "to --end)"},
                   {"end", "TEXT", "advanced import: take the text up to TEXT"},
                   {"keep-start", nullptr, "advanced import: the start phrase is part of the text"},
                   {"keep-end", nullptr, "advanced import: the end phrase is part of the text"},
                   {"case-sensitive", nullptr,
                    "advanced import: the phrases match Latin letters of their case only"},
                   {"whole-text", nullptr,
                    "advanced import: the text between the phrases is one term (its lines "
                    "joined by blanks), not a term a line"},
                   {"file-rtl", nullptr,
                    "advanced import: the file's text runs right to left (Persian)"}},
       .run = BanksImport,
       .traits = kTakesHold},
      {.name = "banks redefine",
       .forms = {on_bank},
       .summary = "Change a term bank's definition as the window's definition dialog does: what "
                  "is not given stays. A new direction reverses every term; a change of how "
                  "terms compare unsorts the bank, and a bank made unique is sorted and its "
                  "duplicates removed (asks first; --yes agrees).",
       .options = {{"method", "M",
                    "comparison: 0 plain, 1 letter by letter, 2 word by word, 3 and 4 the same "
                    "with a separator"},
                   {"length", "N", "comparison length: leading characters compared, 10 to 250"},
                   {"unique", nullptr, "no two equal terms (the bank is kept sorted)"},
                   {"not-unique", nullptr, "equal terms allowed"},
                   {"rtl", nullptr, "terms read right to left (Persian)"},
                   {"ltr", nullptr, "terms read left to right (Latin)"},
                   {"separator", "C", "the separator character of methods 3 and 4"}},
       .run = BanksRedefine,
       .traits = kTakesHold},
      {.name = "banks terms",
       .forms = {on_bank},
       .summary = "List a term bank's terms in bank order, each whole, as \"position<TAB>text\" "
                  "lines (with --json under \"terms\", with the bank's count of terms).",
       .options = {{"from", "K", "begin at the term in position K (default 1)"},
                   {"count", "C", "list at most C terms"}},
       .run = BanksTerms,
       .traits = kTakesHold},
      {.name = "banks term",
       .forms = {{{ServerArg(), bank, Word("add"), term_text}},
                 {{ServerArg(), bank, Word("change"), position, term_text}},
                 {{ServerArg(), bank, Word("change"), term_text}, {"term"}},
                 {{ServerArg(), bank, Word("delete"), position}},
                 {{ServerArg(), bank, Word("delete")}, {"term"}}},
       .summary = "Add, change or delete one term, as the terms editor does. A term is stored as "
                  "typed in a left-to-right bank and in the server's form in a right-to-left "
                  "one; a sorted bank places it by its comparison and the position it took is "
                  "printed. A duplicate in a bank without repeats, a full bank, a character the "
                  "bank cannot hold and a term of more than 32000 bytes are refused (exit 1). "
                  "A term is named by its position K, which a delete before it or a change in a "
                  "sorted bank moves, or by --term TERM, its text, which stays with it. Delete "
                  "asks first; --yes agrees. A text that begins with '-' follows '--'.",
       .options = {{"term", "TERM",
                    "the term of this text (instead of K; a text stays with its term, where "
                    "positions move after a delete)"}},
       .run = BanksTerm,
       .traits = kTakesHold},
      {.name = "banks find",
       .forms = {{{ServerArg(), bank, TextArg("TEXT", "the term to look for")}}},
       .summary = "Print the terms that the bank counts as equal to TEXT (by its comparison over "
                  "its comparison length, as a bank without repeats finds a duplicate), as "
                  "\"position<TAB>text\" lines; exit 1 when there is none.",
       .run = BanksFind,
       .traits = kTakesHold},
      {.name = "banks sort",
       .forms = {on_bank},
       .summary = "Sort a term bank (asks first; --yes agrees).",
       .run = BankCommand<&TWordBankList::Sort>,
       .traits = kTakesHold},
      {.name = "banks unsort",
       .forms = {on_bank},
       .summary = "Mark a sorted term bank as not sorted (asks first; --yes agrees). A bank "
                  "without repeats is always kept sorted and is refused.",
       .run = BankCommand<&TWordBankList::Unsort>,
       .traits = kTakesHold},
      {.name = "banks dedupe",
       .forms = {on_bank},
       .summary = "Remove the duplicates of a sorted term bank (asks first; --yes agrees).",
       .run = BankCommand<&TWordBankList::RemoveDuplicates>,
       .traits = kTakesHold},
      {.name = "banks defragment",
       .forms = {on_bank},
       .summary = "Rewrite a term bank's text file with only the texts in use (asks first; --yes "
                  "agrees). Progress on standard error.",
       .run = BankCommand<&TWordBankList::Defragment>,
       .traits = kTakesHold},
      {.name = "banks reverse",
       .forms = {on_bank},
       .summary = "Turn a term bank's direction, reversing every term (asks first; --yes agrees).",
       .run = BankCommand<&TWordBankList::Reverse>,
       .traits = kTakesHold},
      {.name = "words list",
       .forms = {{{ServerArg(), kind}}},
       .summary = "List a word list: 'articles' (the words taken as articles) or 'low-value'.",
       .run = WordsList},
      {.name = "words add",
       .forms = {{{ServerArg(), kind, word}}},
       .summary = "Add words to a word list and save it; a word in Persian script is kept as a "
                  "Persian word. Nothing is saved when one of them cannot be added.",
       .run = WordsAdd},
      {.name = "words remove",
       .forms = {{{ServerArg(), kind, word}}},
       .summary = "Remove words from a word list and save it. Nothing is saved when one of them "
                  "is not in the list.",
       .run = WordsRemove},
  };
}

}  // namespace orv::cli
