/*
 * Turns a decoded backup signature into the identification report and checks the set's other two
 * files against it. BuildIdentification adds caption and value lines in a fixed order, with blank
 * separators. It fills each line's current column only when a TCurrentSystem is given, and then
 * adds the restore question. IdentificationText flattens those lines into plain text.
 * ReadSignatureForIdentification reduces the signature checks to the two messages a user sees, and
 * SetProblems with SetProblemsText lists what else keeps the set from being whole.
 */
#include "backup/identify.h"

#include "backup/backup_texts.h"
#include "backup/set_files.h"
#include "platform/db_directory.h"
#include "platform/diagnostics.h"
#include "text/display_text.h"

namespace orv::backup {

using std::string;

namespace {

string Lrm() { return string(texts::kLRM); }

// The Persian form is shown when present; only an empty Persian form falls back to the Latin text,
// converted from ANSI and followed by the Lrm text.
string CentreText(const string& f, const string& e) {
  return f.empty() ? AnsiToDisplay(e) + Lrm() : ServerTextToDisplay(f);
}
// A database's Persian name is a stored name: "~" and the server text form.
string NameText(const string& f, const string& e) {
  if (f.empty()) return AnsiToDisplay(e) + Lrm();
  // The leading '~' of a stored name is dropped before conversion.
  return ServerTextToDisplay(f.front() == '~' ? f.substr(1) : f);
}
// A parent shows its special number and a child its number of parents, each after its kind text
// and closed by ")".
string KindText(bool parent, uint32_t special, size_t parents) {
  if (parent) return string(texts::kParentKind) + std::to_string(special) + ")";
  return string(texts::kChildKind) + std::to_string(parents) + ")";
}

}  // namespace

TIdentification BuildIdentification(const TSignature& s, const TCurrentSystem* c) {
  TIdentification r;
  r.with_current = c != nullptr;
  // Without a current system the current column stays empty on every line, whatever value is
  // passed.
  auto add = [&](std::string_view caption, string value, string current = {}) {
    r.lines.push_back({string(caption), std::move(value), c ? std::move(current) : string(), false});
  };
  // Blank lines only separate groups; they have no caption or value.
  auto blank = [&] { r.lines.push_back({"", "", "", true}); };
  // The title line has no caption and names the backup kind.
  add("", string(s.kind == kFullBackup ? texts::kTitleFull : texts::kTitleDefinitions));
  // On the volume line the current column holds the current-system heading, not a value.
  add(texts::kVolumeCaption,
      std::to_string(s.volume) + (s.complete == 1 ? string(texts::kLastVolume) : string()),
      string(texts::kCurrentSystem));
  add(texts::kDateCaption, Lrm() + DateCodeText(s.date_code));
  blank();
  add(texts::kCentreCaption, CentreText(s.centre_f, s.centre_e),
      c ? CentreText(c->centre_f, c->centre_e) : "");
  add(texts::kDatabaseCaption, NameText(s.fdb_name, s.edb_name),
      c ? NameText(c->fdb_name, c->edb_name) : "");
  blank();
  add(texts::kDosPathCaption, AnsiToDisplay(s.dos_path) + Lrm(),
      c ? AnsiToDisplay(c->dos_path) + Lrm() : "");
  add(texts::kDBPathCaption, AnsiToDisplay(s.db_path) + Lrm(),
      c ? AnsiToDisplay(c->db_path) + Lrm() : "");
  blank();
  add(texts::kKindLineCaption, KindText(s.is_parent != 0, s.special, s.summary.ParentCount()),
      c ? KindText(c->is_parent, c->special, c->summary.ParentCount()) : "");
  blank();
  add(texts::kFieldsCaption, std::to_string(s.summary.fields),
      c ? std::to_string(c->summary.fields) : "");
  add(texts::kSearchCaption, std::to_string(s.summary.search_entries),
      c ? std::to_string(c->summary.search_entries) : "");
  // The record, last-searchable, entry-file, edit-file and set counts appear only for a full
  // backup; a definitions backup shows the field and search-entry counts alone.
  if (s.kind == kFullBackup) {
    // A negative last searchable record, which the summary reading sets when CTRLD.DAT's value at
    // offset 33 is zero, is shown as the stale-dictionary text.
    auto last = [](int32_t v) {
      return v < 0 ? string(texts::kDictionaryStale) : std::to_string(v);
    };
    add(texts::kRecordsCaption, std::to_string(s.summary.records),
        c ? std::to_string(c->summary.records) : "");
    add(texts::kLastSearchCaption, last(s.summary.last_searchable),
        c ? last(c->summary.last_searchable) : "");
    add(texts::kEntryFilesCaption, std::to_string(s.summary.entry_files),
        c ? std::to_string(c->summary.entry_files) : "");
    add(texts::kEditFilesCaption, std::to_string(s.summary.edit_files),
        c ? std::to_string(c->summary.edit_files) : "");
    add(texts::kSetsCaption, std::to_string(s.summary.record_sets),
        c ? std::to_string(c->summary.record_sets) : "");
  }
  blank();
  // The closing question is added only inside a restore, that is, when a current system was given.
  if (c) r.question = string(texts::kRestoreQuestion);
  return r;
}

// Decodes the signature only after it has opened and passed CheckSignature. A failure to open is
// treated like a short signature; a short signature, a wrong magic or a wrong size give the
// not-our-set message, and a wrong kind gives its own message.
std::optional<TSignature> ReadSignatureForIdentification(const string& set_dir, string& problem) {
  string dir = set_dir;
  // The trailing "/" lets the set's file names be appended to the path.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const TSignatureRead read = ReadSignatureFile(dir + string(kSignatureFile));
  const TSignatureProblem p =
      read.open == TOpenResult::kOk ? CheckSignature(read.bytes) : TSignatureProblem::kShort;
  if (p == TSignatureProblem::kShort || p == TSignatureProblem::kMagic ||
      p == TSignatureProblem::kSize) {
    problem = string(texts::kNotOurSet);
    return std::nullopt;
  }
  if (p == TSignatureProblem::kKind) {
    problem = string(texts::kNotOurKind);
    return std::nullopt;
  }
  return DecodeSignature(read.bytes);
}

// An unfinished set is noted and the checks go on. When BACK.DIR or BACK.DAT is missing, both are
// checked and then the checks stop. A data file whose size differs from the signature's ends the
// checks there, so the directory file is parsed only when the sizes agree.
std::vector<string> SetProblems(const string& set_dir, const TSignature& s) {
  string dir = set_dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const TSetPaths paths = SetPathsIn(dir);
  std::vector<string> problems;
  if (s.complete != 1) problems.emplace_back(texts::kSetNotFinished);
  std::error_code ec;
  // One error code serves both size queries; only the optionals decide.
  const std::optional<uint64_t> dir_size = platform::FileSize(paths.directory, ec);
  const std::optional<uint64_t> data_size = platform::FileSize(paths.data, ec);
  if (!dir_size) problems.push_back(string(kDirectoryFile) + string(texts::kSetFileMissing));
  if (!data_size) problems.push_back(string(kDataFile) + string(texts::kSetFileMissing));
  if (!dir_size || !data_size) return problems;
  if (*data_size != s.data_size) {
    problems.push_back(string(texts::kSetDataSizeA) + std::to_string(*data_size) +
                       string(texts::kSetDataSizeB) + std::to_string(s.data_size) +
                       string(texts::kSetDataSizeC));
    return problems;
  }
  string problem;
  if (!ReadDirectoryFile(paths, s, problem)) {
    // The parser's own problem text goes to the diagnostics log and, in parentheses, into the line
    // shown.
    ReportDiagnostic("backup set " + dir + ": " + problem);
    problems.push_back(string(texts::kSetDirectoryBad) + " (" + problem + ").");
  }
  return problems;
}

// Each problem follows the incomplete-set heading after a "\r".
string SetProblemsText(const std::vector<string>& problems) {
  if (problems.empty()) return {};
  string text(texts::kSetIncomplete);
  for (const string& p : problems) text += "\r" + p;
  return text;
}

// Blank lines become empty strings. The current value is appended after "  |  " only in a restore
// report and only when it is not empty, so the title and date lines never carry one.
std::vector<string> IdentificationText(const TIdentification& report) {
  std::vector<string> out;
  for (const TIdentLine& l : report.lines) {
    if (l.blank) {
      out.emplace_back();
      continue;
    }
    string line = l.caption + l.value;
    if (report.with_current && !l.current.empty()) line += "  |  " + l.current;
    out.push_back(line);
  }
  if (!report.question.empty()) out.push_back(report.question);
  return out;
}

}  // namespace orv::backup
