// Interrupted rewrites of every file the program rewrites: the change is stopped at every
// point, either by a file-size limit in a child process (a write past the limit fails, as on
// a full disk: every byte count up to the new file's size is a stopping point) or by a
// failure injected at each step of the write (creating, writing, flushing, renaming).
// Afterwards the file reads back, through the program's own reader, as the old version or
// as the new one, complete.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "databases/parent_table.h"
#include "import/fdt_file.h"
#include "import/imp_methods.h"
#include "labels/label_file.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "servers/slist_file.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "termbanks/bank_bytes.h"
#include "termbanks/bank_file.h"
#include "ui/messages.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process whose files may not grow past `limit` bytes; true when the
// child ran to its end and `body` said it was done.
bool RunWithFileLimit(uint64_t limit, const std::function<bool()>& body) {
  // Flushes every stdio buffer before forking, so output still buffered in the test process is not
  // written a second time by the child.
  std::fflush(nullptr);
  // The child alone runs under the limit, so the test process keeps writing freely and reads the
  // result after the child has ended.
  pid_t pid = fork();
  if (pid == 0) {
    // Left at its default, SIGXFSZ would end the child at the first write past the limit, and the
    // code under test would never see the failure.
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    SetDiagnosticReporter([](std::string_view) {});
    // Soft and hard limits are both `limit`: a file may grow to exactly `limit` bytes, and with 0
    // not one byte can be written.
    rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    bool ok = false;
    // An exception from `body` leaves `ok` false, so it counts as not done rather than ending the
    // child.
    try {
      ok = body();
    } catch (...) {
    }
    // `_exit` runs no exit handlers or static destructors inherited from the test process, and
    // flushes nothing of its stdio.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Done only on a normal exit with status 0; a child ended by a signal counts as not done.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The stopping points of a write of `size` bytes: every count in the first block and at
// the end, and every `size / 60`-th in between.
std::vector<uint64_t> Limits(uint64_t size) {
  // A set, because the three ranges overlap; it also returns the points in ascending order.
  std::set<uint64_t> points;
  for (uint64_t i = 0; i <= std::min<uint64_t>(size, 80); ++i) points.insert(i);
  // For size 1000 the step is 16 (0, 16, …, 992); for sizes under 60 the step is 1, so every count
  // is tried.
  for (uint64_t i = 0; i <= size; i += std::max<uint64_t>(size / 60, 1)) points.insert(i);
  // The last four counts, size-3 to size; for sizes up to 3 it starts at 0 to avoid wrapping below
  // zero.
  for (uint64_t i = size > 3 ? size - 3 : 0; i <= size; ++i) points.insert(i);
  return {points.begin(), points.end()};
}

uint64_t LargestFile(const std::string& dir) {
  // The limit applies per file, so the largest regular file anywhere under `dir` decides how many
  // bytes can still matter.
  uint64_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) n = std::max<uint64_t>(n, e.file_size());
  }
  return n;
}

// One rewrite: how the old version is put in place, the change, and what the program's
// reader makes of the file (nullopt: it cannot read it). A change of two files (a table and
// the directory that names it) reads as one part per file, each old or new on its own.
using Contents = std::optional<std::vector<std::string>>;
// `put_old` must rebuild the old version from scratch each time; `change` returns true when it
// completed; `read` gives nullopt when the reader cannot read the file.
struct Rewrite {
  std::string what;
  std::function<void()> put_old;
  std::function<bool()> change;
  std::function<Contents()> read;
  bool same_contents = false;  // the change keeps what the reader sees (it tidies the file)
};

// Every file of `now` is as it was before or as the change left it, and reads whole.
bool OldOrNew(const Contents& now, const Contents& before, const Contents& after) {
  // An unreadable version on either side, or a different number of parts, fails outright.
  if (!now || !before || !after || now->size() != before->size() ||
      now->size() != after->size()) {
    return false;
  }
  for (size_t i = 0; i < now->size(); ++i) {
    // Each part is checked alone, so a result that mixes a new part 0 with an old part 1 still
    // passes.
    if ((*now)[i] != (*before)[i] && (*now)[i] != (*after)[i]) return false;
  }
  return true;
}

