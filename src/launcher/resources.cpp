/*
 * Keeps the message templates in a fixed table and finds one by its number with a linear search;
 * FormatReport fills the templates' %s and %i slots.
 */
#include "launcher/resources.h"

namespace orv::launcher {
namespace {

struct StringResource {
  unsigned id;
  std::string_view text;
};

constexpr StringResource kStringTable[] = {
    {kMsgMissing,
     "ERROR(%s,%i): missing %s\n"
     "The Quellar Command Line Support Add-On has not been properly set up.\n"
     "Please re-install the software\n"},
    {kMsgNotInstalled,
     "ERROR(%s,%i): Quellar is not installed.\n"
     "You must install Quellar in order to use the Quellar Command Line Support Add-On\n"},
};

}  // namespace

// The first entry with a matching number is returned; an unknown number gives nullopt.
std::optional<std::string_view> LoadStringResource(unsigned id) {
  for (const auto& entry : kStringTable) {
    if (entry.id == id) return entry.text;
  }
  return std::nullopt;
}

}  // namespace orv::launcher
