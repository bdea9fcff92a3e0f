#include "launcher/launcher.h"

#include <cstdio>
#include <optional>
#include <variant>
#include <vector>

#include "launcher/qlmain.h"
#include "launcher/resources.h"
#include "text/utf.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace orv::launcher {
namespace {

// The narrow form of a report's item. The narrow code page here is UTF-8, up to three
// bytes for each wide character, so the buffer holds the longest path the launcher builds.
constexpr size_t kItemBufferBytes = 3 * kModulePathChars;

// The launcher's own path as the reports show it: at most kModulePathChars - 1 bytes,
// cut on a character boundary.
std::string ModulePathForReport() {
  std::string path = platform::ModuleFileName();
  if (path.size() >= kModulePathChars) {
    size_t cut = kModulePathChars - 1;
    while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0u) == 0x80u) --cut;
    path.resize(cut);
  }
  return path;
}

void WriteReport(const std::string& report) {
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
}

// Reports a failure on standard output and returns the launcher's failure code.
int Fail(unsigned message_id, int location, std::u16string_view item = {}) {
  std::optional<std::string> narrow_item = Utf16ToUtf8Strict(item);
  if (!narrow_item || narrow_item->size() >= kItemBufferBytes) {
    WriteReport(FormatReport("Error(%i): Internal error by WideCharToMultiByte()\n", "",
                             kLocTextConversion, ""));
    return kLauncherFailure;
  }
  std::optional<std::string_view> tmpl = LoadStringResource(message_id);
  if (!tmpl) {
    WriteReport(FormatReport("Error(%i): Internal error by LoadString()\n", "", location, ""));
    return kLauncherFailure;
  }
  WriteReport(FormatReport(*tmpl, ModulePathForReport(), location, *narrow_item));
  return kLauncherFailure;
}

// The archiver's install directory, with its trailing separator, from the registered path
// of its main executable; nullopt when the archiver is not installed.
std::optional<std::u16string> LocateArchiver() {
  std::error_code ec;
  std::optional<std::string> value = platform::ReadMachineValue(kAppPathsKey, "", ec);
  if (!value || value->find('\0') != std::string::npos) return std::nullopt;
  std::optional<std::u16string> path = Utf8ToUtf16Strict(*value);
  // The buffer keeps one character for the terminator; a longer value cannot be read.
  if (!path || path->size() >= kInstallDirChars) return std::nullopt;
  if (path->size() < kArchiverExeName.size()) return std::nullopt;
  // Libraries are loaded from this directory: a relative path would make that depend on
  // wherever the launcher happens to be started.
  if (path->front() != u'/') return std::nullopt;
  if (!platform::FileExists(*value)) return std::nullopt;  // nothing there, or a directory
  path->resize(path->rfind(u'/') + 1);
  return path;
}

// The launcher's own directory with its trailing separator; nullopt when its path is
// unknown or too long to hold.
std::optional<std::u16string> LauncherDirectory() {
  std::optional<std::u16string> path = Utf8ToUtf16Strict(platform::ModuleFileName());
  if (!path || path->empty() || path->size() >= kModulePathChars) return std::nullopt;
  size_t slash = path->rfind(u'/');
  if (slash == std::u16string::npos) return std::nullopt;
  path->resize(slash + 1);
  return path;
}

platform::DynamicLibrary LoadWide(const std::u16string& path) {
  std::optional<std::string> narrow = Utf16ToUtf8Strict(path);
  if (!narrow) return platform::DynamicLibrary();
  return platform::DynamicLibrary::Load(*narrow);
}

}  // namespace

std::string FormatReport(std::string_view tmpl, std::string_view module_path, int location,
                         std::string_view item) {
  using Arg = std::variant<std::string_view, int>;
  const Arg args[] = {module_path, location, item};
  size_t next = 0;
  std::string out;
  out.reserve(tmpl.size() + module_path.size() + item.size() + 16);
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%' || i + 1 == tmpl.size()) {
      out.push_back(tmpl[i]);
      continue;
    }
    const char conversion = tmpl[++i];
    if (conversion == '%') {
      out.push_back('%');
    } else if ((conversion == 's' || conversion == 'i' || conversion == 'd') &&
               next < std::size(args)) {
      const Arg& arg = args[next++];
      if (const auto* text = std::get_if<std::string_view>(&arg)) {
        out.append(*text);
      } else {
        out.append(std::to_string(std::get<int>(arg)));
      }
    } else {
      out.push_back('%');
      out.push_back(conversion);
    }
  }
  return out;
}

int RunLauncher(const char16_t* tool_name) {
  std::optional<std::u16string> install_dir = LocateArchiver();
  if (!install_dir) return Fail(kMsgNotInstalled, kLocNotInstalled);

  platform::DynamicLibrary libs[2];
  bool loaded_beside = false;
  if (std::optional<std::u16string> own_dir = LauncherDirectory()) {
    loaded_beside = true;
    for (size_t i = 0; i < 2 && loaded_beside; ++i) {
      libs[i] = LoadWide(*own_dir + std::u16string(kLibraryNames[i]));
      loaded_beside = libs[i].IsLoaded();
    }
  }

  if (!loaded_beside) {
    for (size_t i = 0; i < 2; ++i) {
      const std::u16string_view name = kLibraryNames[i];
      if (install_dir->size() + name.size() >= kModulePathChars) {
        return Fail(kMsgMissing, kLocPathTooLong, name);
      }
      const std::u16string path = *install_dir + std::u16string(name);
      // Replacing a handle frees the copy found beside the launcher before the front
      // library comes in, so that the front binds to the engine of its own installation.
      libs[i] = LoadWide(path);
      if (!libs[i].IsLoaded()) return Fail(kMsgMissing, kLocLoadFailed, path);
    }
  }

  auto entry = reinterpret_cast<TQlMainProc>(libs[1].Symbol(kEntryPointName));
  if (!entry) return Fail(kMsgMissing, kLocNoEntryPoint, kLibraryNames[1]);

  const char16_t* const argv[] = {tool_name, nullptr};
  const int result = entry(1, argv);
  libs[0].Free();
  libs[1].Free();
  return result;
}

}  // namespace orv::launcher
