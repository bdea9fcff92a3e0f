/*
 * Builds demonstration content. It writes sample catalogue records as a master file, term bank
 * entries, label layouts, an import field table with an ISO 2709 method, and a sample ISO 2709
 * file held in memory. Texts arrive as UTF-8. Stored converts them to code page 1256, and Persian
 * ones are also passed through EncodeServerText. Name does the same for names in definition files.
 * WriteDatabaseFiles creates the initial files before writing the master. WriteMaster writes
 * MST.NEW and XRF.NEW through TMasterWriter and moves them to MASTER.DAT and XREF.DAT only after
 * Finish succeeds.
 */
#include "demo_content.h"

#include <filesystem>
#include <system_error>

#include "databases/database_files.h"
#include "import/fdt_file.h"
#include "import/imp_methods.h"
#include "labels/label_file.h"
#include "labels/label_grid.h"
#include "masterfile/file_ops.h"
#include "masterfile/master_format.h"
#include "masterfile/master_writer.h"
#include "platform/file_moves.h"
#include "termbanks/bank_file.h"
#include "termbanks/term_editor.h"
#include "text/cp1256.h"
#include "text/text_helpers.h"
#include "ui/messages.h"

namespace orv::srv::demo {
namespace {

// ---- texts ----

// A text with Persian letters in it is a Persian text.
bool IsPersian(std::string_view utf8) {
  // D8h to DBh are the lead bytes of two-byte UTF-8 sequences for U+0600 to U+06FF. The loop stops
  // one byte early because a lead byte needs a following byte. Any character in that block counts,
  // letter or not.
  for (size_t i = 0; i + 1 < utf8.size(); ++i) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    if (b == 0xD8 || b == 0xD9 || b == 0xDA || b == 0xDB) return true;
  }
  return false;
}

// A text as a Tavisk database keeps it: a Persian one in the server text form (right-to-left
// visual order), a Latin one in code page 1256 as it stands.
std::string Stored(std::string_view utf8) {
  // The whole text is converted first, while the choice of form is made on the UTF-8 input.
  const std::string ansi = Utf8ToCp1256(utf8);
  return IsPersian(utf8) ? EncodeServerText(true, ansi) : ansi;
}

// A name as the definition files keep it ("~" and the server form for a Persian name).
std::string Name(std::string_view utf8) {
  // A Persian name goes in the first argument and a Latin one in the second, with the other left
  // empty.
  return IsPersian(utf8) ? MakeStoredName(Utf8ToCp1256(utf8), "")
                         : MakeStoredName("", Utf8ToCp1256(utf8));
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  // Little-endian, low byte first: 0x1234 becomes 34h 12h. Bits above 16 are dropped.
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// ---- the master file ----

struct TRecordImage {
  // The three parts are kept apart because TRecordBytes takes a pointer to each.
  std::vector<uint8_t> leader;
  std::vector<uint8_t> directory;
  std::vector<uint8_t> data;
};

// One record: the leader (the back pointer 0, active), the directory, the data (padded to an
// even length, as every record is).
TRecordImage RecordImage(uint32_t mfn, const TDemoRecord& record) {
  TRecordImage r;
  for (const TDemoField& f : record) {
    const std::string text = Stored(f.text);
    // Each directory entry is the tag, the field's offset within the data, and its length. Fields
    // of 2 and 3 bytes get offsets 0 and 2, and the 5 data bytes are padded to 6.
    PutU16(r.directory, f.tag);
    PutU16(r.directory, static_cast<uint32_t>(r.data.size()));
    PutU16(r.directory, static_cast<uint32_t>(text.size()));
    r.data.insert(r.data.end(), text.begin(), text.end());
  }
  if (r.data.size() % 2 != 0) r.data.push_back(' ');
  // base is where the data starts: after the leader and one directory entry per field.
  const uint32_t base =
      master::kLeaderSize + master::kEntrySize * static_cast<uint32_t>(record.size());
  // Leader bytes 0-3 hold the MFN, 4-5 the record length (base plus data), 6-11 zero, 12-13 base,
  // 14-15 the field count and 16-17 zero.
  PutU32(r.leader, mfn);
  PutU16(r.leader, base + static_cast<uint32_t>(r.data.size()));
  PutU32(r.leader, 0);
  PutU16(r.leader, 0);
  PutU16(r.leader, base);
  PutU16(r.leader, static_cast<uint32_t>(record.size()));
  PutU16(r.leader, 0);
  return r;
}

bool WriteMaster(const std::string& dir, const std::vector<TDemoRecord>& records,
                 std::string& error) {
  master::TMasterWriter writer(master::SystemFileOps());
  std::error_code ec;
  std::string which;
  const std::string mst = dir + "MST.NEW";
  const std::string xrf = dir + "XRF.NEW";
  if (!writer.Create(mst, xrf, ec, which)) {
    error = which + ".NEW: " + ec.message();
    return false;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    // The MFN is the 1-based position in records. The pointers taken from image stay valid only
    // until the end of this iteration, which is long enough for Add.
    const TRecordImage image = RecordImage(static_cast<uint32_t>(i + 1), records[i]);
    master::TRecordBytes bytes;
    bytes.leader = image.leader.data();
    bytes.directory = image.directory.data();
    bytes.data = image.data.data();
    // Reads base and record length back from leader offsets 12 and 4.
    bytes.base = static_cast<uint16_t>(image.leader[12] | (image.leader[13] << 8));
    bytes.mfrl = static_cast<uint16_t>(image.leader[4] | (image.leader[5] << 8));
    if (writer.Add(static_cast<int64_t>(i + 1), bytes, false, ec) !=
        master::TMasterWriter::TStatus::kOk) {
      writer.Close();
      error = "MST.NEW: " + ec.message();
      return false;
    }
  }
  // Finish is checked only after Close. The moves run only when Finish succeeded, and a failure in
  // any of the three steps is reported under MASTER.DAT.
  const bool finished = writer.Finish(ec);
  writer.Close();
  if (!finished || !platform::MoveFile(mst, dir + "MASTER.DAT", ec) ||
      !platform::MoveFile(xrf, dir + "XREF.DAT", ec)) {
    error = "MASTER.DAT: " + ec.message();
    return false;
  }
  return true;
}

// ---- the import definitions ----

TImportSubFieldEntry SubField(char id, std::string_view name) {
  // The sub-field code is stored as a raw byte.
  TImportSubFieldEntry s;
  s.sf_Char = static_cast<uint8_t>(id);
  s.sf_Name = Name(name);
  s.sf_Dir = 1;
  return s;
}

// A field with its sub-fields ("@" first, then letters in order).
TImportFieldEntry Field(uint16_t tag, std::string_view name, bool repeatable,
                        std::vector<TImportSubFieldEntry> subs) {
  TImportFieldEntry f;
  f.fld_Tag = tag;
  f.fld_Name = Name(name);
  f.fld_Repeatable = repeatable ? 1 : 0;
  f.fld_Dir = 1;
  for (const TImportSubFieldEntry& s : subs) {
    // One bit per sub-field code, counted from '@': '@' is bit 0 and 'C' is bit 3, so '@' through
    // 'C' give 15. Codes must lie from '@' to '@' + 31.
    f.fld_SubFieldSet |= 1u << (s.sf_Char - '@');
    f.fld_RightSubFieldSet |= 1u << (s.sf_Char - '@');
    // Ends as the last code in subs, so the list must be in order.
    f.fld_LastSubField = s.sf_Char;
  }
  f.SubFields = std::move(subs);
  return f;
}

std::string Digits(size_t value, size_t width) {
  std::string s = std::to_string(value);
  // Pads on the left with zeros and never cuts: Digits(7, 3) is "007" and Digits(123456, 5) stays
  // "123456".
  return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
}

// An ISO 2709 record: the 24-byte leader, the directory (tag in 3 digits, length in 4,
// start in 5), the data; each field ended by 1Eh, the record by 1Dh.
std::string IsoRecord(const std::vector<std::pair<int, std::string>>& fields) {
  std::string directory;
  std::string data;
  for (const auto& [tag, content] : fields) {
    // Each field's length counts its 1Eh terminator.
    const std::string field = content + "\x1E";
    directory +=
        Digits(static_cast<size_t>(tag), 3) + Digits(field.size(), 4) + Digits(data.size(), 5);
    data += field;
  }
  data += '\x1D';
  // The extra 1 is the 1Eh that ends the directory. One 5-byte field makes a 12-character
  // directory, base 24 + 12 + 1 = 37, and data 5 + 1 = 6 bytes, so the leader is "00043nam
  // a2200037   4500".
  const size_t base = 24 + directory.size() + 1;
  return Digits(base + data.size(), 5) + "nam a22" + Digits(base, 5) + "   4500" + directory +
         "\x1E" + data;
}

}  // namespace

// Makes the definition-file form of a name available outside this file.
std::string StoredName(std::string_view utf8) { return Name(utf8); }

const std::vector<TDemoRecord>& ParentRecords() {
  // Built once on first use. Latin fields carry ^-marked sub-fields, and Persian ones are plain
  // text.
  static const std::vector<TDemoRecord> records = {
      {{100, "فردوسي، ابوالقاسم"}, {245, "شاهنامه"}, {260, "تهران: نشر قطره، 1379"},
       {650, "شعر فارسي -- قرن 4ق"}},
      {{100, "حافظ، شمس الدين محمد"}, {245, "ديوان حافظ"}, {260, "شيراز: نويد، 1385"},
       {650, "شعر فارسي -- قرن 8ق"}},
      {{100, "Austen, Jane"}, {245, "^aPride and prejudice /^cJane Austen."},
       {260, "^aLondon :^bPenguin,^c2003."}, {650, "^aEnglish fiction"}},
      {{100, "Knuth, Donald E."}, {245, "^aThe art of computer programming.^nVol. 1"},
       {260, "^aReading, Mass. :^bAddison-Wesley,^c1997."}, {650, "^aComputer programming"}},
      {{100, "سعدي، مصلح بن عبدالله"}, {245, "گلستان"}, {260, "تهران: اميرکبير، 1368"},
       {650, "نثر فارسي -- قرن 7ق"}},
      {{245, "^aRubaiyat of Omar Khayyam"},
       {246, "رباعيات خيام"},
       {260, "^aNew York :^bDover,^c1990."}},
  };
  return records;
}

const std::vector<TDemoRecord>& ChildRecords() {
  static const std::vector<TDemoRecord> records = {
      {{100, "مولوي، جلال الدين محمد"}, {245, "مثنوي معنوي"}, {260, "تهران: هرمس، 1390"}},
      {{100, "Tolkien, J. R. R."},
       {245, "^aThe hobbit"},
       {260, "^aLondon :^bHarperCollins,^c2011."}},
      {{100, "نظامي گنجوي"}, {245, "خمسه"}, {260, "تهران: علمي، 1372"}},
  };
  return records;
}

bool WriteDatabaseFiles(const std::string& dir, const std::vector<TDemoRecord>& records,
                        std::string& error) {
  std::vector<std::string> written;
  std::error_code ec;
  // Any result other than kDone fails. The message uses ec only when it holds an error.
  if (CreateInitialFiles(dir, written, ec) != TCreateFilesResult::kDone) {
    error = "the initial files: " + (ec ? ec.message() : std::string("cannot be created"));
    return false;
  }
  // dir is joined by plain concatenation, so it must end with a path separator.
  return WriteMaster(dir, records, error);
}

bool AddBankTerms(const std::string& install_dir, uint16_t bank,
                  const std::vector<std::string>& terms, bool right_to_left, std::string& error) {
  TTermBankFile file;
  if (!file.Open(install_dir, bank)) {
    error = "bank " + std::to_string(bank) + " cannot be opened";
    return false;
  }
  for (const std::string& term : terms) {
    size_t index = 0;
    // Each term is placed at position Count() + 1. The first failure stops the loop, and terms
    // already added stay in the bank.
    if (!file.AddTerm(TermFromTyped(term, right_to_left), file.Count() + 1, false, &index)) {
      error = "bank " + std::to_string(bank) + ": a term could not be added";
      return false;
    }
  }
  return true;
}

bool WriteLabelLayouts(const std::string& dbluser, std::string& error) {
  // Sizes are in centimetres, and fields not set here keep TLabelGrid's defaults.
  TLabelGrid shelf;  // A4, 3 x 8 labels of 7 x 3.7 cm
  shelf.Top = 0.35;
  shelf.Width = 7;
  shelf.Height = 3.7;
  shelf.Cols = 3;
  shelf.Rows = 8;
  TLabelGrid spine;  // spine labels, 5 x 13
  spine.Left = 0.5;
  spine.Top = 1;
  spine.Width = 3.8;
  spine.Height = 2.1;
  spine.Cols = 5;
  spine.Rows = 13;
  spine.GapH = 0.2;
  const std::pair<const char*, const TLabelGrid*> layouts[] = {
      {"برچسب قفسه (سه ستون)", &shelf},
      {"Spine labels 5 x 13", &spine},
  };
  // Failures in the label file arrive as EAbort and are turned into an error text. Other
  // exceptions pass through.
  try {
    TLabelFile file(dbluser + std::string(kLabelFileName));
    file.OpenOrCreate();
    for (const auto& [name, grid] : layouts) {
      TLabelLayout layout;
      layout.Name = Name(name);
      // 29.7 is the A4 page height in centimetres.
      layout.PageHeight = 29.7f;
      layout.Rects = GenerateLabels(*grid);
      file.Append(EncodeLabelLayout(layout));
    }
  } catch (const EAbort&) {
    error = "LABEL.DEF could not be written";
    return false;
  }
  return true;
}

bool WriteImportDefinitions(const std::string& impfdt, std::string& error) {
  TImpFDTMngr tables(impfdt);
  const TImpFieldTable fields = {
      Field(100, "پديدآور", false, {SubField('@', "نام"), SubField('A', "نام شخص")}),
      Field(245, "عنوان", false,
            {SubField('@', "عنوان"), SubField('A', "عنوان اصلي"), SubField('B', "ساير عنوان"),
             SubField('C', "شرح مسئوليت")}),
      Field(260, "نشر", false,
            {SubField('@', "نشر"), SubField('A', "محل نشر"), SubField('B', "ناشر"),
             SubField('C', "تاريخ نشر")}),
      Field(650, "موضوع", true, {SubField('@', "موضوع"), SubField('A', "موضوع اصلي")}),
  };
  TImpFDTDirEntry entry;
  entry.code = 1;
  entry.name = Name("کتابها");
  // The field table is written as table 1 before the method, because the method refers to it
  // through FieldTable.
  if (!tables.Ready() || !tables.InsFDT(1, entry, fields)) {
    error = "IFDT0001.DEF could not be written";
    return false;
  }
  TImpIsoDefMngr methods(impfdt);
  TConvMethod method;
  method.kind = TMethodKind::kIso;
  method.iso.Number = 1;
  method.iso.Name = Name("کتابهاي نمونه (ISO 2709، UTF-8)");
  // 1Fh matches the sub-field mark used in SampleIsoFile.
  method.iso.Separator = 0x1F;
  method.iso.Standard = 3;      // UTF-8
  method.iso.DirByContent = 1;  // by content,
  method.iso.ContentKind = 4;   // of the Unicode kind
  method.iso.FieldTable = 1;
  if (!methods.Ready() || !methods.Insert(1, method)) {
    error = "ISO.DEF could not be written";
    return false;
  }
  return true;
}

std::string SampleIsoFile() {
  // Texts are UTF-8 and sub-fields start with 1Fh, as method 1 expects. Each adjacent literal pair
  // is split so that the sub-field letter is not read as part of the hex escape.
  const std::vector<std::vector<std::pair<int, std::string>>> records = {
      {{20, "\x1F" "a9789643125455"},
       {100, "\x1F" "aفردوسي، ابوالقاسم"},
       {245, "\x1F" "aشاهنامه /\x1F" "cفردوسي؛ به کوشش جلال خالقي مطلق."},
       {260, "\x1F" "aتهران :\x1F" "bمرکز دايرة المعارف بزرگ اسلامي،\x1F" "c1386."},
       {650, "\x1F" "aشعر فارسي -- قرن 4ق."}},
      {{100, "\x1F" "aAusten, Jane."},
       {245, "\x1F" "aPride and prejudice /\x1F" "cJane Austen."},
       {260, "\x1F" "aLondon :\x1F" "bPenguin,\x1F" "c2003."},
       {650, "\x1F" "aEnglish fiction."},
       {650, "\x1F" "aCourtship -- Fiction."}},
      {{100, "\x1F" "aسعدي، مصلح بن عبدالله."},
       {245, "\x1F" "aگلستان /\x1F" "cسعدي؛ تصحيح غلامحسين يوسفي."},
       {260, "\x1F" "aتهران :\x1F" "bخوارزمي،\x1F" "c1368."}},
      {{100, "\x1F" "aKnuth, Donald E."},
       {245, "\x1F" "aThe art of computer programming /\x1F" "cDonald E. Knuth."},
       {260, "\x1F" "aReading, Mass. :\x1F" "bAddison-Wesley,\x1F" "c1997."},
       {650, "\x1F" "aComputer programming."}},
  };
  std::string file;
  // Records are joined directly, each ended by its own 1Dh.
  for (const auto& r : records) file += IsoRecord(r);
  return file;
}

}  // namespace orv::srv::demo
