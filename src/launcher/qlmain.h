#pragma once
// The entry point that the archiver's front library exports and the launchers call.
//
//   int qlmain(int argc, const char16_t* const* argv);
//
// Exported with C linkage under the narrow name "qlmain". The launcher passes argc 1 and
// argv { tool name, nullptr }, the tool name being "qlzip" or "qlunzip" as UTF-16; the
// front library reads the real command line of the process itself. The value returned
// is the launcher's exit code.

namespace orv::launcher {

inline constexpr const char* kEntryPointName = "qlmain";

using TQlMainProc = int (*)(int argc, const char16_t* const* argv);

}  // namespace orv::launcher
