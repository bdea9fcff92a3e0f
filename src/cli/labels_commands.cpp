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

// The layout number of a command's second argument, or nullopt after a usage message.
std::optional<int> LayoutNumber(const TCliOptions& options, const char* usage) {
  long long n = 0;
  if (options.args.size() != 2 || !ParseNumber(options.args[1], 1, kMaxLabelLayouts * 4, n)) {
    Fail(std::string("usage: orvane-cli ") + usage + "   (N from 1)");
    return std::nullopt;
  }
  return static_cast<int>(n);
}

// A layout number that the file does not have.
int NoSuchLayout(int n, int count) {
  Fail("there is no layout " + std::to_string(n) + " (the file holds " + std::to_string(count) +
       ")");
  return kExitRefused;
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
  if (options.args.size() != 1) {
    Fail("usage: orvane-cli labels list SERVER");
    return kExitUsage;
  }
  auto session = context.Login();
  if (!session->Ok()) return session->Status();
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
  std::optional<int> n = LayoutNumber(options, "labels show SERVER N");
  if (!n) return kExitUsage;
  auto session = context.Login();
  if (!session->Ok()) return session->Status();
  TLabelFile file(LocateLabelFile(NoOtherFolder));
  std::vector<TLabelRecord> records = file.ReadAll(false);
  if (static_cast<size_t>(*n) > records.size()) {
    return NoSuchLayout(*n, static_cast<int>(records.size()));
  }
  TLabelRow row = LabelRowOf(records[static_cast<size_t>(*n) - 1]);
  TLabelLayout layout = file.ReadLayout(*n);
  if (options.json) {
    QJsonObject o = RowJson(*n, row);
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
                *n, row.lp_Name.c_str(), FormatLabelNumber(layout.PageHeight).c_str(),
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
  const char* usage =
      "usage: orvane-cli labels add-grid SERVER --name TEXT --page-height H --left L --top T "
      "--width W --height H --cols C --rows R [--gap-h G] [--gap-v G] [--inner-left M] "
      "[--inner-right M] [--inner-top M] [--inner-bottom M]";
  std::optional<std::string> name = options.Value("name");
  std::optional<std::string> page_height = options.Value("page-height");
  TLabelGridTexts texts = LabelGridToTexts(TLabelGrid{});
  bool complete = options.args.size() == 1 && name && page_height;
  const auto& fields = LabelGridFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const TLabelGridField f = fields[i].field;
    const bool required = f == TLabelGridField::kLeft || f == TLabelGridField::kTop ||
                          f == TLabelGridField::kWidth || f == TLabelGridField::kHeight ||
                          f == TLabelGridField::kCols || f == TLabelGridField::kRows;
    if (std::optional<std::string> v = options.Value(fields[i].option)) {
      texts[i] = *v;
    } else if (required) {
      complete = false;
    }
  }
  if (!complete) {
    Fail(usage);
    return kExitUsage;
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

  auto session = context.Login();
  if (!session->Ok()) return session->Status();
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

// Copy and delete: the window's command on row N under the claim.
int OnLayout(TCliContext& context, const char* usage, bool copy) {
  const TCliOptions& options = context.options;
  std::optional<int> n = LayoutNumber(options, usage);
  if (!n) return kExitUsage;
  auto session = context.Login();
  if (!session->Ok()) return session->Status();
  int status = kExitDone;
  int before = 0, after = 0;
  bool opened = RunLabelPages(NoOtherFolder, [&](TLabelPages& pages) {
    before = pages.RowCount();
    if (*n > before) {
      status = NoSuchLayout(*n, before);
      return;
    }
    copy ? pages.Copy(*n - 1) : pages.Delete(*n - 1);
    after = pages.RowCount();
  });
  if (!opened) return kExitRefused;
  if (status != kExitDone) return status;
  // A question declined changed nothing: the console reports it and the command fails.
  if (after == before) return kExitRefused;
  if (options.json) {
    PrintJson(copy ? QJsonObject{{"copied", *n}, {"number", after}}
                   : QJsonObject{{"deleted", *n}, {"layouts", after}});
  } else if (copy) {
    std::printf("copied layout %d to layout %d\n", *n, after);
  } else {
    std::printf("deleted layout %d (%d left)\n", *n, after);
  }
  return kExitDone;
}

int Copy(TCliContext& context) { return OnLayout(context, "labels copy SERVER N", true); }
int Delete(TCliContext& context) { return OnLayout(context, "labels delete SERVER N", false); }

int Sheet(TCliContext& context) {
  const TCliOptions& options = context.options;
  std::optional<int> n = LayoutNumber(options, "labels sheet SERVER N --pdf FILE");
  std::optional<std::string> pdf = options.Value("pdf");
  if (!n || !pdf || pdf->empty()) {
    if (n) Fail("usage: orvane-cli labels sheet SERVER N --pdf FILE");
    return kExitUsage;
  }
  auto session = context.Login();
  if (!session->Ok()) return session->Status();
  const std::string label_file = LocateLabelFile(NoOtherFolder);
  // The sheet goes neither over LABEL.DEF nor into the server's DBLUSER folder.
  if (!context.OutputAllowed(*pdf, {label_file}, {platform::DirName(label_file)})) {
    return kExitRefused;
  }
  TLabelFile file(label_file);
  const int count = static_cast<int>(file.ReadAll(false).size());
  if (*n > count) return NoSuchLayout(*n, count);
  TLabelLayout layout = file.ReadLayout(*n);
  std::string error;
  if (!WriteLabelSheetPdf(layout, Q(*pdf), error)) {
    ShowError(error);
    return kExitRefused;
  }
  if (options.json) {
    PrintJson(QJsonObject{{"pdf", Q(*pdf)}, {"labels", static_cast<int>(layout.Rects.size())}});
  } else {
    std::printf("wrote the test sheet of layout %d to %s\n", *n, pdf->c_str());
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
  return {
      {"labels list", "SERVER",
       "List the label page layouts of the server's LABEL.DEF (number, name, labels, page "
       "height).",
       {},
       List},
      {"labels show", "SERVER N", "Show layout N with every label rectangle (cm).", {}, Show},
      {"labels add-grid", "SERVER",
       "Add a layout whose labels are generated for a regular grid, with the generation "
       "dialog's parameters and defaults (cm).",
       grid_options,
       AddGrid},
      {"labels copy", "SERVER N",
       "Append a copy of layout N, its name marked as a repeat (asks; --yes agrees).",
       {},
       Copy},
      {"labels delete", "SERVER N", "Delete layout N (asks; --yes agrees).", {}, Delete},
      {"labels sheet", "SERVER N",
       "Write the test sheet of layout N to a PDF: every label outlined and numbered at true "
       "size on A4, the page height marked.",
       {{"pdf", "FILE", "The PDF file to write."}},
       Sheet,
       true},
  };
}

}  // namespace orv::cli
