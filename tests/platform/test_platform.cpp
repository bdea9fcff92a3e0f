/*
 * Exercises the platform layer: joining and splitting paths, choosing the program directory,
 * exclusive and atomic file writes, size-capped reads, recursive directory creation, strict IPv4
 * parsing and loopback TCP sockets with time-outs. Each test makes its own temporary directory or
 * loopback listener. The program-directory override and the ORVANE_PROGRAM_DIR variable are
 * process-wide, and the one test that sets them clears both before it ends.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.h"
#include "platform/socket.h"
#include "support/temp_dir.h"

namespace orv::platform {
namespace {

TEST(Paths, JoinAndSplit) {
  // A trailing slash on the first part is not doubled, and a leading slash on the second part is
  // dropped rather than making it absolute. An empty side yields the other unchanged, so "" +
  // "Temp" gives "Temp" and "dir" + "" gives "dir".
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  } cases[] = {
      {"/srv/db", "MASTER.DAT", "/srv/db/MASTER.DAT"},
      {"/srv/db/", "MASTER.DAT", "/srv/db/MASTER.DAT"},
      {"/srv/db", "/Temp", "/srv/db/Temp"},
      {"", "Temp", "Temp"},
      {"/", "Temp", "/Temp"},
      {"dir", "", "dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
  EXPECT_EQ(DirName("/srv/db/MASTER.DAT"), "/srv/db");
  // A bare name has an empty directory part, not ".".
  EXPECT_EQ(DirName("MASTER.DAT"), "");
  EXPECT_EQ(BaseName("/srv/db/MASTER.DAT"), "MASTER.DAT");
}

TEST(Paths, ProgramDirectoryFollowsOverrideThenEnvironment) {
  test::TempDir dir;
  SetProgramDirectory(dir.path());
  EXPECT_EQ(ProgramDirectory(), dir.path());
  // The work directory is "Temp" under whichever program directory is in force.
  EXPECT_EQ(WorkDirectory(), dir.path() + "/Temp");
  // An empty override clears it, so the environment variable is consulted next. When that is unset
  // too, the executable's directory is used.
  SetProgramDirectory("");
  ::setenv("ORVANE_PROGRAM_DIR", "/somewhere/else", 1);
  EXPECT_EQ(ProgramDirectory(), "/somewhere/else");
  ::unsetenv("ORVANE_PROGRAM_DIR");
  // A build tree is writable, so the executable's own directory is chosen.
  EXPECT_EQ(ProgramDirectory(), ExecutableDirectory());
}

TEST(Files, ExclusiveCreateRefusesATakenName) {
  test::TempDir dir;
  std::error_code ec;
  File a = File::CreateExclusive(dir / "RCVB1.T", ec);
  ASSERT_TRUE(a.IsOpen()) << ec.message();
  // The name is taken by the first file, which is still open, so the second create fails with
  // EEXIST reported through ec.
  File b = File::CreateExclusive(dir / "RCVB1.T", ec);
  EXPECT_FALSE(b.IsOpen());
  EXPECT_EQ(ec.value(), EEXIST);
}

TEST(Files, AtomicWriteReplacesOnlyWhenComplete) {
  test::TempDir dir;
  std::error_code ec;
  const std::string path = dir / "SLIST.DAT";
  ASSERT_TRUE(WriteFileAtomically(path, "old", 3, ec));
  // The second write replaces the three-byte content whole, leaving no mix of old and new bytes.
  ASSERT_TRUE(WriteFileAtomically(path, "newer", 5, ec));
  auto data = ReadWholeFile(path, ec);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "newer");

  // A directory that does not exist: nothing is written, nothing is left behind.
  EXPECT_FALSE(WriteFileAtomically(dir / "missing/SLIST.DAT", "x", 1, ec));
  EXPECT_TRUE(ec);
  // The failed write must not create the missing directory on its way.
  EXPECT_FALSE(DirectoryExists(dir / "missing"));
}

TEST(Files, ReadWholeFileHasACeiling) {
  test::TempDir dir;
  std::error_code ec;
  ASSERT_TRUE(WriteFileAtomically(dir / "f", "0123456789", 10, ec));
  // The ceiling is inclusive: a 10-byte file with limit 9 fails with file_too_large, while limit
  // 10 succeeds.
  EXPECT_FALSE(ReadWholeFile(dir / "f", ec, 9));
  EXPECT_EQ(ec, std::errc::file_too_large);
  EXPECT_TRUE(ReadWholeFile(dir / "f", ec, 10));
}

TEST(Files, EnsureDirectoryMakesParents) {
  test::TempDir dir;
  std::error_code ec;
  EXPECT_TRUE(EnsureDirectory(dir / "a/b/Temp", ec));
  EXPECT_TRUE(DirectoryExists(dir / "a/b/Temp"));
  // Ensuring a directory that already exists succeeds.
  EXPECT_TRUE(EnsureDirectory(dir / "a/b/Temp", ec));
  ASSERT_TRUE(WriteFileAtomically(dir / "file", "x", 1, ec));
  // A regular file already standing at the path is a failure, not a success.
  EXPECT_FALSE(EnsureDirectory(dir / "file", ec));
}

TEST(Sockets, ParseIPv4IsStrict) {
  IPv4Address a{};
  EXPECT_TRUE(ParseIPv4("127.0.0.1", a));
  EXPECT_EQ(a, (IPv4Address{127, 0, 0, 1}));
  // Rejected inputs include too few or too many parts, an octet above 255, an empty part, letters,
  // a trailing space, four digits and a sign.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 ",
                          "1234.1.1.1", "-1.2.3.4"}) {
    EXPECT_FALSE(ParseIPv4(bad, a)) << bad;
  }
  // Octets are written without zero padding.
  EXPECT_EQ(FormatIPv4({10, 0, 200, 7}), "10.0.200.7");
}

TEST(Sockets, ConnectToAClosedPortFailsPromptly) {
  std::error_code ec;
  uint16_t port = 0;
  // Bind a port, then close it, so nothing listens there.
  {
    // Port 0 lets the system pick a free port, reported through &port. Leaving the scope closes
    // the listener, so nothing listens on that port afterwards.
    SocketHandle l(TcpListen("127.0.0.1", 0, 1, &port, ec));
    ASSERT_TRUE(l.Valid());
  }
  int fd = TcpConnect({127, 0, 0, 1}, port, 2000, ec);
  EXPECT_EQ(fd, kNoSocket);
  EXPECT_TRUE(ec);
}

TEST(Sockets, ReceiveTimesOut) {
  std::error_code ec;
  uint16_t port = 0;
  SocketHandle l(TcpListen("127.0.0.1", 0, 1, &port, ec));
  ASSERT_TRUE(l.Valid());
  SocketHandle c(TcpConnect({127, 0, 0, 1}, port, 2000, ec));
  ASSERT_TRUE(c.Valid());
  // The connection waits in the listen backlog of 1 until it is accepted here, so the server side
  // stays open while the client reads.
  SocketHandle s(TcpAccept(l.Get(), ec));
  ASSERT_TRUE(SetIoTimeouts(c.Get(), 100, ec));
  char b[4];
  // No data is sent, so the 100 ms receive time-out set on the client ends the read.
  EXPECT_EQ(RecvAll(c.Get(), b, 4, ec), RecvStatus::kTimedOut);
  // A closed peer is told apart from a time-out.
  s.Reset();
  EXPECT_EQ(RecvAll(c.Get(), b, 4, ec), RecvStatus::kClosed);
}

}  // namespace
}  // namespace orv::platform
