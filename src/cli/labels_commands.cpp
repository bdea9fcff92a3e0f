// The label layouts from a console: list, show, add a generated grid, copy, delete, and the
// test sheet as a PDF. The same workflows as the labels window: the changes are made under
// the claim on the label definitions, with the window's checks and questions.
#include <QString>

#include <charconv>
#include <cstdio>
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
// layout after a deleted one moves up), or by --name (a name stays with its layout). One
// that is not there, or a name two layouts share, ends the command.
int NamedLayout(const TCliContext& context, const std::vector<TLabelRow>& rows) {
  const int count = static_cast<int>(rows.size());
  if (context.Has("N")) {
    const int n = static_cast<int>(context.Number("N"));
    if (n > count) {
      context.Refuse("there is no layout " + std::to_string(n) + " (the file holds " +
                     std::to_string(count) + ")");
    }
    return n;
  }
  const std::string name = context.options.Value("name").value_or("");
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

// A name holding a letter of the Arabic script is Persian.
bool LooksPersian(const std::string& utf8) {
  for (const char16_t c : Q(utf8).toStdU16String()) {
    if (c >= 0x0600 && c <= 0x06FF) return true;
  }
  return false;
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

  // The editor's own checks, as if the window had been filled in.
  TLabelEditor editor{TLabelLayout{}};
  if (LooksPersian(*name)) {
    editor.SetNameF(*name);
  } else {
    editor.SetNameE(*name);
  }
  editor.SetPageHeightText(*page_height);
  TOnceGrid grid(texts);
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
      {"name", "TEXT", "The layout's name (Persian when it holds Persian letters, else Latin)."},
      {"page-height", "H", "The page height (cm, at least 1)."},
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
  const TCliOption by_name{"name", "TEXT",
                           "The layout of this name (instead of N; a name stays with its "
                           "layout, where the numbers move up after a delete)."};
  const std::vector<TCliForm> on_layout = {{{ServerArg(), place}}, {{ServerArg()}, {"name"}}};
  std::vector<std::string> grid_required = {"name", "page-height"};
  for (const auto& f : LabelGridFields()) {
    if (f.field == TLabelGridField::kLeft || f.field == TLabelGridField::kTop ||
        f.field == TLabelGridField::kWidth || f.field == TLabelGridField::kHeight ||
        f.field == TLabelGridField::kCols || f.field == TLabelGridField::kRows) {
      grid_required.push_back(f.option);
    }
  }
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
       .forms = {{{ServerArg()}, grid_required}},
       .summary = "Add a layout whose labels are generated for a regular grid, with the "
                  "generation dialog's parameters and defaults (cm).",
       .options = grid_options,
       .run = AddGrid,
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
