#pragma once
// The archive command launcher behind qlzip and qlunzip. It does no archive work itself:
// it finds the installed archiver through the local-machine registry, loads the archiver's
// engine and front libraries (beside the launcher when both are there, else from the
// archiver's install directory), calls the front library's entry point with its own tool
// name and exits with the entry point's result. Every failure of its own is reported once
// on standard output and ends the process with kLauncherFailure.

#include <string>
#include <string_view>

namespace orv::launcher {

inline constexpr int kLauncherFailure = 254;

// Locations named in the reports.
inline constexpr int kLocNotInstalled = 139;
inline constexpr int kLocPathTooLong = 166;
inline constexpr int kLocLoadFailed = 172;
inline constexpr int kLocNoEntryPoint = 178;
inline constexpr int kLocTextConversion = 56;

// The key whose default value is the full path of the archiver's main executable.
inline constexpr const char* kAppPathsKey =
    "software\\microsoft\\windows\\currentversion\\app paths\\quellar32.exe";
inline constexpr std::u16string_view kArchiverExeName = u"quellar32.exe";

// The engine library (index 0) and the front library (index 1), loaded in this order.
inline constexpr std::u16string_view kLibraryNames[2] = {u"qlcl32.dll", u"qlcline.dll"};

// Buffer sizes in wide characters, terminator included: the registered path, and the
// launcher's own path and every library path built for loading.
inline constexpr size_t kInstallDirChars = 260;
inline constexpr size_t kModulePathChars = 261;

// Runs the launcher and returns the exit code of the process.
int RunLauncher(const char16_t* tool_name);

// Fills a report template: "%s" and "%i" take, in order, the launcher's path, the location
// and the item; "%%" is a percent sign.
std::string FormatReport(std::string_view tmpl, std::string_view module_path, int location,
                         std::string_view item);

}  // namespace orv::launcher
