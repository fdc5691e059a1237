#include "shell/common/event_log.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quiren;
using nlohmann::json;

namespace {

json since(const EventLog& log, std::optional<std::uint64_t> after) {
  return json::parse(log.since(after));
}

TEST(EventLog, APollerGetsEachEventOnceInOrderFromWhereItStarted) {
  EventLog log(100);
  // Starting to poll: no history, just where to start.
  EXPECT_EQ(since(log, std::nullopt), json::parse(R"({"next":0,"missed":false,"events":[]})"));
  log.append("file_event", R"({"kind":"Created","path":"/w/a.md"})");
  json start = since(log, std::nullopt);
  EXPECT_EQ(start["next"], 1);
  EXPECT_TRUE(start["events"].empty());

  // Each event's number (the stream's id for it) is one more than the last one's.
  EXPECT_EQ(log.append("file_event", R"({"kind":"Changed","path":"/w/a.md"})"), 2u);
  EXPECT_EQ(log.append("search_matches", R"({"id":3,"matches":[]})"), 3u);
  json got = since(log, start["next"].get<std::uint64_t>());
  EXPECT_EQ(got, json::parse(R"({"next":3,"missed":false,"events":[
      {"event":"file_event","data":{"kind":"Changed","path":"/w/a.md"}},
      {"event":"search_matches","data":{"id":3,"matches":[]}}]})"));
  // Asking again with the new number: nothing new, nothing repeated.
  EXPECT_EQ(since(log, 3), json::parse(R"({"next":3,"missed":false,"events":[]})"));
  // From the very start: everything still kept.
  EXPECT_EQ(since(log, 0)["events"].size(), 3u);
}

TEST(EventLog, SaysSoWhenThePollerFellBehindOrCameWithAForeignNumber) {
  EventLog log(2);
  for (int i = 1; i <= 5; i++) log.append("e", std::to_string(i));
  struct Case {
    std::uint64_t after;
    bool missed;
    json data;
  };
  const Case cases[] = {
      {5, false, json::array()}, {4, false, {5}},
      {3, false, {4, 5}},                                   // just in time: 4 and 5 are the two kept
      {2, true, {4, 5}},                                    // 3 is forgotten
      {0, true, {4, 5}},         {9, true, json::array()},  // a number this server never gave (an earlier launch's)
  };
  for (const auto& c : cases) {
    json got = since(log, c.after);
    EXPECT_EQ(got["next"], 5) << c.after;
    EXPECT_EQ(got["missed"], c.missed) << c.after;
    json data = json::array();
    for (const auto& e : got["events"]) data.push_back(e["data"]);
    EXPECT_EQ(data, c.data) << c.after;
  }
}

TEST(EventLog, EventNamesAreEscaped) {
  EventLog log;
  log.append("a\"b", "null");
  EXPECT_EQ(since(log, 0)["events"][0]["event"], "a\"b");
}

}  // namespace