class InterruptedWritesTest : public ::testing::Test {
 public:
  // Diagnostics stay silent for the fixture's whole life; the destructor resets the reporter to an
  // empty one.
  InterruptedWritesTest() { SetDiagnosticReporter([](std::string_view) {}); }
  ~InterruptedWritesTest() override { SetDiagnosticReporter({}); }

 protected:
  void SetUp() override {
    ui_.AllowUnexpected();
    ui_.DontCheckUnused();
  }
  void TearDown() override {
    // Clears both failure injections, so a test that stops early leaves none armed for the next
    // test.
    platform::FailAtomicWriteAt(0);
    FailBankWriteAt(0);
  }

  // Stops `r` at every point, both ways; the number of points tried.
  int Interrupt(const Rewrite& r, const std::function<void(int)>& fail_at,
                const std::function<int()>& steps_taken) {
    SCOPED_TRACE(r.what);
    r.put_old();
    // `before` and `after` come from one uninterrupted change and are the only two versions any
    // interrupted run may leave.
    const Contents before = r.read();
    EXPECT_TRUE(before.has_value());
    EXPECT_TRUE(r.change());
    const Contents after = r.read();
    EXPECT_TRUE(after.has_value());
    if (!r.same_contents) {
      EXPECT_NE(before, after);
    }
    // Measured after the change, when the new version is on disk, so the limits cover every byte
    // count of the new file.
    const uint64_t size = LargestFile(dir_.path());
    int points = 0;

    for (uint64_t limit : Limits(size)) {
      // Each point starts again from the old version, since a stopped change may have left
      // anything behind.
      r.put_old();
      const bool done = RunWithFileLimit(limit, r.change);
      const Contents now = r.read();
      EXPECT_TRUE(OldOrNew(now, before, after)) << "limit " << limit << " of " << size;
      // A child that reported success must have left the new version, not merely one of the two.
      if (done) {
        EXPECT_EQ(now, after) << "limit " << limit;
      }
      ++points;
    }

    // Step n makes the nth step fail; the loop ends at the first step the change never reaches.
    for (int step = 1;; ++step) {
      r.put_old();
      fail_at(step);
      const bool done = r.change();
      // `steps_taken` tells how far the change got. For a write of four steps, steps 1 to 4 each
      // fail, and at step 5 `taken` is 4, so the change ran whole.
      const int taken = steps_taken();
      // Disarmed before reading, so the read and the next `put_old` run with no injected failure.
      fail_at(0);
      const Contents now = r.read();
      EXPECT_TRUE(OldOrNew(now, before, after)) << "step " << step;
      if (taken < step) {
        EXPECT_TRUE(done);
        EXPECT_EQ(now, after);
        break;
      }
      // A step that was reached and made to fail must make the change report failure.
      EXPECT_FALSE(done) << "step " << step;
      ++points;
    }
    return points;
  }
  int InterruptAtomic(const Rewrite& r) {
    // For files written through the platform's atomic write, whose steps the platform counts.
    return Interrupt(r, platform::FailAtomicWriteAt, platform::AtomicWriteSteps);
  }

  TempDir dir_;
  ScriptedUI ui_;
};

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

