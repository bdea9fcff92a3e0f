// What `tavisk-server --demo` gives to try every window with: full databases (the initial
// file set and a master file of Persian and Latin records), term banks with terms, label
// layouts, and an import method that converts the sample file it leaves in the root. Each is
// looked at through the console's commands, as a user would, and the files byte for byte
// where the client itself writes them.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "databases/database_files.h"
#include "support/cli_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DemoTest : public CliServerTest {};

TEST_F(DemoTest, TheDatabasesHoldTheInitialFilesAndRecordsThatCheckClean) {
  struct Case {
    const char* dir;
    int id;
    int records;
  } cases[] = {{"parent", 1, 6}, {"child", 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const std::string dir = ServerRoot() + "/databases/" + c.dir + "/";
    // The set a client writes for a new database, but for the master pair (records in it).
    for (size_t i = 0; i < InitialFiles().size(); ++i) {
      const std::string name(InitialFiles()[i].name);
      ASSERT_TRUE(fs::exists(dir + name)) << name;
      if (name == "MASTER.DAT" || name == "XREF.DAT") continue;
      const std::vector<uint8_t> expected = InitialFileBytes(i);
      EXPECT_EQ(Bytes(dir + name), std::string(expected.begin(), expected.end())) << name;
    }
    ChildResult check =
        RunAsAdmin({"--json", "--yes", "master", "check", Address(), std::to_string(c.id)});
    ASSERT_EQ(check.exit_code, 0) << check.err;
    EXPECT_EQ(Json(check)["max_mfn"].toInt(), c.records);
    EXPECT_EQ(Json(check)["damaged"].toInt(), 0);
  }
}

TEST_F(DemoTest, BanksLabelsAndAnImportMethodForTheSampleFile) {
  ChildResult banks = RunAsAdmin({"--json", "banks", "list", Address()});
  ASSERT_EQ(banks.exit_code, 0) << banks.err;
  const QJsonArray rows = Json(banks)["banks"].toArray();
  ASSERT_EQ(rows.size(), 2) << banks.out;
  for (const auto& row : rows) EXPECT_EQ(row.toObject()["count"].toInt(), 6) << banks.out;

  ChildResult labels = RunAsAdmin({"--json", "labels", "list", Address()});
  ASSERT_EQ(labels.exit_code, 0) << labels.err;
  EXPECT_EQ(Json(labels)["layouts"].toArray().size(), 2) << labels.out;

  const std::string sample = ServerRoot() + "/samples/BOOKS.ISO";
  ASSERT_TRUE(fs::exists(sample));
  ChildResult convert = RunAsAdmin({"--json", "import", "convert", "iso", sample,
                                    home_ / "BOOKS.XMF", "--method", "1", Address()});
  ASSERT_EQ(convert.exit_code, 0) << convert.err;
  EXPECT_EQ(Json(convert)["converted"].toInt(), 4) << convert.out;
}

}  // namespace
}  // namespace orv::test
