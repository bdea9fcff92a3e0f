// The import subsystem's pictures, over definitions written for the purpose in the stand-in
// server's IMPFDT folder (a table of Persian and Latin fields, methods of each kind):
//
//   import-copy-source.png     the source folder of the copy of the conversion definitions
//   import-copy-report.png     the copy's outcome when some files could not be copied
//   import-methods.png         the ISO 2709 conversion methods
//   import-method-edit.png     a tagged-text method in its editor
//   import-get-files.png       the files of a conversion run
//   import-preview.png         the first records of an incoming file beside what they become
//   import-preview-warning.png the same with a method whose character standard does not fit
//   import-tables.png          the field definition tables
//   import-fields.png          the fields of a table
//   import-fields-survey.png   the same after fields were proposed from an incoming file
//   import-field-edit.png      a field in its dialog
//   import-subfields.png       the sub-fields of a field
//   import-subfield-edit.png   a sub-field in its dialog
//   import-files-type.png      the kind of an incoming file to propose fields from
//   import-file-select.png     a tagged text file to propose fields from
#include <QComboBox>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "import/fdt_editor.h"
#include "import/imp_run.h"
#include "import/iso_reader.h"
#include "import/windows/copy_dest_select.h"
#include "import/windows/fdt_forms.h"
#include "import/windows/get_files_form.h"
#include "import/windows/method_forms.h"
#include "screenshots/shots.h"
#include "shell/windows/message_form.h"
#include "text/display_text.h"