TEST_F(InterruptedWritesTest, ServerList) {
  // Old version: one record and no trailing bytes; new version: three records and two trailing
  // bytes of 9.
  const std::string path = dir_ / kSListFileName;
  auto record = [](const std::string& name, uint16_t port) {
    TCltSrvRec r{};
    SetRecordKind(r, kSListKindTcpIp);
    SetRecordNameE(r, name);
    SetRecordServerName(r, "host-" + name);
    SetRecordIP(r, {10, 0, 0, 1});
    SetRecordPort(r, port);
    return r;
  };
  Rewrite r{"SLIST.DAT",
            [&] {
              std::error_code ec;
              ASSERT_TRUE(WriteSListFile(path, {record("one", 1)}, {}, ec));
            },
            [&] {
              std::error_code ec;
              return WriteSListFile(path, {record("one", 1), record("two", 2), record("three", 3)},
                                    {9, 9}, ec);
            },
            [&]() -> Contents {
              TSListContents c = ReadSListFile(path);
              // Any read status other than kOk counts as unreadable.
              if (c.status != TSListReadStatus::kOk) return std::nullopt;
              std::string s;
              for (const auto& rec : c.records) s += Bytes(rec.data(), rec.size());
              // Records and trailing bytes go into one part, so a change in either shows.
              return std::vector<std::string>{s + Bytes(c.trailing.data(), c.trailing.size())};
            }};
  int points = InterruptAtomic(r);
  std::printf("SLIST.DAT: %d interruption points\n", points);
}

TEST_F(InterruptedWritesTest, ParentTable) {
  const std::string dir = dir_.path();
  // Builds `n` records whose fields all follow from the index, so 2 and 6 records differ in count
  // and content.
  auto entries = [](int n) {
    std::vector<TParentRecord> v;
    for (int i = 1; i <= n; ++i) {
      v.push_back({static_cast<uint16_t>(i), "PARENT " + std::to_string(i),
                   static_cast<uint32_t>(i * 7), static_cast<uint16_t>(i + 100)});
    }
    return v;
  };
  Rewrite r{"DBLIST.PAR",
            [&] {
              std::error_code ec;
              ASSERT_TRUE(WriteParentTable(dir, entries(2), ec));
            },
            [&] {
              std::error_code ec;
              return WriteParentTable(dir, entries(6), ec);
            },
            [&]() -> Contents {
              TParentTable t = ReadParentTable(dir);
              if (t.state != TParentTableState::kOk) return std::nullopt;
              std::string s;
              for (const auto& e : t.entries) {
                // Re-encodes each decoded entry, so what is compared is what the reader made of
                // the file.
                auto b = EncodeParentRecord(e);
                s += Bytes(b.data(), b.size());
              }
              return std::vector<std::string>{s};
            }};
  int points = InterruptAtomic(r);
  std::printf("DBLIST.PAR: %d interruption points\n", points);
}

TEST_F(InterruptedWritesTest, LabelLayouts) {
  const std::string path = dir_ / std::string(kLabelFileName);
  auto layout = [](const std::string& name, int rects) {
    TLabelLayout l;
    l.Name = name;
    l.PageHeight = 29.7f;
    for (int i = 0; i < rects; ++i) l.Rects.push_back({1.0f + i, 1.0f, 5.0f, 3.0f});
    return EncodeLabelLayout(l);
  };
  auto put_old = [&] {
    // Removed first, so the two appends build the old file from empty instead of adding to what
    // the last run left.
    fs::remove(path);
    TLabelFile f(path);
    f.OpenOrCreate();
    f.Append(layout("first", 3));
    f.Append(layout("second", 2));
  };
  auto read = [&]() -> Contents {
    try {
      std::string s;
      for (const auto& rec : TLabelFile(path).ReadAll(false)) s += Bytes(rec.data(), rec.size());
      return std::vector<std::string>{s};
    } catch (const EAbort&) {
      return std::nullopt;
    }
  };
  // Turns an EAbort from a label change into `false`, so each label change fits `Rewrite::change`.
  auto guarded = [](std::function<void()> body) {
    return [body] {
      try {
        body();
        return true;
      } catch (const EAbort&) {
        return false;
      }
    };
  };
  int points = 0;
  points += InterruptAtomic({"LABEL.DEF append", put_old,
                             guarded([&] { TLabelFile(path).Append(layout("third", 4)); }), read});
  points += InterruptAtomic({"LABEL.DEF change", put_old,
                             guarded([&] { TLabelFile(path).Write(1, layout("changed", 1)); }),
                             read});
  points += InterruptAtomic({"LABEL.DEF delete", put_old,
                             guarded([&] { TLabelFile(path).Delete(1); }), read});
  std::printf("LABEL.DEF: %d interruption points\n", points);
}

