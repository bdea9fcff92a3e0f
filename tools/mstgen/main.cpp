// mstgen: writes a test MASTER.DAT and XREF.DAT with a known mix of good, logically deleted
// and damaged records.
//
//   mstgen DIR [--records N | --bytes N] [--seed N] [--damaged PER_MILLE] [--deleted PER_MILLE]
//              [--expected]   (prints each damaged MFN with the rule that catches it)
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "mstgen.h"

namespace {

// Printed to stdout for --help and to stderr after a usage error.
constexpr const char* kUsage =
    "usage: mstgen DIR [--records N | --bytes N] [--seed N] [--damaged PER_MILLE] "
    "[--deleted PER_MILLE] [--expected]\n"
    "Writes MASTER.DAT and XREF.DAT into the directory DIR with a known mix of good,\n"
    "logically deleted and damaged records; --expected prints each damaged MFN with the rule\n"
    "that catches it.\n";

// Exit code 2 marks bad arguments, apart from 1 for a failed Generate.
int Usage(const char* problem) {
  std::fprintf(stderr, "mstgen: %s\n%s", problem, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // --help is looked for anywhere first, so "mstgen DIR --bogus --help" still prints help and
  // exits 0.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (argc < 2) return Usage("no directory given");
  // The directory must be argv[1], so a leading option such as "--seed" is refused here rather
  // than taken as a directory name.
  if (argv[1][0] == '-') return Usage("the directory comes first, before the options");
  orv::mstgen::TGenOptions o;
  bool expected = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    unsigned long long number = 0;
    // Consumes the next argument by advancing i. All of it must parse as an unsigned decimal, so
    // "12x", "-5", an empty string and an overflowing value all fail.
    auto value = [&]() {
      if (i + 1 >= argc) return false;
      const std::string_view text = argv[++i];
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
      return ec == std::errc() && end == text.data() + text.size();
    };
    const bool numeric = a == "--records" || a == "--bytes" || a == "--seed" ||
                         a == "--damaged" || a == "--deleted";
    if (numeric && !value()) return Usage((a + " takes a whole number").c_str());
    if (a == "--records") {
      // Clamped so that a value above INT64_MAX does not turn negative in the signed field.
      o.records = static_cast<int64_t>(std::min<unsigned long long>(number, INT64_MAX));
    } else if (a == "--bytes") {
      // Generate uses target_bytes whenever it is not 0, so --bytes wins over --records whatever
      // their order.
      o.target_bytes = number;
    } else if (a == "--seed") {
      if (number > UINT32_MAX) return Usage("--seed takes a number below 2^32");
      o.seed = static_cast<uint32_t>(number);
    } else if (a == "--damaged" || a == "--deleted") {
      if (number > 1000) return Usage((a + " takes a number of 0 to 1000 per mille").c_str());
      (a == "--damaged" ? o.damaged_per_mille : o.deleted_per_mille) =
          static_cast<uint32_t>(number);
    } else if (a == "--expected") {
      expected = true;
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  // Generate stops writing records at target_bytes minus 70000, and this floor keeps that
  // difference positive.
  if (o.target_bytes != 0 && o.target_bytes < 100000) {
    return Usage("--bytes must be at least 100000");
  }
  orv::mstgen::TGenResult r;
  std::string error;
  if (!orv::mstgen::Generate(argv[1], o, r, error)) {
    std::fprintf(stderr, "mstgen: %s\n", error.c_str());
    return 1;
  }
  // The summary is printed even without --expected, and master is the padded size written.
  std::printf("records %lld damaged %lld deleted %lld master %llu xref %llu\n",
              static_cast<long long>(r.records), static_cast<long long>(r.damaged),
              static_cast<long long>(r.deleted), static_cast<unsigned long long>(r.master_bytes),
              static_cast<unsigned long long>(r.xref_bytes));
  if (expected) {
    for (const auto& [mfn, rule] : r.expected) {
      // Prints the MFN and the numeric TDamage value, e.g. "42 7" for a record spoiled with
      // kMfrlOdd.
      std::printf("%lld %d\n", static_cast<long long>(mfn), static_cast<int>(rule));
    }
  }
  return 0;
}
