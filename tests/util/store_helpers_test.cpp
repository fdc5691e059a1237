/*
 * Checks the small helpers that storage rests on: reading files, replacing them atomically, laying
 * out stored JSON and formatting times. The file tests work on real files in a temporary folder
 * and provoke real system errors, then look at both the exception and what is left on disk. The
 * rest compare results with exact text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/test_support.h"
#include "util/fs.h"
#include "util/json_out.h"
#include "util/time.h"

using quiren::Json;
using quiren::testing::TempDir;
namespace qfs = quiren::fs;

TEST(ReadFile, ReportsTheOperatingSystemsWording) {
  TempDir dir;
  try {
    qfs::read_file(dir / "missing.txt");
    FAIL();
  } catch (const qfs::IoError& e) {
    EXPECT_STREQ(e.what(), "No such file or directory (os error 2)");
  }
  try {
    qfs::read_file(dir.path());
    FAIL();
  } catch (const qfs::IoError& e) {
    EXPECT_STREQ(e.what(), "Is a directory (os error 21)");
  }
  // The explicit length keeps the zero byte inside the content, so a read that stopped there would
  // return only "x".
  auto p = dir.write("a.bin", std::string("x\0y", 3));
  EXPECT_EQ(qfs::read_file(p), std::string("x\0y", 3));
}

TEST(AtomicWrite, ReplacesWholeFileAndLeavesNoTemporaries) {
  TempDir dir;
  auto p = dir / "config.json";
  qfs::write_file_atomic(p, "first version, rather long");
  qfs::write_file_atomic(p, "second");
  EXPECT_EQ(quiren::testing::read_text(p), "second");
  // One entry means the target alone remains.
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(AtomicWrite, FailureKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir dir;
  auto p = dir / "config.json";
  qfs::write_file_atomic(p, "old");
  ::chmod(dir.path().c_str(), 0500);
  // Without write permission on the folder no new file can be made in it, though the old file
  // itself is still writable; a plain overwrite would succeed here. The rights are given back
  // before the old content is checked.
  EXPECT_THROW(qfs::write_file_atomic(p, "new"), qfs::IoError);
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(quiren::testing::read_text(p), "old");
}

TEST(AtomicWrite, MissingFolderIsAnIoError) {
  TempDir dir;
  try {
    qfs::write_file_atomic(dir / "no" / "such.json", "x");
    FAIL();
  } catch (const qfs::IoError& e) {
    EXPECT_EQ(e.code(), ENOENT);
  }
}

TEST(StoredJson, FollowsTheStoredFileLayout) {
  Json j = Json::object();
  j["name"] = "Zürich";
  j["empty"] = Json::array();
  j["list"] = Json::array({1, 2});
  // A whole double keeps its ".0", so it reads back as a floating-point number and not as an
  // integer.
  j["ratio"] = 2.0;
  // 0.8f widened to double is about 0.800000011920929; float32 has to give the short form 0.8
  // instead.
  j["opacity"] = quiren::json_out::float32(0.8f);
  j["third"] = 1.0 / 3.0;
  j["none"] = nullptr;
  // Members come out in the order they were added, not sorted, and an empty array stays on one
  // line.
  EXPECT_EQ(quiren::json_out::stored(j),
            "{\n  \"name\": \"Zürich\",\n  \"empty\": [],\n  \"list\": [\n    1,\n    2\n  ],\n  \"ratio\": 2.0,\n"
            "  \"opacity\": 0.8,\n  \"third\": 0.3333333333333333,\n  \"none\": null\n}");
}

TEST(Rfc3339, FractionUsesFewestOfThreeSixOrNineDigits) {
  using quiren::time::rfc3339_fraction;
  EXPECT_EQ(rfc3339_fraction(1740820542, 0), "2025-03-01T09:15:42+00:00");
  EXPECT_EQ(rfc3339_fraction(1740820542, 123000000), "2025-03-01T09:15:42.123+00:00");
  EXPECT_EQ(rfc3339_fraction(1740820542, 123456000), "2025-03-01T09:15:42.123456+00:00");
  // Seven significant digits do not fit in six, so the fraction is padded to nine.
  EXPECT_EQ(rfc3339_fraction(1740820542, 123456700), "2025-03-01T09:15:42.123456700+00:00");
}

TEST(Rfc3339, WholeSecondsClampBeforeTheEpoch) {
  using quiren::time::rfc3339_seconds;
  EXPECT_EQ(rfc3339_seconds(1719770709), "2024-06-30T18:05:09+00:00");
  // Five seconds before the epoch gives the epoch itself, not 1969-12-31T23:59:55.
  EXPECT_EQ(rfc3339_seconds(-5), "1970-01-01T00:00:00+00:00");
  // 2000 is divisible by 400 and so has a leap day, unlike other century years.
  EXPECT_EQ(rfc3339_seconds(951782400), "2000-02-29T00:00:00+00:00");
}

TEST(AtomicWrite, FailedRenameRemovesItsTemporaryFile) {
  TempDir dir;
  auto target = dir / "occupied";
  // A folder with something in it cannot be replaced by a file, so the write fails at its last
  // step, when the new content has already gone to a temporary file.
  std::filesystem::create_directory(target);
  dir.write("occupied/inside.txt", "kept");
  EXPECT_THROW(qfs::write_file_atomic(target, "new"), qfs::IoError);
  EXPECT_EQ(quiren::testing::read_text(target / "inside.txt"), "kept");
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file may stay behind";
}
