// The term bank and word list windows, over banks made for the purpose on the stand-in
// server: a Persian bank and a Latin one with terms, the articles list with a Persian word.
//
//   termbanks-list.png         termbanks-define.png       termbanks-redefine.png
//   termbanks-name.png         termbanks-terms.png        termbanks-terms-latin.png
//   termbanks-term.png         termbanks-import.png       termbanks-import-advanced.png
//   termbanks-words.png        termbanks-word.png

#include <deque>

#include "screenshots/shots.h"
#include "termbanks/bank_list.h"
#include "termbanks/windows/bank_dialogs.h"
#include "termbanks/windows/text_bank_form.h"
#include "termbanks/windows/word_bank_form.h"
#include "termbanks/windows/word_db_form.h"
#include "termbanks/word_list.h"
#include "ui/messages.h"

namespace orv {
namespace {

// Answers the definition dialog from a queue, so that the pictures have banks to show.
class TDefiningHost final : public TBankListHost {
 public:
  // Each AskDefinition call takes the next definition; once the queue is empty it returns false,
  // so a further `Add` adds no bank.
  std::deque<TBankDefinition> definitions;
  bool AskDefinition(TBankDefinition& d, bool) override {
    if (definitions.empty()) return false;
    d = definitions.front();
    definitions.pop_front();
    return true;
  }
  // Names and term windows are declined or ignored; the pictures below build those windows
  // themselves.
  bool AskNames(TBankNames&) override { return false; }
  void ShowTerms(TTermEditor&) override {}
};

// Precision is fixed at "40" for every bank defined here.
TBankDefinition Definition(const char* id, const char* persian, const char* latin, int method,
                           const char* separator, bool unique, bool rtl) {
  TBankDefinition d;
  d.id_text = id;
  d.persian_name = persian;
  d.latin_name = latin;
  d.method = method;
  d.separator = separator;
  d.precision_text = "40";
  d.unique = unique;
  d.right_to_left = rtl;
  return d;
}

// Adds the terms to the bank that is current in the list.
void AddTerms(TWordBankList& list, const std::vector<const char*>& terms) {
  // All terms are staged at position Count() + 1 and written by one Commit; each is read with the
  // direction set in the bank's header.
  list.WithBank([&](TTermBankFile& bank) {
    for (const char* t : terms) {
      bank.Stage(TermFromTyped(t, bank.Header().RightToLeft()), bank.Count() + 1, nullptr, nullptr);
    }
    bank.Commit();
  });
}

}  // namespace

void ShootTermBankWindows(TShots& shots) {
  if (!shots.connected) return;
  TDefiningHost host;
  TWordBankList list(host);
  RunCommand([&] {
    list.Load();
    host.definitions = {
        // Beside the demo's banks 1 and 2.
        Definition("3", "سرعنوانهاي موضوعي فارسي", "", 4, "-", true, true),
        Definition("4", "", "Library of Congress subjects", 2, "", false, false),
    };
    // The two Add calls use the queued definitions in order, so banks "3" and "4" are added; terms
    // go to whatever bank is current after each Add, and only when the Add succeeded.
    if (list.Add()) {
      AddTerms(list, {"ادبيات فارسي - تاريخ و نقد", "کتابخانه ها - ايران", "شعر فارسي - قرن ۸",
                      "فلسفه اسلامي", "زبان فارسي - دستور", "نسخه هاي خطي - فهرستها",
                      "تاريخ ايران - صفويان، ۹۰۷-۱۱۴۸ق."});
    }
    if (list.Add()) {
      AddTerms(list, {"Persian literature -- History and criticism", "Libraries -- Iran",
                      "Manuscripts, Persian -- Catalogs", "Islamic philosophy",
                      "Persian poetry -- 747-1500"});
    }
  });

  {
    // The window loads its own list from the server, so it shows the banks added above.
    TWordBank window;
    window.LoadList();
    window.show();
    shots.Save(&window, "termbanks-list.png");
  }
  {
    // The second argument is false for a new definition here and true for the redefinition below.
    TWordBankAdd dialog(Definition("5", "", "", 0, "", false, true), false);
    dialog.show();
    shots.Save(&dialog, "termbanks-define.png");
  }
  // Picture only when bank 3 exists; the selected row is read through the list's current index.
  if (list.SelectBank(3)) {
    const TBankRow row = list.Rows()[static_cast<size_t>(list.Current())];
    TWordBankAdd dialog(DefinitionFromRow(row), true);
    dialog.show();
    shots.Save(&dialog, "termbanks-redefine.png");
    TBankNames names{"3", DefinitionFromRow(row).persian_name, ""};
    TWordBankNameEdit name(names);
    name.show();
    shots.Save(&name, "termbanks-name.png");
    // The editor and window live only while WithBank holds the bank, so the picture must be taken
    // inside the lambda.
    RunCommand([&] {
      list.WithBank([&](TTermBankFile& bank) {
        TTermEditor editor(bank);
        TTextBank window(editor);
        window.show();
        shots.Save(&window, "termbanks-terms.png");
      });
    });
  }
  if (list.SelectBank(4)) {
    RunCommand([&] {
      list.WithBank([&](TTermBankFile& bank) {
        TTermEditor editor(bank);
        TTextBank window(editor);
        window.show();
        shots.Save(&window, "termbanks-terms-latin.png");
      });
    });
  }
  {
    TMemoEdit memo(QStringLiteral("ادبيات فارسي - تاريخ و نقد"), true);
    memo.show();
    shots.Save(&memo, "termbanks-term.png");
  }
  {
    TImportDialogValues values;
    values.file = "/home/library/subjects.txt";
    // The simple picture is taken before the start and end phrases are set, so only the advanced
    // one shows them.
    TTextBankImport simple(values, false);
    simple.show();
    shots.Save(&simple, "termbanks-import.png");
    values.start_phrase = "BEGIN";
    values.end_phrase = "END";
    TTextBankImport advanced(values, true);
    advanced.show();
    shots.Save(&advanced, "termbanks-import-advanced.png");
  }
  {
    RunCommand([&] {
      TWordListEditor articles(kArticlesList);
      // Words are inserted only when the first Persian word is missing, so repeated runs do not
      // add them twice.
      if (articles.Load() && articles.Find(StoredWord("اين", "")) < 0) {
        articles.Insert(StoredWord("اين", ""));
        articles.Insert(StoredWord("آن", ""));
        articles.Insert(StoredWord("", "OF"));
        articles.Save();
      }
    });
    // Built after the save above, so the list it loads includes the inserted words.
    TWordDB words(kArticlesList);
    words.LoadList();
    words.show();
    shots.Save(&words, "termbanks-words.png");
    TWordDBAdd word(QStringLiteral("واژه"), QString());
    word.show();
    shots.Save(&word, "termbanks-word.png");
  }
}

}  // namespace orv
