/*
 * Checks how commands are looked up, how their arguments are decoded and how replies and errors
 * are worded. Most tests call a small table whose handlers echo the decoded argument, so the reply
 * shows what decoding produced. Others cover Guarded, which refuses further use after an abnormal
 * failure, and dispatch, which answers through a callback.
 */
#include "bridge/command_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "bridge/guarded.h"
#include "bridge/task_pool.h"
#include "commands/app_state.h"

using namespace quiren;

namespace {

CommandTable sample_table() {
  CommandTable t;
  t.add("get_recent_files", [](const Args& a, AppState&) -> Reply { return Json(a.u32("limit")); });
  t.add("open_file", [](const Args& a, AppState&) -> Reply { return Json(a.string("path")); });
  t.add("get_settings", [](const Args&, AppState&) -> Reply { return Json{{"ok", true}}; });
  t.add("export_html", [](const Args& a, AppState&) -> Reply {
    // A missing themeJson and an explicit null both have to come out as null here, as two of the
    // cases below check.
    auto theme = a.optional_string("themeJson");
    return theme ? Json(*theme) : Json(nullptr);
  });
  return t;
}

struct ArgCase {
  const char* command;
  const char* args;
  bool ok;
  const char* expected;  // reply JSON, or error message
};

class ArgumentDecoding : public ::testing::TestWithParam<ArgCase> {};

// Runs one case through call_text, which takes the arguments as raw text. The expected column
// holds the reply's JSON for a success and the error message for a failure, and is compared in
// full, so any change of wording shows up here.
TEST_P(ArgumentDecoding, RepliesOrRejectsWithExactWording) {
  AppState state;
  auto table = sample_table();
  const auto& c = GetParam();
  Reply r = table.call_text(c.command, std::string(c.args), state);
  EXPECT_EQ(r.ok(), c.ok);
  EXPECT_EQ(c.ok ? r.json() : r.message(), c.expected);
}

// The u32 cases sit on the limits: 4294967295 passes, while 4294967296 and -1 are an invalid value
// and 2.5 is an invalid type. Empty argument text behaves like an object without keys, and extra
// keys are ignored. Command names are case-sensitive. The last two cases pass the same broken
// JSON: a known command reports the JSON, an unknown one reports the name, so the name has to be
// checked first.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentDecoding,
    ::testing::Values(
        ArgCase{"get_recent_files", R"({"limit":20})", true, "20"},
        ArgCase{"get_recent_files", R"({"limit":4294967295})", true, "4294967295"},
        ArgCase{"get_recent_files", R"({"limit":-1})", false,
                "invalid args `limit` for command `get_recent_files`: invalid value: integer `-1`, expected u32"},
        ArgCase{
            "get_recent_files", R"({"limit":2.5})", false,
            "invalid args `limit` for command `get_recent_files`: invalid type: floating point `2.5`, expected u32"},
        ArgCase{
            "get_recent_files", R"({"limit":4294967296})", false,
            "invalid args `limit` for command `get_recent_files`: invalid value: integer `4294967296`, expected u32"},
        ArgCase{"open_file", "{}", false,
                "invalid args `path` for command `open_file`: command open_file missing required key path"},
        ArgCase{"open_file", "", false,
                "invalid args `path` for command `open_file`: command open_file missing required key path"},
        ArgCase{"open_file", R"({"path":7})", false,
                "invalid args `path` for command `open_file`: invalid type: integer `7`, expected a string"},
        ArgCase{"open_file", R"({"path":"/a b","extra":1})", true, "\"/a b\""},
        ArgCase{"get_settings", R"({"path":"/x"})", true, R"({"ok":true})"},
        ArgCase{"get_settings", "", true, R"({"ok":true})"}, ArgCase{"export_html", R"({"path":"/x"})", true, "null"},
        ArgCase{"export_html", R"({"path":"/x","themeJson":null})", true, "null"},
        ArgCase{"Get_Settings", "{}", false, "command Get_Settings not found"},
        ArgCase{"open_file", "{\"path\":", false, "invalid args for command open_file: not JSON"},
        ArgCase{"no_such_command", "{\"path\":", false, "command no_such_command not found"}));

