// The term bank files: byte for byte against files built from their layouts, every
// operation read back from the files, damaged files refused, and writes interrupted at
// every step leaving the old bank or the new one complete.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>

#include "bank_bytes.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "termbanks/bank_file.h"
#include "termbanks/bank_texts.h"

namespace orv::test {
namespace {

class BankFileTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir_ / "DBLUSER"); }

  std::string Base(uint16_t n = 1) const { return dir_ / ("DBLUSER/" + BankBaseName(n)); }
  std::string IndexPath(uint16_t n = 1) const { return Base(n) + ".DIR"; }
  std::string TextPath(uint16_t n = 1) const { return Base(n) + ".TXT"; }

  void Put(const BankImage& image, uint16_t n = 1) {
    WriteFileBytes(IndexPath(n), image.index);
    WriteFileBytes(TextPath(n), image.text);
  }
  BankImage Files(uint16_t n = 1) const {
    return {ReadFileBytes(IndexPath(n)), ReadFileBytes(TextPath(n))};
  }

  // Opens the bank in a fresh object and reads every term.
  std::vector<std::string> Terms(uint16_t n = 1) {
    TTermBankFile bank;
    EXPECT_TRUE(bank.Open(dir_.path(), n));
    std::vector<std::string> terms;
    for (size_t i = 1; i <= bank.Count(); ++i) terms.push_back(bank.ReadTerm(i).value_or("?"));
    return terms;
  }

  void Expect(const BankImage& want, uint16_t n = 1) {
    const BankImage got = Files(n);
    EXPECT_EQ(got.index, want.index);
    EXPECT_EQ(got.text, want.text);
  }

  TempDir dir_;
  ScriptedUI ui_;
};

TEST_F(BankFileTest, NewBankOpensEmpty) {
  BankFields f;
  Put(MakeBank(f, {}));
  ASSERT_EQ(Files().index.size(), 79u);
  ASSERT_EQ(Files().text.size(), 25u);
  TTermBankFile bank;
  ASSERT_TRUE(bank.Open(dir_.path(), 1));
  EXPECT_EQ(bank.Count(), 0u);
  EXPECT_EQ(bank.Header().name, "TEST");
  EXPECT_EQ(bank.Header().precision, 30);
}

TEST_F(BankFileTest, AddAppendsTextsAndPlacesEntriesByteForByte) {
  for (bool sorted : {false, true}) {
    SCOPED_TRACE(sorted);
    BankFields f;
    f.sorted = sorted;
    Put(MakeBank(f, {}));
    TTermBankFile bank;
    ASSERT_TRUE(bank.Open(dir_.path(), 1));
    std::vector<size_t> places;
    for (const char* t : {"b", "a", "c"}) {
      size_t index = 0;
      ASSERT_TRUE(bank.AddTerm(t, bank.Count() + 1, true, &index));
      places.push_back(index);
    }
    // The texts go to the text file in the order added; the index holds the bank's order.
    Expect(MakeBank(f, {"b", "a", "c"},
                    sorted ? std::vector<size_t>{1, 0, 2} : std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(places, sorted ? (std::vector<size_t>{1, 1, 3}) : (std::vector<size_t>{1, 2, 3}));
  }
}

// A term whose key equals one already there byte for byte goes in front of the one the
// search meets; a key equal only by the method is placed after every key not greater.
TEST_F(BankFileTest, EqualKeyGoesInFrontOfTheOneTheSearchMeets) {
  BankFields f;
  f.sorted = 1;
  f.method = 1;
  f.precision = 10;
  Put(MakeBank(f, {"a", "b", "c"}));
  TTermBankFile bank;
  ASSERT_TRUE(bank.Open(dir_.path(), 1));
  size_t index = 0;
  ASSERT_TRUE(bank.AddTerm("b-new", 4, true, &index));  // key "b-new": after "b"
  EXPECT_EQ(index, 3u);
  ASSERT_TRUE(bank.AddTerm("b", 4, true, &index));  // byte-equal to term 2
  EXPECT_EQ(index, 2u);
  ASSERT_TRUE(bank.AddTerm("B", 1, true, &index));  // equal by the method, smaller bytes
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(Terms(), (std::vector<std::string>{"a", "B", "b", "b", "b-new", "c"}));
}

TEST_F(BankFileTest, UniqueBankRefusesKeysEqualWithinTheComparisonLength) {
  for (uint8_t sorted : {1, 0}) {  // 0: a unique bank left unsorted elsewhere
    SCOPED_TRACE(int(sorted));
    BankFields f;
    f.unique = 1;
    f.sorted = sorted;
    f.precision = 10;
    Put(sorted ? MakeBank(f, {"abcdefghij-1", "mmm", "zzz"})
               : MakeBank(f, {"zzz", "abcdefghij-1", "mmm"}));
    const BankImage before = Files();
    TTermBankFile bank;
    ASSERT_TRUE(bank.Open(dir_.path(), 1));
    ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kDuplicateTerm));
    bool duplicate = false;
    EXPECT_FALSE(bank.AddTerm("abcdefghij-2", 1, true, nullptr, &duplicate));
    EXPECT_TRUE(duplicate);
    Expect(before);
    // Changing a term to a key another term has is refused too; to its own key it is not.
    ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kDuplicateTerm));
    EXPECT_FALSE(bank.ChangeTerm(sorted ? 3 : 1, "abcdefghijk"));
    Expect(before);
  }
}