TEST_F(InterruptedWritesTest, FieldDefinitionTables) {
  const std::string folder = dir_ / "IMPFDT";
  auto table = [](uint16_t tag, int subs) {
    TImportFieldEntry f;
    f.fld_Tag = tag;
    f.fld_Name = "Field " + std::to_string(tag);
    for (int i = 0; i < subs; ++i) {
      TImportSubFieldEntry s;
      s.sf_Char = static_cast<uint8_t>('A' + i);
      s.sf_Name = std::string("Sub ") + static_cast<char>('A' + i);
      f.SubFields.push_back(s);
    }
    return TImpFieldTable{f, f};
  };
  auto put_old = [&] {
    // Removes the whole folder, so no table or directory from an earlier run survives into the old
    // version.
    fs::remove_all(folder);
    TImpFDTMngr m(folder);
    ASSERT_TRUE(m.Ready());
    ASSERT_TRUE(m.InsFDT(1, {1, "MARC"}, table(245, 2)));
  };
  auto read = [&]() -> Contents {
    // The directory, then each table that it names or that was there.
    TImpFDTMngr m(folder);
    if (!m.Ready()) return std::nullopt;
    std::vector<std::string> parts(1);
    // Codes 1 and 2 are looked up every time, so each read yields three parts: the directory and
    // one per code.
    std::set<uint16_t> codes = {1, 2};
    for (const TImpFDTDirEntry& e : m.ReadDirectory()) {
      parts[0] += std::to_string(e.code) + ":" + e.name + "|";
    }
    for (uint16_t code : codes) {
      int p = m.FindCode(code);
      // A zero position means the code is absent; "none" stands for it, so an insert that never
      // landed reads as old.
      if (p == 0) {
        parts.push_back("none");
        continue;
      }
      TImpFDTDirEntry e;
      TImpFieldTable fields;
      // A table the directory names but that cannot be loaded makes the whole read unreadable.
      if (!m.LoadFDT(p, e, fields)) return std::nullopt;
      parts.push_back(EncodeTableFile(fields));
    }
    return parts;
  };
  int points = 0;
  points += InterruptAtomic({"IFDT insert", put_old,
                             [&] { return TImpFDTMngr(folder).InsFDT(2, {2, "UNIMARC"}, table(200, 5)); },
                             read});
  points += InterruptAtomic({"IFDT modify", put_old,
                             [&] { return TImpFDTMngr(folder).ModifyFDT(1, "MARC 21", table(100, 3)); },
                             read});
  points += InterruptAtomic({"IFDT delete", put_old,
                             [&] { return TImpFDTMngr(folder).DelFDT(1); }, read});
  std::printf("field definition tables: %d interruption points\n", points);
}