TEST(Reply, EnvelopeCarriesTheValueOrTheMessageAsAJsonString) {
  EXPECT_EQ(Reply(Json{{"a", 1}}).envelope(), R"({"ok":true,"value":{"a":1}})");
  EXPECT_EQ(Reply::null().envelope(), R"({"ok":true,"value":null})");
  EXPECT_EQ(Reply::error("bad \"x\"\n").envelope(), R"({"ok":false,"error":"bad \"x\"\n"})");
  // Parses the envelope again, so this checks that the raw text lands as an array and not as a
  // quoted string.
  EXPECT_EQ(Json::parse(Reply(RawJson{"[1,2]"}).envelope())["value"], Json::array({1, 2}));
}

// The 7 here starts as a signed C++ int instead of parsed text; it must still be accepted as a
// u32, and -7 must still be refused.
TEST(ArgumentDecoding, IntegersBuiltInCodeDecodeLikeParsedOnes) {
  AppState state;
  auto table = sample_table();
  EXPECT_EQ(table.call("get_recent_files", Json{{"limit", 7}}, state).json(), "7");
  EXPECT_FALSE(table.call("get_recent_files", Json{{"limit", -7}}, state).ok());
}

// A CommandError is an ordinary error reply and leaves the guard usable. Any other exception may
// have left the value half changed, as v = 99 does here, so even a harmless read afterwards must
// fail.
TEST(Guarded, AbnormalFailurePoisonsForEveryLaterUser) {
  Guarded<int> g(1);
  EXPECT_THROW(g.with([](int&) -> int { throw CommandError("Failed to write config: disk full"); }), CommandError);
  EXPECT_FALSE(g.poisoned()) << "an error reply is not an abnormal failure";
  EXPECT_THROW(g.with([](int& v) -> int {
    v = 99;
    throw std::logic_error("bug");
  }),
               std::logic_error);
  EXPECT_TRUE(g.poisoned());
  try {
    g.with([](int& v) { return v; });
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "poisoned lock: another task failed inside");
  }
}

TEST(CommandTable, PoisonedLockReachesThePageAsOneMessage) {
  AppState state;
  // Both handlers capture the same guard, so the crash in "boom" is what "read" runs into.
  auto guarded = std::make_shared<Guarded<int>>(0);
  CommandTable t;
  t.add("boom", [guarded](const Args&, AppState&) -> Reply {
    return Json(guarded->with([](int&) -> int { throw std::runtime_error("crash"); }));
  });
  t.add("read", [guarded](const Args&, AppState&) -> Reply { return Json(guarded->with([](int& v) { return v; })); });
  // The runtime_error must come back as a failed reply; if it escaped call_text, the test would
  // end here.
  EXPECT_FALSE(t.call_text("boom", "", state).ok());
  Reply r = t.call_text("read", "", state);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), kPoisonedLock);
  EXPECT_EQ(r.wire(), "\"poisoned lock: another task failed inside\"");
}

TEST(CommandTable, DispatchRunsOnPoolAndAnswersEveryCall) {
  AppState state;
  auto table = sample_table();
  TaskPool pool(4);
  std::atomic<int> answered{0};
  std::promise<void> all;
  constexpr int kCalls = 50;
  for (int i = 0; i < kCalls; ++i) {
    // Callbacks may run on several pool threads at once, so the counter is atomic, and only the
    // call that brings it to kCalls sets the promise. i is captured by value because each callback
    // must compare with its own number.
    table.dispatch("get_recent_files", Json{{"limit", i}}, state, pool, [&, i](Reply r) {
      EXPECT_TRUE(r.ok());
      EXPECT_EQ(r.json(), std::to_string(i));
      if (++answered == kCalls) all.set_value();
    });
  }
  // The time limit turns a lost answer into a failure instead of a hang.
  EXPECT_EQ(all.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  Reply unknown = Reply::null();
  table.dispatch("nope", Json(), state, pool, [&](Reply r) { unknown = r; });
  // Read without waiting, so an unknown command has to be answered before dispatch returns.
  EXPECT_EQ(unknown.message(), "command nope not found");
}

}  // namespace
