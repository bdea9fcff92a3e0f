// The label windows: the labels window over a LABEL.DEF of the stand-in server, the layout
// editor, the generation dialog and the test sheet's preview.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include "labels/label_grid.h"
#include "labels/label_pages.h"
#include "labels/windows/label_generate_form.h"
#include "labels/windows/label_prn_edit_form.h"
#include "labels/windows/label_prn_form.h"
#include "labels/windows/label_sheet_paint.h"
#include "screenshots/shots.h"
#include "text/display_text.h"
#include "ui/messages.h"

namespace orv {

void ShootLabelWindows(TShots& shots) {
  if (!shots.connected || shots.server_root.empty()) return;
  RunCommand([&] {
    // Three layouts: two generated sheets and a single spine label.
    TLabelGrid sheet{0.72, 1.51, 6.35, 3.81, 0.1, 0.1, 0.1, 0.1, 3, 7, 0, 0.25};
    TLabelGrid spine{0.5, 0.5, 2.5, 4, 0.15, 0.15, 0.2, 0.2, 1, 1, 0, 0};
    const TLabelLayout layouts[] = {
        {"~" + DisplayToServerText("برچسب عطف کتاب"), 29.7f, GenerateLabels(sheet)},
        {"Avery L7160", 29.7f, GenerateLabels(sheet)},
        {"~" + DisplayToServerText("برچسب بارکد"), 5, GenerateLabels(spine)},
    };
    TLabelPages pages(shots.server_root + "/install/DBLUSER/LABEL.DEF");
    for (const TLabelLayout& l : layouts) pages.File().Append(EncodeLabelLayout(l));
    pages.Reload();

    TLabelGenerate generate;
    generate.SetTexts(LabelGridToTexts(sheet));
    {
      TLabelPrn window(pages, &generate);
      window.show();
      shots.Save(&window, "labels.png");
    }
    {
      TLabelPrnEdit editor(layouts[0], &generate);
      editor.show();
      editor.findChild<QTableView*>(QStringLiteral("gr_Labels"))->setFocus();
      shots.Save(&editor, "label-editor.png");
    }
    generate.show();
    shots.Save(&generate, "label-generate.png");
    generate.hide();

    // The preview of the first layout's test sheet, taken once it has drawn its page.
    if (shots.Wanted("label-sheet-preview.png")) {
      QTimer::singleShot(1500, [&shots] {
        if (QWidget* w = QApplication::activeModalWidget()) {
          shots.Save(w, "label-sheet-preview.png");
          w->close();
        }
      });
      PreviewLabelSheet(layouts[0], nullptr);
    }
  });
}

}  // namespace orv
