#pragma once
// The files of the demo: full databases (the initial file set a client writes for a new
// database, then a small master file of Persian and Latin records), term banks with terms,
// label layouts, and import definitions together with a sample incoming file they convert.
// Every file is written by the client's own writers, so the demo holds exactly what the
// program itself would have written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::srv::demo {

// A record of a demo master file: its fields (tag, text in UTF-8) in order. A Persian text
// is stored in the server text form, a Latin one as it stands; "^a" and the like part
// sub-fields.
struct TDemoField {
  uint16_t tag;
  std::string text;
};
using TDemoRecord = std::vector<TDemoField>;

// A name as the server's lists and the definition files keep it: "~" and the server text
// form for a Persian name, a Latin one as it stands (code page 1256).
std::string StoredName(std::string_view utf8);

// The records of the demo's two databases.
const std::vector<TDemoRecord>& ParentRecords();
const std::vector<TDemoRecord>& ChildRecords();

// Writes the initial file set and a master file holding `records` (MFN 1, 2, ...) into
// `dir`, an existing directory; `error` says what failed.
bool WriteDatabaseFiles(const std::string& dir, const std::vector<TDemoRecord>& records,
                        std::string& error);

// Adds terms (UTF-8, each converted as the terms editor converts what is typed) to an
// existing bank in install_dir + "DBLUSER/".
bool AddBankTerms(const std::string& install_dir, uint16_t bank,
                  const std::vector<std::string>& terms, bool right_to_left, std::string& error);

// LABEL.DEF in `dbluser` with two layouts: a Persian one of 3 x 8 labels on A4 and a Latin
// one of spine labels.
bool WriteLabelLayouts(const std::string& dbluser, std::string& error);

// IMPFDT: a field definition table for books and an ISO 2709 method that uses it (UTF-8
// text, direction by content, sub-fields parted by 1Fh).
bool WriteImportDefinitions(const std::string& impfdt, std::string& error);

// The ISO 2709 file the method converts: a few Persian and Latin book records in UTF-8.
std::string SampleIsoFile();
constexpr const char* kSampleIsoName = "BOOKS.ISO";

}  // namespace orv::srv::demo
