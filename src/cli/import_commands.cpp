/*
 * Command-line handlers for incoming files and import definitions: surveying an ISO 2709, dBASE or
 * tagged-text file for its fields, character standard and damage; listing, showing and copying
 * field definition tables; dumping an exchange file; converting and previewing with a conversion
 * method; and editing methods, tables, fields and sub-fields. Readers, managers and editors do the
 * work, while console host classes answer their dialogs from the options, each once. Options are
 * parsed and bounded before the login or the import-definition claim, so a usage error changes
 * nothing. Each command prints either a JSON document (--json) or aligned text.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>

#include "cli/cli.h"
#include "import/copy_defs.h"
#include "import/dbf_reader.h"
#include "import/fdt_editor.h"
#include "import/fdt_file.h"
#include "import/imp_run.h"
#include "import/iso_reader.h"
#include "import/method_list.h"
#include "import/tagged_reader.h"
#include "import/xmf_file.h"
#include "servers/server_folder.h"
#include "text/display_text.h"
#include "text/text_helpers.h"
#include "ui/messages.h"

namespace orv::cli {
namespace {

// A stored name as a window shows it.
std::string NameText(std::string_view stored) {
  // A name whose first byte is kNameMark is read as server text after that byte; any other name,
  // the empty one included, is read as ANSI text.
  if (!stored.empty() && stored[0] == kNameMark) return ServerTextToDisplay(stored.substr(1));
  return AnsiToDisplay(stored);
}

// '@' is the stored form of the '*' sub-field (StoredId turns choice 0 into '@'), so it prints as
// "*"; any other byte prints as its one character, for example 'A' as "A".
std::string IdText(uint8_t id) { return id == '@' ? "*" : std::string(1, static_cast<char>(id)); }

// Gives two lowercase hexadecimal digits per byte, high nibble first, so the bytes 0x1F and 0xA0
// give "1fa0"; empty input gives an empty string.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A separator byte: one character, a decimal number, 0x.. in hexadecimal, or "none".
bool ParseSeparator(const std::string& text, uint8_t& out) {
  // The forms are tried in this order: "none"; then "0x" or "0X" followed by at least one more
  // character, read in base 16 to the end and kept only within 0 to 255; then two or more
  // characters as a decimal 0 to 255; then one character as its own byte. So "7" gives the
  // character '7', not the byte 7, while "31" and "0x1f" both give 31. On false, out is left
  // unchanged.
  if (text == "none") {
    out = kNoSeparator;
    return true;
  }
  long long v = 0;
  if (text.size() > 2 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)) {
    char* end = nullptr;
    v = std::strtoll(text.c_str() + 2, &end, 16);
    if (*end || v < 0 || v > 255) return false;
    out = static_cast<uint8_t>(v);
    return true;
  }
  if (text.size() > 1 && ParseNumber(text, 0, 255, v)) {
    out = static_cast<uint8_t>(v);
    return true;
  }
  if (text.size() == 1) {
    out = static_cast<uint8_t>(text[0]);
    return true;
  }
  return false;
}

// An absent option returns true and leaves out at the caller's default. A present one must parse
// within low to high; otherwise the range is reported with Fail and false is returned, which
// Survey turns into kExitUsage and Preview into EndCommand(kExitUsage).
bool NumberOption(const TCliOptions& o, const char* name, long long low, long long high,
                  long long& out) {
  std::optional<std::string> v = o.Value(name);
  if (!v) return true;
  if (ParseNumber(*v, low, high, out)) return true;
  Fail(std::string("--") + name + " takes a number from " + std::to_string(low) + " to " +
       std::to_string(high));
  return false;
}

// Gives one object per field, in table order, with the tag, name, repeatable and rtl flags and the
// sub-fields. Only FieldJson adds the flag bits and the whole-content sub-field.
QJsonArray FieldsJson(const TImpFieldTable& fields) {
  QJsonArray out;
  for (const TImportFieldEntry& f : fields) {
    QJsonArray subs;
    for (const TImportSubFieldEntry& s : f.SubFields) {
      subs.append(QJsonObject{
          {"id", Q(IdText(s.sf_Char))}, {"name", Q(NameText(s.sf_Name))}, {"rtl", s.sf_Dir != 0}});
    }
    QJsonObject o{{"tag", f.fld_Tag},
                  {"name", Q(NameText(f.fld_Name))},
                  {"repeatable", f.fld_Repeatable != 0},
                  {"rtl", f.fld_Dir != 0},
                  {"subfields", subs}};
    out.append(o);
  }
  return out;
}

// A field of a table with its settings.
QJsonObject FieldJson(const TImportFieldEntry& f) {
  // Starts from the single-field FieldsJson object and adds the flag bits: bit 1 sets
  // merge_repeated_subfields, bit 2 sub9_as_a and bit 4 sub4_as_o, so flags 5 give the first and
  // third true. whole_subfield appears only when fld_MakeWholeSubField is set.
  QJsonObject o = FieldsJson({f})[0].toObject();
  o["merge_repeated_subfields"] = (f.fld_Flags & 1) != 0;
  o["sub9_as_a"] = (f.fld_Flags & 2) != 0;
  o["sub4_as_o"] = (f.fld_Flags & 4) != 0;
  if (f.fld_MakeWholeSubField) o["whole_subfield"] = Q(IdText(f.fld_WholeSubFieldChar));
  return o;
}

// One line per field: the tag right-aligned in five columns, "repeatable" or "single" padded to
// the same width, rtl or ltr, the sub-field identifiers run together (or "-") padded to 27
// columns, then the name. For example, '@', 'A' and 'B' show as "*AB".
void PrintFields(const TImpFieldTable& fields) {
  for (const TImportFieldEntry& f : fields) {
    std::string ids;
    for (const TImportSubFieldEntry& s : f.SubFields) ids += IdText(s.sf_Char);
    std::printf("%5u  %s  %s  %-27s  %s\n", f.fld_Tag,
                f.fld_Repeatable ? "repeatable" : "single    ", f.fld_Dir ? "rtl" : "ltr",
                ids.empty() ? "-" : ids.c_str(), NameText(f.fld_Name).c_str());
  }
}

// ---- the encoding report ----

std::string Percent(double p) { return std::to_string(static_cast<int>(p * 100.0 + 0.5)) + "%"; }

std::string_view EncodingId(TEncoding e) { return EncodingInfo(e).id; }

// The nine counts go out as integers. persian_share is letters divided by events and is written
// only when letters is above zero: 30 letters in 120 events give 0.25, and a verdict without
// letters has no share.
QJsonObject EvidenceJson(const TEncodingEvidence& e) {
  QJsonObject o{{"events", static_cast<qint64>(e.events)},
                {"letters", static_cast<qint64>(e.letters)},
                {"others", static_cast<qint64>(e.others)},
                {"undefined", static_cast<qint64>(e.undefined)},
                {"impossible_forms", static_cast<qint64>(e.impossible)},
                {"unjoined", static_cast<qint64>(e.unjoined)},
                {"shaped", static_cast<qint64>(e.shaped)},
                {"pairs", static_cast<qint64>(e.pairs)},
                {"markers", static_cast<qint64>(e.markers)}};
  if (e.letters > 0) {
    o["persian_share"] = static_cast<double>(e.letters) / static_cast<double>(e.events);
  }
  return o;
}

// The standard that reads the text second best (not one that reads it as likely as the
// best), or nullopt.
const TEncodingScore* RunnerUp(const TEncodingVerdict& v) {
  // Walks the ranking from its second entry and skips every standard the verdict admits; the first
  // one it does not admit is returned. A ranking of one entry, or one whose later entries are all
  // admitted, gives nullptr.
  for (size_t i = 1; i < v.ranking.size(); ++i) {
    if (!v.Admits(v.ranking[i].encoding)) return &v.ranking[i];
  }
  return nullptr;
}

// A verdict without text is only {"text": false}. Otherwise the output holds the full ranking with
// each standard's evidence, the tied standards and the decision values, and "order" appears only
// when the text order is known. With a sample, "sample" maps the best standard's id to the
// sample's reading, plus the runner-up's id and reading when RunnerUp finds one.
QJsonObject VerdictJson(const TEncodingVerdict& v, std::string_view sample = {}) {
  if (!v.has_text) return QJsonObject{{"text", false}};
  QJsonArray ranking, ties;
  for (const TEncodingScore& s : v.ranking) {
    ranking.append(QJsonObject{{"standard", Q(EncodingId(s.encoding))},
                               {"name", Q(EncodingInfo(s.encoding).name)},
                               {"probability", s.probability},
                               {"evidence", EvidenceJson(s.evidence)}});
  }
  for (TEncoding e : v.ties) ties.append(Q(EncodingId(e)));
  QJsonObject o{{"text", true},
                {"best", Q(EncodingId(v.best))},
                {"name", Q(EncodingInfo(v.best).name)},
                {"confidence", v.confidence},
                {"fit", v.fit},
                {"decided", v.decided},
                {"equally_likely", ties},
                {"ranking", ranking}};
  if (v.order != TTextOrder::kUnknown) o["order"] = Q(TextOrderId(v.order));
  if (!sample.empty()) {
    QJsonObject both{{Q(EncodingId(v.best)), Q(DecodeAs(v.best, sample, v.order))}};
    if (const TEncodingScore* other = RunnerUp(v)) {
      both[Q(EncodingId(other->encoding))] = Q(DecodeAs(other->encoding, sample, v.order));
    }
    o["sample"] = both;
  }
  return o;
}

QJsonArray Numbers(const std::vector<uint64_t>& numbers) {
  QJsonArray a;
  for (uint64_t n : numbers) a.append(static_cast<qint64>(n));
  return a;
}

// The file's verdict is written without a sample, and each field's with its own sample and tag.
// The leader block appears only when r.leaders is set. false_utf8_reads_as names the index of the
// largest count in false_utf8_reads, cast to TEncoding; on a tie the first wins, since max_element
// returns the first largest.
QJsonObject EncodingJson(const TEncodingReport& r) {
  QJsonArray fields, disagreeing;
  for (const TFieldEncoding& f : r.fields) {
    QJsonObject o = VerdictJson(f.verdict, f.sample);
    o["tag"] = f.tag;
    fields.append(o);
  }
  for (uint16_t tag : r.disagreeing) disagreeing.append(tag);
  QJsonObject doc{{"file", VerdictJson(r.file)},
                  {"fields", fields},
                  {"disagreeing_fields", disagreeing}};
  if (r.leaders) {
    const TLeaderCheck& l = r.leader;
    QJsonObject leader{{"says_utf8", static_cast<qint64>(l.says_utf8)},
                       {"says_other", static_cast<qint64>(l.says_other)},
                       {"false_utf8", static_cast<qint64>(l.false_utf8_total)},
                       {"false_utf8_records", Numbers(l.false_utf8)},
                       {"missed_utf8", static_cast<qint64>(l.missed_utf8_total)},
                       {"missed_utf8_records", Numbers(l.missed_utf8)}};
    if (l.false_utf8_total > 0) {
      const auto most = std::max_element(l.false_utf8_reads.begin(), l.false_utf8_reads.end());
      leader["false_utf8_reads_as"] =
          Q(EncodingId(static_cast<TEncoding>(most - l.false_utf8_reads.begin())));
    }
    doc["leader"] = leader;
  }
  return doc;
}

// Joins the listed numbers with ", " and adds ", ..." when the total is larger than the list, so
// {4, 9} with a total of 5 gives "4, 9, ...".
std::string NumberText(const std::vector<uint64_t>& numbers, uint64_t total) {
  std::string out;
  for (uint64_t n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
  if (total > numbers.size()) out += ", ...";
  return out;
}

// Without text outside ASCII, one line is printed. Otherwise the output has the file's verdict
// line, a ranking line, one line per field that has text (with a second reading when there is a
// runner-up), the disagreeing tags, and the leader findings; each leader line is printed only when
// its total is above zero.
void PrintEncoding(const TEncodingReport& r) {
  const TEncodingVerdict& f = r.file;
  if (!f.has_text) {
    std::printf("Encoding: no text outside ASCII\n");
    return;
  }
  // Percent rounds to the nearest whole percent, so 0.876 gives "88%". An undecided verdict adds "
  // (undecided)", and a known text order adds its name followed by " order".
  std::printf("Encoding: %s, confidence %s, fit %s%s%s\n",
              std::string(EncodingInfo(f.best).name).c_str(), Percent(f.confidence).c_str(),
              Percent(f.fit).c_str(), f.decided ? "" : " (undecided)",
              f.order == TTextOrder::kUnknown
                  ? ""
                  : (std::string(", ") + std::string(TextOrderId(f.order)) + " order").c_str());
  std::string ranking;
  for (const TEncodingScore& s : f.ranking) {
    ranking += (ranking.empty() ? "" : ", ") + std::string(EncodingInfo(s.encoding).name) + " " +
               Percent(s.probability);
  }
  std::printf("  ranking: %s\n", ranking.c_str());
  for (const TFieldEncoding& field : r.fields) {
    if (!field.verdict.has_text) continue;
    const TEncodingVerdict& v = field.verdict;
    // A "?" after the confidence marks an undecided field verdict, and the sample follows as the
    // best standard reads it.
    std::printf("  %5u  %s %s%s  %s\n", field.tag, std::string(EncodingInfo(v.best).name).c_str(),
                Percent(v.confidence).c_str(), v.decided ? "" : "?",
                DecodeAs(v.best, field.sample, v.order).c_str());
    if (const TEncodingScore* other = RunnerUp(v)) {
      std::printf("         as %s: %s\n", std::string(EncodingInfo(other->encoding).name).c_str(),
                  DecodeAs(other->encoding, field.sample, v.order).c_str());
    }
  }
  if (!r.disagreeing.empty()) {
    std::string tags;
    for (uint16_t t : r.disagreeing) tags += (tags.empty() ? "" : ", ") + std::to_string(t);
    std::printf("Fields in another standard than the file: %s\n", tags.c_str());
  }
  const TLeaderCheck& l = r.leader;
  if (l.false_utf8_total > 0) {
    const auto most = std::max_element(l.false_utf8_reads.begin(), l.false_utf8_reads.end());
    std::printf("Leader position 09 says UTF-8 in %llu record(s) whose text is %s: %s\n",
                static_cast<unsigned long long>(l.false_utf8_total),
                std::string(EncodingInfo(static_cast<TEncoding>(most - l.false_utf8_reads.begin())).name)
                    .c_str(),
                NumberText(l.false_utf8, l.false_utf8_total).c_str());
  }
  if (l.missed_utf8_total > 0) {
    std::printf("Leader position 09 does not say UTF-8 in %llu record(s) whose text is UTF-8: %s\n",
                static_cast<unsigned long long>(l.missed_utf8_total),
                NumberText(l.missed_utf8, l.missed_utf8_total).c_str());
  }
}

// What a run or a preview found of the method against the text.
QJsonObject MethodCheckJson(const TMethodEncodingCheck& c) {
  // warning is JSON null when the check raised none, so the key is present either way.
  QJsonObject o{{"method", Q(EncodingId(c.method))}, {"file", VerdictJson(c.report.file)}};
  o["warning"] = c.warn ? QJsonValue(Q(c.warning)) : QJsonValue();
  return o;
}

// The records a reader took at another length than they stated: where, which, and why.
QJsonArray RepairedJson(const std::vector<TRepairedRecord>& repaired) {
  QJsonArray out;
  for (const TRepairedRecord& r : repaired) {
    out.append(QJsonObject{{"at", static_cast<qint64>(r.at)},
                           {"bytes", static_cast<qint64>(r.bytes)},
                           {"record", static_cast<qint64>(r.record)},
                           {"stated_length", static_cast<qint64>(r.stated)},
                           {"why", Q(r.why)}});
  }
  return out;
}

// Prints nothing when the total is zero. Otherwise it prints the caption with the total, then the
// listed records, which may be fewer than the total.
void PrintRepaired(const std::vector<TRepairedRecord>& repaired, uint64_t total,
                   const char* caption) {
  if (total == 0) return;
  std::printf("%s%llu\n", caption, static_cast<unsigned long long>(total));
  for (const TRepairedRecord& r : repaired) {
    std::printf("  record %llu at %llu, %llu bytes (stated %llu)\n",
                static_cast<unsigned long long>(r.record), static_cast<unsigned long long>(r.at),
                static_cast<unsigned long long>(r.bytes), static_cast<unsigned long long>(r.stated));
  }
}

// ---- import survey ----

int Survey(TCliContext& context) {
  // KIND chooses the reader. The separator defaults to 0x1F for ISO 2709 and to none for dBASE and
  // tagged text, and --separator replaces either default. The survey runs only when the reader is
  // Ready; otherwise result stays empty and the command is refused. The reader is kept because its
  // skip log is read after the survey.
  const TCliOptions& o = context.options;
  const std::string& kind = context.Arg("KIND");
  const std::string& path = context.Arg("FILE");
  uint8_t separator = kind == "iso" ? 0x1F : kNoSeparator;
  if (auto s = o.Value("separator"); s && !ParseSeparator(*s, separator)) {
    context.UsageError("--separator takes one character, a number from 0 to 255, 0x.. or none");
  }
  std::unique_ptr<TImpReader> reader;
  std::optional<TSurveyResult> result;
  if (kind == "iso") {
    auto r = std::make_unique<TIsoMngr>(path);
    if (r->Ready()) result = r->FieldSurvey(separator);
    reader = std::move(r);
  } else if (kind == "dbf") {
    auto r = std::make_unique<TDBFMngr>(path);
    if (r->Ready()) result = r->FieldSurvey(separator);
    reader = std::move(r);
  } else if (kind == "tagged") {
    TTaggedSettings s;
    s.start_text = o.Value("start-text").value_or("");
    // The defaults 1, 1, 1, 3 and 5 are the ones the option help names. An option out of its range
    // ends the command with kExitUsage before the tagged reader is made.
    long long header_lines = 1, header_field = 1, tag_column = 1, tag_width = 3, content_column = 5;
    if (!NumberOption(o, "header-lines", 0, 255, header_lines) ||
        !NumberOption(o, "header-field", 0, 65535, header_field) ||
        !NumberOption(o, "tag-column", 0, 255, tag_column) ||
        !NumberOption(o, "tag-width", 0, 255, tag_width) ||
        !NumberOption(o, "content-column", 0, 255, content_column)) {
      return kExitUsage;
    }
    s.header_lines = static_cast<int>(header_lines);
    s.header_field = static_cast<uint16_t>(header_field);
    s.tag_column = static_cast<int>(tag_column);
    s.tag_width = static_cast<int>(tag_width);
    s.content_column = static_cast<int>(content_column);
    auto r = std::make_unique<TTaggedTextMngr>(path, s);
    if (r->Ready()) result = r->FieldSurvey(separator);
    reader = std::move(r);
  }
  if (!result) return kExitRefused;
  const TSkipLog& skipped = reader->Skipped();
  if (o.json) {
    QJsonArray stretches;
    for (const TSkippedStretch& s : skipped.Items()) {
      QJsonObject j{{"at", static_cast<qint64>(s.at)},
                    {"bytes", static_cast<qint64>(s.bytes)},
                    {"why", Q(s.why)}};
      if (s.record) j["record"] = static_cast<qint64>(s.record);
      stretches.append(j);
    }
    QJsonObject doc{{"records", static_cast<qint64>(result->records)},
                    {"fields", FieldsJson(result->fields)},
                    {"encoding", EncodingJson(result->encoding)},
                    {"skipped", stretches},
                    {"repaired", RepairedJson(skipped.Repaired())}};
    // skipped_total and repaired_total are written only when the log counted more than it lists;
    // for example, 120 counted with 100 listed adds skipped_total 120.
    if (skipped.Total() > skipped.Items().size()) {
      doc["skipped_total"] = static_cast<qint64>(skipped.Total());
    }
    if (skipped.RepairedTotal() > skipped.Repaired().size()) {
      doc["repaired_total"] = static_cast<qint64>(skipped.RepairedTotal());
    }
    PrintJson(doc);
  } else {
    std::printf("Records: %llu\nFields:  %zu\n", static_cast<unsigned long long>(result->records),
                result->fields.size());
    PrintFields(result->fields);
    PrintEncoding(result->encoding);
    if (skipped.Total() > 0) {
      std::printf("Skipped: %llu\n", static_cast<unsigned long long>(skipped.Total()));
      for (const TSkippedStretch& s : skipped.Items()) {
        std::printf("  at %llu, %llu bytes: %s\n", static_cast<unsigned long long>(s.at),
                    static_cast<unsigned long long>(s.bytes), s.why.c_str());
      }
    }
    PrintRepaired(skipped.Repaired(), skipped.RepairedTotal(), "Repaired: ");
  }
  return kExitDone;
}

// ---- import tables ----

// The server's folder: asked of the server, with --folder as the one correction offered.
std::optional<std::string> ServerFolder(const TCliOptions& o) {
  // LocateServerFolder calls the callback when the folder the server names cannot be verified. The
  // callback gives --folder on its first call and nullopt on every later one, so --folder is
  // offered at most once.
  std::optional<std::string> offered = o.Value("folder");
  return LocateServerFolder([&](const std::string&) {
    std::optional<std::string> answer = offered;
    offered.reset();
    return answer;
  });
}

// The JSON form numbers the tables from 1 in directory order; the text form prints only the code
// and name.
int TablesList(TCliContext& context, TImpFDTMngr& m, const std::string& folder) {
  std::vector<TImpFDTDirEntry> entries = m.ReadDirectory();
  if (context.options.json) {
    QJsonArray tables;
    for (size_t i = 0; i < entries.size(); ++i) {
      tables.append(QJsonObject{{"position", static_cast<int>(i + 1)},
                                {"code", entries[i].code},
                                {"name", Q(NameText(entries[i].name))}});
    }
    PrintJson(QJsonObject{{"folder", Q(folder)}, {"tables", tables}});
  } else {
    for (const TImpFDTDirEntry& e : entries) {
      std::printf("%5u\t%s\n", e.code, NameText(e.name).c_str());
    }
  }
  return kExitDone;
}

// FindCode gives 0 when no table has the code, and that is refused; the table is then loaded by
// its position, and a failed load is refused too. The text form names the flag bits as in
// FieldJson: merge-repeated for bit 1, 9=A for bit 2, 4=O for bit 4, and whole-in-X for the
// whole-content sub-field.
int TablesShow(TCliContext& context, TImpFDTMngr& m, uint16_t code) {
  const int position = m.FindCode(code);
  if (position == 0) {
    context.Refuse("no field definition table with code " + std::to_string(code));
  }
  TImpFDTDirEntry entry;
  TImpFieldTable fields;
  if (!m.LoadFDT(position, entry, fields)) return kExitRefused;
  if (context.options.json) {
    QJsonArray list;
    for (const TImportFieldEntry& f : fields) list.append(FieldJson(f));
    PrintJson(QJsonObject{{"code", entry.code},
                          {"name", Q(NameText(entry.name))},
                          {"file", Q(GetIFDTFileName(entry.code))},
                          {"fields", list}});
    return kExitDone;
  }
  std::printf("Table %u: %s (%s), %zu fields\n", entry.code, NameText(entry.name).c_str(),
              GetIFDTFileName(entry.code).c_str(), fields.size());
  for (const TImportFieldEntry& f : fields) {
    std::printf("%5u  %s  %s  %s", f.fld_Tag, NameText(f.fld_Name).c_str(),
                f.fld_Repeatable ? "repeatable" : "single", f.fld_Dir ? "rtl" : "ltr");
    if (f.fld_Flags & 1) std::printf("  merge-repeated");
    if (f.fld_Flags & 2) std::printf("  9=A");
    if (f.fld_Flags & 4) std::printf("  4=O");
    if (f.fld_MakeWholeSubField)
      std::printf("  whole-in-%s", IdText(f.fld_WholeSubFieldChar).c_str());
    std::printf("\n");
    for (const TImportSubFieldEntry& s : f.SubFields) {
      std::printf("         %s  %s  %s\n", IdText(s.sf_Char).c_str(), NameText(s.sf_Name).c_str(),
                  s.sf_Dir ? "rtl" : "ltr");
    }
  }
  return kExitDone;
}

// The copy asks two things through the host: ask_source checks FROM_DIR with
// CheckImportDefsSource, and ask_server gives --folder once and then nullopt. With no report the
// command is refused. With a report, any failed file makes the exit kExitRefused even when others
// were copied.
int TablesCopy(TCliContext& context, const std::string& from) {
  const TCliOptions& o = context.options;
  TImportDefsCopyHost host;
  host.ask_source = [&] { return CheckImportDefsSource(from); };
  std::optional<std::string> offered = o.Value("folder");
  host.ask_server = [&](const std::string&) {
    std::optional<std::string> answer = offered;
    offered.reset();
    return answer;
  };
  std::optional<TImportDefsCopyReport> report = CopyImportDefsToServer(host);
  if (!report) return kExitRefused;
  if (o.json) {
    QJsonArray copied, failed, skipped;
    for (const std::string& n : report->copied) copied.append(Q(n));
    for (const auto& [n, why] : report->failed) {
      failed.append(QJsonObject{{"name", Q(n)}, {"why", Q(why)}});
    }
    for (const std::string& n : report->skipped) skipped.append(Q(n));
    PrintJson(QJsonObject{{"target", Q(report->target)},
                          {"copied", copied},
                          {"failed", failed},
                          {"skipped", skipped}});
  } else {
    for (const std::string& n : report->copied) std::printf("copied\t%s\n", n.c_str());
    for (const auto& [n, why] : report->failed)
      std::printf("failed\t%s\t%s\n", n.c_str(), why.c_str());
    for (const std::string& n : report->skipped) std::printf("skipped\t%s\n", n.c_str());
  }
  return report->failed.empty() ? kExitDone : kExitRefused;
}

// The field definition tables of the server's IMPFDT folder (logged in first).
TImpFDTMngr& ServerTables(TCliContext& context) {
  // The login comes first because the folder is asked of the server. "IMPFDT/" is appended
  // directly to the folder text, and a manager that is not Ready ends the command with
  // kExitRefused.
  context.Login();
  std::optional<std::string> folder = ServerFolder(context.options);
  if (!folder) EndCommand(kExitRefused);
  TImpFDTMngr& m = context.Hold<TImpFDTMngr>(*folder + "IMPFDT/");
  if (!m.Ready()) EndCommand(kExitRefused);
  return m;
}

int TablesListCommand(TCliContext& context) {
  TImpFDTMngr& m = ServerTables(context);
  return TablesList(context, m, m.Folder());
}

int TablesShowCommand(TCliContext& context) {
  TImpFDTMngr& m = ServerTables(context);
  return TablesShow(context, m, static_cast<uint16_t>(context.Number("CODE")));
}

// No manager is opened here; the copy finds the server's folder through its own host.
int TablesCopyCommand(TCliContext& context) {
  context.Login();
  return TablesCopy(context, context.Arg("FROM_DIR"));
}

// ---- import dump ----

int Dump(TCliContext& context) {
  // The header (description, counts, field table) is read first, and the text form prints it
  // before any record. Records are read from 1 to RecordCount. A record that cannot be read closes
  // the file and refuses the command; in the JSON form nothing has been printed by then. Records
  // not marked written are skipped and not counted.
  const TCliOptions& o = context.options;
  TAdminXMFMngr x(context.Arg("FILE.XMF"));
  if (!x.Ready()) return kExitRefused;
  const std::string description = ServerTextToDisplay(x.Description());
  // Uses the first definition with the tag; Preview's lookup lets the last one win.
  auto def_of = [&](uint16_t tag) -> const TImportFieldEntry* {
    for (const TImportFieldEntry& f : x.Fields()) {
      if (f.fld_Tag == tag) return &f;
    }
    return nullptr;
  };
  QJsonArray records;
  if (!o.json) {
    std::printf("Description:  %s\nRecord count: %d\nIndex offset: %d\nFields:       %zu\n",
                description.c_str(), x.RecordCount(), x.IndexOffset(), x.Fields().size());
    PrintFields(x.Fields());
  }
  if (!x.Open()) return kExitRefused;
  TImpRecord rec;
  int32_t written_count = 0;
  for (int32_t r = 1; r <= x.RecordCount(); ++r) {
    bool written = false;
    if (!x.ReadRec(r, rec, written)) {
      x.Close();
      return kExitRefused;
    }
    if (!written) continue;
    ++written_count;
    QJsonArray fields;
    if (!o.json) std::printf("Record %d\n", r);
    for (size_t i = 0; i < rec.dir.size(); ++i) {
      // Each field is decoded with its table definition, or with none when the table lacks the
      // tag; the JSON form also keeps the raw bytes in hexadecimal.
      const std::string text = ConvertedFieldText(rec.Field(i), def_of(rec.dir[i].tag));
      if (o.json) {
        fields.append(QJsonObject{
            {"tag", rec.dir[i].tag}, {"text", Q(text)}, {"bytes", Q(Hex(rec.Field(i)))}});
      } else {
        std::printf("  %5u  %s\n", rec.dir[i].tag, text.c_str());
      }
    }
    if (o.json) records.append(QJsonObject{{"number", r}, {"fields", fields}});
  }
  x.Close();
  if (o.json) {
    PrintJson(QJsonObject{{"description", Q(description)},
                          {"record_count", x.RecordCount()},
                          {"index_offset", x.IndexOffset()},
                          {"written", written_count},
                          {"fields", FieldsJson(x.Fields())},
                          {"records", records}});
  }
  return kExitDone;
}

// ---- import convert / preview / methods ----

std::optional<TMethodKind> KindOf(const std::string& text) {
  // Any other text gives nullopt. Convert, Preview and MethodsChange dereference the result
  // because their KIND argument allows only these three; Methods treats nullopt as every kind.
  if (text == "iso") return TMethodKind::kIso;
  if (text == "dbf") return TMethodKind::kDbf;
  if (text == "tagged") return TMethodKind::kTagged;
  return std::nullopt;
}

// Every outcome other than kDone and kStopped is reported as "failed".
const char* OutcomeName(TRunOutcome o) {
  switch (o) {
    case TRunOutcome::kDone:
      return "done";
    case TRunOutcome::kStopped:
      return "stopped";
    default:
      return "failed";
  }
}

// The definitions of a run: the server of the SERVER argument (logged in), or --defs.
std::unique_ptr<TImportDefSource> ChooseDefs(TCliContext& context) {
  // With --defs that folder is the source and no login is made, so the run needs no server;
  // otherwise the login comes first and the server is the source.
  if (auto defs = context.options.Value("defs")) return std::make_unique<TFolderDefSource>(*defs);
  context.Login();
  return std::make_unique<TServerDefSource>();
}

// Every check comes before anything is sent or written: the method number, the description (its
// problem shown as an error), and the output path. Only then are the definitions chosen, with the
// login for a server source, and the run made. The exit is kExitDone only for kDone, so a stopped
// run also gives kExitRefused.
int Convert(TCliContext& context) {
  const TCliOptions& o = context.options;
  long long method = -1;
  const TMethodKind kind = *KindOf(context.Arg("KIND"));
  if (!ParseNumber(*o.Value("method"), 0, 65535, method)) {
    context.UsageError("--method takes a number from 0 to 65535");
  }
  const std::string typed_description = o.Value("description").value_or("");
  if (const std::string problem = DescriptionProblem(typed_description); !problem.empty()) {
    ShowError(problem);
    return kExitRefused;
  }
  // The exchange file goes neither over a file this run reads (the incoming file is the
  // run's own check) nor into the IMPFDT folder it takes the definitions from.
  std::vector<std::string> defs_dirs;
  if (auto d = o.Value("defs")) defs_dirs.push_back(*d);
  if (!context.OutputAllowed(context.Arg("OUT.XMF"), {}, defs_dirs)) return kExitRefused;
  std::unique_ptr<TImportDefSource> defs = ChooseDefs(context);
  // The description is checked in display form and only then converted to server text for the run.
  const std::string description = DisplayToServerText(typed_description);
  const TRunReport r =
      RunConversion(*defs, kind, {context.Arg("FILE"), context.Arg("OUT.XMF"), description,
                                  static_cast<uint16_t>(method)});
  if (o.json) {
    QJsonArray skipped, messages;
    for (const TSkippedStretch& s : r.skipped) {
      skipped.append(QJsonObject{{"at", static_cast<qint64>(s.at)},
                                 {"bytes", static_cast<qint64>(s.bytes)},
                                 {"why", Q(s.why)}});
    }
    for (const std::string& m : r.messages) messages.append(Q(m));
    QJsonObject doc{{"outcome", OutcomeName(r.outcome)},
                    {"counted", static_cast<qint64>(r.counted)},
                    {"read", static_cast<qint64>(r.read)},
                    {"converted", static_cast<qint64>(r.converted)},
                    {"skipped", skipped},
                    {"repaired", RepairedJson(r.repaired)},
                    {"messages", messages}};
    if (r.encoding) doc["encoding"] = MethodCheckJson(*r.encoding);
    if (r.skipped_total > r.skipped.size()) {
      doc["skipped_total"] = static_cast<qint64>(r.skipped_total);
    }
    if (r.repaired_total > r.repaired.size()) {
      doc["repaired_total"] = static_cast<qint64>(r.repaired_total);
    }
    PrintJson(doc);
  } else {
    std::printf("Outcome:   %s\nCounted:   %llu\nRead:      %llu\nConverted: %llu\n",
                OutcomeName(r.outcome), static_cast<unsigned long long>(r.counted),
                static_cast<unsigned long long>(r.read),
                static_cast<unsigned long long>(r.converted));
    if (r.skipped_total > 0) {
      std::printf("Skipped:   %llu\n", static_cast<unsigned long long>(r.skipped_total));
      for (const TSkippedStretch& s : r.skipped) {
        std::printf("  at %llu, %llu bytes: %s\n", static_cast<unsigned long long>(s.at),
                    static_cast<unsigned long long>(s.bytes), s.why.c_str());
      }
    }
    PrintRepaired(r.repaired, r.repaired_total, "Repaired:  ");
  }
  return r.outcome == TRunOutcome::kDone ? kExitDone : kExitRefused;
}

// The record count defaults to 5 and must lie between 1 and 1000. An empty preview refuses the
// command. An encoding warning is shown in a warning dialog before any record is printed.
int Preview(TCliContext& context) {
  const TCliOptions& o = context.options;
  long long method = -1, records = 5;
  const TMethodKind kind = *KindOf(context.Arg("KIND"));
  if (!ParseNumber(*o.Value("method"), 0, 65535, method)) {
    context.UsageError("--method takes a number from 0 to 65535");
  }
  if (!NumberOption(o, "records", 1, 1000, records)) EndCommand(kExitUsage);
  std::unique_ptr<TImportDefSource> defs = ChooseDefs(context);
  std::optional<TPreview> p = PreviewConversion(*defs, kind, context.Arg("FILE"),
                                                static_cast<uint16_t>(method),
                                                static_cast<size_t>(records));
  if (!p) return kExitRefused;
  // As the preview window shows it above the records.
  if (p->encoding.warn) ShowMessageDlg(p->encoding.warning, TMsgDlgType::mtWarning, mbOK);
  // When a table defines a tag twice, the later definition is used here; Dump's lookup takes the
  // first.
  auto def_of = [&](uint16_t tag) -> const TImportFieldEntry* {
    const TImportFieldEntry* found = nullptr;
    for (const TImportFieldEntry& f : p->fields) {
      if (f.fld_Tag == tag) found = &f;  // the later definition wins
    }
    return found;
  };
  QJsonArray list;
  for (const TPreviewRecord& rec : p->records) {
    QJsonArray incoming, converted;
    if (!o.json) std::printf("Record %llu\n", static_cast<unsigned long long>(rec.number));
    for (size_t i = 0; i < rec.incoming.dir.size(); ++i) {
      // Incoming fields are decoded with the method as well as the definition, and converted
      // fields with the definition only; in JSON, converted fields also carry their bytes in
      // hexadecimal.
      const std::string text =
          IncomingFieldText(rec.incoming.Field(i), p->method, def_of(rec.incoming.dir[i].tag));
      if (o.json) {
        incoming.append(QJsonObject{{"tag", rec.incoming.dir[i].tag}, {"text", Q(text)}});
      } else {
        std::printf("  in  %5u  %s\n", rec.incoming.dir[i].tag, text.c_str());
      }
    }
    for (size_t i = 0; i < rec.converted.dir.size(); ++i) {
      const std::string text =
          ConvertedFieldText(rec.converted.Field(i), def_of(rec.converted.dir[i].tag));
      if (o.json) {
        converted.append(QJsonObject{{"tag", rec.converted.dir[i].tag},
                                     {"text", Q(text)},
                                     {"bytes", Q(Hex(rec.converted.Field(i)))}});
      } else {
        std::printf("  out %5u  %s\n", rec.converted.dir[i].tag, text.c_str());
      }
    }
    // A record past the size limit lost some fields: the text form says how many, and the JSON
    // form gives over_limit and text_cut.
    if (!o.json && rec.notes.over_limit) {
      std::printf("  (%zu field(s) left out: the record passes 65528 bytes)\n",
                  rec.notes.fields_left_out);
    }
    if (o.json) {
      list.append(QJsonObject{{"number", static_cast<qint64>(rec.number)},
                              {"incoming", incoming},
                              {"converted", converted},
                              {"over_limit", rec.notes.over_limit},
                              {"text_cut", static_cast<qint64>(rec.notes.text_cut)}});
    }
  }
  if (o.json) PrintJson(QJsonObject{{"records", list}, {"encoding", MethodCheckJson(p->encoding)}});
  return kExitDone;
}

const char* KindName(TMethodKind kind) {
  return kind == TMethodKind::kIso ? "iso" : kind == TMethodKind::kDbf ? "dbf" : "tagged";
}

// The editor values hold the standard and direction as 1-based list positions, turned here into
// choice names; a value outside 1 to 4 or 1 to 6 becomes an empty string. For example, standard 2
// gives StandardChoices()[1]. A tagged method takes its separator from the text settings and adds
// its six settings; the others take the separator from the ISO settings.
QJsonObject MethodJson(const TConvMethod& method) {
  const bool tagged = method.kind == TMethodKind::kTagged;
  const TMethodEditValues v = ValuesFromMethod(method);
  const uint8_t separator = tagged ? method.text.Separator : method.iso.Separator;
  const std::string standard =
      v.standard >= 1 && v.standard <= 4 ? StandardChoices()[v.standard - 1] : "";
  const std::string direction =
      v.direction >= 1 && v.direction <= 6 ? DirectionChoices()[v.direction - 1] : "";
  QJsonObject j{{"kind", KindName(method.kind)},
                {"number", method.Number()},
                {"name", Q(NameText(method.Name()))},
                {"separator", separator},
                {"standard", Q(standard)},
                {"direction", Q(direction)},
                {"table", method.FieldTable()}};
  if (tagged) {
    j["start_text"] = Q(v.header_start);
    j["header_lines"] = method.text.HeaderLines;
    j["header_field"] = method.text.HeaderField;
    j["tag_column"] = method.text.TagColumn;
    j["tag_width"] = method.text.TagWidth;
    j["content_column"] = method.text.ContentColumn;
  }
  return j;
}

// Prints the kind padded to six, the method number, the table code, the separator as a decimal
// byte, then the name.
void PrintMethod(const TConvMethod& method) {
  const uint8_t separator =
      method.kind == TMethodKind::kTagged ? method.text.Separator : method.iso.Separator;
  std::printf("%-6s %5u  table %5u  separator %3u  %s\n", KindName(method.kind), method.Number(),
              method.FieldTable(), separator, NameText(method.Name()).c_str());
}

// Lists the iso, dbf and tagged methods in that order, or only the KIND given. Each kind opens its
// own manager on IMPFDT in the server's folder. A kind that cannot be opened or read refuses the
// command, even after earlier kinds were printed in the text form.
int Methods(TCliContext& context) {
  const TCliOptions& o = context.options;
  const std::optional<TMethodKind> only = KindOf(context.Arg("KIND"));
  context.Login();
  std::optional<std::string> folder = ServerFolder(o);
  if (!folder) return kExitRefused;
  QJsonArray list;
  for (TMethodKind kind : {TMethodKind::kIso, TMethodKind::kDbf, TMethodKind::kTagged}) {
    if (only && *only != kind) continue;
    TImpDefMngr m(kind, *folder + "IMPFDT/");
    if (!m.Ready()) return kExitRefused;
    std::optional<std::vector<TConvMethod>> all = m.ReadAll();
    if (!all) return kExitRefused;
    for (const TConvMethod& method : *all) {
      if (o.json) {
        list.append(MethodJson(method));
      } else {
        PrintMethod(method);
      }
    }
  }
  if (o.json) PrintJson(QJsonObject{{"methods", list}});
  return kExitDone;
}

// ---- editing the import definitions ----
//
// The commands below run the editors' own workflows (the list of methods, the list of tables,
// the field editor) with the command line in place of the dialogs: every check and question
// of the windows is theirs. What the windows cannot be given, a name or a number that does
// not fit its place in the file, is refused here with its limit before anything is changed.

// The server's folder, as the editors ask for it when the one the server names cannot be
// verified: --folder, offered once.
class TOfferedFolder {
 public:
  explicit TOfferedFolder(const TCliOptions& o) : offered_(o.Value("folder")) {}
  // Gives the offered folder once; every later call gets nullopt.
  std::optional<std::string> Take() {
    std::optional<std::string> answer = offered_;
    offered_.reset();
    return answer;
  }

 private:
  std::optional<std::string> offered_;
};

// The names typed for the Persian and the Latin box: --name (the Persian box when it holds a
// Persian letter), --name-fa, --name-en. A Persian name wins when both are given, as in the
// dialogs.
struct TTypedNames {
  std::optional<std::string> persian, latin;
  // True when either name is set, even to an empty string.
  bool Given() const { return persian || latin; }
  // Does nothing when no name was given. Otherwise both boxes are replaced, with a missing name as
  // empty text, so --name-en Main alone leaves the Persian box empty and the Latin box "Main".
  void Into(std::string& persian_box, std::string& latin_box) const {
    if (!Given()) return;
    persian_box = persian.value_or("");
    latin_box = latin.value_or("");
  }
};

// The names of the command line; `what` and `capacity` name the place they are stored in,
// and a name that does not fit there is refused.
TTypedNames TypedNames(const TCliContext& context, const std::string& what, size_t capacity) {
  // --name goes to the Persian name when it holds a Persian letter, else to the Latin name;
  // --name-fa and --name-en are read after it and replace it. A Latin name must come back
  // unchanged from a round trip through code page 1256. The stored form of both names is then
  // measured against capacity bytes, and a longer one is refused before anything changes.
  const TCliOptions& o = context.options;
  TTypedNames names;
  if (auto n = o.Value("name")) (HoldsPersianLetters(*n) ? names.persian : names.latin) = *n;
  if (auto n = o.Value("name-fa")) names.persian = *n;
  if (auto n = o.Value("name-en")) names.latin = *n;
  // A Latin name is stored in code page 1256: a character it lacks would come back as another.
  if (names.latin && AnsiToDisplay(DisplayToAnsi(*names.latin)) != *names.latin) {
    context.Refuse("the " + what +
                   " holds characters a Latin name cannot store (code page 1256); give it as "
                   "the Persian name or without them");
  }
  if (names.Given()) {
    const std::string stored =
        StoredNameFrom(names.persian.value_or(""), names.latin.value_or(""), std::string::npos);
    if (stored.size() > capacity) {
      context.Refuse("the " + what + " takes " + std::to_string(stored.size()) +
                     " bytes as stored; it holds at most " + std::to_string(capacity));
    }
  }
  return names;
}

// --rtl or --ltr: the direction, or nullopt when neither is given.
std::optional<bool> TypedDirection(const TCliContext& context) {
  // Giving both flags is a usage error; giving neither returns nullopt, so the field or sub-field
  // keeps its direction.
  const bool rtl = context.options.Has("rtl"), ltr = context.options.Has("ltr");
  if (rtl && ltr) context.UsageError("--rtl and --ltr exclude each other");
  if (!rtl && !ltr) return std::nullopt;
  return rtl;
}

// A number option within [low, high]; a value out of it is a usage error naming the range.
std::optional<long long> TypedNumber(const TCliContext& context, const char* name, long long low,
                                     long long high) {
  // An absent option gives nullopt; a value outside the range is a usage error naming the range,
  // for example --tag 12000 against 1 to 9999.
  std::optional<std::string> v = context.options.Value(name);
  if (!v) return std::nullopt;
  long long out = 0;
  if (!ParseNumber(*v, low, high, out)) {
    context.UsageError(std::string("--") + name + " takes a number from " + std::to_string(low) +
                       " to " + std::to_string(high));
  }
  return out;
}

// A sub-field identifier as typed: "*" (or "@") or a letter; the sub-field dialog's choice
// (0 "*", 1.. "A".."Z").
int SubFieldChoice(const TCliContext& context, const std::string& text, const std::string& what) {
  // "*" and "@" give 0, and a single letter of either case gives its place in the alphabet: "a"
  // and "A" give 1, "c" gives 3. Anything else is a usage error naming what.
  if (text == "*" || text == "@") return 0;
  if (text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]))) {
    return 1 + (std::toupper(static_cast<unsigned char>(text[0])) - 'A');
  }
  context.UsageError(what + " takes a sub-field identifier: * or a letter A to Z");
}

// Reverses SubFieldChoice into the stored byte: 0 gives '@' and 3 gives 'C'.
uint8_t StoredId(int choice) {
  return choice == 0 ? static_cast<uint8_t>('@') : static_cast<uint8_t>('A' + choice - 1);
}

// The choices of the method editor's lists, by the names scripts use.
const std::vector<std::string>& StandardIds() {
  // The order follows the editor's list, so an id's position plus one is the editor's value:
  // "utf-8" is 4.
  static const std::vector<std::string> ids = {"iran-system", "sayeh", "paniz", "utf-8"};
  return ids;
}
// The same holds for directions: "field" is 1 and "unicode" is 6.
const std::vector<std::string>& DirectionIds() {
  static const std::vector<std::string> ids = {"field",    "windows-1256", "windows-95",
                                               "pars-azarakhsh", "cds-isis", "unicode"};
  return ids;
}

// A list position + 1 from a name of `ids`, or nullopt when the option is not given.
std::optional<int> TypedChoice(const TCliContext& context, const char* name,
                               const std::vector<std::string>& ids) {
  // The match is exact and case-sensitive; no match is a usage error that lists every id joined by
  // "|".
  std::optional<std::string> v = context.options.Value(name);
  if (!v) return std::nullopt;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (*v == ids[i]) return static_cast<int>(i + 1);
  }
  std::string all;
  for (const std::string& id : ids) all += (all.empty() ? "" : "|") + id;
  context.UsageError(std::string("--") + name + " takes " + all);
}

// ---- import methods add|edit|delete ----

// What the command line changes in the method editor.
struct TMethodEdits {
  // Each member stays nullopt unless its option was given, and ApplyTo changes only those that are
  // set.
  std::optional<long long> number;
  TTypedNames names;
  std::optional<int> separator, standard, direction, table;
  std::optional<long long> header_field, header_lines, tag_column, tag_width, content_column;
  std::optional<std::string> start_text;

  // Numbers go into the dialog's text boxes as decimal text, for example header_lines 2 as "2";
  // the separator, standard, direction and table replace list choices directly.
  void ApplyTo(TMethodEditValues& v) const {
    if (number) v.number_text = std::to_string(*number);
    names.Into(v.persian_name, v.latin_name);
    if (separator) v.separator = *separator;
    if (standard) v.standard = *standard;
    if (direction) v.direction = *direction;
    if (table) v.table = *table;
    if (header_field) v.header_field_text = std::to_string(*header_field);
    if (header_lines) v.header_lines_text = std::to_string(*header_lines);
    if (tag_column) v.tag_column_text = std::to_string(*tag_column);
    if (tag_width) v.tag_width_text = std::to_string(*tag_width);
    if (content_column) v.content_column_text = std::to_string(*content_column);
    if (start_text) v.header_start = *start_text;
  }
};

// Everything is read and bounded here, before the login: the number 0 to 65535, a name of at most
// 60 stored bytes, the separator as ParseSeparator reads it, the standard and direction by id, and
// a table code of 1 to 65535. The tagged-only options are refused for iso and dbf methods.
TMethodEdits ReadMethodEdits(const TCliContext& context, TMethodKind kind) {
  const TCliOptions& o = context.options;
  TMethodEdits e;
  e.number = TypedNumber(context, "number", 0, 65535);
  e.names = TypedNames(context, "method's name", 60);
  if (auto s = o.Value("separator")) {
    uint8_t byte = 0;
    if (!ParseSeparator(*s, byte)) {
      context.UsageError("--separator takes one character, a number from 0 to 255, 0x.. or none");
    }
    e.separator = byte;
  }
  e.standard = TypedChoice(context, "standard", StandardIds());
  e.direction = TypedChoice(context, "direction", DirectionIds());
  if (auto t = TypedNumber(context, "table", 1, 65535)) e.table = static_cast<int>(*t);
  for (const char* name :
       {"header-field", "header-lines", "tag-column", "tag-width", "content-column", "start-text"}) {
    if (kind != TMethodKind::kTagged && o.Has(name)) {
      context.UsageError(std::string("--") + name + " is a setting of tagged text methods only");
    }
  }
  e.header_field = TypedNumber(context, "header-field", 0, 65535);
  e.header_lines = TypedNumber(context, "header-lines", 0, 255);
  e.tag_column = TypedNumber(context, "tag-column", 0, 255);
  e.tag_width = TypedNumber(context, "tag-width", 0, 255);
  e.content_column = TypedNumber(context, "content-column", 0, 255);
  // The start text must come back unchanged from code page 1256 and take at most 20 bytes there.
  if (auto t = o.Value("start-text")) {
    if (AnsiToDisplay(DisplayToAnsi(*t)) != *t) {
      context.Refuse("the start text holds characters code page 1256 cannot store");
    }
    const size_t stored = DisplayToAnsi(*t).size();
    if (stored > 20) {
      context.Refuse("the start text takes " + std::to_string(stored) +
                     " bytes as stored; it holds at most 20");
    }
    e.start_text = *t;
  }
  return e;
}

// The method editor filled from the command line.
class TConsoleMethodHost final : public TMethodListHost {
 public:
  // edits_ is a reference, so the edits must outlive the host; MethodsChange declares them before
  // it.
  TConsoleMethodHost(const TCliOptions& o, const TMethodEdits& edits) : folder_(o), edits_(edits) {}
  std::optional<std::string> AskServerFolder(const std::string&) override { return folder_.Take(); }
  // Applies the command-line changes to the values the editor filled in; CheckMethodValues then
  // judges them against the original number and the numbers in use. accepted keeps that result for
  // MethodsChange.
  bool EditMethod(TMethodEditValues& values, uint16_t original,
                  const std::vector<uint16_t>& numbers,
                  const std::vector<TImpFDTDirEntry>&) override {
    edits_.ApplyTo(values);
    accepted = CheckMethodValues(values, original, numbers);
    return accepted;
  }
  bool accepted = false;

 private:
  TOfferedFolder folder_;
  const TMethodEdits& edits_;
};

// The method's 1-based place in the list, 0 when it has none.
int MethodPosition(const TMethodList& list, long long number) {
  // The 1-based position is the one given to the list's SetCurrent; 0 means no method has the
  // number.
  const std::vector<TConvMethod>& all = list.Methods();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].Number() == number) return static_cast<int>(i + 1);
  }
  return 0;
}

// The command's name chooses add, edit or delete. Options are read before the login, and for an
// add NUMBER becomes the method's number. An edit or delete needs an existing method, and --table
// must name a table the list knows; both are refused before any change.
int MethodsChange(TCliContext& context) {
  const TMethodKind kind = *KindOf(context.Arg("KIND"));
  const std::string& command = context.command->name;
  const bool add = command == "import methods add", remove = command == "import methods delete";
  const long long number = context.Number("NUMBER");
  TMethodEdits edits = ReadMethodEdits(context, kind);
  if (add) edits.number = number;
  context.Login();
  TConsoleMethodHost host(context.options, edits);
  TMethodList list(kind, host);
  if (!list.Open()) return FailureStatus();
  const int position = MethodPosition(list, number);
  if (!add && position == 0) {
    context.Refuse(std::string("no ") + KindName(kind) + " conversion method numbered " +
                   std::to_string(number));
  }
  if (edits.table) {
    const std::vector<TImpFDTDirEntry> tables = list.Tables();
    if (std::none_of(tables.begin(), tables.end(),
                     [&](const TImpFDTDirEntry& t) { return t.code == *edits.table; })) {
      context.Refuse("no field definition table with code " + std::to_string(*edits.table));
    }
  }
  // Success is judged from the list afterwards. A delete counts only when fewer methods remain; an
  // add or edit needs an accepted dialog and the method found again at its number.
  const size_t before = list.Methods().size();
  if (add) {
    list.Add();
  } else {
    list.SetCurrent(position);
    if (remove) {
      list.Delete();
    } else {
      list.Edit();
    }
  }
  if (remove) {
    if (list.Methods().size() >= before) return FailureStatus();
    if (context.options.json) {
      PrintJson(QJsonObject{{"deleted", QJsonObject{{"kind", KindName(kind)}, {"number", number}}}});
    }
    return kExitDone;
  }
  // After --number, the method is looked up at its new number; otherwise at NUMBER.
  const int now = MethodPosition(list, edits.number.value_or(number));
  if (!host.accepted || now == 0) return FailureStatus();
  const TConvMethod& method = list.Methods()[static_cast<size_t>(now - 1)];
  if (context.options.json) {
    PrintJson(MethodJson(method));
  } else {
    PrintMethod(method);
  }
  return kExitDone;
}

// ---- import tables add|edit|delete|from-survey, import fields, import subfields ----

// The list of tables' dialogs answered from the command line.
class TConsoleTableHost final : public TFDTListHost {
 public:
  explicit TConsoleTableHost(const TCliOptions& o) : folder_(o) {}
  std::optional<std::string> AskServerFolder(const std::string&) override { return folder_.Take(); }
  // On the first call it fills the name dialog: the table number unless the dialog locks it, then
  // the names. It returns the dialog's own check of the number; any later call returns false.
  bool AskTableName(TTableNameValues& values, bool lock_number,
                    const std::function<bool(const std::string&)>& check) override {
    // The dialog comes back after a refused name: the command line has nothing else to say.
    if (asked_++ > 0) return false;
    if (!lock_number) values.number = number;
    names.Into(values.persian_name, values.latin_name);
    return check(values.number);
  }
  // Sets written on every call, before the optional callback works on the table at position.
  void EditFields(TImpFDTMngr& mngr, int position) override {
    written = true;
    if (edit_fields) edit_fields(mngr, position);
  }

  // The table number as text; TablesEdit leaves it empty and gives only names.
  std::string number;
  TTypedNames names;
  // What is done to the fields of the table just added or renamed.
  std::function<void(TImpFDTMngr&, int)> edit_fields;
  bool written = false;  // the table was written (the field editor was reached)

 private:
  TOfferedFolder folder_;
  int asked_ = 0;
};

// Logs in and opens the list of tables under the import-definition claim; the command ends
// when it cannot be opened.
void OpenTables(TCliContext& context, TFDTList& list) {
  // The login comes first, and a list that cannot be opened ends the command with FailureStatus.
  context.Login();
  if (!list.Open()) EndCommand(FailureStatus());
}

// FindCode's 0 means there is no such table and is refused; otherwise the 1-based position is
// returned for SetCurrent.
int TablePosition(TCliContext& context, TFDTList& list, long long code) {
  const int position = list.Manager()->FindCode(static_cast<uint16_t>(code));
  if (position == 0) context.Refuse("no field definition table with code " + std::to_string(code));
  return position;
}

// The name is bounded by kTableNameCapacity, and at least one of the name options is required.
TTypedNames RequiredTableName(TCliContext& context) {
  TTypedNames names = TypedNames(context, "table's name", kTableNameCapacity);
  if (!names.Given()) context.UsageError("the table's name: --name, --name-fa or --name-en");
  return names;
}

// Add runs the list's workflow with the host's answers. host.written tells whether the table got
// written, and only then is it shown by its code.
int TablesAdd(TCliContext& context) {
  const long long code = context.Number("CODE");
  TConsoleTableHost host(context.options);
  host.number = std::to_string(code);
  host.names = RequiredTableName(context);
  TFDTList list(host);
  OpenTables(context, list);
  list.Add();
  if (!host.written) return FailureStatus();
  return TablesShow(context, *list.Manager(), static_cast<uint16_t>(code));
}

int TablesEdit(TCliContext& context) {
  const long long code = context.Number("CODE");
  TConsoleTableHost host(context.options);
  host.names = RequiredTableName(context);
  TFDTList list(host);
  OpenTables(context, list);
  list.SetCurrent(TablePosition(context, list, code));
  list.Edit();
  if (!host.written) return FailureStatus();
  return TablesShow(context, *list.Manager(), static_cast<uint16_t>(code));
}

// The list's warning comes first. Success is judged by the code being gone from the manager
// afterwards, so a declined warning is a failure.
int TablesDelete(TCliContext& context) {
  const long long code = context.Number("CODE");
  TConsoleTableHost host(context.options);
  TFDTList list(host);
  OpenTables(context, list);
  list.SetCurrent(TablePosition(context, list, code));
  list.Delete();
  if (list.Manager()->FindCode(static_cast<uint16_t>(code)) != 0) return FailureStatus();
  if (context.options.json) PrintJson(QJsonObject{{"deleted", code}});
  return kExitDone;
}

// The choice of the incoming file, answered from the command line.
class TConsoleFieldListHost final : public TFieldListHost {
 public:
  TIncomingKind kind = TIncomingKind::kIso;
  TFileSelectValues select;

  // Each answer comes from the stored kind and selection. AskFileSelect copies the selection into
  // the dialog and returns CheckFileSelectValues' judgment of it.
  std::optional<TIncomingKind> AskIncomingKind() override { return kind; }
  std::optional<std::string> AskExchangeFile() override { return select.path; }
  bool AskFileSelect(TIncomingKind, TFileSelectValues& values) override {
    values = select;
    return CheckFileSelectValues(values);
  }
};

// The code option is taken as present, since the form lists it, and bounded to 1 to 65535. KIND
// chooses the incoming kind, and anything other than xmf, dbf or tagged is read as ISO 2709. Every
// option is checked before the login.
int TablesFromSurvey(TCliContext& context) {
  const TCliOptions& o = context.options;
  const std::string& kind = context.Arg("KIND");
  const long long code = *TypedNumber(context, "code", 1, 65535);
  TConsoleFieldListHost files;
  files.kind = kind == "xmf"   ? TIncomingKind::kExchange
               : kind == "dbf" ? TIncomingKind::kDbf
               : kind == "tagged" ? TIncomingKind::kTagged
                                  : TIncomingKind::kIso;
  TFileSelectValues& v = files.select;
  v.path = context.Arg("FILE");
  uint8_t separator = kind == "iso" ? 0x1F : kNoSeparator;
  if (auto s = o.Value("separator"); s && !ParseSeparator(*s, separator)) {
    context.UsageError("--separator takes one character, a number from 0 to 255, 0x.. or none");
  }
  // With no separator only main fields are proposed, each with just its '*' sub-field.
  v.separator = separator;
  v.main_fields_only = separator == kNoSeparator;
  for (const char* name : {"header-field", "header-lines", "tag-column", "tag-width",
                           "content-column", "start-text"}) {
    if (kind != "tagged" && o.Has(name)) {
      context.UsageError(std::string("--") + name + " is a setting of tagged text files only");
    }
  }
  // An exchange file has no separator setting, so --separator with xmf is a usage error.
  if (kind == "xmf" && o.Has("separator")) {
    context.UsageError("--separator is a setting of incoming files, not of an exchange file");
  }
  // An absent tagged setting falls back to the defaults of 'import survey': "1" for header field,
  // header lines and tag column, "3" for tag width, and "5" for content column.
  auto number_text = [&](const char* name, long long high, const char* fallback) {
    std::optional<long long> n = TypedNumber(context, name, 0, high);
    return n ? std::to_string(*n) : std::string(fallback);
  };
  v.header_field_text = number_text("header-field", 65535, "1");
  v.header_lines_text = number_text("header-lines", 255, "1");
  v.tag_column_text = number_text("tag-column", 255, "1");
  v.tag_width_text = number_text("tag-width", 255, "3");
  v.content_column_text = number_text("content-column", 255, "5");
  v.start_text = o.Value("start-text").value_or("");
  TConsoleTableHost host(o);
  host.number = std::to_string(code);
  host.names = RequiredTableName(context);

  context.Login();
  // The file is read before the table is made: a file that cannot be read leaves no empty
  // table behind.
  std::optional<TProposedFields> proposed = ProposeFieldList(files);
  if (!proposed) return kExitRefused;
  bool saved = false;
  // Runs inside the list's Add once the new table is written. It loads the field editor at the new
  // table's position, merges the proposed fields in and saves. saved stays false when the load or
  // the save fails, or when Add never reaches the editor, and that makes the command fail.
  host.edit_fields = [&](TImpFDTMngr& mngr, int position) {
    TFDTFieldsEditor editor(mngr, position);
    if (!editor.Load()) return;
    editor.Merge(*proposed);
    saved = editor.Save();
  };
  TFDTList list(host);
  OpenTables(context, list);
  list.Add();
  if (!saved) return FailureStatus();
  return TablesShow(context, *list.Manager(), static_cast<uint16_t>(code));
}

// The field of `tag` in a table: its index, -1 when there is none.
int FieldIndex(const TImpFieldTable& fields, long long tag) {
  // A linear search by tag, in which the first field with the tag wins.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].fld_Tag == tag) return static_cast<int>(i);
  }
  return -1;
}

// The table of CODE in the field editor, with the field of TAG (when the form has one).
struct TOpenFields {
  // Members are built in declaration order, so host exists before list is constructed with a
  // reference to it.
  TConsoleTableHost host;
  TFDTList list;
  // Made in Open once the table's position is known.
  std::optional<TFDTFieldsEditor> editor;
  int index = -1;  // the field of TAG

  explicit TOpenFields(const TCliOptions& o) : host(o), list(host) {}

  // Opens the list, finds the table of CODE and loads it into the editor; a failed load ends the
  // command. With need_field, TAG must name a field of the table, or the command is refused.
  void Open(TCliContext& context, bool need_field) {
    OpenTables(context, list);
    const long long code = context.Number("CODE");
    editor.emplace(*list.Manager(), TablePosition(context, list, code));
    if (!editor->Load()) EndCommand(FailureStatus());
    if (!need_field) return;
    index = FieldIndex(editor->Fields(), context.Number("TAG"));
    if (index < 0) {
      context.Refuse("the table with code " + std::to_string(code) + " has no field " +
                     context.Arg("TAG"));
    }
  }
  // Writes the table; the field at `shown` (or the whole table) is printed.
  int Save(TCliContext& context, int shown) {
    // Nothing is printed when the save fails. A shown below zero prints the whole table through
    // TablesShow; otherwise only that field is printed, in FieldJson form with the table code or
    // as one PrintFields line.
    if (!editor->Save()) return FailureStatus();
    if (shown < 0) {
      return TablesShow(context, *list.Manager(), static_cast<uint16_t>(context.Number("CODE")));
    }
    const TImportFieldEntry& f = editor->Fields()[static_cast<size_t>(shown)];
    if (context.options.json) {
      PrintJson(QJsonObject{{"code", static_cast<int>(context.Number("CODE"))},
                            {"field", FieldJson(f)}});
    } else {
      PrintFields({f});
    }
    return kExitDone;
  }
};

// The field dialog's settings given on the command line.
void ApplyFieldOptions(TCliContext& context, TFieldValues& v) {
  // Applies only what the options give, so on a field's current values it changes just those.
  // --flag may repeat; each is NAME=on or NAME=off and is applied in order, so a later one for the
  // same name wins. --whole none clears the whole-content sub-field; another value sets it with
  // the choice shifted by one, so "*" gives 1 and "A" gives 2.
  const TCliOptions& o = context.options;
  if (auto tag = TypedNumber(context, "tag", 1, 9999)) v.tag_text = std::to_string(*tag);
  TypedNames(context, "field's name", kFieldNameCapacity).Into(v.persian_name, v.latin_name);
  if (auto rtl = TypedDirection(context)) v.right_to_left = *rtl;
  // Each flag name maps to a bool member of TFieldValues, which is set through the pointer to
  // member.
  const std::pair<const char*, bool TFieldValues::*> flags[] = {
      {"repeatable", &TFieldValues::repeatable},
      {"merge-repeated", &TFieldValues::merge_repeated},
      {"sub9-as-a", &TFieldValues::nine_as_a},
      {"sub4-as-o", &TFieldValues::four_as_o}};
  for (const std::string& given : o.Values("flag")) {
    const size_t eq = given.find('=');
    const std::string name = given.substr(0, eq), state = eq == std::string::npos ? "" : given.substr(eq + 1);
    auto it = std::find_if(std::begin(flags), std::end(flags),
                           [&](const auto& f) { return name == f.first; });
    if (it == std::end(flags) || (state != "on" && state != "off")) {
      context.UsageError("--flag takes NAME=on or NAME=off, NAME one of repeatable, "
                         "merge-repeated, sub9-as-a, sub4-as-o");
    }
    v.*(it->second) = state == "on";
  }
  if (auto w = o.Value("whole")) {
    if (*w == "none") {
      v.whole = false;
      v.whole_choice = -1;
    } else {
      v.whole = true;
      v.whole_choice = 1 + SubFieldChoice(context, *w, "--whole");
    }
  }
}

// After DeleteField the editor must report unsaved changes; Saved() still true is treated as an
// unconfirmed delete and a failure. For add and edit, the options are applied once to blank
// values, so a usage error comes before the claim; an edit then starts again from the field's
// values and applies the options a second time.
int FieldsChange(TCliContext& context) {
  const std::string& command = context.command->name;
  const bool add = command == "import fields add";
  TOpenFields open(context.options);
  if (command == "import fields delete") {
    open.Open(context, true);
    open.editor->DeleteField(open.index);
    if (open.editor->Saved()) return FailureStatus();  // not confirmed
    return open.Save(context, -1);
  }
  TFieldValues v;
  if (add) v.tag_text = context.Arg("TAG");
  // The command line is checked before the claim is taken; the values are applied to the
  // field once it is read.
  ApplyFieldOptions(context, v);
  open.Open(context, !add);
  const TImpFieldTable& fields = open.editor->Fields();
  // A table already holding kFDTMaxFields fields is refused before any value is checked.
  if (add && fields.size() >= kFDTMaxFields) {
    context.Refuse("the table holds " + std::to_string(kFDTMaxFields) +
                   " fields, the most a table holds");
  }
  if (!add) {
    v = ValuesFromField(fields[static_cast<size_t>(open.index)]);
    ApplyFieldOptions(context, v);
  }
  // An add passes index -1, since no field is being replaced; an edit passes the index of the
  // field it replaces.
  if (!CheckFieldValues(v, fields, open.index)) return kExitRefused;
  // An add goes at the end of the table, and an edit replaces the field in place.
  const int at = add ? static_cast<int>(fields.size()) : open.index;
  open.editor->PutField(at, FieldFromValues(v));
  return open.Save(context, at);
}

int FieldsSort(TCliContext& context) {
  TOpenFields open(context.options);
  open.Open(context, false);
  open.editor->Sort();
  return open.Save(context, -1);
}

int FieldsCopyFrom(TCliContext& context) {
  TOpenFields open(context.options);
  open.Open(context, false);
  // FROM_CODE is looked up in the same list of tables and refused when missing; a failed copy
  // returns FailureStatus before any save.
  if (!open.editor->CopyFrom(TablePosition(context, open.list, context.Number("FROM_CODE")))) {
    return FailureStatus();
  }
  return open.Save(context, -1);
}

// The sub-field's place among `subs` in the order of identifiers (after one of the same
// identifier, which the order check then refuses).
size_t SubFieldPlace(const std::vector<TImportSubFieldEntry>& subs, uint8_t id) {
  // Returns the index of the first sub-field whose identifier is above id. Among '@', 'A' and 'C',
  // a new 'B' goes to index 2, and '@' sorts first because its byte is below 'A'. A second 'A'
  // goes after the existing one.
  size_t at = 0;
  while (at < subs.size() && subs[at].sf_Char <= id) ++at;
  return at;
}

// The identifier, any new identifier, the names and the direction are read before the table is
// opened. The change is made to the sub-field list in v, and the field is put back and the table
// saved only after the order and field checks, so a refused change writes nothing.
int SubfieldsChange(TCliContext& context) {
  const std::string& command = context.command->name;
  const int choice = SubFieldChoice(context, context.Arg("ID"), "ID");
  const uint8_t id = StoredId(choice);
  std::optional<int> new_choice;
  if (auto n = context.options.Value("id")) new_choice = SubFieldChoice(context, *n, "--id");
  const TTypedNames names = TypedNames(context, "sub-field's name", kFieldNameCapacity);
  const std::optional<bool> rtl = TypedDirection(context);

  TOpenFields open(context.options);
  open.Open(context, true);
  const TImpFieldTable& fields = open.editor->Fields();
  TFieldValues v = ValuesFromField(fields[static_cast<size_t>(open.index)]);
  std::vector<TImportSubFieldEntry>& subs = v.sub_fields;
  // Finds ID among the field's sub-fields; when it is not there, the command is refused.
  auto row_of = [&]() -> size_t {
    for (size_t i = 0; i < subs.size(); ++i) {
      if (subs[i].sf_Char == id) return i;
    }
    context.Refuse("field " + context.Arg("TAG") + " has no sub-field " + context.Arg("ID"));
  };
  if (command == "import subfields add") {
    if (!CanAddSubField(subs)) return kExitRefused;
    TSubFieldValues sv;
    sv.id_choice = choice;
    sv.right_to_left = rtl.value_or(v.right_to_left);  // the field's direction, as the list presets it
    names.Into(sv.persian_name, sv.latin_name);
    if (!CheckSubFieldValues(sv)) return kExitRefused;
    subs.insert(subs.begin() + static_cast<std::ptrdiff_t>(SubFieldPlace(subs, id)),
                SubFieldFromValues(sv));
  } else if (command == "import subfields edit") {
    const size_t row = row_of();
    TSubFieldValues sv = ValuesFromSubField(subs[row]);
    if (new_choice) sv.id_choice = *new_choice;
    names.Into(sv.persian_name, sv.latin_name);
    if (rtl) sv.right_to_left = *rtl;
    if (!CheckSubFieldValues(sv)) return kExitRefused;
    // The sub-field is taken out and put back at the place of its identifier, which may be new:
    // editing 'B' into 'D' among '@', 'A', 'B' and 'C' leaves it after 'C'.
    subs.erase(subs.begin() + static_cast<std::ptrdiff_t>(row));
    const TImportSubFieldEntry changed = SubFieldFromValues(sv);
    subs.insert(subs.begin() + static_cast<std::ptrdiff_t>(SubFieldPlace(subs, changed.sf_Char)),
                changed);
  } else {
    // DeleteSubField, with its own question and rules, decides whether the row goes; false refuses
    // the command.
    if (!DeleteSubField(subs, row_of())) return kExitRefused;
  }
  if (!CheckSubFieldOrder(subs)) return kExitRefused;
  // The field dialog's OK follows the list's Save: its checks hold for the changed list.
  if (!CheckFieldValues(v, fields, open.index)) return kExitRefused;
  open.editor->PutField(open.index, FieldFromValues(v));
  return open.Save(context, open.index);
}

}  // namespace

// Builds the import command table. Option lists are put together with join, which concatenates the
// groups in order. An existing field's TAG accepts 0 to 65535, while a new field's TAG must be 1
// to 9999; 'import tables show' accepts CODE 0, while the editing commands start at 1.
std::vector<TCliCommand> ImportCommands() {
  const TCliArg kind = ChoiceArg("KIND", {"iso", "dbf", "tagged"},
                                 "the incoming file's kind: ISO 2709, dBASE table or tagged text");
  const TCliArg in = FileArg("FILE", "the incoming file");
  const TCliArg out = FileArg("OUT.XMF", "the exchange file to write");
  const TCliOption folder{"folder", "PATH",
                          "the server's installation folder, when the one it names cannot be "
                          "verified"};
  const TCliOption method{"method", "ID", "the conversion method's number"};
  const TCliOption defs{"defs", "DIR",
                        "an IMPFDT folder holding the methods and the field definition tables"};
  // Editing the definitions.
  const TCliArg method_number =
      NumberArg("NUMBER", 0, 65535, "a conversion method's number (stays with the method)");
  const TCliArg table_code =
      NumberArg("CODE", 1, 65535, "a field definition table's code (stays with the table)");
  const TCliArg field_tag = NumberArg("TAG", 0, 65535, "a field's tag (stays with the field)");
  const TCliArg new_tag = NumberArg("TAG", 1, 9999, "the new field's tag");
  const TCliArg subfield_id =
      TextArg("ID", "a sub-field's identifier: * or a letter A to Z (stays with the sub-field)");
  const TCliArg survey_kind =
      ChoiceArg("KIND", {"iso", "dbf", "tagged", "xmf"},
                "the file's kind: ISO 2709, dBASE table, tagged text or Timu-2 exchange file");
  const std::vector<TCliOption> names = {
      {"name", "TEXT", "the name (Persian when it holds a Persian letter, else Latin)"},
      {"name-fa", "TEXT", "the Persian name (it wins over a Latin one)"},
      {"name-en", "TEXT", "the Latin name"}};
  const std::vector<TCliOption> direction = {{"rtl", nullptr, "right to left"},
                                             {"ltr", nullptr, "left to right"}};
  const std::vector<TCliOption> tagged = {
      {"start-text", "TEXT", "tagged text: the start of a record's first line"},
      {"header-lines", "N", "tagged text: the lines of a record's header"},
      {"header-field", "N", "tagged text: the tag of the header lines"},
      {"tag-column", "N", "tagged text: the column of the field number"},
      {"tag-width", "N", "tagged text: the width of the field number"},
      {"content-column", "N", "tagged text: the column where the text begins"}};
  auto join = [](std::initializer_list<std::vector<TCliOption>> parts) {
    std::vector<TCliOption> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<TCliOption> method_options = join(
      {{folder},
       names,
       {{"table", "CODE", "the field definition table's code"},
        {"separator", "C",
         "the sub-field separator: a character, a number, 0x.. or none (a blank)"},
        {"standard", "S", "the text's standard: iran-system|sayeh|paniz|utf-8"},
        {"direction", "D",
         "how the direction is decided: field|windows-1256|windows-95|pars-azarakhsh|cds-isis|"
         "unicode"}},
       tagged});
  const std::vector<TCliOption> method_edit_options =
      join({method_options, {{"number", "N", "the method's new number"}}});
  const std::vector<TCliOption> table_options = join({{folder}, names});
  const std::vector<TCliOption> survey_options = join(
      {table_options,
       {{"code", "N", "the new table's code"},
        {"separator", "C",
         "the sub-field separator: a character, a number, 0x.. or none (main fields only)"}},
       tagged});
  const std::vector<TCliOption> field_options = join(
      {{folder},
       names,
       direction,
       {{"flag", "NAME=on|off",
         "repeatable, merge-repeated (repeated sub-fields merged), sub9-as-a, sub4-as-o"},
        {"whole", "ID|none", "the sub-field the whole content is also gathered in"}}});
  const std::vector<TCliOption> field_edit_options =
      join({field_options, {{"tag", "N", "the field's new tag (1 to 9999)"}}});
  const std::vector<TCliOption> subfield_options = join({{folder}, names, direction});
  const std::vector<TCliOption> subfield_edit_options =
      join({subfield_options, {{"id", "ID", "the sub-field's new identifier"}}});
  return {
      {.name = "import survey",
       .forms = {{{kind, in}}},
       .summary = "Survey an incoming file as the field editor does: the record count, the "
                  "fields and sub-fields found (sub-fields: letters after the separator; by "
                  "default 1Fh for ISO 2709, none for the others), the character standard of the "
                  "text for the file and every field (the best one with its confidence, the "
                  "evidence under each, a sample read both ways), the fields in another "
                  "standard than the file, ISO 2709 records whose leader position 09 disagrees "
                  "with their text, and every damaged stretch passed over, with its byte "
                  "position and why.",
       .options = {{"separator", "C", "the sub-field separator: a character, a number, 0x.. or none"},
                   {"start-text", "TEXT", "tagged text: the start of a record's first line"},
                   {"header-lines", "N",
                    "tagged text: the lines of a record's header (0: up to the first field; "
                    "default 1)"},
                   {"header-field", "N", "tagged text: the tag of the header lines (default 1)"},
                   {"tag-column", "N", "tagged text: the column of the field number (default 1)"},
                   {"tag-width", "N", "tagged text: the width of the field number (default 3)"},
                   {"content-column", "N",
                    "tagged text: the column where the text begins (default 5)"}},
       .run = Survey},
      {.name = "import tables list",
       .forms = {{{ServerArg()}}},
       .summary = "List the field definition tables in the server's IMPFDT folder: code and "
                  "name.",
       .options = {folder},
       .run = TablesListCommand},
      {.name = "import tables show",
       .forms = {{{ServerArg(), NumberArg("CODE", 0, 65535,
                                          "a field definition table's code (stays with the table)")}}},
       .summary = "Show one field definition table in readable form: its fields and their "
                  "sub-fields.",
       .options = {folder},
       .run = TablesShowCommand},
      {.name = "import tables copy",
       .forms = {{{ServerArg(), DirArg("FROM_DIR", "a folder holding an IMPFDT folder")}}},
       .summary = "Copy a whole IMPFDT folder (found in FROM_DIR) to the server, under the "
                  "import-definition claim (--yes confirms replacing the server's folder).",
       .options = {folder},
       .run = TablesCopyCommand,
       .traits = kTakesHold},
      {.name = "import dump",
       .forms = {{{FileArg("FILE.XMF", "a Timu-2 exchange file")}}},
       .summary = "Show a Timu-2 exchange file: its header, its field table and its records, the "
                  "texts decoded to Unicode.",
       .run = Dump},
      {.name = "import convert",
       .forms = {{{kind, in, out, ServerArg()}, {"method"}},
                 {{kind, in, out}, {"method", "defs"}}},
       .summary = "Convert an incoming file into a Timu-2 exchange file with a conversion method: "
                  "from the server's IMPFDT folder (SERVER) or from an IMPFDT folder at hand "
                  "(--defs DIR, no server needed). Progress goes to standard error; Ctrl+C stops "
                  "the run (--yes keeps the records converted so far). Damaged stretches of the "
                  "incoming file are passed over and reported. When the first records' text "
                  "decidedly reads as another character standard than the method's, the run "
                  "asks first (--yes goes on). Exit 0 only when the run succeeded.",
       .options = {method, defs, {"description", "TEXT", "the exchange file's description"}},
       .run = Convert},
      {.name = "import preview",
       .forms = {{{kind, in, ServerArg()}, {"method"}}, {{kind, in}, {"method", "defs"}}},
       .summary = "Show the first records of an incoming file beside what they become in the "
                  "exchange file, field by field, the texts decoded to Unicode, with a warning "
                  "when the text reads as another character standard than the method's.",
       .options = {method, defs, {"records", "N", "how many records (default 5)"}},
       .run = Preview},
      {.name = "import methods list",
       .forms = {{{ServerArg(), Optional(kind)}}},
       .summary = "The conversion methods in the server's IMPFDT folder, of one kind or of all "
                  "three.",
       .options = {folder},
       .run = Methods},
      {.name = "import methods add",
       .forms = {{{ServerArg(), kind, method_number}, {"table"}}},
       .summary = "Add a conversion method at the end of the list of its kind, as the method "
                  "editor does, under the import-definition claim. The editor's checks apply (a "
                  "number no other method of the kind has, a table that exists, a name). Not "
                  "given: separator 0, standard iran-system, direction field; for tagged text "
                  "every setting 0.",
       .options = method_options,
       .run = MethodsChange,
       .traits = kTakesHold},
      {.name = "import methods edit",
       .forms = {{{ServerArg(), kind, method_number}}},
       .summary = "Change a conversion method: what is given replaces what it has (--number "
                  "gives it another number), under the import-definition claim.",
       .options = method_edit_options,
       .run = MethodsChange,
       .traits = kTakesHold},
      {.name = "import methods delete",
       .forms = {{{ServerArg(), kind, method_number}}},
       .summary = "Delete a conversion method, after the list's question (--yes agrees), under "
                  "the import-definition claim. The other methods keep their numbers.",
       .options = {folder},
       .run = MethodsChange,
       .traits = kTakesHold},
      {.name = "import tables add",
       .forms = {{{ServerArg(), table_code}}},
       .summary = "Add an empty field definition table with this code and a name, as the list "
                  "of tables does, under the import-definition claim; then add its fields with "
                  "'import fields add', or build it from a file with 'import tables "
                  "from-survey'.",
       .options = table_options,
       .run = TablesAdd,
       .traits = kTakesHold},
      {.name = "import tables edit",
       .forms = {{{ServerArg(), table_code}}},
       .summary = "Rename a field definition table (its code and fields stay), under the "
                  "import-definition claim.",
       .options = table_options,
       .run = TablesEdit,
       .traits = kTakesHold},
      {.name = "import tables delete",
       .forms = {{{ServerArg(), table_code}}},
       .summary = "Delete a field definition table with all its fields, after the list's "
                  "warning (--yes agrees), under the import-definition claim. The other tables "
                  "keep their codes.",
       .options = {folder},
       .run = TablesDelete,
       .traits = kTakesHold},
      {.name = "import tables from-survey",
       .forms = {{{ServerArg(), survey_kind, in}, {"code"}}},
       .summary = "Build a new field definition table from an incoming file: every field the "
                  "survey finds, repeatable when it repeats in a record, with the sub-field "
                  "identifiers seen after the separator (by default 1Fh for ISO 2709, none for "
                  "the others: then every field has only its '*' sub-field), named as the field "
                  "editor names them; or the field table of a Timu-2 exchange file (xmf). The "
                  "file is read first; the table is then added under the import-definition "
                  "claim, ready to edit with 'import fields'.",
       .options = survey_options,
       .run = TablesFromSurvey,
       .traits = kTakesHold},
      {.name = "import fields add",
       .forms = {{{ServerArg(), table_code, new_tag}}},
       .summary = "Add a field at the end of a table, as the field dialog does, and save the "
                  "table, under the import-definition claim. The dialog's checks apply (a name, "
                  "a tag and a name no other field has, a whole-content sub-field that exists). "
                  "Not given: right to left, not repeatable, every flag off. The field gets its "
                  "'*' sub-field, named as the field.",
       .options = field_options,
       .run = FieldsChange,
       .traits = kTakesHold},
      {.name = "import fields edit",
       .forms = {{{ServerArg(), table_code, field_tag}}},
       .summary = "Change a field of a table: what is given replaces what it has (--tag gives it "
                  "another number), under the import-definition claim.",
       .options = field_edit_options,
       .run = FieldsChange,
       .traits = kTakesHold},
      {.name = "import fields delete",
       .forms = {{{ServerArg(), table_code, field_tag}}},
       .summary = "Delete a field of a table with its sub-fields, after the editor's question "
                  "(--yes agrees), under the import-definition claim.",
       .options = {folder},
       .run = FieldsChange,
       .traits = kTakesHold},
      {.name = "import fields sort",
       .forms = {{{ServerArg(), table_code}}},
       .summary = "Sort a table's fields by tag and save it, under the import-definition claim.",
       .options = {folder},
       .run = FieldsSort,
       .traits = kTakesHold},
      {.name = "import fields copy-from",
       .forms = {{{ServerArg(), table_code,
                   NumberArg("FROM_CODE", 1, 65535, "the code of the table whose fields are taken")}}},
       .summary = "Merge the fields of another table into this one, as the field editor's copy "
                  "does: new tags are added, and for a tag both have the other table's settings "
                  "and sub-field definitions win, the sub-fields being the union of both. Saved "
                  "under the import-definition claim.",
       .options = {folder},
       .run = FieldsCopyFrom,
       .traits = kTakesHold},
      {.name = "import subfields add",
       .forms = {{{ServerArg(), table_code, field_tag, subfield_id}}},
       .summary = "Add a sub-field to a field, in the order of identifiers, and save the table, "
                  "under the import-definition claim. A name is needed; the direction is the "
                  "field's unless given; a field holds at most 27 sub-fields, each identifier "
                  "once.",
       .options = subfield_options,
       .run = SubfieldsChange,
       .traits = kTakesHold},
      {.name = "import subfields edit",
       .forms = {{{ServerArg(), table_code, field_tag, subfield_id}}},
       .summary = "Change a sub-field: what is given replaces what it has (--id gives it another "
                  "identifier), under the import-definition claim.",
       .options = subfield_edit_options,
       .run = SubfieldsChange,
       .traits = kTakesHold},
      {.name = "import subfields delete",
       .forms = {{{ServerArg(), table_code, field_tag, subfield_id}}},
       .summary = "Delete a sub-field, after the list's question (--yes agrees), under the "
                  "import-definition claim. The '*' sub-field stays, and one the field gathers "
                  "its whole content in cannot go while the field names it.",
       .options = {folder},
       .run = SubfieldsChange,
       .traits = kTakesHold},
  };
}

}  // namespace orv::cli