// Finding a term finds what the bank counts as equal: by its method within its comparison
// length, in a sorted bank and in one that is not.
TEST_F(BankFileTest, FindTermsByTheBanksComparison) {
  const struct {
    uint8_t method;
    uint8_t sorted;
    const char* wanted;
    std::vector<size_t> found;
  } cases[] = {
      {0, 0, "ab", {3}},               // plain: byte for byte
      {0, 0, "AB", {}},                //
      {1, 0, "AB", {1, 2, 3}},         // letter by letter: case, hyphen and blank ignored
      {1, 1, "a-b", {1, 2, 3}},        //
      {1, 0, "abcdefghij-x", {4, 5}},  // equal within the first 10 characters
      {2, 0, "a b", {1, 2}},           // word by word: a blank or a hyphen breaks the word
      {2, 0, "ab", {3}},               //
      {1, 0, "zzz", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.wanted) + " by method " + std::to_string(c.method));
    BankFields f;
    f.method = c.method;
    f.sorted = c.sorted;
    f.precision = 10;
    // In the order a sort by methods 1 and 2 leaves them.
    Put(MakeBank(f, {"a-B", "a b", "ab", "abcdefghij-1", "abcdefghij-2"}));
    TTermBankFile bank;
    ASSERT_TRUE(bank.Open(dir_.path(), 1));
    EXPECT_EQ(bank.FindTerms(c.wanted), std::optional<std::vector<size_t>>(c.found));
  }
}

TEST_F(BankFileTest, ChangeAndDeleteKeepOldTextsUntilDefragmented) {
  BankFields f;
  Put(MakeBank(f, {"one", "two", "three"}));
  TTermBankFile bank;
  ASSERT_TRUE(bank.Open(dir_.path(), 1));
  size_t at = 0;
  ASSERT_TRUE(bank.ChangeTerm(2, "TWO", &at));
  EXPECT_EQ(at, 2u);
  ASSERT_TRUE(bank.DeleteTerm(1));
  // The index is cut after its last entry; every text stays in the text file.
  Expect(MakeBank(f, {"one", "two", "three", "TWO"}, {3, 2}));
  size_t cut = 9;
  ASSERT_TRUE(bank.Defragment({}, &cut));
  EXPECT_EQ(cut, 0u);
  Expect(MakeBank(f, {"TWO", "three"}));
  EXPECT_EQ(Terms(), (std::vector<std::string>{"TWO", "three"}));
}

TEST_F(BankFileTest, ChangeInASortedBankMovesTheTerm) {
  BankFields f;
  f.sorted = 1;
  Put(MakeBank(f, {"a", "c", "e"}));
  TTermBankFile bank;
  ASSERT_TRUE(bank.Open(dir_.path(), 1));
  size_t at = 0;
  ASSERT_TRUE(bank.ChangeTerm(1, "d", &at));
  EXPECT_EQ(at, 2u);
  ASSERT_TRUE(bank.ChangeTerm(2, "f", &at));
  EXPECT_EQ(at, 3u);
  EXPECT_EQ(Terms(), (std::vector<std::string>{"c", "e", "f"}));
}

