// A front library "qlcline.dll" that shows how it was called: it prints its arguments on
// standard output and returns the number in FAKE_QLMAIN_RESULT (42 when unset).
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" __attribute__((visibility("default"))) int qlmain(int argc,
                                                             const char16_t* const* argv) {
  std::string text = "fake qlmain(" + std::to_string(argc) + ", {";
  for (int i = 0; argv && i <= argc; ++i) {
    if (i > 0) text += ", ";
    if (!argv[i]) {
      text += "null";
      continue;
    }
    for (const char16_t* p = argv[i]; *p; ++p) text += *p < 0x80 ? static_cast<char>(*p) : '?';
  }
  text += "})\n";
  std::fputs(text.c_str(), stdout);
  const char* result = std::getenv("FAKE_QLMAIN_RESULT");
  return result ? std::atoi(result) : 42;
}
