#include <algorithm>
#include <cstdio>
#include <memory>

#include "cli/cli.h"
#include "import/copy_defs.h"
#include "import/dbf_reader.h"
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
  if (!stored.empty() && stored[0] == kNameMark) return ServerTextToDisplay(stored.substr(1));
  return AnsiToDisplay(stored);
}

std::string IdText(uint8_t id) { return id == '@' ? "*" : std::string(1, static_cast<char>(id)); }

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

bool NumberOption(const TCliOptions& o, const char* name, long long low, long long high,
                  long long& out) {
  std::optional<std::string> v = o.Value(name);
  if (!v) return true;
  if (ParseNumber(*v, low, high, out)) return true;
  Fail(std::string("--") + name + " takes a number from " + std::to_string(low) + " to " +
       std::to_string(high));
  return false;
}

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
  for (size_t i = 1; i < v.ranking.size(); ++i) {
    if (!v.Admits(v.ranking[i].encoding)) return &v.ranking[i];
  }
  return nullptr;
}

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

std::string NumberText(const std::vector<uint64_t>& numbers, uint64_t total) {
  std::string out;
  for (uint64_t n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
  if (total > numbers.size()) out += ", ...";
  return out;
}

void PrintEncoding(const TEncodingReport& r) {
  const TEncodingVerdict& f = r.file;
  if (!f.has_text) {
    std::printf("Encoding: no text outside ASCII\n");
    return;
  }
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
  std::optional<std::string> offered = o.Value("folder");
  return LocateServerFolder([&](const std::string&) {
    std::optional<std::string> answer = offered;
    offered.reset();
    return answer;
  });
}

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

int TablesShow(TCliContext& context, TImpFDTMngr& m, uint16_t code) {
  const int position = m.FindCode(code);
  if (position == 0) {
    context.Refuse("no field definition table with code " + std::to_string(code));
  }
  TImpFDTDirEntry entry;
  TImpFieldTable fields;
  if (!m.LoadFDT(position, entry, fields)) return kExitRefused;
  if (context.options.json) {
    QJsonArray list = FieldsJson(fields);
    for (qsizetype i = 0; i < list.size(); ++i) {
      const TImportFieldEntry& f = fields[static_cast<size_t>(i)];
      QJsonObject o = list[i].toObject();
      o["merge_repeated_subfields"] = (f.fld_Flags & 1) != 0;
      o["sub9_as_a"] = (f.fld_Flags & 2) != 0;
      o["sub4_as_o"] = (f.fld_Flags & 4) != 0;
      if (f.fld_MakeWholeSubField) o["whole_subfield"] = Q(IdText(f.fld_WholeSubFieldChar));
      list[i] = o;
    }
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

int TablesCopyCommand(TCliContext& context) {
  context.Login();
  return TablesCopy(context, context.Arg("FROM_DIR"));
}

// ---- import dump ----

int Dump(TCliContext& context) {
  const TCliOptions& o = context.options;
  TAdminXMFMngr x(context.Arg("FILE.XMF"));
  if (!x.Ready()) return kExitRefused;
  const std::string description = ServerTextToDisplay(x.Description());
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
  if (text == "iso") return TMethodKind::kIso;
  if (text == "dbf") return TMethodKind::kDbf;
  if (text == "tagged") return TMethodKind::kTagged;
  return std::nullopt;
}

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
  if (auto defs = context.options.Value("defs")) return std::make_unique<TFolderDefSource>(*defs);
  context.Login();
  return std::make_unique<TServerDefSource>();
}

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
    const char* kind_name = kind == TMethodKind::kIso   ? "iso"
                            : kind == TMethodKind::kDbf ? "dbf"
                                                        : "tagged";
    for (const TConvMethod& method : *all) {
      const bool tagged = kind == TMethodKind::kTagged;
      const TMethodEditValues v = ValuesFromMethod(method);
      const uint8_t separator = tagged ? method.text.Separator : method.iso.Separator;
      const std::string standard =
          v.standard >= 1 && v.standard <= 4 ? StandardChoices()[v.standard - 1] : "";
      const std::string direction =
          v.direction >= 1 && v.direction <= 6 ? DirectionChoices()[v.direction - 1] : "";
      if (o.json) {
        QJsonObject j{{"kind", kind_name},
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
        list.append(j);
      } else {
        std::printf("%-6s %5u  table %5u  separator %3u  %s\n", kind_name, method.Number(),
                    method.FieldTable(), separator, NameText(method.Name()).c_str());
      }
    }
  }
  if (o.json) PrintJson(QJsonObject{{"methods", list}});
  return kExitDone;
}

}  // namespace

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
  };
}

}  // namespace orv::cli