// Damaged or foreign files are refused with their message before anything is read past
// what the file holds, and nothing is written.
TEST_F(BankFileTest, DamagedFilesAreRefusedAndLeftAlone) {
  BankFields f;
  const BankImage good = MakeBank(f, {"alpha", "beta"});
  auto with_index = [&](std::string index) { return BankImage{std::move(index), good.text}; };
  std::string many = IndexHeader(f);
  for (int i = 0; i < 10001; ++i) many += Entry(25, 1);
  BankFields long_name = f;
  long_name.name = std::string(40, 'n');
  std::string name41 = IndexHeader(long_name);
  name41[33] = 41;
  BankFields method5 = f;
  method5.method = 5;
  BankFields direction2 = f;
  direction2.direction = 2;
  struct Damage {
    const char* what;
    BankImage image;
    std::string message;
  };
  const std::string index_damaged(bank_text::kIndexDamaged.substr(0, 20));
  const Damage cases[] = {
      {"index of 10 bytes", with_index("TIMU Term "), std::string(bank_text::kIndexSignatureError)},
      {"foreign index", with_index(std::string(79 + 12, 'x')),
       std::string(bank_text::kIndexSignatureError)},
      {"more than 10000 entries", with_index(many), index_damaged},
      {"name longer than 40", with_index(name41), index_damaged},
      {"method 5", with_index(IndexHeader(method5)), index_damaged},
      {"direction 2", with_index(IndexHeader(direction2)), index_damaged},
      {"entry past the text", with_index(IndexHeader(f) + Entry(33, 5)), index_damaged},
      {"entry inside the signature", with_index(IndexHeader(f) + Entry(3, 2)), index_damaged},
      {"entry of 32001 bytes",
       {IndexHeader(f) + Entry(25, 32001), TextSignature() + std::string(32001, 'x')},
       index_damaged},
      {"foreign text file",
       {good.index, "TIMU Something Else\x1A....."},
       std::string(bank_text::kTextSignatureError)},
      {"text file of 3 bytes", {good.index, "TIM"}, std::string(bank_text::kTextSignatureError)},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    Put(d.image);
    ui_.Expect(TMsgDlgType::mtError, d.message);
    TTermBankFile bank;
    EXPECT_FALSE(bank.Open(dir_.path(), 1));
    EXPECT_FALSE(bank.IsOpen());
    Expect(d.image);
  }
  std::filesystem::remove(TextPath());
  ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kTextAccessError));
  EXPECT_FALSE(TTermBankFile().Open(dir_.path(), 1));
  ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kIndexAccessError) + Base(2) + ".DIR");
  EXPECT_FALSE(TTermBankFile().Open(dir_.path(), 2));
  // A partial last entry is no entry.
  Put(with_index(good.index + "\x19\0"));
  EXPECT_EQ(Terms(), (std::vector<std::string>{"alpha", "beta"}));
}

// The sort is the quicksort every station runs: terms whose keys are equal byte for byte
// end in its order, not in the order they had.
TEST_F(BankFileTest, SortOrdersEqualKeysAsTheQuicksortDoes) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<std::string> sorted;
  };
  const Case cases[] = {
      {{"same-key-1a", "same-key-1b", "same-key-1c"},
       {"same-key-1c", "same-key-1b", "same-key-1a"}},
      {{"same-key-1a", "same-key-1b", "same-key-1c", "same-key-1d"},
       {"same-key-1c", "same-key-1d", "same-key-1a", "same-key-1b"}},
      {{"d", "same-key-1a", "b", "same-key-1b", "a"},
       {"a", "b", "d", "same-key-1b", "same-key-1a"}},
  };
  for (const Case& c : cases) {
    BankFields f;
    f.precision = 10;
    Put(MakeBank(f, c.texts));
    TTermBankFile bank;
    ASSERT_TRUE(bank.Open(dir_.path(), 1));
    ASSERT_TRUE(bank.Sort());
    EXPECT_EQ(Terms(), c.sorted);
    EXPECT_EQ(Files().index[77], 1);
    EXPECT_EQ(Files().text, MakeBank(f, c.texts).text);
  }
}

