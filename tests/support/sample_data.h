#pragma once
// Where the real sample files written by others are: ../shared/data beside the source tree,
// or the folder that ORVANE_SAMPLE_DATA names (a work tree that stands elsewhere). A user's
// clone has none; tests that read them skip then.

#include <cstdlib>
#include <string>

namespace orv::test {

inline std::string SampleDataDir() {
  if (const char* dir = std::getenv("ORVANE_SAMPLE_DATA"); dir && *dir) return dir;
  return std::string(ORVANE_SOURCE_DIR) + "/../shared/data";
}

}  // namespace orv::test
