#include <cstdio>
#include <memory>

#include "cli/cli.h"
#include "import/copy_defs.h"
#include "import/dbf_reader.h"
#include "import/fdt_file.h"
#include "import/iso_reader.h"
#include "import/tagged_reader.h"
#include "import/xmf_file.h"
#include "servers/server_folder.h"
#include "text/display_text.h"
#include "text/text_helpers.h"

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

// ---- import survey ----

int Survey(TCliContext& context) {
  const TCliOptions& o = context.options;
  const char* usage =
      "usage: orvane-cli import survey iso|dbf|tagged FILE [--separator C] [tagged text: "
      "--start-text T --header-lines N --header-field N --tag-column N --tag-width N "
      "--content-column N]";
  if (o.args.size() != 2) {
    Fail(usage);
    return kExitUsage;
  }
  const std::string& kind = o.args[0];
  const std::string& path = o.args[1];
  uint8_t separator = kind == "iso" ? 0x1F : kNoSeparator;
  if (auto s = o.Value("separator"); s && !ParseSeparator(*s, separator)) {
    Fail("--separator takes one character, a number from 0 to 255, 0x.. or none");
    return kExitUsage;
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
  } else {
    Fail(usage);
    return kExitUsage;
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
                    {"skipped", stretches}};
    if (skipped.Total() > skipped.Items().size()) {
      doc["skipped_total"] = static_cast<qint64>(skipped.Total());
    }
    PrintJson(doc);
  } else {
    std::printf("Records: %llu\nFields:  %zu\n", static_cast<unsigned long long>(result->records),
                result->fields.size());
    PrintFields(result->fields);
    if (skipped.Total() > 0) {
      std::printf("Skipped: %llu\n", static_cast<unsigned long long>(skipped.Total()));
      for (const TSkippedStretch& s : skipped.Items()) {
        std::printf("  at %llu, %llu bytes: %s\n", static_cast<unsigned long long>(s.at),
                    static_cast<unsigned long long>(s.bytes), s.why.c_str());
      }
    }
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
    Fail("no field definition table with code " + std::to_string(code));
    return kExitRefused;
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

int Tables(TCliContext& context) {
  const TCliOptions& o = context.options;
  const std::string action = o.args.empty() ? "" : o.args[0];
  long long code = 0;
  const bool ok =
      (action == "list" && o.args.size() == 2) ||
      (action == "show" && o.args.size() == 3 && ParseNumber(o.args[2], 0, 65535, code)) ||
      (action == "copy" && o.args.size() == 3);
  if (!ok) {
    Fail("usage: orvane-cli import tables list SERVER | show SERVER CODE | copy SERVER FROM_DIR");
    return kExitUsage;
  }
  auto session = context.Login(o.args[1]);
  if (!session->Ok()) return session->Status();
  if (action == "copy") return TablesCopy(context, o.args[2]);
  std::optional<std::string> folder = ServerFolder(o);
  if (!folder) return kExitRefused;
  TImpFDTMngr m(*folder + "IMPFDT/");
  if (!m.Ready()) return kExitRefused;
  if (action == "list") return TablesList(context, m, m.Folder());
  return TablesShow(context, m, static_cast<uint16_t>(code));
}

// ---- import dump ----

// A converted field as text: its sub-fields ("@" first, then "^" and a letter each), each
// decoded from the server text form in the direction its definition gives it.
std::string FieldText(std::string_view raw, const TImportFieldEntry* def) {
  auto dir_of = [&](uint8_t id) {
    if (!def) return false;
    for (const TImportSubFieldEntry& s : def->SubFields) {
      if (s.sf_Char == id) return s.sf_Dir != 0;
    }
    return false;
  };
  std::string out;
  size_t i = 0;
  uint8_t id = '@';
  while (i <= raw.size()) {
    size_t next = i;
    while (next + 1 < raw.size() &&
           !(raw[next] == '^' && raw[next + 1] >= 'A' && raw[next + 1] <= 'Z')) {
      ++next;
    }
    if (next + 1 >= raw.size()) next = raw.size();
    if (id != '@') out += std::string("^") + static_cast<char>(id);
    const std::string_view piece = raw.substr(i, next - i);
    const bool rtl = dir_of(id);
    out += rtl ? ServerTextToDisplay(piece) : AnsiToDisplay(DecodeServerText(false, piece));
    if (next >= raw.size()) break;
    id = static_cast<uint8_t>(raw[next + 1]);
    i = next + 2;
  }
  return out;
}

int Dump(TCliContext& context) {
  const TCliOptions& o = context.options;
  if (o.args.size() != 1) {
    Fail("usage: orvane-cli import dump FILE.XMF");
    return kExitUsage;
  }
  TAdminXMFMngr x(o.args[0]);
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
      const std::string text = FieldText(rec.Field(i), def_of(rec.dir[i].tag));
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

}  // namespace

std::vector<TCliCommand> ImportCommands() {
  return {
      {"import survey",
       "iso|dbf|tagged FILE",
       "Survey an incoming file as the field editor does: the record count, the fields and "
       "sub-fields found (sub-fields: letters after the separator; by default 1Fh for ISO "
       "2709, none for the others) and every damaged stretch passed over, with its byte "
       "position and why.",
       {{"separator", "C", "the sub-field separator: a character, a number, 0x.. or none"},
        {"start-text", "TEXT", "tagged text: the start of a record's first line"},
        {"header-lines", "N",
         "tagged text: the lines of a record's header (0: up to the first field; default 1)"},
        {"header-field", "N", "tagged text: the tag of the header lines (default 1)"},
        {"tag-column", "N", "tagged text: the column of the field number (default 1)"},
        {"tag-width", "N", "tagged text: the width of the field number (default 3)"},
        {"content-column", "N", "tagged text: the column where the text begins (default 5)"}},
       Survey},
      {"import tables",
       "list SERVER | show SERVER CODE | copy SERVER FROM_DIR",
       "The field definition tables in the server's IMPFDT folder: list them, show one in "
       "readable form, or copy a whole IMPFDT folder (found in FROM_DIR) to the server (--yes "
       "confirms replacing the server's folder).",
       {{"folder", "PATH",
         "the server's installation folder, when the one it names cannot be verified"}},
       Tables},
      {"import dump",
       "FILE.XMF",
       "Show a Timu-2 exchange file: its header, its field table and its records, the texts "
       "decoded to Unicode.",
       {},
       Dump},
  };
}

}  // namespace orv::cli