namespace orv {
namespace {

TImportSubFieldEntry Sub(char id, const std::string& persian, uint8_t dir) {
  TImportSubFieldEntry s;
  s.sf_Char = static_cast<uint8_t>(id);
  s.sf_Name = "~" + DisplayToServerText(persian);
  s.sf_Dir = dir;
  return s;
}

TImportFieldEntry Field(uint16_t tag, const std::string& persian, uint8_t dir,
                        std::vector<TImportSubFieldEntry> subs, bool repeatable = false) {
  TImportFieldEntry f;
  f.fld_Tag = tag;
  f.fld_Name = "~" + DisplayToServerText(persian);
  f.fld_Dir = dir;
  f.fld_Repeatable = repeatable ? 1 : 0;
  f.SubFields = std::move(subs);
  RecomputeSubFieldSets(f);
  return f;
}

TImpFieldTable Table() {
  return {Field(100, "پديدآور", 1, {Sub('@', "نام", 1), Sub('A', "تاريخ", 0)}),
          Field(245, "عنوان", 1,
                {Sub('@', "عنوان اصلي", 1), Sub('A', "عنوان فرعي", 1), Sub('B', "شرح", 1)}),
          Field(650, "موضوع", 1, {Sub('@', "موضوع", 1)}, true),
          Field(20, "شابک", 0, {Sub('@', "شابک", 0)})};
}

TConvMethod Method(TMethodKind kind, uint16_t number, const std::string& persian) {
  TConvMethod m;
  m.kind = kind;
  const std::string name = "~" + DisplayToServerText(persian);
  if (kind == TMethodKind::kTagged) {
    m.text.Number = number;
    m.text.Name = name;
    m.text.HeaderField = 1;
    const std::string start = "=LDR";
    m.text.HeaderStart[0] = static_cast<uint8_t>(start.size());
    std::copy(start.begin(), start.end(), m.text.HeaderStart.begin() + 1);
    m.text.HeaderLines = 1;
    m.text.TagColumn = 2;
    m.text.TagWidth = 3;
    m.text.ContentColumn = 7;
    m.text.Separator = '$';
    m.text.Standard = 3;
    m.text.FieldTable = 12;
  } else {
    m.iso.Number = number;
    m.iso.Name = name;
    m.iso.Separator = 0x1F;
    m.iso.DirByContent = 1;
    m.iso.ContentKind = 4;
    m.iso.FieldTable = 12;
  }
  return m;
}

std::string IsoRecord(const std::vector<std::pair<int, std::string>>& fields) {
  auto digits = [](size_t v, int w) {
    std::string s = std::to_string(v);
    return std::string(w - s.size(), '0') + s;
  };
  std::string dir, data;
  for (const auto& [tag, content] : fields) {
    const std::string f = content + "\x1E";
    dir += digits(tag, 3) + digits(f.size(), 4) + digits(data.size(), 5);
    data += f;
  }
  data += '\x1D';
  const size_t base = 24 + dir.size() + 1;
  return digits(base + data.size(), 5) + "nam a22" + digits(base, 5) + "   4500" + dir + "\x1E" +
         data;
}

}  // namespace

void ShootImportWindows(TShots& shots) {
  {
    TImpFileCopyDestSelect dialog;
    dialog.findChild<QLineEdit*>(QStringLiteral("ed_Path"))
        ->setText(QStringLiteral("/home/admin/defs"));
    dialog.show();
    shots.Save(&dialog, "import-copy-source.png");
  }
  {
    TMessageForm message(QStringLiteral("کپي اين فايلها انجام نشد:\n"
                                        "TAGTEXT.DEF : خطاي ورودي/خروجي 21 (اين نام يک پوشه است) "
                                        "هنگام خواندن /home/admin/defs/TAGTEXT.DEF\n"
                                        "اين موارد فايل نيستند و کپي نشدند:\nOLD"),
                         TMsgDlgType::mtError, mbOK, false);
    message.show();
    shots.Save(&message, "import-copy-report.png");
  }
  if (!shots.connected) return;

  // The definitions on the server.
  const std::string impfdt = shots.server_root + "/install/IMPFDT/";
  {
    TImpFDTMngr fdt(impfdt);
    if (fdt.FindCode(12) == 0) {
      fdt.InsFDT(fdt.FDTCount() + 1, {12, "~" + DisplayToServerText("کتابهاي فارسي")}, Table());
      fdt.InsFDT(fdt.FDTCount() + 1, {13, "MARC 21"},
                 {Field(245, "عنوان", 0, {Sub('@', "عنوان", 0)})});
    }
    TImpDefMngr iso(TMethodKind::kIso, impfdt);
    if (iso.Count() == 0) {
      iso.Insert(1, Method(TMethodKind::kIso, 1, "مارک يونيکد"));
      iso.Insert(2, Method(TMethodKind::kIso, 2, "ايران مارک"));
    }
    TImpDefMngr tagged(TMethodKind::kTagged, impfdt);
    if (tagged.Count() == 0) tagged.Insert(1, Method(TMethodKind::kTagged, 3, "متن برچسب دار"));
  }
  if (shots.Wanted("import-methods")) {
    TImpDefineConv form(TMethodKind::kIso);
    if (form.Open()) {
      form.show();
      shots.Save(&form, "import-methods.png");
    }
  }
  TImpFDTMngr fdt(impfdt);
  const std::vector<TImpFDTDirEntry> tables = fdt.ReadDirectory();
  {
    TImpDefineConvEdit editor(TMethodKind::kTagged,
                              ValuesFromMethod(Method(TMethodKind::kTagged, 3, "متن برچسب دار")), 3,
                              {3}, tables);
    editor.show();
    shots.Save(&editor, "import-method-edit.png");
  }
  // An incoming file in UTF-8 for the preview and the file choice.
  namespace fs = std::filesystem;
  const std::string work = (fs::temp_directory_path() / "orvane-shots-import").string();
  fs::create_directories(work);
  const std::string iso = work + "/books.iso";
  {
    std::ofstream out(iso, std::ios::binary);
    out << IsoRecord({{100,
                       "حافظ، شمس الدين محمد\x1F"
                       "a792"},
                      {245,
                       "ديوان حافظ\x1F"
                       "aبه تصحيح قزويني\x1F"
                       "bتهران"},
                      {650, "شعر فارسي"},
                      {20, "964-00-0001-1"}});
    out << IsoRecord({{100, "Ferdowsi"},
                      {245,
                       "شاهنامه\x1F"
                       "aنسخه مسکو"},
                      {650, "حماسه"}});
  }
  TServerDefSource source;
  {
    std::optional<std::vector<TConvMethod>> methods = source.Methods(TMethodKind::kIso);
    TImpGetFiles form(TMethodKind::kIso, methods.value_or(std::vector<TConvMethod>{}), source);
    form.findChild<QLineEdit*>(QStringLiteral("ed_InFile"))->setText(QString::fromStdString(iso));
    form.findChild<QLineEdit*>(QStringLiteral("ed_OutFile"))
        ->setText(QString::fromStdString(work + "/books.XMF"));
    form.findChild<QLineEdit*>(QStringLiteral("ed_Description"))
        ->setText(QStringLiteral("کتابهاي اهدايي"));
    if (auto* c = form.findChild<QComboBox*>(QStringLiteral("cb_Method"))) c->setCurrentIndex(0);
    form.show();
    shots.Save(&form, "import-get-files.png");
  }
  if (std::optional<TPreview> p = PreviewConversion(source, TMethodKind::kIso, iso, 1, 5)) {
    {
      TImpPreview preview(*p);
      preview.show();
      shots.Save(&preview, "import-preview.png");
    }
    // The same records with a method that reads them as Iran System.
    TConvMethod iran_system = p->method;
    iran_system.iso.DirByContent = 0;
    iran_system.iso.Standard = 0;
    TIsoMngr reader(iso);
    p->encoding = CheckMethodEncoding(reader, iran_system, kEncodingCheckRecords);
    TImpPreview preview(*p);
    preview.show();
    shots.Save(&preview, "import-preview-warning.png");
  }
  if (shots.Wanted("import-tables")) {
    TImportFDT form;
    if (form.Open()) {
      form.show();
      shots.Save(&form, "import-tables.png");
    }
  }
  {
    TImpFDTFields form(fdt, fdt.FindCode(12));
    if (form.Load()) {
      form.show();
      shots.Save(&form, "import-fields.png");
      // Fields proposed from the incoming file, each with the standard its text is in.
      if (std::optional<TSurveyResult> survey = TIsoMngr(iso).FieldSurvey(0x1F)) {
        form.MergeProposed({survey->fields, TMergeSource::kSurvey, survey->encoding});
        shots.Save(&form, "import-fields-survey.png");
      }
    }
  }
  const TImpFieldTable table = Table();
  {
    TImpFDTFieldsEdit dialog(ValuesFromField(table[1]), table, 1);
    dialog.show();
    shots.Save(&dialog, "import-field-edit.png");
  }
  {
    TImpFDTSubFields list(table[1].SubFields, true);
    list.show();
    shots.Save(&list, "import-subfields.png");
  }
  {
    TImpFDTSubFieldsEdit dialog(ValuesFromSubField(table[1].SubFields[1]));
    dialog.show();
    shots.Save(&dialog, "import-subfield-edit.png");
  }
  {
    TImpFilesType dialog;
    dialog.show();
    shots.Save(&dialog, "import-files-type.png");
  }
  {
    TFileSelectValues v;
    v.path = "/home/admin/incoming/records.mrk";
    v.main_fields_only = false;
    v.separator = '$';
    v.start_text = "=LDR";
    v.tag_column_text = "2";
    v.content_column_text = "7";
    TimpFileSelect dialog(TIncomingKind::kTagged, v);
    dialog.show();
    shots.Save(&dialog, "import-file-select.png");
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace orv
