/*
 * Switches the X11 keyboard's XKB group to the one holding a requested layout, and records every
 * request. ActivateKeyboardLayout records first and then dispatches on the window system given to
 * SetWindowSystem; only under X11 does it reach TXkb, a singleton that loads libX11 at run time
 * and keeps one display. Groups are read afresh on each request, from the rules property or the
 * symbols name, and mapped by the two public parsers. Each reason a switch cannot happen is
 * reported once.
 */
#include "platform/keyboard.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "platform/diagnostics.h"

// Last: Xlib defines macros (None, Bool, Status, Success) that other headers must not see.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>

namespace orv::platform {
namespace {

// Written by every ActivateKeyboardLayout call, whatever the window system, and cleared only by
// ResetKeyboardLayoutRequests.
uint32_t g_last_layout = 0;
int g_request_count = 0;

// kUnknown until SetWindowSystem is called; requests under kUnknown and kOther are only recorded.
enum class TWindowSystem { kUnknown, kX11, kWayland, kOther };
TWindowSystem g_window_system = TWindowSystem::kUnknown;

// Exact, case-sensitive match; any other name, an empty one included, gives 0, which marks a group
// the program does not switch to.
uint32_t LayoutOfName(std::string_view name) {
  if (name == "us") return kLayoutUSEnglish;
  if (name == "ir") return kLayoutPersian;
  return 0;
}

// Keeps empty parts and always returns at least one: "us,,ir" gives "us", "", "ir", so group
// positions stay in place.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The X11 session of the keyboard: libX11 loaded when first needed (the console programs
// and the server never load it), one display connection kept for the run.
class TXkb {
 public:
  // Built on first use, so libX11 is loaded only when X11 is used; a failed construction is kept,
  // and Ready stays false for the run.
  static TXkb& Instance() {
    static TXkb xkb;
    return xkb;
  }

  bool Ready() const { return display_ != nullptr; }
  const std::string& Problem() const { return problem_; }

  // The program's layout of each group, read afresh (the user may change the groups).
  std::vector<uint32_t> Groups() {
    // The rules property is tried first; an empty result, from a missing, unreadable or
    // layout-less property, falls back to the symbols name.
    std::vector<uint32_t> groups = FromRulesProperty();
    if (groups.empty()) groups = FromSymbols();
    return groups;
  }

  int ActiveGroup() {
    XkbStateRec state{};
    // -1 when the state cannot be read; SwitchUnderX11 then never sees the wanted group as active
    // and tries the lock anyway.
    if (get_state_(display_, XkbUseCoreKbd, &state) != Success) return -1;
    return state.group;
  }

  bool LockGroup(int group) {
    if (!lock_group_(display_, XkbUseCoreKbd, static_cast<unsigned>(group))) return false;
    // XkbLockGroup only queues the request; the flush sends it to the server now without waiting
    // for an answer.
    flush_(display_);
    return true;
  }

