#pragma once
// Where the real sample files written by others are: ../shared/data beside the source tree.
// A clone has none; tests that read them skip then.

#include <cstdlib>
#include <string>

namespace orv::test {

inline std::string SampleDataDir() {
  if (const char* root = std::getenv("ORVANE_TEST_SOURCE_DIR"); root && *root) {
    return std::string(root) + "/../shared/data";
  }
  // This file is tests/text/sample_data.h in the source tree.
  std::string here = __FILE__;
  const size_t cut = here.rfind("/tests/text/");
  return (cut == std::string::npos ? std::string(".") : here.substr(0, cut)) + "/../shared/data";
}

}  // namespace orv::test
