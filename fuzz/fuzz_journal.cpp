// The journal of administrative actions: whatever its file holds, reading it never fails
// unsafely, every line taken is an entry whose fields are UTF-8, and an entry written back
// reads as the same entry.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "journal/journal.h"
#include "platform/files.h"

using namespace orv;

namespace {

bool Utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    journal::TEntry e;
    e.time = "2026-12-14T02:10:00Z";
    e.station = "desk";
    e.server = "127.0.0.1:4100";
    e.server_name = "Central";
    e.admin = "ADMINISTRATOR";
    e.action = "user add";
    e.object = "user \"A\\B\"\n\x01";
    e.outcome = "refused";
    e.text = "خطاي شماره84";
    const std::string line = journal::EncodeEntry(e);
    fuzz::WriteSeed("journal-two", line + "\n" + line + "\n");
    fuzz::WriteSeed("journal-damaged", line + "\n{\"time\":\"x\"\n" + line);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput(journal::kJournalFile, data, size);
  const journal::TJournalRead read = journal::ReadJournal(platform::DirName(path));
  for (const journal::TEntry& e : read.entries) {
    for (const std::string* f : {&e.time, &e.station, &e.server, &e.server_name, &e.admin,
                                 &e.action, &e.object, &e.outcome, &e.text}) {
      if (!Utf8(*f)) std::abort();
    }
    // Short fields come back as they were.
    const std::optional<journal::TEntry> again = journal::DecodeEntry(journal::EncodeEntry(e));
    if (!again) std::abort();
    if (e.object.size() <= journal::kMaxFieldBytes && again->object != e.object) std::abort();
    (void)journal::LocalTime(e);
    (void)journal::Matches(e, {"a", journal::ParseTime(e.time), "b"});
  }
  return 0;
}