 private:
  TXkb() {
    // RTLD_LOCAL keeps the Xlib symbols out of the global namespace; the library is never closed,
    // since the display stays open for the run.
    library_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
      problem_ = "libX11.so.6 could not be loaded";
      return;
    }
    bool found = true;
    // Casts each dlsym result to the type of the member it fills; a missing symbol clears found,
    // but the remaining lookups still run.
    auto symbol = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library_, name));
      if (!function) found = false;
    };
    symbol(open_display_, "XkbOpenDisplay");
    symbol(get_state_, "XkbGetState");
    symbol(lock_group_, "XkbLockGroup");
    symbol(alloc_keyboard_, "XkbAllocKeyboard");
    symbol(free_keyboard_, "XkbFreeKeyboard");
    symbol(get_names_, "XkbGetNames");
    symbol(get_atom_name_, "XGetAtomName");
    symbol(intern_atom_, "XInternAtom");
    symbol(get_window_property_, "XGetWindowProperty");
    symbol(default_root_window_, "XDefaultRootWindow");
    symbol(free_, "XFree");
    symbol(flush_, "XFlush");
    if (!found) {
      problem_ = "libX11.so.6 lacks the XKB functions";
      return;
    }
    int event = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int reason = 0;
    // A null display name makes Xlib use DISPLAY; reason tells why an open failed.
    display_ = open_display_(nullptr, &event, &error, &major, &minor, &reason);
    if (!display_) {
      problem_ = reason == XkbOD_NonXkbServer ? "the X server has no XKB extension"
                                              : "the X display could not be opened";
    }
  }

  std::vector<uint32_t> FromRulesProperty() {
    const Atom rules = intern_atom_(display_, "_XKB_RULES_NAMES", True);
    if (rules == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (get_window_property_(display_, default_root_window_(display_), rules, 0, 1024, False,
                             XA_STRING, &type, &format, &count, &after, &data) != Success ||
        !data) {
      return {};
    }
    // rules, model, layouts, variants, options: texts one after the other, each ended by 0.
    std::vector<std::string> fields;
    std::string field;
    // Only 8-bit data is read byte by byte; any other format leaves fields empty, so the caller
    // falls back to the symbols name.
    for (unsigned long i = 0; i < count && format == 8; ++i) {
      if (data[i] == 0) {
        fields.push_back(field);
        field.clear();
      } else {
        field += static_cast<char>(data[i]);
      }
    }
    if (!field.empty()) fields.push_back(field);
    free_(data);
    if (fields.size() < 3 || fields[2].empty()) return {};
    // Example: the fields "evdev", "pc105", "us,ir", ",pes_keypad" give [kLayoutUSEnglish,
    // kLayoutPersian].
    return LayoutsOfXkbGroups(fields[2], fields.size() > 3 ? fields[3] : std::string());
  }

  std::vector<uint32_t> FromSymbols() {
    XkbDescPtr keyboard = alloc_keyboard_();
    if (!keyboard) return {};
    std::vector<uint32_t> groups;
    if (get_names_(display_, XkbSymbolsNameMask, keyboard) == Success && keyboard->names &&
        keyboard->names->symbols != None) {
      if (char* name = get_atom_name_(display_, keyboard->names->symbols)) {
        groups = LayoutsOfXkbSymbols(name);
        free_(name);
      }
    }
    free_keyboard_(keyboard, 0, True);
    return groups;
  }

  void* library_ = nullptr;
  Display* display_ = nullptr;
  std::string problem_;
  decltype(&XkbOpenDisplay) open_display_ = nullptr;
  decltype(&XkbGetState) get_state_ = nullptr;
  decltype(&XkbLockGroup) lock_group_ = nullptr;
  decltype(&XkbAllocKeyboard) alloc_keyboard_ = nullptr;
  decltype(&XkbFreeKeyboard) free_keyboard_ = nullptr;
  decltype(&XkbGetNames) get_names_ = nullptr;
  decltype(&XGetAtomName) get_atom_name_ = nullptr;
  decltype(&XInternAtom) intern_atom_ = nullptr;
  decltype(&XGetWindowProperty) get_window_property_ = nullptr;
  decltype(&XDefaultRootWindow) default_root_window_ = nullptr;
  decltype(&XFree) free_ = nullptr;
  decltype(&XFlush) flush_ = nullptr;
};

// A reason the layout is not switched, told once per run each.
void TellOnce(const std::string& reason) {
  static std::vector<std::string> told;
  for (const std::string& t : told) {
    if (t == reason) return;
  }
  told.push_back(reason);
  ReportDiagnostic("keyboard layout not switched: " + reason);
}

const char* LayoutName(uint32_t layout) {
  return layout == kLayoutPersian ? "Persian (ir)" : "US English (us)";
}

void SwitchUnderX11(uint32_t layout) {
  TXkb& xkb = TXkb::Instance();
  if (!xkb.Ready()) {
    TellOnce(xkb.Problem());
    return;
  }
  const std::vector<uint32_t> groups = xkb.Groups();
  // Also taken when the groups could not be read at all (an empty list), which is then reported as
  // a single layout.
  if (groups.size() < 2) {
    TellOnce("the keyboard has a single layout");
    return;
  }
  int wanted = -1;
  // Takes the first group holding the layout: for groups [US, 0, Persian] and Persian, wanted is
  // 2.
  for (size_t g = 0; g < groups.size() && wanted < 0; ++g) {
    if (groups[g] == layout) wanted = static_cast<int>(g);
  }
  if (wanted < 0) {
    TellOnce(std::string("the keyboard's layouts do not include ") + LayoutName(layout));
    return;
  }
  if (xkb.ActiveGroup() == wanted) return;
  if (!xkb.LockGroup(wanted)) TellOnce("the X server refused the change of group");
}

}  // namespace

