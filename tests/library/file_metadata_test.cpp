/*
 * Checks how a file's facts are gathered in two separate halves that share one FileMetadata. One
 * half is read from disk by path, the other is copied from a QuirenMeta record, and both are
 * compared mostly through their JSON text or single fields. The disk tests build real files in a
 * TempDir and then bend their times, links or length.
 */
#include "library/file_metadata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "support/test_support.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

// UTIME_OMIT leaves the access time alone, so only the modification time changes.
void set_mtime(const std::filesystem::path& p, std::int64_t secs, long nanos) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(secs), nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(FileMetadata, MissingOrInvalidPathsGiveAnEmptyFileSystemHalf) {
  TempDir dir;
  // The explicit length keeps the NUL byte inside the string. Built from a plain literal it would
  // end there and become "/", a path that exists.
  for (std::string path : {(dir / "gone.md").string(), std::string(), std::string("/\0etc/passwd", 11)}) {
    FileMetadata m = read_file_metadata(path);
    EXPECT_EQ(to_json(m).dump(),
              R"({"size_bytes":0,"created":null,"modified":null,"system_tags":[],"last_opened":null,)"
              R"("open_count":0,"quiren_tags":[]})");
  }
}

TEST(FileMetadata, TimesAreWholeSecondsClampedToTheEpoch) {
  TempDir dir;
  auto p = dir.write("a.md", "hello");
  // The .999 must be dropped, not rounded up to 12:00:01.
  set_mtime(p, 1719748800, 999000000);  // 2024-06-30T12:00:00.999Z
  FileMetadata m = read_file_metadata(p.string());
  EXPECT_EQ(m.size_bytes, 5u);
  EXPECT_EQ(m.modified, "2024-06-30T12:00:00+00:00");
  // Birth time is reported where the file system keeps one.
  if (m.created) {
    EXPECT_TRUE(std::regex_match(*m.created, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00)")));
  }
  // This is 1969-01-01, before the epoch, so the expected text is the epoch itself.
  set_mtime(p, -86400 * 365, 5);
  EXPECT_EQ(read_file_metadata(p.string()).modified, "1970-01-01T00:00:00+00:00");
}

TEST(FileMetadata, LinksAreFollowed) {
  TempDir dir;
  auto target = dir.write("target.txt", "twelve bytes");
  std::filesystem::create_symlink(target, dir / "link.txt");
  EXPECT_EQ(read_file_metadata((dir / "link.txt").string()).size_bytes, 12u);
}

TEST(FileMetadata, SizesPastThirtyTwoBitsReportTheTopValue) {
  TempDir dir;
  auto p = dir / "huge.bin";
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // A sparse file: no blocks are written.
  int rc = ::ftruncate(fd, (std::int64_t{5} << 30));
  ::close(fd);
  if (rc != 0) GTEST_SKIP() << "the temp file system cannot hold a 5 GiB sparse file";
  EXPECT_EQ(read_file_metadata(p.string()).size_bytes, 4294967295u);
  ASSERT_EQ(::truncate(p.c_str(), (std::int64_t{4} << 30) - 1), 0);
  EXPECT_EQ(read_file_metadata(p.string()).size_bytes, 4294967295u) << "4 GiB less one byte still fits";
  // One byte below the top value tells a size that is really reported from one that was capped.
  ASSERT_EQ(::truncate(p.c_str(), (std::int64_t{4} << 30) - 2), 0);
  EXPECT_EQ(read_file_metadata(p.string()).size_bytes, 4294967294u);
}

TEST(FileMetadata, LibraryHalfCopiesTheRecord) {
  QuirenMeta record;
  record.last_opened = "2025-03-01T09:15:42.5+00:00";
  record.open_count = 2;
  record.tags = {"draft", "ünï"};
  FileMetadata m;
  add_library_facts(m, &record);
  EXPECT_EQ(to_json(m).dump(),
            R"({"size_bytes":0,"created":null,"modified":null,"system_tags":[],)"
            R"("last_opened":"2025-03-01T09:15:42.5+00:00","open_count":2,"quiren_tags":["draft","ünï"]})");
  // A null record leaves the defaults standing.
  FileMetadata none;
  add_library_facts(none, nullptr);
  EXPECT_EQ(none.open_count, 0u);
}

}  // namespace