TEST_F(BankFileTest, SortWithAMethodThenDuplicatesGoAfterTheTermBefore) {
  BankFields f;
  f.method = 1;
  f.precision = 10;
  Put(MakeBank(f, {"b-x", "A", "bx", "a", "Bx", "c"}));
  TTermBankFile bank;
  ASSERT_TRUE(bank.Open(dir_.path(), 1));
  ASSERT_TRUE(bank.Sort());
  // Equal by the method: ordered by their bytes.
  EXPECT_EQ(Terms(), (std::vector<std::string>{"A", "a", "Bx", "b-x", "bx", "c"}));
  EXPECT_EQ(bank.CountDuplicates(), 3u);
  size_t removed = 0;
  ASSERT_TRUE(bank.RemoveDuplicates(&removed));
  EXPECT_EQ(removed, 3u);
  EXPECT_EQ(Terms(), (std::vector<std::string>{"A", "Bx", "c"}));
  EXPECT_EQ(Files().index.size(), 79u + 3 * 6);
}

TEST_F(BankFileTest, UnsortClearsTheMarkUnlessUnique) {
  BankFields f;
  f.sorted = 1;
  Put(MakeBank(f, {"a"}));
  TTermBankFile bank;
  ASSERT_TRUE(bank.Open(dir_.path(), 1));
  ASSERT_TRUE(bank.Unsort());
  BankFields unsorted = f;
  unsorted.sorted = 0;
  Expect(MakeBank(unsorted, {"a"}));

  f.unique = 1;
  Put(MakeBank(f, {"a"}));
  TTermBankFile unique;
  ASSERT_TRUE(unique.Open(dir_.path(), 1));
  ui_.Expect(TMsgDlgType::mtError, std::string(bank_text::kUniqueCannotUnsortBank));
  EXPECT_FALSE(unique.Unsort());
  Expect(MakeBank(f, {"a"}));
}

