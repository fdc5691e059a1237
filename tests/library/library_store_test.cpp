/*
 * Checks the library of opened and pinned documents, from a single entry derived out of a path up
 * to the file the whole store is saved in. Records are changed in memory by record_open and
 * toggle_pin, and reach disk only through save, which writes to the path given to load. The tests
 * therefore often load, change, save and then read the file back, either as raw text or through
 * parse. The order in which paths first enter the store matters throughout, since ties, pinned
 * lists and the saved layout are all expected to follow it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "library/meta_store.h"
#include "support/test_support.h"

using namespace quiren;
using quiren::testing::read_text;
using quiren::testing::TempDir;

namespace {

struct EntryCase {
  // The path is treated as text only: none of these files is created, and both slash styles appear
  // whatever the platform.
  const char* path;
  const char* name;
  const char* format_id;  // nullptr: null
};

class LibraryEntryDerivation : public ::testing::TestWithParam<EntryCase> {};

TEST_P(LibraryEntryDerivation, NameAndFormatComeFromThePathText) {
  const auto& c = GetParam();
  QuirenMeta meta;
  meta.open_count = 2;
  meta.pinned = true;
  // The tag is there to be absent later: an entry does not carry tags, and the JSON comparison
  // below would fail if it did.
  meta.tags = {"kept out"};
  LibraryEntry e = make_library_entry(c.path, meta);
  EXPECT_EQ(e.path, c.path);
  EXPECT_EQ(e.name, c.name);
  if (c.format_id)
    EXPECT_EQ(e.format_id, std::optional<std::string>(c.format_id));
  else
    EXPECT_EQ(e.format_id, std::nullopt);
  // Comparing the full text catches extra members as well as wrong values, and shows that missing
  // values are written as null rather than left out.
  EXPECT_EQ(to_json(e).dump(), Json({{"path", c.path},
                                     {"name", c.name},
                                     {"format_id", c.format_id ? Json(c.format_id) : Json(nullptr)},
                                     {"last_opened", nullptr},
                                     {"open_count", 2},
                                     {"pinned", true}})
                                   .dump());
}

// The name is what follows the last separator of either kind, so "mixed\sep/a.yml" gives "a.yml"
// and a trailing slash gives an empty name. The format ignores case and looks at the last
// extension only, so "archive.tar.gz" is judged by "gz" and has none. A bare "md" without a dot
// still counts as markdown, while "README" matches nothing and gives null.
INSTANTIATE_TEST_SUITE_P(Table, LibraryEntryDerivation,
                         ::testing::Values(EntryCase{"/home/u/docs/NOTES.MD", "NOTES.MD", "markdown"},
                                           EntryCase{"C:\\Users\\u\\draft.fountain", "draft.fountain", "fountain"},
                                           EntryCase{"/home/u/mixed\\sep/a.yml", "a.yml", "yaml"},
                                           EntryCase{"/home/u/notes.mdown", "notes.mdown", nullptr},
                                           EntryCase{"/home/u/my.folder/README", "README", nullptr},
                                           EntryCase{"/home/u/folder/", "", nullptr}, EntryCase{"md", "md", "markdown"},
                                           EntryCase{"/x/data.TSV", "data.TSV", "csv"},
                                           EntryCase{"/x/App.Swift", "App.Swift", "code"},
                                           EntryCase{"/x/setup.cfg", "setup.cfg", "ini"},
                                           EntryCase{"/x/a.text", "a.text", "plaintext"},
                                           EntryCase{"/x/archive.tar.gz", "archive.tar.gz", nullptr},
                                           EntryCase{"/x/Ünïcode.JSON", "Ünïcode.JSON", "json"}));

TEST(LibraryStore, OpeningCountsAndPinningIsSeparateFromRecency) {
  QuirenMetaStore store;
  // The seconds run 40, 41, 42, so the three opens fold into one record whose time is the last one
  // given.
  for (int i = 0; i < 3; ++i) store.record_open("/d/a.md", "2025-03-01T09:15:4" + std::to_string(i) + "+00:00");
  ASSERT_NE(store.find("/d/a.md"), nullptr);
  EXPECT_EQ(store.find("/d/a.md")->open_count, 3u);
  EXPECT_EQ(store.find("/d/a.md")->last_opened, "2025-03-01T09:15:42+00:00");
  EXPECT_EQ(store.recent(20).size(), 1u);

  // The return value is the new pin state: true here, false when the same call is repeated below.
  // Pinning a path that was never opened creates its record with a count of 0.
  EXPECT_TRUE(store.toggle_pin("/d/never-opened.txt"));
  ASSERT_EQ(store.pinned().size(), 1u);
  EXPECT_EQ(store.pinned()[0].path, "/d/never-opened.txt");
  EXPECT_EQ(store.pinned()[0].open_count, 0u);
  EXPECT_EQ(store.recent(20).size(), 1u) << "pinning alone does not make a document recent";

  EXPECT_FALSE(store.toggle_pin("/d/never-opened.txt"));
  EXPECT_TRUE(store.pinned().empty());
  EXPECT_NE(store.find("/d/never-opened.txt"), nullptr) << "unpinning keeps the record";

  // Two spellings of one file are two records; lookups never create one.
  store.record_open("C:\\d\\a.md", "2025-03-01T09:15:50+00:00");
  store.record_open("C:/d/a.md", "2025-03-01T09:15:51+00:00");
  EXPECT_EQ(store.find("/nowhere"), nullptr);
  // The four are a.md, the unpinned never-opened.txt and the two C: spellings. The failed lookup
  // of "/nowhere" just above added nothing.
  EXPECT_EQ(store.entries().size(), 4u);
}

// The times mix whole seconds with one and nine fractional digits, as stored times may. Both ties
// carry the same time and are separated by another record, so their order can only come from when
// they entered the library.
TEST(LibraryStore, RecentIsNewestFirstCutToLimitWithTiesInLibraryOrder) {
  QuirenMetaStore store;
  store.record_open("/old.md", "2025-01-01T00:00:00.5+00:00");
  store.record_open("/tie-first.md", "2025-02-01T00:00:00+00:00");
  store.record_open("/newest.md", "2025-03-01T00:00:00.123456700+00:00");
  store.record_open("/tie-second.md", "2025-02-01T00:00:00+00:00");
  store.toggle_pin("/pinned-only.md");

  auto paths = [](const std::vector<LibraryEntry>& v) {
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(e.path);
    return out;
  };
  EXPECT_EQ(paths(store.recent(100)),
            (std::vector<std::string>{"/newest.md", "/tie-first.md", "/tie-second.md", "/old.md"}));
  // The cut comes after sorting: the two newest remain, not the first two that were entered.
  EXPECT_EQ(paths(store.recent(2)), (std::vector<std::string>{"/newest.md", "/tie-first.md"}));
  EXPECT_TRUE(store.recent(0).empty());
}

// The paths are deliberately out of alphabetical order, so a store that sorted its keys while
// saving or loading would fail here.
TEST(LibraryStore, PinnedOrderIsTheOrderPathsEnteredTheLibraryAcrossRuns) {
  TempDir dir;
  auto file = dir / "quiren2" / "metadata.json";
  {
    auto store = QuirenMetaStore::load(file);
    for (const char* p : {"/z.md", "/a.md", "/m.md", "/b.md"}) store.toggle_pin(p);
    store.record_open("/a.md", "2025-01-01T00:00:00+00:00");  // touching a record keeps its place
    ASSERT_TRUE(store.save());
  }
  auto again = QuirenMetaStore::load(file);
  std::vector<std::string> order;
  for (const auto& e : again.pinned()) order.push_back(e.path);
  EXPECT_EQ(order, (std::vector<std::string>{"/z.md", "/a.md", "/m.md", "/b.md"}));
  // Loading and serializing again must give the same text as the file, so a save without changes
  // does not alter its content.
  EXPECT_EQ(again.serialize(), read_text(file));
}

TEST(LibraryStore, OpenCountStopsAtItsTopInsteadOfWrapping) {
  TempDir dir;
  // 4294967295 is the largest 32-bit count. One more would wrap to 0 and make a much used document
  // look unopened.
  dir.write("metadata.json", R"({"/a.md":{"open_count":4294967295,"tags":[]}})");
  auto store = QuirenMetaStore::load(dir / "metadata.json");
  store.record_open("/a.md", "2025-01-01T00:00:00+00:00");
  EXPECT_EQ(store.find("/a.md")->open_count, 4294967295u);
}

TEST(LibraryStore, SavedFileHasTheStoredLayout) {
  TempDir dir;
  auto file = dir / "deep" / "er" / "metadata.json";
  auto store = QuirenMetaStore::load(file);
  store.record_open("/d/a.md", "2025-03-01T09:15:42.123456700+00:00");
  store.toggle_pin("C:\\d\\b.txt");
  ASSERT_TRUE(store.save()) << "missing folders are created";
  // The exact text is the contract: two-space indent, this member order, null for a document never
  // opened, escaped backslashes and no newline at the end. A change here alters files that users
  // already have.
  EXPECT_EQ(read_text(file),
            "{\n"
            "  \"/d/a.md\": {\n"
            "    \"last_opened\": \"2025-03-01T09:15:42.123456700+00:00\",\n"
            "    \"open_count\": 1,\n"
            "    \"tags\": [],\n"
            "    \"pinned\": false\n"
            "  },\n"
            "  \"C:\\\\d\\\\b.txt\": {\n"
            "    \"last_opened\": null,\n"
            "    \"open_count\": 0,\n"
            "    \"tags\": [],\n"
            "    \"pinned\": true\n"
            "  }\n"
            "}");
}

struct LoadCase {
  const char* label;
  std::string text;
  // A count of 0 is a readable but empty library, which is a different outcome from -1.
  int records;  // -1: unreadable, so the library starts empty
};

class LibraryLoading : public ::testing::TestWithParam<LoadCase> {};

// One bad record makes the whole text unreadable instead of being skipped: "Lacks tags" also holds
// a sound "/b" and still expects -1.
TEST_P(LibraryLoading, ReadsForgivinglyButRecordsStrictly) {
  const auto& c = GetParam();
  auto entries = QuirenMetaStore::parse(c.text);
  if (c.records < 0) {
    EXPECT_FALSE(entries.has_value());
  } else {
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(static_cast<int>(entries->size()), c.records);
  }
}

// Leniency covers unknown members, an absent last_opened or pinned, and a null last_opened.
// Everything else is exact: a null pinned is refused although an absent one is fine, 1.0 is not
// accepted as a count, and 4294967296 is one past the top.
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryLoading,
    ::testing::Values(
        LoadCase{"Empty object", "{}", 0},
        LoadCase{"Full record", R"({"/a":{"last_opened":"x","open_count":1,"tags":["t"],"pinned":true}})", 1},
        LoadCase{"Defaults for last_opened and pinned", R"({"/a":{"open_count":1,"tags":[]}})", 1},
        LoadCase{"Unknown members ignored", R"({"/a":{"open_count":1,"tags":[],"rating":5,"x":{"y":[]}}})", 1},
        LoadCase{"Null last_opened", R"({"/a":{"last_opened":null,"open_count":0,"tags":[]}})", 1},
        LoadCase{"Lacks tags", R"({"/a":{"open_count":1},"/b":{"open_count":1,"tags":[]}})", -1},
        LoadCase{"Lacks open_count", R"({"/a":{"tags":[]}})", -1},
        LoadCase{"Count past 32 bits", R"({"/a":{"open_count":4294967296,"tags":[]}})", -1},
        LoadCase{"Negative count", R"({"/a":{"open_count":-1,"tags":[]}})", -1},
        LoadCase{"Fractional count", R"({"/a":{"open_count":1.0,"tags":[]}})", -1},
        LoadCase{"Tag not a string", R"({"/a":{"open_count":1,"tags":[1]}})", -1},
        LoadCase{"Pinned as text", R"({"/a":{"open_count":1,"tags":[],"pinned":"yes"}})", -1},
        LoadCase{"Null pinned", R"({"/a":{"open_count":1,"tags":[],"pinned":null}})", -1},
        LoadCase{"Record not an object", R"({"/a":[]})", -1}, LoadCase{"Array at the top", "[]", -1},
        LoadCase{"Truncated", R"({"/a":{"open_count":1,"tags":[)", -1}, LoadCase{"Empty file", "", -1},
        LoadCase{"Byte-order mark", "\xEF\xBB\xBF{}", -1},
        LoadCase{"Not UTF-8", "{\"/\xFF\":{\"open_count\":1,\"tags\":[]}}", -1},
        LoadCase{"Trailing garbage", "{} {}", -1}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "Count past 32
      // bits" becomes "Count_past_32_bits". Labels must stay distinct after this replacement,
      // because duplicate test names are rejected.
      std::string n = info.param.label;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Two saves are needed to show this. If the second one made a backup too, it would replace the
// damaged original with the file the first save wrote, and the user's only copy would be gone.
TEST(LibraryStore, DamagedFileIsKeptAsBakByTheFirstSaveOnly) {
  TempDir dir;
  auto file = dir / "metadata.json";
  const std::string damaged = R"({"/precious.md":{"open_count":9}})";  // lacks tags
  dir.write("metadata.json", damaged);
  auto store = QuirenMetaStore::load(file);
  EXPECT_TRUE(store.entries().empty());
  EXPECT_EQ(read_text(file), damaged) << "loading changes nothing on disk";

  store.record_open("/new.md", "2025-01-01T00:00:00+00:00");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(store.save());
  store.record_open("/new.md", "2025-01-02T00:00:00+00:00");
  ASSERT_TRUE(store.save());
  std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(read_text(dir / "metadata.json.bak"), damaged);
  // One newline over both saves means the notice about the backup is printed once and not
  // repeated.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("metadata.json.bak"), std::string::npos) << err;
  EXPECT_EQ(QuirenMetaStore::parse(read_text(file))->size(), 1u);
}

TEST(LibraryStore, MissingFileIsAFirstRunAndLeavesNoBak) {
  TempDir dir;
  // Neither the file nor its folder exists yet. That has to be told apart from a damaged file,
  // although both start with an empty store.
  auto store = QuirenMetaStore::load(dir / "quiren2" / "metadata.json");
  store.toggle_pin("/a.md");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(store.save());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "quiren2" / "metadata.json.bak"));
}

TEST(LibraryStore, FailedSaveKeepsTheChangeForTheNextSave) {
  TempDir dir;
  auto file = dir / "quiren2" / "metadata.json";
  // A regular file named like the folder makes creating the folder impossible, so saving fails
  // even when the tests run as root.
  dir.write("quiren2", "a file where the folder should be");
  auto store = QuirenMetaStore::load(file);
  store.toggle_pin("/first.md");
  EXPECT_FALSE(store.save());
  store.record_open("/second.md", "2025-01-01T00:00:00+00:00");
  EXPECT_FALSE(store.save());
  std::filesystem::remove(dir / "quiren2");
  store.toggle_pin("/third.md");
  ASSERT_TRUE(store.save());
  // Three records prove that both failed saves left their changes in memory, and that the save
  // that worked wrote all of them and not just the latest.
  EXPECT_EQ(QuirenMetaStore::parse(read_text(file))->size(), 3u);
}

TEST(LibraryStore, FailedSaveLeavesTheOldFileWhole) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir dir;
  auto file = dir / "metadata.json";
  auto store = QuirenMetaStore::load(file);
  store.toggle_pin("/first.md");
  ASSERT_TRUE(store.save());
  const std::string before = read_text(file);
  ::chmod(dir.path().c_str(), 0500);
  // The folder is now read-only at mode 0500: existing files can be opened, but none can be
  // created or renamed in it. The stored file keeps its own permissions, so the save must fail on
  // the folder and not by writing over the old content.
  store.toggle_pin("/second.md");
  EXPECT_FALSE(store.save());
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(read_text(file), before);
}

}  // namespace
