#pragma once
// The command line:
//   tavisk-server --root DIR --listen HOST:PORT [--admin-password PW] [--demo]
//                 [--min-client-version MAJOR.MINOR] [--test-hooks]

#include <cstdint>
#include <string>
#include <vector>

namespace orv::srv {

struct TOptions {
  std::string root;
  std::string host;  // dotted IPv4 ("localhost" is taken as 127.0.0.1)
  uint16_t port = 0;
  std::string admin_password;
  bool demo = false;
  uint16_t min_client_version = 0x0700;  // major in the high byte
  bool test_hooks = false;
  bool help = false;
};

// False with *error set when the arguments are not a valid command line.
bool ParseOptions(const std::vector<std::string>& args, TOptions& out, std::string* error);

const char* Usage();

}  // namespace orv::srv