TEST_F(BankFileTest, RedefineKeepsTheSortedMarkOnlyWhileTheComparisonStays) {
  BankFields f;
  f.sorted = 1;
  f.method = 3;
  f.separator = '/';
  const std::vector<std::string> texts = {"a/1", "b/2"};
  struct Case {
    const char* what;
    std::function<void(TBankHeader&)> change;
    uint8_t sorted;
  };
  const Case cases[] = {
      {"name only", [](TBankHeader& h) { h.name = "OTHER"; }, 1},
      {"comparison length", [](TBankHeader& h) { h.precision = 31; }, 0},
      {"method", [](TBankHeader& h) { h.method = 4; }, 0},
      {"separator", [](TBankHeader& h) { h.separator = '-'; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(MakeBank(f, texts));
    TTermBankFile bank;
    ASSERT_TRUE(bank.Open(dir_.path(), 1));
    TBankHeader h = bank.Header();
    h.sorted = 0;
    c.change(h);
    ASSERT_TRUE(bank.Redefine(h, false));
    EXPECT_EQ(static_cast<uint8_t>(Files().index[77]), c.sorted);
    EXPECT_EQ(Terms(), texts);
  }
}

TEST_F(BankFileTest, BecomingUniqueAsksBeforeRemovingDuplicates) {
  BankFields f;
  f.precision = 10;
  const std::vector<std::string> texts = {"same-key-10-a", "other", "same-key-10-b"};
  for (bool agree : {false, true}) {
    SCOPED_TRACE(agree);
    Put(MakeBank(f, texts));
    const BankImage before = Files();
    TTermBankFile bank;
    ASSERT_TRUE(bank.Open(dir_.path(), 1));
    TBankHeader h = bank.Header();
    h.unique = 1;
    size_t asked = 0;
    const bool done = bank.Redefine(h, false, [&](size_t n) {
      asked = n;
      return agree;
    });
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(done, agree);
    if (!agree) {
      Expect(before);
      continue;
    }
    BankFields unique = f;
    unique.unique = 1;
    unique.sorted = 1;
    // Sorted by the quicksort (the two equal keys swap), the later duplicate removed.
    Expect(MakeBank(unique, texts, {1, 2}));
  }
}

// A change of direction reverses every text and writes the new header in one replacement.
TEST_F(BankFileTest, DirectionChangeReversesTextsWithTheNewHeader) {
  BankFields f;
  f.direction = 1;
  f.name = "~\x91\x92";
  Put(MakeBank(f, {"old", "abc", "xyz"}, {1, 2}));
  TTermBankFile bank;
  ASSERT_TRUE(bank.Open(dir_.path(), 1));
  TBankHeader h = bank.Header();
  h.direction = 0;
  h.unique = 1;
  ASSERT_TRUE(bank.Redefine(h, true));
  BankFields g = f;
  g.direction = 0;
  g.unique = 1;
  g.sorted = 1;
  Expect(MakeBank(g, {"cba", "zyx"}));
}

TEST_F(BankFileTest, StagedTermsAreWrittenWithOneIndex) {
  BankFields f;
  f.sorted = 1;
  f.unique = 1;
  Put(MakeBank(f, {"m"}));
  TTermBankFile bank;
  ASSERT_TRUE(bank.Open(dir_.path(), 1));
  FailBankWriteAt(0);
  bool duplicate = false;
  for (const char* t : {"z", "a", "m", "q"}) {
    const bool staged = bank.Stage(t, bank.Count() + 1, nullptr, &duplicate);
    EXPECT_EQ(staged, !duplicate) << t;
  }
  EXPECT_EQ(bank.StagedCount(), 3u);
  EXPECT_EQ(bank.ReadTerm(2), "m");  // staged terms read back before the commit
  EXPECT_EQ(Terms(), std::vector<std::string>{"m"});
  ASSERT_TRUE(bank.Commit());
  // One append (one block, one flush) and one index (create, one block, flush, rename).
  EXPECT_EQ(BankWriteSteps(), 2 + 4);
  Expect(MakeBank(f, {"m", "z", "a", "q"}, {2, 0, 3, 1}));
}

// ---- interrupted writes ----

struct Operation {
  const char* what;
  std::function<bool(TTermBankFile&)> run;
  std::vector<std::string> after;  // the terms once done
};

class InterruptedWriteTest : public BankFileTest {
 protected:
  // A bank with dead texts to drop.
  void PutOld() {
    BankFields f;
    Put(MakeBank(f, {"dead-1", "cherry", "dead-2", "apple", "banana"}, {1, 3, 4}));
  }
  const std::vector<std::string> old_terms_ = {"cherry", "apple", "banana"};

  std::vector<Operation> Operations() {
    return {
        {"defragment", [](TTermBankFile& b) { return b.Defragment(); }, old_terms_},
        {"reverse",
         [](TTermBankFile& b) {
           TBankHeader h = b.Header();
           h.direction = 1;
           return b.Redefine(h, true);
         },
         {"yrrehc", "elppa", "ananab"}},
        {"sort", [](TTermBankFile& b) { return b.Sort(); }, {"apple", "banana", "cherry"}},
        {"delete", [](TTermBankFile& b) { return b.DeleteTerm(1); }, {"apple", "banana"}},
        {"add",
         [](TTermBankFile& b) { return b.AddTerm("date", 1, true, nullptr); },
         {"date", "cherry", "apple", "banana"}},
        {"change",
         [](TTermBankFile& b) { return b.ChangeTerm(2, "apricot", nullptr); },
         {"cherry", "apricot", "banana"}},
    };
  }
};

// Every step of writing (each file made, block written, flush and rename) fails in turn;
// afterwards the bank opens and holds the old terms or the new ones, nothing between.
TEST_F(InterruptedWriteTest, AFailureAtAnyStepLeavesTheOldBankOrTheNew) {
  ui_.AllowUnexpected();
  for (const Operation& op : Operations()) {
    SCOPED_TRACE(op.what);
    int failures = 0;
    for (int step = 1;; ++step) {
      PutOld();
      bool done = false;
      {
        TTermBankFile bank;
        ASSERT_TRUE(bank.Open(dir_.path(), 1));
        FailBankWriteAt(step);
        done = op.run(bank);
      }
      const int taken = BankWriteSteps();
      const std::vector<std::string> terms = Terms();
      EXPECT_TRUE(terms == old_terms_ || terms == op.after) << "step " << step;
      // No leftovers of the change beside the bank.
      for (const char* ext : {".NEW", ".NDX", ".DTM"}) {
        EXPECT_FALSE(std::filesystem::exists(Base() + ext)) << ext << " step " << step;
      }
      if (taken < step) {  // the change ran to its end without meeting the failure
        EXPECT_TRUE(done);
        EXPECT_EQ(terms, op.after);
        break;
      }
      EXPECT_FALSE(done) << "step " << step;
      ++failures;
    }
    EXPECT_GE(failures, 4);
  }
}

// A change stopped between its two renames (the new text in place, the new index beside
// it) is finished by the next opening; a leftover index older than the text is dropped.
TEST_F(InterruptedWriteTest, AnInterruptionBetweenTheTwoRenamesIsFinishedOnOpening) {
  ui_.AllowUnexpected();
  BankFields f;
  const BankImage old = MakeBank(f, {"dead-1", "cherry", "dead-2", "apple", "banana"}, {1, 3, 4});
  const BankImage done = MakeBank(f, old_terms_);

  // The index's rename, the last step, fails: the change is finished when the files are
  // read again.
  PutOld();
  {
    TTermBankFile bank;
    ASSERT_TRUE(bank.Open(dir_.path(), 1));
    FailBankWriteAt(0);
    ASSERT_TRUE(bank.Defragment());
  }
  const int steps = BankWriteSteps();
  PutOld();
  {
    TTermBankFile bank;
    ASSERT_TRUE(bank.Open(dir_.path(), 1));
    FailBankWriteAt(steps);
    EXPECT_FALSE(bank.Defragment());
    BankWriteSteps();
    EXPECT_EQ(bank.Count(), 3u);
  }
  Expect(done);

  // The state a crash between the renames leaves.
  WriteFileBytes(IndexPath(), old.index);
  WriteFileBytes(TextPath(), done.text);
  WriteFileBytes(Base() + ".NDX", done.index);
  EXPECT_EQ(Terms(), old_terms_);
  Expect(done);
  EXPECT_FALSE(std::filesystem::exists(Base() + ".NDX"));

  // An index left from before the text file was made (a bank deleted and made again).
  Put(old);
  WriteFileBytes(Base() + ".NDX", done.index);
  const auto later = std::filesystem::last_write_time(Base() + ".NDX") + std::chrono::seconds(5);
  std::filesystem::last_write_time(TextPath(), later);
  EXPECT_EQ(Terms(), old_terms_);
  Expect(old);
  EXPECT_FALSE(std::filesystem::exists(Base() + ".NDX"));
}

// A child process with a file size limit is killed while it writes (SIGXFSZ), at many
// points of a defragmentation; the bank it leaves opens with every term.
TEST_F(InterruptedWriteTest, AProcessKilledWhileWritingLeavesAReadableBank) {
  const std::string filler(3000, 'f');
  BankFields f;
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back(filler + std::to_string(i));
  std::vector<size_t> live;
  for (size_t i = 0; i < texts.size(); i += 2) live.push_back(i);
  const BankImage old = MakeBank(f, texts, live);
  const BankImage defragmented = [&] {
    std::vector<std::string> kept;
    for (size_t i : live) kept.push_back(texts[i]);
    return MakeBank(f, kept);
  }();
  std::vector<std::string> want;
  for (size_t i : live) want.push_back(texts[i]);
  int killed = 0;
  for (rlim_t limit :
       {rlim_t{10}, rlim_t{100}, rlim_t{20000}, rlim_t{60000}, rlim_t{70000}, rlim_t{1} << 30}) {
    SCOPED_TRACE(limit);
    Put(old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      rlimit fsize{limit, limit};
      setrlimit(RLIMIT_FSIZE, &fsize);
      std::signal(SIGXFSZ, SIG_DFL);
      TTermBankFile bank;
      const bool ok = bank.Open(dir_.path(), 1) && bank.Defragment();
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
      ++killed;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(Terms(), want);
    const BankImage now = Files();
    EXPECT_TRUE((now.index == old.index && now.text == old.text) ||
                (now.index == defragmented.index && now.text == defragmented.text));
  }
  EXPECT_GE(killed, 4);
}

}  // namespace
}  // namespace orv::test
