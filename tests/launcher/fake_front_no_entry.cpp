// A front library "qlcline.dll" that lacks the entry point.
extern "C" __attribute__((visibility("default"))) int qlmain_renamed(int argc,
                                                                     const char16_t* const*) {
  return argc;
}
