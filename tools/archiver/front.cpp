// The archiver's front library: the entry point that the launchers call. It takes the
// tool name from its arguments and the rest of the command line from the process itself,
// and hands both to the engine.
#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine.h"
#include "launcher/qlmain.h"
#include "text/utf.h"

namespace {

// A tool name longer than this many UTF-16 units is refused rather than converted.
constexpr size_t kMaxToolName = 64;
// Caps the bytes read from /proc/self/cmdline at 16 MiB; going past it makes the read fail as a
// whole.
constexpr size_t kMaxCommandLine = 16u << 20;

// The arguments of the running process after the program name.
std::optional<std::vector<std::string>> ReadCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return std::nullopt;
  std::string all;
  std::vector<char> chunk(64 * 1024);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    all.append(chunk.data(), static_cast<size_t>(in.gcount()));
    if (all.size() > kMaxCommandLine) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  std::vector<std::string> args;
  size_t start = 0;
  // Each argument ends in a NUL, so "a\0\0b\0" splits into "a", "", "b", and the final NUL ends
  // the loop.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  // Drops the program name, so only the tool's own arguments remain.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int qlmain(int argc,
                                                             const char16_t* const* argv) {
  // Fails the build if this signature drifts from the launcher's entry type.
  static_assert(std::is_same_v<decltype(&qlmain), orv::launcher::TQlMainProc>);
  try {
    if (argc < 1 || !argv || !argv[0]) {
      std::fputs("qlcline: no tool name given\n", stderr);
      return kQlUsage;
    }
    size_t length = 0;
    while (length <= kMaxToolName && argv[0][length] != u'\0') ++length;
    std::optional<std::string> tool =
        length > kMaxToolName ? std::nullopt
                              : orv::Utf16ToUtf8Strict(std::u16string_view(argv[0], length));
    if (!tool) {
      std::fputs("qlcline: the tool name is not valid text\n", stderr);
      return kQlUsage;
    }
    // Only argv[0] is used from the caller; the tool's arguments come from the process's own
    // command line.
    std::optional<std::vector<std::string>> args = ReadCommandLine();
    if (!args) {
      std::fputs("qlcline: cannot read the command line\n", stderr);
      return kQlFailed;
    }
    // The pointers borrow from args, which outlives the call; the trailing nullptr is not counted
    // in argc.
    std::vector<const char*> pointers;
    pointers.reserve(args->size() + 1);
    for (const std::string& a : *args) pointers.push_back(a.c_str());
    pointers.push_back(nullptr);
    return qlcl_run(tool->c_str(), static_cast<int>(args->size()), pointers.data());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qlcline: %s\n", e.what());
  } catch (...) {
    std::fputs("qlcline: internal error\n", stderr);
  }
  // Reached only after an exception was caught and reported.
  return kQlFailed;
}