TEST_F(InterruptedWritesTest, ConversionMethods) {
  const std::string folder = dir_ / "IMPFDT";
  auto method = [](TMethodKind kind, uint16_t number, const std::string& name) {
    TConvMethod m;
    m.kind = kind;
    m.iso.Number = m.text.Number = number;
    m.iso.Name = m.text.Name = name;
    m.iso.FieldTable = m.text.FieldTable = 1;
    return m;
  };
  int points = 0;
  // Every rewrite is run once for each of the three kinds; the lambdas take `kind` by reference
  // and are used only within their own iteration.
  for (TMethodKind kind : {TMethodKind::kIso, TMethodKind::kTagged, TMethodKind::kDbf}) {
    auto put_old = [&] {
      fs::remove_all(folder);
      // The folder is made empty again before the manager is built on it.
      fs::create_directories(folder);
      TImpDefMngr m(kind, folder);
      ASSERT_TRUE(m.Ready());
      ASSERT_TRUE(m.Insert(1, method(kind, 1, "first")));
      ASSERT_TRUE(m.Insert(2, method(kind, 2, "second")));
    };
    auto read = [&]() -> Contents {
      TImpDefMngr m(kind, folder);
      if (!m.Ready()) return std::nullopt;
      std::optional<std::vector<TConvMethod>> all = m.ReadAll();
      if (!all) return std::nullopt;
      std::string s;
      for (const TConvMethod& c : *all) s += EncodeMethod(c);
      return std::vector<std::string>{s};
    };
    // The kind's file name labels its three rewrites in traces and failures.
    const std::string name = MethodFileName(kind);
    points += InterruptAtomic({name + " insert", put_old,
                               [&] { return TImpDefMngr(kind, folder).Insert(2, method(kind, 3, "third")); },
                               read});
    points += InterruptAtomic({name + " modify", put_old,
                               [&] { return TImpDefMngr(kind, folder).Modify(1, method(kind, 9, "changed")); },
                               read});
    points += InterruptAtomic({name + " delete", put_old,
                               [&] { return TImpDefMngr(kind, folder).Delete(1); }, read});
  }
  std::printf("conversion methods: %d interruption points\n", points);
}

TEST_F(InterruptedWritesTest, TermBanks) {
  // Ends with a slash because the bank's paths below are built by plain concatenation.
  const std::string install = dir_.path() + "/";
  fs::create_directories(install + "DBLUSER");
  const std::string base = install + "DBLUSER/" + BankBaseName(1);
  auto put_old = [&] {
    // Removes all four files, including any a stopped change may have left, before writing the old
    // bank.
    for (const char* ext : {".DIR", ".TXT", ".NEW", ".NDX"}) fs::remove(base + ext);
    BankFields f;
    BankImage b = MakeBank(f, {"dead", "cherry", "apple", "dead-2", "banana"}, {1, 2, 4});
    WriteFileBytes(base + ".DIR", b.index);
    WriteFileBytes(base + ".TXT", b.text);
  };
  auto read = [&]() -> Contents {
    TTermBankFile bank;
    if (!bank.Open(install, 1)) return std::nullopt;
    // Both header flags lead the string, so a change to the direction or the sorted flag counts as
    // a change of contents.
    std::string s = std::to_string(bank.Header().direction) + std::to_string(bank.Header().sorted);
    // Terms are numbered from 1 up to `Count()`; any term that cannot be read makes the whole bank
    // unreadable.
    for (size_t i = 1; i <= bank.Count(); ++i) {
      auto t = bank.ReadTerm(i);
      if (!t) return std::nullopt;
      s += "|" + *t;
    }
    return std::vector<std::string>{s};
  };
  auto with_bank = [&](std::function<bool(TTermBankFile&)> op) {
    // Each call opens a fresh bank; `op` is copied into the lambda, while `install` is taken by
    // reference.
    return [&, op] {
      TTermBankFile bank;
      return bank.Open(install, 1) && op(bank);
    };
  };
  std::vector<Rewrite> rewrites = {
      {"bank add", put_old, with_bank([](TTermBankFile& b) {
         size_t at = 0;
         return b.AddTerm("date", 1, true, &at);
       }), read},
      {"bank sort", put_old, with_bank([](TTermBankFile& b) { return b.Sort(); }), read},
      {"bank defragment", put_old, with_bank([](TTermBankFile& b) { return b.Defragment(); }),
       read, true},
      {"bank reverse", put_old, with_bank([](TTermBankFile& b) {
         TBankHeader h = b.Header();
         h.direction = 1;
         return b.Redefine(h, true);
       }), read},
  };
  int points = 0;
  // Banks count and fail their own write steps rather than going through the atomic-write hooks.
  for (const Rewrite& r : rewrites) points += Interrupt(r, FailBankWriteAt, BankWriteSteps);
  std::printf("term banks: %d interruption points\n", points);
}

}  // namespace
}  // namespace orv::test
