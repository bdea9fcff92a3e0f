#pragma once
// Where the real sample files written by others are: ../shared/data beside the source tree.
// A user's clone has none; tests that read them skip then.

#include <string>

namespace orv::test {

inline std::string SampleDataDir() { return std::string(ORVANE_SOURCE_DIR) + "/../shared/data"; }

}  // namespace orv::test
