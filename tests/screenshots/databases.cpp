// The database windows, with the stand-in server's demo databases:
//
//   db-list.png  db-add.png  db-introduce.png  db-edit.png  db-edit-name.png  db-children.png
//   db-parents.png  db-parent-name.png  db-parent-select.png  db-select.png  db-activity.png

#include <QApplication>
#include <QTableView>
#include <QTimer>

#include "databases/database_list.h"
#include "databases/windows/db_select_form.h"
#include "databases/windows/dbs_add_form.h"
#include "databases/windows/dbs_child_list_form.h"
#include "databases/windows/dbs_define_form.h"
#include "databases/windows/dbs_edit_form.h"
#include "databases/windows/name_edit_form.h"
#include "databases/windows/parent_db_select_form.h"
#include "databases/windows/parent_dbs_form.h"
#include "screenshots/shots.h"
#include "shell/windows/choice_form.h"
#include "shell/windows/main_form.h"
#include "ui/windows/grid_report.h"

namespace orv {

void ShootDatabaseWindows(TShots& shots) {
  // Without a connected session nothing is drawn, since every window below reads or shows the
  // server's databases.
  if (!shots.connected) return;
  // The rows are read once and reused: the edit, children and parents windows take rows[1] as the
  // database with id 2, the parent picker gets the rows marked as parents, and the database picker
  // gets all of them.
  std::vector<TDatabaseRow> rows = ReadDatabaseRows();
  {
    TDBsDefineForm list(shots.form);
    // Refill runs before show, so the list picture already holds the server's rows.
    list.Refill();
    list.show();
    shots.Save(&list, "db-list.png");
    // The print preview at its opening zoom, once it has drawn its page; the columns widened
    // on the screen still fit the page.
    if (shots.Wanted("db-list-preview.png")) {
      auto* grid = list.findChild<QTableView*>(QStringLiteral("gr_DBs"));
      // ReportParamsFromView reads the grid as it stands, so the widths of columns 3 and 4 have to
      // be set before the parameters are taken.
      grid->setColumnWidth(3, 420);
      grid->setColumnWidth(4, 420);
      // PreviewReport blocks in its own modal loop. This timer is queued first and fires inside
      // that loop after 1.5 s. It saves the active modal widget and closes it, and the close lets
      // PreviewReport return.
      QTimer::singleShot(1500, [&shots] {
        if (QWidget* w = QApplication::activeModalWidget()) {
          shots.Save(w, "db-list-preview.png");
          w->close();
        }
      });
      TReportBasicParams params = ReportParamsFromView(*grid);
      params.title = std::string(kDatabaseListTitle);
      PreviewReport(TReportKind::kDatabaseList, params, &list);
    }
  }
  {
    TDefinitionFields f;
    f.id = "3";
    f.name_fa = "کتابخانه دانشکده فني";
    f.name_en = "ENGINEERING";
    f.server_path = "/srv/tavisk/engineering/";
    f.definition_path = "/mnt/tavisk/engineering/";
    // Both forms get the same fields and differ only in the two flags: false, false for the add
    // picture and true, true for the introduce picture.
    TDBsAddForm add(false, false, f, shots.form);
    add.show();
    shots.Save(&add, "db-add.png");
    TDBsAddForm introduce(true, true, f, shots.form);
    introduce.show();
    shots.Save(&introduce, "db-introduce.png");
  }
  // rows[1] is indexed below, so a server with fewer than two databases skips the edit, children
  // and parents pictures.
  if (rows.size() >= 2) {
    TEditFields f;
    f.id = "2";
    f.name_fa = rows[1].FDBName;
    f.name_en = rows[1].EDBName;
    f.definition_path = rows[1].DosPath;
    TDbsEditForm first(f, false, shots.form);
    first.show();
    shots.Save(&first, "db-edit.png");
    // The same fields are reused with the choice switched to the name and the flag set, which
    // gives the second edit picture.
    f.choice = TEditChoice::kName;
    TDbsEditForm second(f, true, shots.form);
    second.show();
    shots.Save(&second, "db-edit-name.png");

    // The children list pairs the demo child with a second entry whose id, name and path exist
    // only here.
    TDBsChildListForm children(
        {{2, rows[1].FDBName, rows[1].DBPath}, {7, "مرکز اسناد و مدارک", "/srv/tavisk/documents/"}},
        shots.form);
    children.show();
    shots.Save(&children, "db-children.png");

    TParentDBSForm parents(2, rows[1].FDBName, rows[1].DosPath, shots.form);
    RunCommand([&] { parents.Load(); });
    parents.show();
    shots.Save(&parents, "db-parents.png");
  }
  {
    TNameEditForm name({"2", "پايگاه مادر", ""}, {}, shots.form);
    name.show();
    shots.Save(&name, "db-parent-name.png");
    // The parent picker shows only the rows flagged DBIsParent; with none flagged it opens empty.
    std::vector<TDatabaseRow> parents;
    for (const TDatabaseRow& r : rows) {
      if (r.DBIsParent) parents.push_back(r);
    }
    TParentDBSelectForm pick(parents, shots.form);
    pick.show();
    shots.Save(&pick, "db-parent-select.png");
    TDBSelectForm select(rows, shots.form);
    select.show();
    shots.Save(&select, "db-select.png");
  }
  {
    TChoiceRequest question;
    question.window_name = "TDbsDefineConfirmCancelOps";
    question.caption = "اخطار";
    question.kind = TMsgDlgType::mtWarning;
    question.text =
        "پايگاه در حال انجام 3 پردازه مربوط به ايستگاههاي ديگر ميباشد و ادامه عمليات "
        "منجر به قطع تمامي آنها ميگردد.آيا تاييد ميکنيد؟";
    // Each button pairs an object name and caption with the modal result it returns: OK, Cancel
    // and Yes for the details.
    question.buttons = {{"bt_OK", "تصويب ادامه عمليات و قطع پردازهها", mrOk},
                        {"bt_Cancel", "لغو", mrCancel},
                        {"bt_Details", "جزئيات پردازهها", mrYes}};
    TChoiceForm choice(question, shots.form);
    choice.show();
    shots.Save(&choice, "db-activity.png");
  }
}

}  // namespace orv
