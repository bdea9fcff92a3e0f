/*
 * Builds the dialog that gathers a conversion run's incoming file, exchange file, description and
 * method, checks them before closing, and can preview the first records through PreviewConversion.
 * TImpGetFiles keeps the kind, the method list and the definition source it is given. The method
 * box lists methods_ in order, so Files turns the box's index straight into a method number.
 * TImpPreview lays each previewed record out as one grid row per incoming field, beside the
 * converted field it became. RunConversionCommand loads the kind's methods, shows the dialog and,
 * once it is accepted, runs the conversion with a fresh definition source.
 */
#include "import/windows/get_files_form.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>

#include "databases/windows/edit_boxes.h"
#include "import/fdt_editor.h"
#include "shell/windows/dialog_buttons.h"
#include "text/display_text.h"
#include "text/text_helpers.h"
#include "text/windows/dir_aware_edit.h"
#include "ui/messages.h"
#include "ui/windows/grid_look.h"
#include "ui/windows/form_look.h"

namespace orv {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QString KindCaption(TMethodKind kind) {
  return Q("تبديل فايل " + MethodKindName(kind) + " به فايل Timu-2");
}

// Any kind other than tagged or DBF, ISO included, gets the ISO 2709 filter.
QString IncomingFilter(TMethodKind kind) {
  switch (kind) {
    case TMethodKind::kTagged:
      return QStringLiteral("Tagged Format Files (*)");
    case TMethodKind::kDbf:
      return QStringLiteral("DBF Files (*.DBF *.dbf)");
    default:
      return QStringLiteral("ISO 2709 Files (*.ISO *.iso)");
  }
}

// Tab walks the controls in reading order.
void TabChain(std::initializer_list<QWidget*> widgets) {
  // Null entries are skipped without breaking the chain, so for {a, nullptr, b} the tab order is
  // set from a to b.
  QWidget* previous = nullptr;
  for (QWidget* w : widgets) {
    if (!w) continue;
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

// The edit takes all spare width (stretch 1), and the browse button keeps a fixed 32 pixels beside
// it.
QHBoxLayout* WithBrowse(TDirAwareEdit* edit, QPushButton* button) {
  auto* row = new QHBoxLayout;
  row->addWidget(edit, 1);
  row->addWidget(button);
  button->setFixedWidth(32);
  return row;
}

}  // namespace

TImpGetFiles::TImpGetFiles(TMethodKind kind, std::vector<TConvMethod> methods,
                           TImportDefSource& source, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      kind_(kind),
      methods_(std::move(methods)),
      source_(source) {
  setObjectName(QStringLiteral("TImpGetFiles"));
  setWindowTitle(KindCaption(kind));
  setLayoutDirection(Qt::RightToLeft);
  // The file boxes take up to 255 characters and the description up to 60, which is also the cap
  // Files applies after converting the text.
  ed_in_ = MakeEdit(this, "ed_InFile", TBoxText::kLatin, 255);
  ed_out_ = MakeEdit(this, "ed_OutFile", TBoxText::kLatin, 255);
  ed_description_ = MakeEdit(this, "ed_Description", TBoxText::kPersian, 60);
  cb_method_ = new QComboBox(this);
  cb_method_->setObjectName(QStringLiteral("cb_Method"));
  // The box's order matches methods_, and both Files and Preview rely on that to map an index to a
  // method.
  for (const TConvMethod& m : methods_) cb_method_->addItem(Q(NameText(m.Name())));
  // The first method is chosen to begin with (a kind often has only one).
  cb_method_->setCurrentIndex(methods_.empty() ? -1 : 0);
  // Escape in the box closes its list, never the dialog with what was typed.
  cb_method_->installEventFilter(this);
  auto* in_browse = new QPushButton(QStringLiteral("..."), this);
  in_browse->setObjectName(QStringLiteral("bt_InFile"));
  in_browse->setAutoDefault(false);
  connect(in_browse, &QPushButton::clicked, this, &TImpGetFiles::BrowseIncoming);
  auto* out_browse = new QPushButton(QStringLiteral("..."), this);
  out_browse->setObjectName(QStringLiteral("bt_OutFile"));
  out_browse->setAutoDefault(false);
  connect(out_browse, &QPushButton::clicked, this, &TImpGetFiles::BrowseExchange);
  auto* form = new QFormLayout;
  SetUpForm(form);
  form->addRow(MakeLabel(this, "lb_InFile", Q("فايل " + MethodKindName(kind))),
               WithBrowse(ed_in_, in_browse));
  form->addRow(MakeLabel(this, "lb_OutFile", QStringLiteral("فايل Timu-2")),
               WithBrowse(ed_out_, out_browse));
  form->addRow(MakeLabel(this, "lb_Description", QStringLiteral("شرح")), ed_description_);
  form->addRow(MakeLabel(this, "lb_Method", QStringLiteral("روش تبديل")), cb_method_);
  auto* preview = new QPushButton(QStringLiteral("پيش نمايش"), this);
  preview->setObjectName(QStringLiteral("bt_Preview"));
  preview->setAutoDefault(false);
  connect(preview, &QPushButton::clicked, this, &TImpGetFiles::Preview);
  QHBoxLayout* buttons = MakeOkCancelRow(this, QStringLiteral("تاييد"));
  // The preview button goes in front of the buttons MakeOkCancelRow made.
  buttons->insertWidget(0, preview);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  // OK and Cancel are found by object name; if either is not found, TabChain skips it and links
  // its neighbours to each other.
  TabChain({ed_in_, in_browse, ed_out_, out_browse, ed_description_, cb_method_, preview,
            findChild<QPushButton*>(QStringLiteral("bt_OK")),
            findChild<QPushButton*>(QStringLiteral("bt_Cancel"))});
  setMinimumWidth(560);
}

// Only Escape in the method box is swallowed. hidePopup closes an open list, and returning true
// keeps the key away from the dialog's reject. Every other event goes on to QDialog.
bool TImpGetFiles::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cb_method_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    cb_method_->hidePopup();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

TGetFileRec TImpGetFiles::Files() const {
  TGetFileRec f;
  f.incoming = S(ed_in_->text().trimmed());
  f.exchange = S(ed_out_->text().trimmed());
  // The description is converted to server text before the cut, so the 60 counts bytes of the
  // converted string, not typed characters.
  f.description = DisplayToServerText(S(ed_description_->text()));
  if (f.description.size() > 60) f.description.resize(60);
  // With no method chosen (index -1), f.method keeps its default value.
  const int m = cb_method_->currentIndex();
  if (m >= 0 && static_cast<size_t>(m) < methods_.size()) f.method = methods_[m].Number();
  return f;
}

// The checks run in order: incoming path, exchange path, method, description. The first failure
// shows its message and keeps the dialog open. Only a description problem moves the focus back to
// its box.
void TImpGetFiles::accept() {
  if (ed_in_->text().trimmed().isEmpty()) {
    ShowError("فايل وارده انتخاب نشده");
    return;
  }
  if (ed_out_->text().trimmed().isEmpty()) {
    ShowError("فايل Timu-2 مشخص  نشده");
    return;
  }
  if (cb_method_->currentIndex() < 0) {
    ShowError("روش تبديل مناسب انتخاب نشده");
    return;
  }
  if (const std::string problem = DescriptionProblem(S(ed_description_->text()));
      !problem.empty()) {
    ShowError(problem);
    ed_description_->setFocus();
    return;
  }
  QDialog::accept();
}

void TImpGetFiles::BrowseIncoming() {
  const QString path =
      QFileDialog::getOpenFileName(this, windowTitle(), ed_in_->text(), IncomingFilter(kind_));
  // A cancelled file dialog returns an empty path, and the box is left as it was.
  if (!path.isEmpty()) ed_in_->setText(path);
}

void TImpGetFiles::BrowseExchange() {
  QString path = QFileDialog::getSaveFileName(this, windowTitle(), ed_out_->text(),
                                              QStringLiteral("Timu-2 Files (*.XMF)"));
  if (path.isEmpty()) return;
  // .XMF is added only when the path has no dot anywhere. So "out" becomes "out.XMF", while
  // "out.txt" is kept, and so is "C:/a.b/out", because its folder has a dot.
  if (!path.contains(QLatin1Char('.'))) path += QStringLiteral(".XMF");
  ed_out_->setText(path);
}

void TImpGetFiles::Preview() {
  // Only the incoming file and a method are needed here; the exchange file and the description are
  // not checked.
  if (ed_in_->text().trimmed().isEmpty()) {
    ShowError("فايل وارده انتخاب نشده");
    return;
  }
  if (cb_method_->currentIndex() < 0) {
    ShowError("روش تبديل مناسب انتخاب نشده");
    return;
  }
  RunCommand([this] {
    const TGetFileRec f = Files();
    // The core is asked for the first 10 records. When it returns nothing, no window opens.
    std::optional<TPreview> p = PreviewConversion(source_, kind_, f.incoming, f.method, 10);
    if (!p) return;
    TImpPreview window(*p, this);
    window.exec();
  });
}

// ---- the preview ----

TImpPreview::TImpPreview(const TPreview& p, QWidget* parent)
    : QDialog(parent), grid_(new QTableWidget(this)) {
  setObjectName(QStringLiteral("TImpPreview"));
  setWindowTitle(QStringLiteral("پيش نمايش تبديل"));
  setLayoutDirection(Qt::RightToLeft);
  grid_->setObjectName(QStringLiteral("gr_Preview"));
  grid_->setColumnCount(4);
  grid_->setHorizontalHeaderLabels({QStringLiteral("رکورد"), QStringLiteral("فيلد"),
                                    QStringLiteral("فايل وارده"), QStringLiteral("فايل Timu-2")});
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetUpListGrid(grid_, {{2, 3}});
  // Finds the definition of a tag. If several entries share the tag, the last one wins; if none
  // match, null is passed on.
  auto def_of = [&](uint16_t tag) -> const TImportFieldEntry* {
    const TImportFieldEntry* found = nullptr;
    for (const TImportFieldEntry& f : p.fields) {
      if (f.fld_Tag == tag) found = &f;
    }
    return found;
  };
  auto cell = [](const std::string& text) {
    auto* item = new QTableWidgetItem(Q(text));
    item->setTextAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return item;
  };
  for (const TPreviewRecord& r : p.records) {
    // The converted fields keep the incoming order: the k-th field of a tag on each side.
    std::map<uint16_t, std::vector<size_t>> converted;
    for (size_t i = 0; i < r.converted.dir.size(); ++i) {
      converted[r.converted.dir[i].tag].push_back(i);
    }
    // seen counts the fields of each tag shown so far, so the k-th incoming field of a tag pairs
    // with the k-th converted one. For example, incoming 200, 200, 300 against converted 200, 300
    // gives 200 beside 200, the second 200 beside a dash, and 300 beside 300.
    std::map<uint16_t, size_t> seen;
    for (size_t i = 0; i < r.incoming.dir.size(); ++i) {
      const uint16_t tag = r.incoming.dir[i].tag;
      const int row = grid_->rowCount();
      grid_->insertRow(row);
      grid_->setItem(row, 0, cell(std::to_string(r.number)));
      grid_->setItem(row, 1, cell(std::to_string(tag)));
      grid_->setItem(row, 2, cell(IncomingFieldText(r.incoming.Field(i), p.method, def_of(tag))));
      const size_t k = seen[tag]++;
      auto it = converted.find(tag);
      // A tag the conversion dropped, or one with fewer converted fields than incoming ones, shows
      // a dash in the last column.
      if (it != converted.end() && k < it->second.size()) {
        grid_->setItem(row, 3,
                       cell(ConvertedFieldText(r.converted.Field(it->second[k]), def_of(tag))));
      } else {
        grid_->setItem(row, 3, cell("—"));
      }
    }
    // A record over the size limit gets one extra row, holding only its number and the warning in
    // the converted column.
    if (r.notes.over_limit) {
      const int row = grid_->rowCount();
      grid_->insertRow(row);
      grid_->setItem(row, 0, cell(std::to_string(r.number)));
      grid_->setItem(
          row, 3,
          cell("اندازه رکورد پس از تغييرات لازم بيش از گنجايش سيستم (64 کيلوبايت) مىباشد."));
    }
  }
  grid_->setColumnWidth(0, 50);
  grid_->setColumnWidth(1, 50);
  grid_->setColumnWidth(2, 330);
  auto* close = new QPushButton(QStringLiteral("خروج"), this);
  close->setObjectName(QStringLiteral("bt_Close"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // What the first records' text reads as, and the warning when the method reads it
  // otherwise.
  std::string notes;
  // The lines are joined with newlines between them, with none before the first or after the last.
  for (const std::string& line : ReportNotes(p.encoding.report)) {
    notes += (notes.empty() ? "" : "\n") + line;
  }
  auto* encoding = new QLabel(Q(notes), this);
  encoding->setObjectName(QStringLiteral("lb_Encoding"));
  encoding->setTextFormat(Qt::PlainText);
  encoding->setWordWrap(true);
  auto* warning = new QLabel(Q(p.encoding.warning), this);
  warning->setObjectName(QStringLiteral("lb_EncodingWarning"));
  warning->setTextFormat(Qt::PlainText);
  warning->setWordWrap(true);
  warning->setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
  // The warning label is always built, but it is shown only when the encoding check sets warn.
  warning->setVisible(p.encoding.warn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(warning);
  layout->addWidget(encoding);
  layout->addWidget(grid_, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(close);
  layout->addLayout(row);
  resize(900, 480);
}

void RunConversionCommand(TMethodKind kind, QWidget* parent) {
  TServerDefSource source;
  std::optional<std::vector<TConvMethod>> methods = source.Methods(kind);
  // When the kind's methods cannot be loaded, no dialog is shown.
  if (!methods) return;
  TImpGetFiles form(kind, std::move(*methods), source, parent);
  if (form.exec() != QDialog::Accepted) return;
  TServerDefSource run_source;  // the definitions as they stand when the run starts
  // The run takes the trimmed paths, the cut description and the method number read from the
  // accepted dialog.
  RunConversion(run_source, kind, form.Files());
}

}  // namespace orv
