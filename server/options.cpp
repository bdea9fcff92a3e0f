/*
 * Turns the command-line arguments into TOptions and rejects anything it cannot use. Each argument
 * is matched by name: a "--name=value" argument carries its value inline, otherwise the next
 * argument is taken. A later repeat of an option overrides an earlier one. Only after every
 * argument is read are the cross-checks applied: --help skips them, two password sources are
 * refused, and --root and --listen are required.
 */
#include "options.h"

#include <charconv>

#include "platform/socket.h"

namespace orv::srv {
namespace {

// The whole text must be digits, since from_chars accepts no sign or space and trailing characters
// are refused. The value must be at most max, and empty text fails.
bool ParseNumber(const std::string& text, unsigned max, unsigned* out) {
  if (text.empty()) return false;
  unsigned v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

const char* Usage() {
  return "usage: tavisk-server --root DIR --listen HOST:PORT [--admin-password-file FILE]\n"
         "                     [--change-admin-password] [--demo]\n"
         "                     [--min-client-version MAJOR.MINOR] [--test-hooks]\n"
         "The administrator password: the first line of --admin-password-file (a file readable\n"
         "by its owner only), else TAVISK_ADMIN_PASSWORD, else --admin-password PW (visible to\n"
         "every user of this machine). A new root takes it; an existing root must already have\n"
         "it, unless --change-admin-password makes it the root's new one.\n";
}

bool ParseOptions(const std::vector<std::string>& args, TOptions& out, std::string* error) {
  out = TOptions();
  bool have_listen = false;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool inline_value = false;
    // Only arguments starting with "--" are split, at their first '=': "--root=/srv/x" gives the
    // name "--root" and the value "/srv/x".
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inline_value = true;
    }
    // Consumes the following argument as the value unless one came inline; false when no argument
    // is left.
    auto take = [&]() -> bool {
      if (inline_value) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    if (name == "--help" || name == "-h") {
      out.help = true;
    } else if (name == "--demo" && !inline_value) {
      out.demo = true;
    } else if (name == "--test-hooks" && !inline_value) {
      out.test_hooks = true;
    } else if (name == "--root") {
      if (!take() || value.empty()) return fail("--root needs a directory");
      out.root = value;
    } else if (name == "--admin-password") {
      // Only the value's presence is checked, so an empty password can be given.
      if (!take()) return fail("--admin-password needs a password");
      out.admin_password = value;
      out.admin_password_given = true;
    } else if (name == "--admin-password-file") {
      if (!take() || value.empty()) return fail("--admin-password-file needs a file");
      out.admin_password_file = value;
    } else if (name == "--change-admin-password" && !inline_value) {
      out.change_admin_password = true;
    } else if (name == "--listen") {
      if (!take()) return fail("--listen needs HOST:PORT");
      auto colon = value.rfind(':');
      unsigned port = 0;
      if (colon == std::string::npos || !ParseNumber(value.substr(colon + 1), 65535, &port)) {
        return fail("--listen needs HOST:PORT, not " + value);
      }
      std::string host = value.substr(0, colon);
      if (host == "localhost") host = "127.0.0.1";
      platform::IPv4Address addr;
      if (!platform::ParseIPv4(host, addr)) return fail("not an IPv4 address: " + host);
      out.host = host;
      out.port = static_cast<uint16_t>(port);
      have_listen = true;
    } else if (name == "--min-client-version") {
      if (!take()) return fail("--min-client-version needs MAJOR.MINOR");
      auto dot = value.find('.');
      unsigned major = 0, minor = 0;
      if (dot == std::string::npos || !ParseNumber(value.substr(0, dot), 255, &major) ||
          !ParseNumber(value.substr(dot + 1), 255, &minor)) {
        return fail("--min-client-version needs MAJOR.MINOR, not " + value);
      }
      // The major part goes in the high byte, so "7.2" becomes 0x0702. Each part must be 0..255.
      out.min_client_version = static_cast<uint16_t>((major << 8) | minor);
    } else {
      return fail("unknown argument: " + args[i]);
    }
  }
  // --help succeeds even when the required options are absent.
  if (out.help) return true;
  if (out.admin_password_given && !out.admin_password_file.empty()) {
    return fail("give the administrator password once: --admin-password-file or --admin-password");
  }
  if (out.root.empty()) return fail("--root is required");
  if (!have_listen) return fail("--listen is required");
  return true;
}

}  // namespace orv::srv
