#pragma once
// The command line:
//   tavisk-server --root DIR --listen HOST:PORT [--admin-password-file FILE]
//                 [--change-admin-password] [--demo] [--min-client-version MAJOR.MINOR]
//                 [--test-hooks]
// The administrator's password comes from --admin-password-file (its first line; the file
// must be readable by its owner only), from the environment variable TAVISK_ADMIN_PASSWORD,
// or (visible to every user of the machine, so only for trials) from --admin-password PW.

#include <cstdint>
#include <string>
#include <vector>

namespace orv::srv {

struct TOptions {
  std::string root;
  std::string host;  // dotted IPv4 ("localhost" is taken as 127.0.0.1)
  uint16_t port = 0;
  std::string admin_password;       // --admin-password
  bool admin_password_given = false;
  std::string admin_password_file;  // --admin-password-file
  bool change_admin_password = false;
  bool demo = false;
  uint16_t min_client_version = 0x0700;  // major in the high byte
  bool test_hooks = false;
  bool help = false;
};

// False with *error set when the arguments are not a valid command line.
bool ParseOptions(const std::vector<std::string>& args, TOptions& out, std::string* error);

const char* Usage();

}  // namespace orv::srv