std::vector<uint32_t> LayoutsOfXkbGroups(std::string_view layouts, std::string_view variants) {
  (void)variants;  // any variant of a layout types the same language
  std::vector<uint32_t> groups;
  // Each comma-separated name, trimmed of blanks, gives one entry: "us, de" gives
  // [kLayoutUSEnglish, 0].
  for (std::string_view name : Split(layouts, ',')) groups.push_back(LayoutOfName(Trimmed(name)));
  return groups;
}

std::vector<uint32_t> LayoutsOfXkbSymbols(std::string_view symbols) {
  // Parts that are options, not layouts.
  static constexpr std::string_view kNotLayouts[] = {
      "pc", "inet", "group", "compose", "level3", "level5", "ctrl", "altwin", "capslock",
      "eurosign", "keypad", "kpdl", "nbsp", "terminate", "lv3", "shift", "srvr_ctrl",
      "japan", "mod_led", "grp_led", "numpad", "evdev", "apple", "jolla_vndr", "rupeesign",
      "caps", "lv5", "typo", "parens", "esperanto_letters", "fkeys", "kr", "custom"};
  std::vector<uint32_t> groups;
  size_t next_group = 0;
  for (std::string_view part : Split(symbols, '+')) {
    // The base name ends at a variant "(" or a group ":": "inet(evdev)" gives "inet", and "ir:2"
    // gives "ir".
    const std::string_view base = part.substr(0, part.find_first_of("(:"));
    bool layout = !base.empty();
    for (std::string_view option : kNotLayouts) {
      if (base == option) layout = false;
    }
    if (!layout) continue;
    // Trace of "pc+us+ir:2+inet(evdev)": "pc" is skipped as an option, "us" without a number takes
    // group 0 and sets next_group to 1, "ir:2" takes group 1, and "inet" is skipped; the result is
    // [kLayoutUSEnglish, kLayoutPersian].
    size_t group = next_group;
    const size_t colon = part.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view number = part.substr(colon + 1);
      // Only group numbers 1 to 4 are taken; ":0", ":5" or ":12" drop the part.
      if (number.size() != 1 || number[0] < '1' || number[0] > '4') continue;
      group = static_cast<size_t>(number[0] - '1');
    } else if (next_group > 0) {
      continue;  // a second part without a group number adds to the first group's keys
    }
    next_group = group + 1;
    if (groups.size() <= group) groups.resize(group + 1, 0);
    if (groups[group] == 0) groups[group] = LayoutOfName(base);
  }
  return groups;
}

void SetWindowSystem(std::string_view name) {
  if (name == "xcb") {
    g_window_system = TWindowSystem::kX11;
  } else if (name.substr(0, 7) == "wayland") {
    g_window_system = TWindowSystem::kWayland;
  } else {
    g_window_system = TWindowSystem::kOther;
  }
}

void ActivateKeyboardLayout(uint32_t layout) {
  // Recorded before any check, so layouts outside the two the program switches to, under any
  // window system, still count.
  g_last_layout = layout;
  ++g_request_count;
  if (layout != kLayoutUSEnglish && layout != kLayoutPersian) return;
  switch (g_window_system) {
    case TWindowSystem::kX11:
      SwitchUnderX11(layout);
      break;
    case TWindowSystem::kWayland:
      TellOnce("under Wayland the compositor owns the keyboard layout");
      break;
    case TWindowSystem::kUnknown:
    case TWindowSystem::kOther:
      break;
  }
}

uint32_t LastKeyboardLayoutRequest() { return g_last_layout; }

int KeyboardLayoutRequestCount() { return g_request_count; }

void ResetKeyboardLayoutRequests() {
  g_last_layout = 0;
  g_request_count = 0;
}

uint32_t ActiveKeyboardLayout() {
  if (g_window_system != TWindowSystem::kX11) return 0;
  TXkb& xkb = TXkb::Instance();
  if (!xkb.Ready()) return 0;
  const std::vector<uint32_t> groups = xkb.Groups();
  const int group = xkb.ActiveGroup();
  // A group past the list read, or an unreadable state, gives 0, the same as an unknown layout.
  if (group < 0 || static_cast<size_t>(group) >= groups.size()) return 0;
  return groups[static_cast<size_t>(group)];
}

}  // namespace orv::platform
