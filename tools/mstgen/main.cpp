// mstgen: writes a test MASTER.DAT and XREF.DAT with a known mix of good, logically deleted
// and damaged records.
//
//   mstgen DIR [--records N | --bytes N] [--seed N] [--damaged PER_MILLE] [--deleted PER_MILLE]
//              [--expected]   (prints each damaged MFN with the rule that catches it)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mstgen.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: mstgen DIR [--records N | --bytes N] [--seed N] [--damaged PER_MILLE] "
                 "[--deleted PER_MILLE] [--expected]\n");
    return 2;
  }
  orv::mstgen::TGenOptions o;
  bool expected = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> unsigned long long {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "mstgen: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return std::strtoull(argv[++i], nullptr, 10);
    };
    if (a == "--records") {
      o.records = static_cast<int64_t>(value());
    } else if (a == "--bytes") {
      o.target_bytes = value();
    } else if (a == "--seed") {
      o.seed = static_cast<uint32_t>(value());
    } else if (a == "--damaged") {
      o.damaged_per_mille = static_cast<uint32_t>(value());
    } else if (a == "--deleted") {
      o.deleted_per_mille = static_cast<uint32_t>(value());
    } else if (a == "--expected") {
      expected = true;
    } else {
      std::fprintf(stderr, "mstgen: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (o.target_bytes != 0 && o.target_bytes < 100000) {
    std::fprintf(stderr, "mstgen: --bytes must be at least 100000\n");
    return 2;
  }
  orv::mstgen::TGenResult r;
  std::string error;
  if (!orv::mstgen::Generate(argv[1], o, r, error)) {
    std::fprintf(stderr, "mstgen: %s\n", error.c_str());
    return 1;
  }
  std::printf("records %lld damaged %lld deleted %lld master %llu xref %llu\n",
              static_cast<long long>(r.records), static_cast<long long>(r.damaged),
              static_cast<long long>(r.deleted), static_cast<unsigned long long>(r.master_bytes),
              static_cast<unsigned long long>(r.xref_bytes));
  if (expected) {
    for (const auto& [mfn, rule] : r.expected) {
      std::printf("%lld %d\n", static_cast<long long>(mfn), static_cast<int>(rule));
    }
  }
  return 0;
}
