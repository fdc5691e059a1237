#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

// Records the error message on failure and returns a null value, so the text of a failed reply is
// never parsed.
Json ok(const Reply& r) {
  EXPECT_TRUE(r.ok()) << r.message();
  return r.ok() ? Json::parse(r.json()) : Json();
}

// The page's reading of a window: each line's text, closing lines of open empty blocks as "+".
std::string texts(const Json& window) {
  std::string out;
  for (const Json& line : window["lines"]) {
    if (!out.empty()) out += "|";
    // The presence of "part" is what marks such a closing line, so its text is not read.
    out += line.contains("part") ? "+" : line["text"].get<std::string>();
  }
  return out;
}

}  // namespace

TEST(JsonWindowCommands, WindowsAtBothEndsInEitherOrder) {
  quiren::testing::FreshCore core;
  TempDir dir;
  // The string under "s" holds brackets and an escaped line break; neither may be taken for
  // structure or start a new line.
  std::string text = R"({"zeta": {"s": "}]\n[{"}, "items": [)";
  for (int i = 0; i < 3000; ++i) text += (i ? "," : "") + std::string(R"({"n":)") + std::to_string(i) + "}";
  text += R"(], "alpha": 1})";
  const std::string path = dir.write("big.json", text).string();
  auto lines = [&](const char* order, std::uint32_t start, std::uint32_t count, bool all = true) {
    return ok(core.call("json_lines",
                        {{"path", path}, {"order", order}, {"start", start}, {"count", count}, {"expand_all", all}}));
  };

  Json open = ok(core.call("json_open", {{"path", path}, {"order", "file"}}));
  // The root's two lines, "zeta"'s three, "items"' two, three an element, and "alpha".
  const std::uint32_t count = 2 + 3 + 2 + 3000 * 3 + 1;
  EXPECT_EQ(open["line_count"], count);
  EXPECT_EQ(open["size_bytes"], text.size());
  // The three levels are the root object, the "items" array and an element.
  EXPECT_EQ(open["depth"], 3);
  EXPECT_EQ(
      open["keys"].dump(),
      R"([{"id":"zeta","label":"zeta","badge":"{1}","line":1},{"id":"items","label":"items","badge":"[3000]","line":4},)"
      R"({"id":"alpha","label":"alpha","badge":"number","line":)" +
          std::to_string(count - 2) + "}]");

  // Windows at the start and the end in both orders. Sorting puts "alpha" first and "zeta" last,
  // so "zeta" opens at count - 4. A request running past the end is cut short, and one that starts
  // at count is empty.
  struct Case {
    const char* order;
    std::uint32_t start;
    std::uint32_t count;
    std::string expected;
  } cases[] = {
      {"file", 0, 5, R"({|"zeta": {|"s": "}]\n[{"|}|"items": [)"},
      {"sorted", 0, 3, R"({|"alpha": 1|"items": [)"},
      {"file", count - 5, 10, R"("n": 2999|}|]|"alpha": 1|})"},
      {"sorted", count - 4, 10, R"("zeta": {|"s": "}]\n[{"|}|})"},
      {"sorted", count, 10, ""},
  };
  for (const auto& c : cases) {
    Json window = lines(c.order, c.start, c.count);
    EXPECT_EQ(texts(window), c.expected) << c.order << " " << c.start;
    EXPECT_EQ(window["total"], count);
  }

  // A block's opening line knows its closing line, its size and whether it is shown open.
  Json items = lines("file", 4, 1)["lines"][0];
  EXPECT_EQ(items["kind"], "array");
  EXPECT_EQ(items["close"], count - 3);
  EXPECT_EQ(items["count"], 3000);
  EXPECT_EQ(items["key"], "items");
  Json element = lines("file", 5, 2)["lines"];
  // An array element's key is its index as text, and it sits on the element's opening line.
  EXPECT_EQ(element[0]["key"], "0");
  EXPECT_EQ(element[1]["value"], "0");
  Json closing = lines("file", count - 3, 1)["lines"][0];
  EXPECT_EQ(closing["kind"], "close");
  EXPECT_EQ(closing["array"], true);
}

TEST(JsonWindowCommands, FoldingLocateSearchAndPaths) {
  quiren::testing::FreshCore core;
  TempDir dir;
  // Sorted lines: 0 {  1 "a": [  2 {  3 "deep": {  4 "x": "needle"  5 }  6 }  7 ]  8 "b": {}  9 }
  const std::string path = dir.write("f.json", R"({"b":{},"a":[{"deep":{"x":"needle"}}]})").string();
  // Each choice is a pair of line number and open flag that overrides the default folding for that
  // block.
  auto window = [&](Json choices) {
    return ok(core.call("json_lines", {{"path", path}, {"start", 0}, {"count", 50}, {"choices", choices}}));
  };
  // By default the two outer levels are open: "a"'s element (depth 2) shows its summary only.
  EXPECT_EQ(texts(window(Json::array())), R"({|"a": [|{|]|"b": {}|+|})");
  EXPECT_EQ(texts(window(Json::parse("[[2,true],[8,false]]"))), R"({|"a": [|{|"deep": {|}|]|"b": {}|})");
  EXPECT_EQ(texts(window(Json::parse("[[0,false]]"))), "{");

  Json found = ok(core.call("json_search", {{"path", path}, {"query", "NEEDLE"}}));
  EXPECT_EQ(found["matches"].dump(), R"([{"line":4,"start":6,"end":12}])");
  EXPECT_EQ(ok(core.call("json_search", {{"path", path}, {"query", "NEEDLE"}, {"case_sensitive", true}}))["matches"],
            Json::array());

  Json where = ok(core.call("json_locate", {{"path", path}, {"line", 4}}));
  EXPECT_EQ(where["blocks"].dump(), "[0,1,2,3]");
  EXPECT_EQ(where["at"], 4);

  Json node = ok(core.call("json_node", {{"path", path}, {"line", 3}}));
  // Object keys are strings and array positions are numbers, so json_find_path can take the same
  // form back.
  EXPECT_EQ(node["segments"].dump(), R"(["a",0,"deep"])");
  EXPECT_EQ(node["value"], "{\n  \"x\": \"needle\"\n}");
  EXPECT_EQ(
      ok(core.call("json_find_path", {{"path", path}, {"segments", Json::parse(R"(["a",0,"deep","x"])")}}))["line"], 4);
  // "a" has one element, so index 1 leads nowhere. That is a successful reply with line -1, not an
  // error.
  EXPECT_EQ(ok(core.call("json_find_path", {{"path", path}, {"segments", Json::parse(R"(["a",1])")}}))["line"], -1);

  EXPECT_EQ(core.call("json_node", {{"path", path}, {"line", 10}}).message(), "line 10 does not exist");
  EXPECT_FALSE(core.call("json_lines", {{"path", path}, {"order", "random"}, {"start", 0}, {"count", 1}}).ok());
}

TEST(JsonWindowCommands, ErrorsAreOpenFilesAndAChangedFileIsLaidOutAgain) {
  quiren::testing::FreshCore core;
  TempDir dir;
  const char* bad[] = {"{\"a\": [1, 2,]}", "", "{\"k\": tru}"};
  for (const char* text : bad) {
    const std::string path = dir.write("bad.json", text).string();
    const std::string expected = core.call("open_file", {{"path", path}}).message();
    ASSERT_FALSE(expected.empty());
    for (const char* order : {"sorted", "file"})
      EXPECT_EQ(core.call("json_open", {{"path", path}, {"order", order}}).message(), expected) << text;
  }
  EXPECT_EQ(core.call("json_open", {{"path", (dir.path() / "gone.json").string()}}).message(),
            core.call("open_file", {{"path", (dir.path() / "gone.json").string()}}).message());

  const std::string path = dir.write("live.json", "[1]").string();
  EXPECT_EQ(ok(core.call("json_open", {{"path", path}}))["line_count"], 3);
  dir.write("live.json", "[1, 2, 3]");
  EXPECT_EQ(ok(core.call("json_open", {{"path", path}}))["line_count"], 5);

  // A file written over in place with its size and time kept looks unchanged; its layout keeps
  // reading the text it was made from (a mapping of the file would read the new bytes, and
  // fault on the pages of a file cut short).
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  dir.write("live.json", "[7, 8, 9]");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  Json window = ok(core.call("json_lines", {{"path", path}, {"start", 0}, {"count", 10}}));
  EXPECT_EQ(texts(window), "[|1|2|3|]");
}

TEST(JsonWindowCommands, OpenFileHandsBigJsonToTheWindowOnlyWhenAsked) {
  quiren::testing::FreshCore core;
  TempDir dir;
  const std::string small = dir.write("small.json", R"({"b":1,"a":[true]})").string();
  std::string text = "[";
  for (int i = 0; i < 200000; ++i) text += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
  text += "]";
  // The windowed checks need a file that counts as big, so the test stops here if the text is not
  // above 2 MiB (2097152 bytes).
  ASSERT_GT(text.size(), 2u << 20);
  const std::string big = dir.write("big.json", text).string();

  // A small file, or a caller that does not ask, gets the whole text as always.
  EXPECT_EQ(core.call("open_file", {{"path", small}, {"json_window", true}}).json(),
            core.call("open_file", {{"path", small}}).json());
  Json whole = ok(core.call("open_file", {{"path", big}}));
  // The file has no whitespace, so the line breaks and indents show that raw is the formatted
  // text.
  EXPECT_EQ(whole["data"]["raw"].get<std::string>().substr(0, 15), "[\n  {\n    \"id\":");

  Json windowed = ok(core.call("open_file", {{"path", big}, {"json_window", true}}));
  EXPECT_EQ(windowed["format"], "Json");
  ASSERT_EQ(windowed["data"]["windowed"], true);
  // With the window in use the text itself is not sent, only its measurements. The line count is
  // two for the outer brackets and three for each element, 600002 in all.
  EXPECT_EQ(windowed["data"]["raw"].get<std::string>().size(), 0u);
  EXPECT_EQ(windowed["data"]["line_count"], 2 + 3 * 200000);
  EXPECT_EQ(windowed["data"]["size_bytes"], text.size());
  EXPECT_EQ(windowed["data"]["depth"], whole["data"]["depth"]);

  // A broken big file fails to open with the parser's message.
  text.back() = ',';
  const std::string broken = dir.write("broken.json", text).string();
  // The final bracket was replaced by a comma, so the error shows only at the very end of the
  // text. Asking for the window must still report it on opening.
  EXPECT_EQ(core.call("open_file", {{"path", broken}, {"json_window", true}}).message(),
            core.call("open_file", {{"path", broken}}).message());
}

// open_file writes a whole JSON document straight into its reply, read into memory of its own;
// the reply and every failure are those of the parser and of reading any other document.
TEST(JsonWindowCommands, OpenFileWritesWholeJsonLikeTheParser) {
  quiren::testing::FreshCore core;
  TempDir dir;
  std::string big = R"({"z": "last \"one\"", "list": [)";
  for (int i = 0; i < 100000; ++i) big += (i ? "," : "") + std::string(R"({"b":1.50,"a":"x\ty"})");
  big += "]}";
  const struct Case {
    const char* name;
    std::string text;
    std::string reply;  // the whole reply, or an error message
  } cases[] = {
      {"small.json", R"({"b":"\u00e9\n","a":[1e2,-0]})",
       R"({"format":"Json","data":{"raw":"{\n  \"a\": [\n    100.0,\n    -0.0\n  ],\n  \"b\": \"é\\n\"\n}",)"
       R"("size_bytes":29,"depth":2}})"},
      {"empty.json", "", "parse error: Invalid JSON: EOF while parsing a value at line 1 column 0"},
      {"broken.json", "{\"a\":\n[1,]}", "parse error: Invalid JSON: trailing comma at line 2 column 4"},
      {"latin1.json", "\"caf\xE9\"", "encoding error: invalid utf-8 sequence of 1 bytes from index 4"},
  };
  for (const auto& c : cases) {
    Reply r = core.call("open_file", {{"path", dir.write(c.name, c.text).string()}});
    EXPECT_EQ(r.ok() ? std::string(r.json()) : r.message(), c.reply) << c.name;
  }
  const std::string big_path = dir.write("big.json", big).string();
  Reply r = core.call("open_file", {{"path", big_path}});
  ASSERT_TRUE(r.ok()) << r.message();
  Json whole = Json::parse(r.json());
  const std::string head = "{\n  \"list\": [\n    {\n      \"a\": \"x\\ty\",\n      \"b\": 1.5\n    },\n";
  EXPECT_EQ(whole["data"]["raw"].get<std::string>().substr(0, head.size()), head);
  EXPECT_EQ(whole["data"]["size_bytes"], big.size());

  EXPECT_EQ(core.call("open_file", {{"path", (dir / "gone.json").string()}}).message(),
            "Failed to read file: No such file or directory (os error 2)");
  std::filesystem::create_directory(dir / "folder.json");
  EXPECT_EQ(core.call("open_file", {{"path", (dir / "folder.json").string()}}).message(),
            "Failed to read file: Is a directory (os error 21)");
  // A device or a named pipe is refused at once by the whole reply and by the layout alike (a
  // pipe nobody writes to would otherwise hold the call).
  std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  for (const char* name : {"zero.json", "pipe.json"}) {
    for (const char* command : {"open_file", "json_open"}) {
      EXPECT_EQ(core.call(command, {{"path", (dir / name).string()}}).message(),
                "Failed to read file: Not a regular file (a pipe, device or socket)")
          << command << " " << name;
    }
  }
}
