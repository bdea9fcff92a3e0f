#pragma once
// The whole program: the main window with the commands of every subsystem.

namespace orv {

class TMainForm;

// Provides every subsystem's commands to the main window.
void InstallSubsystemWindows(TMainForm& form);

}  // namespace orv
