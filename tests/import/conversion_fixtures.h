/*
 * Builds conversion definitions for the tests. FieldDef fills a field entry together with its
 * sub-field bit sets, and IsoMethod and TaggedMethod fill an ISO or tagged-text method. WriteDefs
 * stores one field table and its methods into an IMPFDT folder through the definition managers.
 */
#pragma once
// Field tables, methods and IMPFDT folders written by the conversion tests.

#include <string>
#include <vector>

#include "import/fdt_file.h"
#include "import/imp_methods.h"

namespace orv::test {

// A field with the sub-fields `ids` ("@" and letters), all in direction `dir`.
inline TImportFieldEntry FieldDef(uint16_t tag, const std::string& ids, uint8_t dir = 0,
                                  uint8_t flags = 0, uint8_t whole = 0) {
  TImportFieldEntry f;
  f.fld_Tag = tag;
  f.fld_Name = "Field " + std::to_string(tag);
  f.fld_Dir = dir;
  f.fld_Flags = flags;
  // The single argument `whole` serves both roles: any nonzero value turns whole sub-fields on and
  // is itself the character used for them.
  f.fld_MakeWholeSubField = whole ? 1 : 0;
  f.fld_WholeSubFieldChar = whole;
  for (char c : ids) {
    TImportSubFieldEntry s;
    s.sf_Char = static_cast<uint8_t>(c);
    s.sf_Name = std::string("Sub ") + c;
    s.sf_Dir = dir;
    f.SubFields.push_back(s);
    // Each id sets bit (c - '@'), so "@" is bit 0 and "A" is bit 1. For example, "@A" gives the
    // set 3.
    f.fld_SubFieldSet |= 1u << (c - '@');
    if (dir) f.fld_RightSubFieldSet |= 1u << (c - '@');
    // The field ends up with the last character of ids as its last sub-field.
    f.fld_LastSubField = static_cast<uint8_t>(c);
  }
  return f;
}

inline TConvMethod IsoMethod(uint16_t number, uint16_t table, uint8_t separator = 0x1F,
                             uint8_t standard = 0, uint8_t by_content = 0, uint8_t kind = 0,
                             TMethodKind method_kind = TMethodKind::kIso) {
  TConvMethod m;
  m.kind = method_kind;
  m.iso.Number = number;
  m.iso.Name = "Method " + std::to_string(number);
  m.iso.Separator = separator;
  m.iso.Standard = standard;
  m.iso.DirByContent = by_content;
  m.iso.ContentKind = kind;
  m.iso.FieldTable = table;
  return m;
}

inline TConvMethod TaggedMethod(uint16_t number, uint16_t table, const std::string& start,
                                uint8_t separator = '$') {
  TConvMethod m;
  m.kind = TMethodKind::kTagged;
  TTextImportDef& t = m.text;
  t.Number = number;
  t.Name = "Tagged " + std::to_string(number);
  t.HeaderField = 1;
  // HeaderStart is length-prefixed. Byte 0 holds the size of start, and at most 20 characters are
  // copied after it. For example, "***" stores 3 and then the three stars.
  t.HeaderStart[0] = static_cast<uint8_t>(start.size());
  for (size_t i = 0; i < start.size() && i < 20; ++i) t.HeaderStart[i + 1] = start[i];
  t.HeaderLines = 1;
  t.TagColumn = 1;
  // The tag occupies columns 1 to 3 and the content begins at column 5, leaving one column between
  // them.
  t.TagWidth = 3;
  t.ContentColumn = 5;
  t.Separator = separator;
  t.FieldTable = table;
  return m;
}

// An IMPFDT folder with one table and the given methods.
inline void WriteDefs(const std::string& folder, uint16_t code, const TImpFieldTable& fields,
                      const std::vector<TConvMethod>& methods) {
  TImpFDTMngr fdt(folder);
  TImpFDTDirEntry entry{code, "Table " + std::to_string(code)};
  // The table is appended after any tables already there. Each method then goes to the manager of
  // its own kind, appended in the order given.
  fdt.InsFDT(fdt.FDTCount() + 1, entry, fields);
  for (const TConvMethod& m : methods) {
    TImpDefMngr mngr(m.kind, folder);
    mngr.Insert(mngr.Count() + 1, m);
  }
}

}  // namespace orv::test
