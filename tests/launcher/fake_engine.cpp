// An engine library "qlcl32.dll" that announces itself when anything calls it.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int qlcl_run(const char*, int,
                                                               const char* const*) {
  std::fputs("fake engine\n", stdout);
  return 77;
}
