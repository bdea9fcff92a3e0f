#pragma once
// The main window's commands of this subsystem.

namespace orv {

class TMainForm;

// Provides the subsystem's menu commands to the main window (which enables their items).
void InstallDatabaseWindows(TMainForm& form);

}  // namespace orv
