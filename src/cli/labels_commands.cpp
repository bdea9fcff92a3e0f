// The label layouts from a console: list, show, add a generated grid, copy, delete, and the
// test sheet as a PDF. The same workflows as the labels window: the changes are made under
// the claim on the label definitions, with the window's checks and questions.
#include <QString>

#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>

#include "cli/cli.h"
#include "labels/label_editor.h"
#include "labels/label_grid.h"
#include "labels/label_pages.h"
#include "labels/windows/label_sheet_paint.h"
#include "platform/files.h"
#include "ui/messages.h"

namespace orv::cli {
namespace {

// The console cannot ask for another installation folder: the server's must be proven.
std::optional<std::string> NoOtherFolder(const std::string&) { return std::nullopt; }

// The layout a command names among `rows`, as its place from 1: by the argument N (a
// layout after a deleted one moves up), or by its name given with `--by` (a name stays with
// its layout). One that is not there, or a name two layouts share, ends the command.
int NamedLayout(const TCliContext& context, const std::vector<TLabelRow>& rows,
                const std::string& by = "name") {
  const int count = static_cast<int>(rows.size());
  if (context.Has("N")) {
    const int n = static_cast<int>(context.Number("N"));
    if (n > count) {
      context.Refuse("there is no layout " + std::to_string(n) + " (the file holds " +
                     std::to_string(count) + ")");
    }
    return n;
  }
  const std::string name = context.options.Value(by).value_or("");
  int found = 0;
  for (int i = 0; i < count; ++i) {
    if (rows[static_cast<size_t>(i)].lp_Name != name) continue;
    if (found) context.Refuse("two layouts are named '" + name + "': give its number");
    found = i + 1;
  }
  if (!found) context.Refuse("there is no layout named '" + name + "'");
  return found;
}

std::vector<TLabelRow> RowsOf(const std::vector<TLabelRecord>& records) {
  std::vector<TLabelRow> rows;
  for (const TLabelRecord& r : records) rows.push_back(LabelRowOf(r));
  return rows;
}

// A measure as the file holds it (a float), in JSON as the shortest decimal of that float.
double Measure(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

QJsonObject RowJson(int number, const TLabelRow& row) {
  QJsonObject o;
  o["number"] = number;
  o["name"] = Q(row.lp_Name);
  o["labels"] = row.lp_LabelInPage;
  o["page_height"] = Measure(row.lp_PageHeight);
  return o;
}

int List(TCliContext& context) {
  const TCliOptions& options = context.options;
  context.Login();
  const std::string path = LocateLabelFile(NoOtherFolder);
  // Listing creates nothing: a missing file holds no layouts.
  std::vector<TLabelRecord> records;
  if (platform::FileExists(path)) records = TLabelFile(path).ReadAll(false);
  QJsonArray rows;
  for (size_t i = 0; i < records.size(); ++i) {
    TLabelRow row = LabelRowOf(records[i]);
    if (options.json) {
      rows.append(RowJson(static_cast<int>(i) + 1, row));
    } else {
      std::printf("%zu\t%s\t%d\t%s\n", i + 1, row.lp_Name.c_str(), row.lp_LabelInPage,
                  FormatLabelNumber(row.lp_PageHeight).c_str());
    }
  }
  if (options.json) PrintJson(QJsonObject{{"file", Q(path)}, {"layouts", rows}});
  return kExitDone;
}

int Show(TCliContext& context) {
  const TCliOptions& options = context.options;
  context.Login();
  TLabelFile file(LocateLabelFile(NoOtherFolder));
  std::vector<TLabelRecord> records = file.ReadAll(false);
  const int n = NamedLayout(context, RowsOf(records));
  TLabelRow row = LabelRowOf(records[static_cast<size_t>(n) - 1]);
  TLabelLayout layout = file.ReadLayout(n);
  if (options.json) {
    QJsonObject o = RowJson(n, row);
    o["persian"] = !layout.Name.empty() && layout.Name.front() == '~';
    QJsonArray rects;
    for (const TLabelRect& r : layout.Rects) {
      rects.append(QJsonObject{{"x", Measure(r.StartX)}, {"y", Measure(r.StartY)},
                               {"width", Measure(r.Width)}, {"height", Measure(r.Height)}});
    }
    o["rectangles"] = rects;
    PrintJson(o);
  } else {
    std::printf("Layout:       %d\nName:         %s\nPage height:  %s\nLabels:       %zu\n"
                "#\tX\tY\tWidth\tHeight\n",
                n, row.lp_Name.c_str(), FormatLabelNumber(layout.PageHeight).c_str(),
                layout.Rects.size());
    for (size_t i = 0; i < layout.Rects.size(); ++i) {
      const TLabelRect& r = layout.Rects[i];
      std::printf("%zu\t%s\t%s\t%s\t%s\n", i + 1, FormatLabelNumber(r.StartX).c_str(),
                  FormatLabelNumber(r.StartY).c_str(), FormatLabelNumber(r.Width).c_str(),
                  FormatLabelNumber(r.Height).c_str());
    }
  }
  return kExitDone;
}

// The generation dialog answered once from the command line; asked again (after a value
// it refused) it is cancelled.
class TOnceGrid final : public TLabelEditorHost {
 public:
  explicit TOnceGrid(TLabelGridTexts texts) : texts_(std::move(texts)) {}
  std::optional<TLabelGridTexts> AskGrid() override {
    if (asked_) return std::nullopt;
    asked_ = true;
    return texts_;
  }

 private:
  TLabelGridTexts texts_;
  bool asked_ = false;
};

// A change made to one layout in the layout editor and saved, under the claim, as the
// labels window does it: `change` works on the editor (false: refused, its message shown),
// the editor's checks of saving follow, and the layout is written in place. The layout is
// named by N or by its name given with `--by`. Prints the layout's row afterwards.
int ChangeLayout(TCliContext& context, const std::string& by,
                 const std::function<bool(TLabelEditor& editor)>& change) {
  context.Login();
  int n = 0;
  bool saved = false;
  TLabelRow row;
  bool opened = RunLabelPages(NoOtherFolder, [&](TLabelPages& pages) {
    n = NamedLayout(context, pages.Rows(), by);
    pages.Edit(n - 1, [&](TLabelLayout& layout) {
      TLabelEditor editor(layout);
      if (!change(editor)) return false;
      std::optional<TLabelLayout> done = editor.Save();
      if (!done) return false;
      layout = *done;
      saved = true;
      return true;
    });
    if (saved) row = pages.Rows().at(static_cast<size_t>(n - 1));
  });
  if (!opened || !saved) return kExitRefused;
  if (context.options.json) {
    PrintJson(RowJson(n, row));
  } else {
    std::printf("%d\t%s\t%d\t%s\n", n, row.lp_Name.c_str(), row.lp_LabelInPage,
                FormatLabelNumber(row.lp_PageHeight).c_str());
  }
  return kExitDone;
}

// The name typed into the editor's Persian field when it holds Persian letters, else into
// its Latin field; the other field is emptied (a layout keeps one name).
void SetLayoutName(TLabelEditor& editor, const std::string& name) {
  if (HoldsPersianLetters(name)) {
    editor.SetNameE("");
    editor.SetNameF(name);
  } else {
    editor.SetNameF("");
    editor.SetNameE(name);
  }
}

int Edit(TCliContext& context) {
  const std::optional<std::string> name = context.options.Value("name");
  const std::optional<std::string> page_height = context.options.Value("page-height");
  if (!name && !page_height) context.UsageError("nothing to change: give --name or --page-height");
  return ChangeLayout(context, "layout", [&](TLabelEditor& editor) {
    if (name) SetLayoutName(editor, *name);
    if (page_height) editor.SetPageHeightText(*page_height);
    return true;
  });
}

// The rectangle argument R as a row of the editor, from 0; past the last one ends the
// command.
int RectRow(const TCliContext& context, const TLabelEditor& editor) {
  const long long r = context.Number("R");
  if (r > static_cast<long long>(editor.Rects().size())) {
    context.Refuse("the layout has no label " + std::to_string(r) + " (it holds " +
                   std::to_string(editor.Rects().size()) + ")");
  }
  return static_cast<int>(r - 1);
}

// The four measures X Y WIDTH HEIGHT typed into the row's cells; a value the cell refuses
// ends the command.
void SetRect(const TCliContext& context, TLabelEditor& editor, int row) {
  static const char* const kArgs[kRectColumnCount] = {"X", "Y", "WIDTH", "HEIGHT"};
  for (int column = 0; column < kRectColumnCount; ++column) {
    const std::string& text = context.Arg(kArgs[column]);
    if (!editor.SetRectValue(row, column, text)) {
      context.Refuse(std::string(kArgs[column]) + " '" + text +
                     "' is no measure the file can hold: digits with one decimal separator, below "
                     "3.4e38");
    }
  }
}

int Rect(TCliContext& context) {
  std::optional<long long> before;
  if (auto b = context.options.Value("before")) {
    long long v = 0;
    if (!context.Took("add") || !ParseNumber(*b, 1, kMaxLabelsPerPage, v)) {
      context.UsageError("--before takes a label's number (1 to 1000) and goes with add only");
    }
    before = v;
  }
  return ChangeLayout(context, "name", [&](TLabelEditor& editor) {
    if (context.Took("add")) {
      int at = static_cast<int>(editor.Rects().size());
      if (before) {
        if (*before > static_cast<long long>(editor.Rects().size())) {
          context.Refuse("the layout has no label " + std::to_string(*before) + " (it holds " +
                         std::to_string(editor.Rects().size()) + ")");
        }
        at = static_cast<int>(*before - 1);
      }
      const int row = editor.InsertRect(at);
      if (row < 0) return false;
      SetRect(context, editor, row);
      return true;
    }
    const int row = RectRow(context, editor);
    if (context.Took("change")) {
      SetRect(context, editor, row);
      return true;
    }
    return editor.DeleteRect(row);
  });
}

int AddGrid(TCliContext& context) {
  const TCliOptions& options = context.options;
  std::optional<std::string> name = options.Value("name");
  std::optional<std::string> page_height = options.Value("page-height");
  TLabelGridTexts texts = LabelGridToTexts(TLabelGrid{});
  const auto& fields = LabelGridFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (std::optional<std::string> v = options.Value(fields[i].option)) texts[i] = *v;
  }
  TOnceGrid grid(texts);

  // The rectangles of a layout there replaced, as the editor's generation does it (asking
  // first, since the layout has rectangles).
  if (options.Has("replace")) {
    return ChangeLayout(context, "name",
                        [&](TLabelEditor& editor) { return editor.Generate(grid); });
  }

  // The editor's own checks, as if the window had been filled in.
  TLabelEditor editor{TLabelLayout{}};
  SetLayoutName(editor, *name);
  editor.SetPageHeightText(*page_height);
  if (!editor.Generate(grid)) return kExitRefused;
  std::optional<TLabelLayout> layout = editor.Save();
  if (!layout) return kExitRefused;

  context.Login();
  int number = 0;
  bool opened = RunLabelPages(NoOtherFolder, [&](TLabelPages& pages) {
    pages.Add(-1, [&](TLabelLayout& l) {
      l = *layout;
      return true;
    });
    number = pages.RowCount();
  });
  if (!opened) return kExitRefused;
  if (options.json) {
    PrintJson(QJsonObject{{"number", number}, {"labels", static_cast<int>(layout->Rects.size())}});
  } else {
    std::printf("added layout %d with %zu labels\n", number, layout->Rects.size());
  }
  return kExitDone;
}

// Copy and delete: the window's command on the layout named, under the claim.
int OnLayout(TCliContext& context, bool copy) {
  const TCliOptions& options = context.options;
  context.Login();
  int n = 0, before = 0, after = 0;
  bool opened = RunLabelPages(NoOtherFolder, [&](TLabelPages& pages) {
    before = pages.RowCount();
    n = NamedLayout(context, pages.Rows());
    copy ? pages.Copy(n - 1) : pages.Delete(n - 1);
    after = pages.RowCount();
  });
  if (!opened) return kExitRefused;
  // A question declined changed nothing: the console reports it and the command fails.
  if (after == before) return kExitRefused;
  if (options.json) {
    PrintJson(copy ? QJsonObject{{"copied", n}, {"number", after}}
                   : QJsonObject{{"deleted", n}, {"layouts", after}});
  } else if (copy) {
    std::printf("copied layout %d to layout %d\n", n, after);
  } else {
    std::printf("deleted layout %d (%d left)\n", n, after);
  }
  return kExitDone;
}

int Copy(TCliContext& context) { return OnLayout(context, true); }
int Delete(TCliContext& context) { return OnLayout(context, false); }

int Sheet(TCliContext& context) {
  const TCliOptions& options = context.options;
  std::optional<std::string> pdf = options.Value("pdf");
  if (pdf->empty()) context.UsageError("--pdf names a file");
  context.Login();
  const std::string label_file = LocateLabelFile(NoOtherFolder);
  // The sheet goes neither over LABEL.DEF nor into the server's DBLUSER folder.
  if (!context.OutputAllowed(*pdf, {label_file}, {platform::DirName(label_file)})) {
    return kExitRefused;
  }
  TLabelFile file(label_file);
  const int n = NamedLayout(context, RowsOf(file.ReadAll(false)));
  TLabelLayout layout = file.ReadLayout(n);
  std::string error;
  if (!WriteLabelSheetPdf(layout, Q(*pdf), error)) {
    ShowError(error);
    return kExitRefused;
  }
  if (options.json) {
    PrintJson(QJsonObject{{"pdf", Q(*pdf)}, {"labels", static_cast<int>(layout.Rects.size())}});
  } else {
    std::printf("wrote the test sheet of layout %d to %s\n", n, pdf->c_str());
  }
  return kExitDone;
}

}  // namespace

std::vector<TCliCommand> LabelCommands() {
  std::vector<TCliOption> grid_options = {
      {"name", "TEXT",
       "The layout's name (Persian when it holds Persian letters, else Latin); with --replace, "
       "the layout of this name (instead of N)."},
      {"page-height", "H", "The page height (cm, at least 1)."},
      {"replace", nullptr,
       "Replace the rectangles of the layout N (or --name TEXT) by the grid, keeping its name "
       "and page height (asks first; --yes agrees)."},
  };
  const char* const kHelps[] = {
      "The paper's left margin (cm).",          "The paper's top margin (cm).",
      "One label's width (cm).",                "One label's height (cm).",
      "Inner left margin of a label (default 0.1).",
      "Inner right margin of a label (default 0.1).",
      "Inner top margin of a label (default 0.1).",
      "Inner bottom margin of a label (default 0.1).",
      "Labels per row.",                        "Labels per column.",
      "Gap between two labels of a column (default 0).",
      "Gap between two labels of a row (default 0).",
  };
  const char* const kValues[] = {"L", "T", "W", "H", "M", "M", "M", "M", "C", "R", "G", "G"};
  for (size_t i = 0; i < LabelGridFields().size(); ++i) {
    grid_options.push_back({LabelGridFields()[i].option, kValues[i], kHelps[i]});
  }
  // A layout is named by its place N in LABEL.DEF (a layout after a deleted one moves up) or
  // by --name (the name stays with its layout).
  const TCliArg place = NumberArg(
      "N", 1, kMaxLabelLayouts * 4,
      "a layout's place in LABEL.DEF, from 1 (a layout after a deleted one moves up; --name "
      "TEXT names it by its name instead, which stays with it)");
  // labels edit takes a new name with --name: it names its layout with --layout.
  const TCliArg edit_place = NumberArg(
      "N", 1, kMaxLabelLayouts * 4,
      "a layout's place in LABEL.DEF, from 1 (a layout after a deleted one moves up; --layout "
      "TEXT names it by its name instead, which stays with it)");
  const TCliOption by_name{"name", "TEXT",
                           "The layout of this name (instead of N; a name stays with its "
                           "layout, where the numbers move up after a delete)."};
  const std::vector<TCliForm> on_layout = {{{ServerArg(), place}}, {{ServerArg()}, {"name"}}};
  std::vector<std::string> grid_values;
  for (const auto& f : LabelGridFields()) {
    if (f.field == TLabelGridField::kLeft || f.field == TLabelGridField::kTop ||
        f.field == TLabelGridField::kWidth || f.field == TLabelGridField::kHeight ||
        f.field == TLabelGridField::kCols || f.field == TLabelGridField::kRows) {
      grid_values.push_back(f.option);
    }
  }
  // A new layout needs its name and page height; a replaced one keeps its own.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::string> grid_required = with({"name", "page-height"}, grid_values);
  const TCliArg x = TextArg("X", "the label's left edge (cm)");
  const TCliArg y = TextArg("Y", "the label's top edge (cm)");
  const TCliArg width = TextArg("WIDTH", "the label's width (cm)");
  const TCliArg height = TextArg("HEIGHT", "the label's height (cm)");
  const TCliArg rect = NumberArg(
      "R", 1, kMaxLabelsPerPage,
      "a label's number in its layout, from 1, as labels show lists them (the labels after a "
      "deleted or added one move)");
  auto rect_forms = [&](const char* word, std::vector<TCliArg> rest) {
    std::vector<TCliArg> on_place = {ServerArg(), place, Word(word)};
    std::vector<TCliArg> on_name = {ServerArg(), Word(word)};
    on_place.insert(on_place.end(), rest.begin(), rest.end());
    on_name.insert(on_name.end(), rest.begin(), rest.end());
    return std::vector<TCliForm>{{on_place}, {on_name, {"name"}}};
  };
  std::vector<TCliForm> rect_all = rect_forms("add", {x, y, width, height});
  for (auto& f : rect_forms("change", {rect, x, y, width, height})) rect_all.push_back(f);
  for (auto& f : rect_forms("delete", {rect})) rect_all.push_back(f);
  return {
      {.name = "labels list",
       .forms = {{{ServerArg()}}},
       .summary = "List the label page layouts of the server's LABEL.DEF (number, name, labels, "
                  "page height).",
       .run = List},
      {.name = "labels show",
       .forms = on_layout,
       .summary = "Show a layout with every label rectangle (cm).",
       .options = {by_name},
       .run = Show},
      {.name = "labels add-grid",
       .forms = {{{ServerArg()}, grid_required},
                 {{ServerArg(), place}, with({"replace"}, grid_values)},
                 {{ServerArg()}, with({"replace", "name"}, grid_values)}},
       .summary = "Add a layout whose labels are generated for a regular grid, with the "
                  "generation dialog's parameters and defaults (cm). With --replace, generate "
                  "the labels of an existing layout instead, as the layout editor does: its "
                  "labels are replaced, its name and page height kept (asks first; --yes "
                  "agrees).",
       .options = grid_options,
       .run = AddGrid,
       .traits = kTakesHold},
      {.name = "labels edit",
       .forms = {{{ServerArg(), edit_place}}, {{ServerArg()}, {"layout"}}},
       .summary = "Change a layout's name or page height, as the layout editor does, with its "
                  "checks of saving (a name the file's 60 bytes hold as typed, a page height of "
                  "at least 1).",
       .options = {{"name", "TEXT",
                    "The new name (Persian when it holds Persian letters, else Latin)."},
                   {"page-height", "H", "The new page height (cm, at least 1)."},
                   {"layout", "TEXT",
                    "The layout of this name (instead of N; a name stays with its layout, "
                    "where the numbers move up after a delete)."}},
       .run = Edit,
       .traits = kTakesHold},
      {.name = "labels rect",
       .forms = rect_all,
       .summary = "Add, change or delete one label rectangle of a layout, as the layout editor "
                  "does, and save the layout with the editor's checks (a layout keeps at least "
                  "one label and at most 1000). add appends the label, or puts it before label "
                  "--before R; delete asks first (--yes agrees). The layout is named by N or by "
                  "--name TEXT.",
       .options = {by_name,
                   {"before", "R", "add: put the new label before label R (default: at the end)"}},
       .run = Rect,
       .traits = kTakesHold},
      {.name = "labels copy",
       .forms = on_layout,
       .summary = "Append a copy of a layout, its name marked as a repeat (asks; --yes agrees).",
       .options = {by_name},
       .run = Copy,
       .traits = kTakesHold},
      {.name = "labels delete",
       .forms = on_layout,
       .summary = "Delete a layout (asks; --yes agrees).",
       .options = {by_name},
       .run = Delete,
       .traits = kTakesHold},
      {.name = "labels sheet",
       .forms = {{{ServerArg(), place}, {"pdf"}}, {{ServerArg()}, {"name", "pdf"}}},
       .summary = "Write the test sheet of a layout to a PDF: every label outlined and numbered "
                  "at true size on A4, the page height marked.",
       .options = {by_name, {"pdf", "FILE", "The PDF file to write."}},
       .run = Sheet,
       .traits = kGui},
  };
}

}  // namespace orv::cli
