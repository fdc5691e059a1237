/*
 * Drives the commands that record, list, pin and forget opened files, along with the sidecar
 * commands, and compares replies, error texts and stored JSON with expected values. Most tests
 * call into a core that lives for one test, then read the metadata file to see what was persisted;
 * restart() in between shows what survives on disk. Malformed arguments go through a parameterized
 * suite. The last test uses the command-line runner instead of the in-process calls.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "support/test_support.h"

using namespace quiren;
using quiren::testing::read_text;

namespace {

// A fresh start of the core with its configuration folder in a temp folder.
class LibraryCommands : public ::testing::Test, public quiren::testing::FreshCore {
 protected:
  // Returns the reply as JSON text so that callers can compare it whole. ASSERT_TRUE needs a void
  // function, so a refused command is reported with the non-fatal EXPECT_TRUE and the test goes
  // on.
  std::string ok(const std::string& name, const Json& args = Json::object()) {
    Reply r = call(name, args);
    EXPECT_TRUE(r.ok()) << name << ": " << r.message();
    return std::string(r.json());
  }
};

// The offset must be spelled +00:00, and the fraction is absent or has exactly three, six or nine
// digits: 03:04:05.120+00:00 fits the time part, 03:04:05.12+00:00 does not.
const std::regex kStamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");

TEST_F(LibraryCommands, FirstRunHasAnEmptyLibrary) {
  EXPECT_EQ(ok("get_recent_files", {{"limit", 20u}}), "[]");
  EXPECT_EQ(ok("get_pinned_files"), "[]");
  EXPECT_EQ(ok("get_pinned_files", nullptr), "[]") << "no argument object at all";
  EXPECT_FALSE(std::filesystem::exists(home.metadata_file())) << "reading writes nothing";
}

TEST_F(LibraryCommands, OpenPinAndListWithExactReplies) {
  // Two opens of one path must give a single entry with open_count 2. The upper-case extension
  // still maps to markdown, while path and name keep their case.
  EXPECT_EQ(ok("record_file_open", {{"path", "/docs/Report.MD"}}), "null");
  EXPECT_EQ(ok("record_file_open", {{"path", "/docs/Report.MD"}}), "null");
  // Pinning a path that was never opened creates a record with a null last_opened and a count of
  // 0, which is why it is missing from the recent list below. Its name is cut at the backslash.
  EXPECT_EQ(ok("toggle_pin", {{"path", "C:\\docs\\plan.cfg"}}), "true");

  Json recent = Json::parse(ok("get_recent_files", {{"limit", 20u}}));
  ASSERT_EQ(recent.size(), 1u);
  std::string stamp = recent[0]["last_opened"];
  EXPECT_TRUE(std::regex_match(stamp, kStamp)) << stamp;
  // The time cannot be known beforehand, so the stamp from the reply goes back into the expected
  // object once its shape is checked. Comparing dumped text also fixes the member order.
  EXPECT_EQ(recent[0].dump(), Json({{"path", "/docs/Report.MD"},
                                    {"name", "Report.MD"},
                                    {"format_id", "markdown"},
                                    {"last_opened", stamp},
                                    {"open_count", 2},
                                    {"pinned", false}})
                                  .dump());
  EXPECT_EQ(ok("get_pinned_files"),
            R"([{"path":"C:\\docs\\plan.cfg","name":"plan.cfg","format_id":"ini","last_opened":null,)"
            R"("open_count":0,"pinned":true}])");

  // The reply is the new state, so toggling the same path again gives false.
  EXPECT_EQ(ok("toggle_pin", {{"path", "C:\\docs\\plan.cfg"}}), "false");
  EXPECT_EQ(ok("get_pinned_files"), "[]");

  // Every change reached the file, and a new start reads it back.
  Json stored = Json::parse(read_text(home.metadata_file()));
  EXPECT_EQ(stored.size(), 2u) << "the unpinned record stays";
  restart();
  EXPECT_EQ(Json::parse(ok("get_recent_files", {{"limit", 5u}}))[0]["open_count"], 2);
}

TEST_F(LibraryCommands, FileMetadataJoinsFileSystemAndLibrary) {
  auto doc = home.write("docs/a.txt", "12345");
  std::string path = doc.string();
  ok("record_file_open", {{"path", path}});
  ok("record_file_open", {{"path", path}});

  Json m = Json::parse(ok("get_file_metadata", {{"path", path}}));
  std::vector<std::string> members;
  for (auto& [k, v] : m.items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"size_bytes", "created", "modified", "system_tags", "last_opened",
                                               "open_count", "quiren_tags"}));
  EXPECT_EQ(m["size_bytes"], 5);
  // Stricter than kStamp: no fraction is accepted, so modified has to be in whole seconds.
  EXPECT_TRUE(std::regex_match(m["modified"].get<std::string>(), std::regex(R"(.*T\d\d:\d\d:\d\d\+00:00)")));
  EXPECT_EQ(m["system_tags"], Json::array());
  EXPECT_EQ(m["open_count"], 2);

  // Deleted since: the file-system half empties, the library half stays.
  std::filesystem::remove(doc);
  Json gone = Json::parse(ok("get_file_metadata", {{"path", path}}));
  EXPECT_EQ(gone["size_bytes"], 0);
  EXPECT_TRUE(gone["created"].is_null());
  EXPECT_TRUE(gone["modified"].is_null());
  // Still 2 although the metadata was asked for in between: a lookup does not count as an open.
  EXPECT_EQ(gone["open_count"], 2);
  EXPECT_EQ(gone["last_opened"], m["last_opened"]);

  // A path unknown to both the disk and the library gets the full set of members with empty
  // values, not an error.
  EXPECT_EQ(ok("get_file_metadata", {{"path", "/never/seen.md"}}),
            R"({"size_bytes":0,"created":null,"modified":null,"system_tags":[],"last_opened":null,)"
            R"("open_count":0,"quiren_tags":[]})");
  EXPECT_EQ(Json::parse(read_text(home.metadata_file())).size(), 1u) << "looking up creates no record";
}

TEST_F(LibraryCommands, ForgettingAnEntryDropsItFromRecentAndPinnedAndTheFile) {
  ok("record_file_open", {{"path", "/a.md"}});
  // This entry sits between two others and is both opened and pinned, so forgetting it has to
  // clear both lists and leave its neighbours alone.
  ok("record_file_open", {{"path", "/gone.md"}});
  ok("toggle_pin", {{"path", "/gone.md"}});
  ok("record_file_open", {{"path", "/c.md"}});
  EXPECT_EQ(ok("forget_library_entry", {{"path", "/gone.md"}}), "true");
  EXPECT_EQ(ok("forget_library_entry", {{"path", "/gone.md"}}), "false") << "a second time finds nothing";
  EXPECT_EQ(ok("forget_library_entry", {{"path", "/never.md"}}), "false");
  EXPECT_EQ(ok("get_pinned_files"), "[]");
  Json recent = Json::parse(ok("get_recent_files", {{"limit", 10u}}));
  ASSERT_EQ(recent.size(), 2u);
  // A set leaves the order of the two remaining entries open.
  std::set<std::string> left{recent[0]["path"].get<std::string>(), recent[1]["path"].get<std::string>()};
  EXPECT_EQ(left, (std::set<std::string>{"/a.md", "/c.md"}));
  Json stored = Json::parse(read_text(home.metadata_file()));
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_FALSE(stored.contains("/gone.md"));
  // The records after the removed one are still found by path.
  ok("record_file_open", {{"path", "/c.md"}});
  EXPECT_EQ(Json::parse(read_text(home.metadata_file()))["/c.md"]["open_count"], 2);
}

// One refused call. The arguments are raw JSON text, handed to call_text as they stand, and the
// message is compared in full.
struct Rejection {
  const char* command;
  const char* args;
  const char* message;
};

// WithParamInterface is used because the fixture already derives from ::testing::Test;
// TestWithParam would bring in a second copy of that base. Each row gets a core and library of its
// own.
class LibraryRejections : public LibraryCommands, public ::testing::WithParamInterface<Rejection> {};

TEST_P(LibraryRejections, BadArgumentsAreRejectedBeforeTheLibraryIsTouched) {
  // Creates the library file, so there is content to compare after the refusal. A pin is not an
  // open, so the recent list must still be empty at the end.
  ok("toggle_pin", {{"path", "/kept.md"}});
  std::string before = read_text(home.metadata_file());
  Reply r = table.call_text(GetParam().command, GetParam().args, *state);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), GetParam().message);
  EXPECT_EQ(read_text(home.metadata_file()), before);
  EXPECT_EQ(ok("get_recent_files", {{"limit", 10u}}), "[]");
  // Sidecars are stored in a .quiren folder beside their document, so a save_sidecar row that got
  // through would leave this one behind.
  EXPECT_FALSE(std::filesystem::exists("/docs/.quiren"));
}

// The messages name the argument and the command, then the reason. An absent top-level argument is
// a "missing required key", while a gap inside the sidecar object is a "missing field". For limit,
// -1 is an invalid value because it is an integer out of range, and 2.5 is an invalid type.
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryRejections,
    ::testing::Values(
        Rejection{"get_recent_files", R"({"limit":-1})",
                  "invalid args `limit` for command `get_recent_files`: invalid value: integer `-1`, expected u32"},
        Rejection{
            "get_recent_files", R"({"limit":2.5})",
            "invalid args `limit` for command `get_recent_files`: invalid type: floating point `2.5`, expected u32"},
        Rejection{
            "get_recent_files", "{}",
            "invalid args `limit` for command `get_recent_files`: command get_recent_files missing required key limit"},
        Rejection{
            "record_file_open", R"({"file":"/a.md"})",
            "invalid args `path` for command `record_file_open`: command record_file_open missing required key path"},
        Rejection{"toggle_pin", R"({"path":null})",
                  "invalid args `path` for command `toggle_pin`: invalid type: null, expected a string"},
        Rejection{"get_file_metadata", R"({"path":["/a"]})",
                  "invalid args `path` for command `get_file_metadata`: invalid type: sequence, expected a string"},
        Rejection{"save_sidecar", R"({"path":"/docs/a.md","sidecar":{"annotations":[]}})",
                  "invalid args `sidecar` for command `save_sidecar`: missing field `version`"},
        Rejection{"save_sidecar", R"({"path":"/docs/a.md","sidecar":{"version":1}})",
                  "invalid args `sidecar` for command `save_sidecar`: missing field `annotations`"},
        Rejection{
            "save_sidecar", R"({"path":"/docs/a.md"})",
            "invalid args `sidecar` for command `save_sidecar`: command save_sidecar missing required key sidecar"}));

TEST_F(LibraryCommands, ConcurrentCallsLoseNoChange) {
  // Each thread opens only its own path, so both counts must end at exactly 40. An update lost
  // between the threads would leave one of them lower.
  constexpr int kEach = 40;
  auto worker = [&](const std::string& path) {
    for (int i = 0; i < kEach; ++i) {
      EXPECT_TRUE(call("record_file_open", {{"path", path}}).ok());
      EXPECT_TRUE(call("get_file_metadata", {{"path", path}}).ok());
    }
  };
  std::thread a(worker, "/a.md"), b(worker, "/b.md");
  a.join();
  b.join();
  Json stored = Json::parse(read_text(home.metadata_file()));
  EXPECT_EQ(stored["/a.md"]["open_count"], kEach);
  EXPECT_EQ(stored["/b.md"]["open_count"], kEach);
}

TEST_F(LibraryCommands, DamagedLibraryFileIsKeptAsBak) {
  std::filesystem::create_directories(home.metadata_file().parent_path());
  // This is well-formed JSON, but pinned is a string where a boolean belongs. That one member is
  // enough for the file to count as damaged.
  const std::string damaged = R"({"/precious.md":{"open_count":3,"tags":["x"],"pinned":"yes"}})";
  quiren::testing::TempDir scratch;
  std::filesystem::copy_file(scratch.write("m", damaged), home.metadata_file());
  // The fixture's core started before the damaged file was put in place, so a new one has to load
  // it.
  restart();
  EXPECT_EQ(ok("get_pinned_files"), "[]");
  ::testing::internal::CaptureStderr();
  // Stderr is captured around this call alone: the first change after the start is what reports
  // the backup.
  ok("record_file_open", {{"path", "/new.md"}});
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("metadata.json.bak"), std::string::npos) << err;
  EXPECT_EQ(read_text(home.metadata_file().string() + ".bak"), damaged);
  EXPECT_TRUE(Json::parse(read_text(home.metadata_file())).contains("/new.md"));
}

TEST_F(LibraryCommands, PoisonedLibraryAnswersEveryLibraryCommandAlike) {
  ok("toggle_pin", {{"path", "/kept.md"}});
  const std::string before = read_text(home.metadata_file());
  // The exception leaves the callback while the library is locked, which poisons the lock. The
  // caller still receives the exception itself, and later library commands are refused.
  EXPECT_THROW(state->meta_store.with([](QuirenMetaStore&) -> int { throw std::runtime_error("crash"); }),
               std::runtime_error);
  const std::vector<std::pair<std::string, Json>> calls = {{"get_file_metadata", {{"path", "/kept.md"}}},
                                                           {"record_file_open", {{"path", "/kept.md"}}},
                                                           {"get_recent_files", {{"limit", 5u}}},
                                                           {"get_pinned_files", Json::object()},
                                                           {"toggle_pin", {{"path", "/kept.md"}}}};
  for (const auto& [name, args] : calls) {
    Reply r = call(name, args);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.message(), "poisoned lock: another task failed inside") << name;
  }
  // Had the refused toggle_pin taken effect, /kept.md would now be unpinned and the open would
  // have been counted.
  EXPECT_EQ(read_text(home.metadata_file()), before);
  // Sidecars share no lock and keep working.
  auto doc = home.write("docs/a.md", "x");
  EXPECT_EQ(ok("get_sidecar", {{"path", doc.string()}}), "null");
}

TEST_F(LibraryCommands, SidecarRoundTripThroughTheTable) {
  auto doc = home.write("docs/table.csv", "a,b\n1,2\n");
  std::string path = doc.string();
  EXPECT_EQ(ok("get_sidecar", {{"path", path}}), "null");

  // The input differs on purpose from what comes back: version 9 returns as 1, the unknown member
  // extra is dropped, scroll_position 0 becomes 0.0 and a null cover is added.
  Json sidecar = Json::parse(R"({"version":9,"view":{"scroll_position":0,"collapsed_keys":[],
      "column_widths":[100,65535],"sort_column":1,"sort_direction":"Asc","extra":true},"annotations":[]})");
  EXPECT_EQ(ok("save_sidecar", {{"path", path}, {"sidecar", sidecar}}), "null");
  EXPECT_EQ(ok("get_sidecar", {{"path", path}}),
            R"({"version":1,"view":{"scroll_position":0.0,"collapsed_keys":[],"column_widths":[100,65535],)"
            R"("sort_column":1,"sort_direction":"Asc"},"annotations":[],"cover":null})");
  // The suffix is added to the whole document name, extension included, and the stored JSON ends
  // without a newline.
  EXPECT_EQ(read_text(home / "docs" / ".quiren" / "table.csv.quiren.json").back(), '}');
  EXPECT_EQ(read_text(doc), "a,b\n1,2\n");

  // The root has no file name to derive a sidecar name from. Saving reports that as an error,
  // while reading just finds nothing.
  Reply bad = call("save_sidecar", {{"path", "/"}, {"sidecar", sidecar}});
  EXPECT_EQ(bad.message(), "Invalid source path");
  EXPECT_EQ(bad.wire(), "\"Invalid source path\"");
  EXPECT_EQ(ok("get_sidecar", {{"path", "/"}}), "null");
}

// The count and the pin can only reach the third run through the library file, as the runs share
// no core.
TEST_F(LibraryCommands, QuirenCmdKeepsTheLibraryBetweenRuns) {
  auto first = quiren::testing::run_cmd("record_file_open", R"({"path":"/docs/x.md"})");
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.out, "null\n");
  auto pin = quiren::testing::run_cmd("toggle_pin", R"({"path":"/docs/x.md"})");
  EXPECT_EQ(pin.out, "true\n");
  auto recent = quiren::testing::run_cmd("get_recent_files", R"({"limit":1})");
  ASSERT_EQ(recent.exit_code, 0) << recent.err;
  Json entries = Json::parse(recent.out);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["open_count"], 1);
  EXPECT_EQ(entries[0]["pinned"], true);
  auto rejected = quiren::testing::run_cmd("get_recent_files", R"({"limit":-1})");
  EXPECT_EQ(rejected.exit_code, 1);
}

}  // namespace
