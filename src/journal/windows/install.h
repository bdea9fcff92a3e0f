#pragma once
// The main window's command of the journal.

namespace orv {

class TMainForm;

// Provides the journal's menu command to the main window (which enables its item).
void InstallJournalWindows(TMainForm& form);

}  // namespace orv
