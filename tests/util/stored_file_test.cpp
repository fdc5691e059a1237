/*
 * Tests loading and saving of a stored record against real files. Loading yields a value, or none
 * plus a flag that tells a damaged file from an absent one; the caller passes that flag on to
 * save, which then moves the damaged file aside before writing. Failures are checked by the step
 * they name, the system's wording and the state left on disk. The last tests cover the removal of
 * temporary files left by interrupted saves, both during a save and at program start.
 */
#include "util/stored_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "support/test_support.h"

using namespace quiren;
using quiren::testing::read_text;
using quiren::testing::TempDir;

namespace {

// A record of our own for the tests: {"n": integer}. Anything else is the wrong shape.
struct Rejected : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Signals the wrong shape by throwing Rejected, the type the tests name as the template argument
// of load and parse_as, which turn it into an empty result. The order of checks matters: contains
// and the lookup come after is_object, so an array such as [7] is rejected before it is indexed by
// name.
int decode_n(const Json& j) {
  if (!j.is_object() || !j.contains("n") || !j["n"].is_number_integer()) throw Rejected("not a record");
  return j["n"].get<int>();
}

struct LoadCase {
  const char* label;
  const char* text;  // nullptr: no file at all
  std::optional<int> value;
  bool damaged;
};

TEST(StoredFileLoad, EachStepGivesUpAndOnlyAbsenceIsNotDamage) {
  // Each row fails at a later stage than the ones before it: reading, encoding, parsing, then
  // decoding. The JSON parser by itself would skip a byte-order mark, so that row needs a check
  // ahead of it. Bytes after the closing brace count as damage too, even though a complete record
  // precedes them.
  const LoadCase cases[] = {
      {"usable", R"({"n": 7})", 7, false},
      {"any layout", "{\n  \"n\":\t-3 }\n", -3, false},
      {"missing file", nullptr, std::nullopt, false},
      {"empty file", "", std::nullopt, true},
      {"byte-order mark", "\xEF\xBB\xBF{\"n\": 7}", std::nullopt, true},
      {"bad UTF-8 in a string", "{\"n\": 7, \"x\": \"\xC3\x28\"}", std::nullopt, true},
      {"truncated UTF-8 at the end", "{\"n\": 7}\xE2\x82", std::nullopt, true},
      {"bad JSON", "{\"n\": 7", std::nullopt, true},
      {"trailing garbage", "{\"n\": 7} {}", std::nullopt, true},
      {"wrong shape", "[7]", std::nullopt, true},
      {"wrong member type", R"({"n": "7"})", std::nullopt, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto file = dir / "store.json";
    // With a null text nothing is written, so load meets a path that does not exist.
    if (c.text) dir.write("store.json", c.text);
    auto loaded = stored_file::load<Rejected>(file, decode_n);
    EXPECT_EQ(loaded.value, c.value) << c.label;
    EXPECT_EQ(loaded.damaged, c.damaged) << c.label;
    // parse_as gives only the value, so a missing file and unusable text look the same to it.
    EXPECT_EQ(stored_file::parse_as<Rejected>(c.text ? c.text : "", decode_n), c.value) << c.label;
    if (c.text) {
      EXPECT_EQ(read_text(file), c.text) << c.label << ": loading changes nothing";
    }
  }
}

TEST(StoredFileLoad, WhatCannotBeReadIsDamagedButAPathThroughAFileIsAbsent) {
  TempDir dir;
  // A folder can be opened by name but not read as a file: something is there, so it counts as
  // damaged.
  std::filesystem::create_directory(dir / "a-folder.json");
  auto folder = stored_file::load<Rejected>(dir / "a-folder.json", decode_n);
  EXPECT_FALSE(folder.value);
  EXPECT_TRUE(folder.damaged);

  dir.write("plain", "x");
  // The system reports "not a directory" here rather than "no such file", yet no record can exist
  // at such a path, so it is treated as absent.
  auto through = stored_file::load<Rejected>(dir / "plain" / "store.json", decode_n);
  EXPECT_FALSE(through.value);
  EXPECT_FALSE(through.damaged);

  if (::geteuid() == 0) return;  // root reads anything
  auto locked = dir.write("locked.json", R"({"n": 1})");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  EXPECT_TRUE(stored_file::load<Rejected>(locked, decode_n).damaged);
}

// Counts direct entries of any kind, hidden ones included, so a leftover temporary file would show
// up in the number.
std::size_t entries_in(const std::filesystem::path& folder) {
  auto it = std::filesystem::directory_iterator(folder);
  return static_cast<std::size_t>(std::distance(it, std::filesystem::directory_iterator()));
}

TEST(StoredFileSave, CreatesFoldersAndReplacesAtomicallyLeavingNoTemporaryFile) {
  TempDir dir;
  // Neither "deep" nor "er" exists yet, so save has to create both levels.
  auto file = dir / "deep" / "er" / "store.json";
  stored_file::save(file, R"({"n": 1})");
  EXPECT_EQ(read_text(file), R"({"n": 1})");
  ::chmod(file.c_str(), 0600);
  // The file now has mode 0600. Replacing it by rename brings in a new file with its own mode, so
  // save must carry the old one over or a private file could become readable to others.
  stored_file::save(file, R"({"n": 2})");
  EXPECT_EQ(read_text(file), R"({"n": 2})");
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "the replaced file's permissions are kept";
  EXPECT_EQ(entries_in(file.parent_path()), 1u);

  // A failed write leaves the old file whole and no temporary behind.
  std::filesystem::create_directory(dir / "deep" / "er" / "folder.json");
  // An empty folder would not be enough of an obstacle to rely on, so it is given content.
  std::filesystem::create_directory(dir / "deep" / "er" / "folder.json" / "inside");
  try {
    stored_file::save(dir / "deep" / "er" / "folder.json", "{}");
    FAIL() << "a non-empty folder cannot be replaced by a file";
  } catch (const stored_file::SaveError& e) {
    EXPECT_EQ(e.step(), stored_file::Step::write);
    EXPECT_STREQ(e.what(), "Is a directory (os error 21)");
    EXPECT_EQ(e.code(), EISDIR);
  }
  // store.json and folder.json; a third entry would be the temporary file of the failed save.
  EXPECT_EQ(entries_in(file.parent_path()), 2u);
  EXPECT_EQ(read_text(file), R"({"n": 2})");
}

TEST(StoredFileSave, FolderCreationFailuresAreReportedInTheSystemsWords) {
  TempDir dir;
  struct Case {
    const char* label;
    std::filesystem::path file;
    const char* message;
  };
  dir.write("plain", "a file where a folder belongs");
  // In the second case the blocking file is one level higher, where a plain lookup would say "Not
  // a directory". The message is still "File exists", so callers get one wording wherever the file
  // stands in the path.
  const Case cases[] = {
      {"a plain file as the folder", dir / "plain" / "store.json", "File exists (os error 17)"},
      {"a plain file further up", dir / "plain" / "sub" / "store.json", "File exists (os error 17)"},
  };
  for (const auto& c : cases) {
    try {
      stored_file::save(c.file, "{}");
      ADD_FAILURE() << c.label << ": saved";
    } catch (const stored_file::SaveError& e) {
      EXPECT_EQ(e.step(), stored_file::Step::create_folder) << c.label;
      // describe puts the first prefix before the message when creating the folder failed.
      EXPECT_EQ(e.describe("Failed to create dir: ", "Failed to write: "),
                std::string("Failed to create dir: ") + c.message)
          << c.label;
    }
  }
  EXPECT_EQ(read_text(dir / "plain"), "a file where a folder belongs");

  if (::geteuid() == 0) return;  // root writes anywhere
  std::filesystem::create_directory(dir / "ro");
  ::chmod((dir / "ro").c_str(), 0500);
  try {
    stored_file::save(dir / "ro" / "new" / "store.json", "{}");
    ADD_FAILURE() << "saved under a read-only folder";
  } catch (const stored_file::SaveError& e) {
    EXPECT_EQ(e.step(), stored_file::Step::create_folder);
    EXPECT_STREQ(e.what(), "Permission denied (os error 13)");
  }
  ::chmod((dir / "ro").c_str(), 0700);
}

TEST(StoredFileSave, DamagedFileIsKeptAsBakOnceWithOneLine) {
  TempDir dir;
  auto file = dir / "store.json";
  // The text is cut off after the colon, which makes it invalid JSON while leaving bytes that can
  // be recognised in the backup.
  dir.write("store.json", "{\"n\": ");
  auto loaded = stored_file::load<Rejected>(file, decode_n);
  ASSERT_TRUE(loaded.damaged);

  // save takes the flag by reference and clears it once the damaged file is kept. The second save
  // therefore finds it false, writes as usual and leaves the backup alone; with the flag still set
  // it would move the good {"n": 1} over the damaged original.
  bool damaged = loaded.damaged;
  ::testing::internal::CaptureStderr();
  stored_file::save(file, R"({"n": 1})", damaged, "test");
  stored_file::save(file, R"({"n": 2})", damaged, "test");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(damaged);
  EXPECT_EQ(read_text(dir / "store.json.bak"), "{\"n\": ") << "the backup is the damaged file, not a later one";
  EXPECT_EQ(read_text(file), R"({"n": 2})");
  EXPECT_EQ(err, "Kept the unreadable test file as " + (dir / "store.json.bak").string() + "\n");

  // Nothing there any more: nothing to keep, and the save goes ahead.
  std::filesystem::remove(file);
  std::filesystem::remove(dir / "store.json.bak");
  // The flag can outlive the file, for instance when someone deletes it between load and save. It
  // is then cleared without a backup or a message.
  damaged = true;
  ::testing::internal::CaptureStderr();
  stored_file::save(file, R"({"n": 3})", damaged, "test");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(damaged);
  EXPECT_FALSE(std::filesystem::exists(dir / "store.json.bak"));
  EXPECT_EQ(read_text(file), R"({"n": 3})");
}

TEST(StoredFileSave, ADamagedFileThatCannotBeKeptIsNotOverwritten) {
  TempDir dir;
  auto file = dir.write("store.json", "damaged");
  // A non-empty folder where the backup would go: the rename cannot replace it.
  dir.write("store.json.bak/occupied", "x");
  bool damaged = true;
  try {
    stored_file::save(file, "{}", damaged, "test");
    FAIL() << "saved over a damaged file it could not keep";
  } catch (const stored_file::SaveError& e) {
    // Keeping the damaged file comes before writing, so the failure stops the save while the
    // original is still in place.
    EXPECT_EQ(e.step(), stored_file::Step::keep_damaged);
    // keep_damaged shares the second prefix, the one for writing.
    EXPECT_EQ(e.describe("Failed to create dir: ", "Failed to write: "),
              "Failed to write: Is a directory (os error 21)");
  }
  EXPECT_TRUE(damaged) << "the next save tries again";
  EXPECT_EQ(read_text(file), "damaged");
}

}  // namespace

namespace {

// Back-dates a file's modification time by `seconds`.
void age(const std::filesystem::path& file, long seconds) {
  struct timespec times[2];
  // Sets the access time as well, since utimensat takes both, in that order.
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Saves killed half-way leave ".quiren-XXXXXXXX.tmp" files; the next save into the same folder
// removes those older than a minute, and nothing else.
TEST(StoredFileSave, ClearsStaleTemporariesOfItsFolder) {
  TempDir dir;
  auto stale = dir.write("store/.quiren-0123abcd.tmp", "half a file");
  auto fresh = dir.write("store/.quiren-89abcdef.tmp", "a save in progress elsewhere");
  // "notours1" has the right length but letters that are not hexadecimal digits.
  auto foreign = dir.write("store/.quiren-notours1.tmp", "not our pattern");
  auto longer = dir.write("store/.quiren-0123abcd.tmp.keep", "not our pattern");
  auto user = dir.write("store/notes.tmp", "the user's");
  auto elsewhere = dir.write("other/.quiren-00000000.tmp", "another folder");
  std::filesystem::create_directory(dir / "store" / ".quiren-aaaaaaaa.tmp");  // a folder: left alone
  // All of these are an hour old, so those that survive do so because of their name, kind or
  // folder, not their age. Only the fresh one depends on the one-minute limit.
  for (const auto& f : {stale, foreign, longer, user, elsewhere, dir / "store" / ".quiren-aaaaaaaa.tmp"}) age(f, 3600);
  age(fresh, 10);

  stored_file::save(dir / "store" / "record.json", R"({"n": 1})");
  EXPECT_FALSE(std::filesystem::exists(stale));
  for (const auto& kept : {fresh, foreign, longer, user, elsewhere, dir / "store" / ".quiren-aaaaaaaa.tmp"})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  EXPECT_EQ(read_text(dir / "store" / "record.json"), R"({"n": 1})");
}

TEST(StoredFileSave, TheConfigFolderIsClearedAtStart) {
  quiren::testing::FreshHome home;
  auto stale = home.write("cfg/quiren2/.quiren-deadbeef.tmp", "{\"half");
  auto fresh = home.write("cfg/quiren2/.quiren-feedf00d.tmp", "{\"half");
  // Two minutes is past the limit, while the fresh file keeps the time it was just written. No
  // save happens here; load_app_state alone must do the clearing.
  age(stale, 120);
  auto state = load_app_state();
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh));
}

TEST(StoredFileSave, KnowsItsOwnTemporaryNames) {
  EXPECT_TRUE(fs::is_own_temp_name(".quiren-0123abcd.tmp"));
  // Near misses: upper case, seven and nine digits, no leading dot, a trailing character, and "g",
  // which is no hexadecimal digit. A loose match would delete files that belong to someone else.
  for (const char* other : {".quiren-0123ABCD.tmp", ".quiren-0123abc.tmp", ".quiren-0123abcde.tmp",
                            "quiren-0123abcd.tmp", ".quiren-0123abcd.tmp~", ".quiren-0123abcg.tmp", ""})
    EXPECT_FALSE(fs::is_own_temp_name(other)) << other;
}

}  // namespace
