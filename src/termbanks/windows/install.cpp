/*
 * Binds three main-form commands by object name: mi_WordBank opens the bank list, N3 and N4 open
 * word lists kArticlesList and kLowValueList.
 */
#include "termbanks/windows/install.h"

#include "shell/windows/main_form.h"
#include "termbanks/windows/word_bank_form.h"
#include "termbanks/windows/word_db_form.h"

namespace orv {

void InstallTermBankWindows(TMainForm& form) {
  form.SetCommand(QStringLiteral("mi_WordBank"), [&form] { ShowWordBanks(&form); });
  form.SetCommand(QStringLiteral("N3"), [&form] { ShowWordList(kArticlesList, &form); });
  form.SetCommand(QStringLiteral("N4"), [&form] { ShowWordList(kLowValueList, &form); });
}

}  // namespace orv
