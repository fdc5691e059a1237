#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "documents/workspace_search.h"
#include "support/test_support.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

// A small workspace: documents in folders, one of them large, one Latin-1, one hidden, one
// of a format the tree does not show, and links leading inside and outside.
struct Workspace {
  TempDir root;
  TempDir outside;
  Workspace() {
    root.write("notes/night-bus.md", "# Night bus\n\nThe night bus leaves at ten.\nNIGHT falls.\n");
    root.write("notes/day.txt", "Nothing at night here? Night.\r\nsecond line\n");
    root.write("data/table.csv", "name,when\nbus,night\n");
    root.write("big.txt", std::string(64 * 1024, 'x') + "\nnight\n");
    root.write("latin.txt", "night caf\xE9\n");
    root.write(".hidden/secret.md", "night\n");
    root.write("photo.jpeg", "night\n");
    outside.write("elsewhere.md", "night outside\n");
    std::filesystem::create_symlink(outside / "elsewhere.md", root / "link-out.md");
    std::filesystem::create_symlink(root / "notes/day.txt", root / "link-in.txt");
    std::filesystem::create_directory_symlink(outside.path(), root / "linked-folder");
  }
};

Json search(quiren::testing::FreshCore& core, const Json& args) {
  Reply r = core.call("search_workspace", args);
  EXPECT_TRUE(r.ok()) << r.message();
  return r.ok() ? Json::parse(r.json()) : Json();
}

std::vector<std::string> hits(const Json& result) {
  std::vector<std::string> out;
  for (const auto& m : result["matches"])
    out.push_back(m["relative_path"].get<std::string>() + ":" + std::to_string(m["line"].get<int>()));
  return out;
}

TEST(SearchWorkspace, FindsLinesAcrossTheWorkspaceTable) {
  quiren::testing::FreshCore core;
  Workspace ws;
  const std::string root = ws.root.path().string();
  struct Case {
    const char* what;
    Json args;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"literal, folded case, one entry per line, tree order (folders first)",
       {{"query", "night"}, {"roots", {root}}},
       {"data/table.csv:2", "notes/day.txt:1", "notes/night-bus.md:1", "notes/night-bus.md:3", "notes/night-bus.md:4",
        "big.txt:2", "link-in.txt:1"}},
      {"case sensitive",
       {{"query", "Night"}, {"roots", {root}}, {"case_sensitive", true}},
       {"notes/day.txt:1", "notes/night-bus.md:1", "link-in.txt:1"}},
      {"limit keeps the first in tree order",
       {{"query", "night"}, {"roots", {root}}, {"limit", 3}},
       {"data/table.csv:2", "notes/day.txt:1", "notes/night-bus.md:1"}},
      {"a literal, not a pattern", {{"query", "ten."}, {"roots", {root}}}, {"notes/night-bus.md:3"}},
      {"nothing", {{"query", "zebra"}, {"roots", {root}}}, {}},
  };
  for (const auto& c : cases) {
    Json result = search(core, c.args);
    EXPECT_EQ(hits(result), c.expected) << c.what;
  }
}

TEST(SearchWorkspace, ReportsWhatItSkippedAndNeverLeavesTheWorkspace) {
  quiren::testing::FreshCore core;
  Workspace ws;
  Json result = search(core, {{"query", "night"}, {"roots", {ws.root.path().string()}}});
  // Not UTF-8: skipped and said so; a link out of the workspace: not read.
  EXPECT_EQ(result["skipped_invalid"], Json::array({"latin.txt"}));
  EXPECT_EQ(result["skipped_unreadable"], Json::array({"link-out.md"}));
  EXPECT_FALSE(result["truncated"].get<bool>());
  for (const auto& m : result["matches"]) {
    std::string rel = m["relative_path"];
    EXPECT_EQ(rel.find("linked-folder"), std::string::npos);
    EXPECT_EQ(rel.find(".hidden"), std::string::npos);
    EXPECT_EQ(rel.find("photo"), std::string::npos);
  }
  // The line comes without its line end, with the match's place in it.
  const Json& day = result["matches"][1];
  EXPECT_EQ(day["text"], "Nothing at night here? Night.");
  EXPECT_EQ(day["start"], 11);
  EXPECT_EQ(day["end"], 16);
  EXPECT_EQ(day["path"], (ws.root / "notes/day.txt").string());
}

TEST(SearchWorkspace, SkipsFilesOverTheSizeLimit) {
  quiren::testing::FreshCore core;
  TempDir root;
  root.write("small.txt", "needle\n");
  // 17 MiB: over the limit of 16 MiB.
  root.write("huge.txt", std::string(17u << 20, 'a') + "needle\n");
  Json result = search(core, {{"query", "needle"}, {"roots", {root.path().string()}}});
  EXPECT_EQ(hits(result), std::vector<std::string>{"small.txt:1"});
  EXPECT_EQ(result["skipped_large"], Json::array({"huge.txt"}));
  EXPECT_EQ(result["size_limit"], 16u << 20);
}

TEST(SearchWorkspace, CutsLongLinesAroundTheMatchCountingUtf16) {
  quiren::testing::FreshCore core;
  TempDir root;
  // "é" is one UTF-16 unit, "😀" two; the range must land on "needle" in the page's terms.
  std::string line = "é😀 " + std::string(1000, 'b') + "needle" + std::string(1000, 'c');
  root.write("long.txt", line + "\n");
  root.write("short.txt", "é😀 needle\n");
  Json result = search(core, {{"query", "needle"}, {"roots", {root.path().string()}}});
  ASSERT_EQ(result["matches"].size(), 2u);
  for (const auto& m : result["matches"]) {
    std::string text = m["text"];
    EXPECT_LT(text.size(), 400u);
    // Re-count in UTF-16 units from the text itself.
    std::size_t units = 0, start_byte = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if ((c & 0xC0) == 0x80) continue;
      if (units == m["start"].get<std::size_t>()) start_byte = i;
      units += c >= 0xF0 ? 2 : 1;
    }
    ASSERT_NE(start_byte, std::string::npos);
    EXPECT_EQ(text.substr(start_byte, 6), "needle");
    EXPECT_EQ(m["end"].get<int>() - m["start"].get<int>(), 6);
  }
}

TEST(SearchWorkspace, DefaultsToTheConfiguredFoldersAndTheirFormats) {
  quiren::testing::FreshCore core;
  Workspace ws;
  Json config = Json::parse(core.call("get_settings").json());
  config["directories"] = Json::array({{{"path", ws.root.path().string()}, {"enabled_formats", {"markdown"}}}});
  ASSERT_TRUE(core.call("update_settings", {{"newConfig", config}}).ok());
  Json result = search(core, {{"query", "night"}});
  EXPECT_EQ(hits(result),
            (std::vector<std::string>{"notes/night-bus.md:1", "notes/night-bus.md:3", "notes/night-bus.md:4"}));
}

TEST(SearchWorkspace, BadArgumentsAndTheCommandLine) {
  quiren::testing::FreshCore core;
  EXPECT_EQ(core.call("search_workspace", {{"roots", Json::array()}}).message(),
            "invalid args `query` for command `search_workspace`: command search_workspace missing required key query");
  EXPECT_FALSE(core.call("search_workspace", {{"query", "x"}, {"roots", "not a list"}}).ok());
  EXPECT_FALSE(core.call("search_workspace", {{"query", "x"}, {"limit", -1}}).ok());
  // An empty query finds nothing rather than every line.
  EXPECT_EQ(search(core, {{"query", ""}, {"roots", Json::array({"/"})}})["matches"].size(), 0u);

  TempDir root;
  root.write("a.md", "alpha\nbeta alpha\n");
  Json args = {{"query", "alpha"}, {"roots", {root.path().string()}}};
  auto cmd = quiren::testing::run_cmd("search_workspace", args.dump());
  ASSERT_EQ(cmd.exit_code, 0) << cmd.err;
  Json printed = Json::parse(cmd.out);
  EXPECT_EQ(hits(printed), (std::vector<std::string>{"a.md:1", "a.md:2"}));
  EXPECT_EQ(printed["matches"][1]["text"], "beta alpha");
}

TEST(SearchWorkspace, StreamsMatchesAndStopsWhenANewSearchStarts) {
  quiren::testing::FreshCore core;
  struct Sink : EventSink {
    std::vector<Json> seen;
    std::mutex m;
    void emit(const std::string& name, const Json& payload) override {
      std::lock_guard lock(m);
      if (name == "search_matches") seen.push_back(payload);
    }
  } sink;
  core.state->events = &sink;
  TempDir root;
  root.write("a.md", "alpha\n");
  root.write("b.md", "alpha\n");
  Json result = search(core, {{"query", "alpha"}, {"roots", {root.path().string()}}, {"id", 7}});
  EXPECT_EQ(result["matches"].size(), 2u);
  ASSERT_EQ(sink.seen.size(), 2u);
  EXPECT_EQ(sink.seen[0]["id"], 7);
  EXPECT_EQ(sink.seen[0]["query"], "alpha");
  EXPECT_EQ(sink.seen[0]["matches"].size(), 1u);
  core.state->events = nullptr;
}

TEST(SearchWorkspace, ACancelledSearchReturnsNothing) {
  TempDir root;
  root.write("a.md", "alpha\n");
  FormatRegistry registry;
  SearchRequest request;
  request.query = "alpha";
  request.roots = {root.path().string()};
  std::atomic<int> polls{0};  // polled by every searching thread
  SearchResult result = search_workspace(
      registry, request, [](const std::string&) { return default_config().defaults.enabled_formats; },
      [](const std::vector<SearchMatch>&) { FAIL() << "no file may be reported after cancelling"; },
      [&] { return ++polls > 1; });
  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(result.matches.empty());
  // Not cancelled: the same request finds the line.
  result = search_workspace(
      registry, request, [](const std::string&) { return default_config().defaults.enabled_formats; },
      [](const std::vector<SearchMatch>&) {}, [] { return false; });
  EXPECT_EQ(result.matches.size(), 1u);
}

}  // namespace

// The result is written straight into the reply; it must be the same text the JSON library
// gives for it, quotes, control characters and all.
TEST(SearchWorkspace, WritesTheSameJsonAsTheLibrary) {
  SearchResult r;
  r.matches.push_back({"/w/a \"b\".md", "a \"b\".md", 3, "tab\there \\ \x01 ünïcode 😀", 4, 9});
  r.matches.push_back({"/w/c.txt", "c.txt", 4000000000u, "", 0, 0});
  r.files_searched = 2;
  r.skipped_large = {"big.txt"};
  r.skipped_invalid = {"latin \"1\".txt", "x"};
  r.truncated = true;
  std::string out = "{";
  append_search_result_fields(out, r);
  out.push_back('}');
  EXPECT_EQ(out, Json(r).dump());
  SearchResult empty;
  out = "{";
  append_search_result_fields(out, empty);
  out.push_back('}');
  EXPECT_EQ(out, Json(empty).dump());
}

// Large files are read a piece at a time: line numbers run on across pieces, a line longer
// than a piece is whole, and a fault in the last piece still marks the whole file as skipped.
TEST(SearchWorkspace, LargeFilesKeepTheirLineNumbersAcrossPieces) {
  quiren::testing::FreshCore core;
  TempDir root;
  std::string text;
  for (int i = 1; i <= 300000; ++i) text += (i == 250000 ? "the needle here" : "line " + std::to_string(i)) + "\n";
  text += std::string(3u << 20, 'y') + " needle at the end of a very long line\n";
  text += "last needle";  // no line end
  root.write("big.txt", text);
  std::string bad = text;
  bad += "\n\xFF";
  root.write("bad.txt", bad);
  Json result = search(core, {{"query", "needle"}, {"roots", {root.path().string()}}});
  EXPECT_EQ(hits(result), (std::vector<std::string>{"big.txt:250000", "big.txt:300001", "big.txt:300002"}));
  EXPECT_EQ(result["matches"][0]["text"], "the needle here");
  EXPECT_EQ(result["matches"][2]["text"], "last needle");
  EXPECT_EQ(result["skipped_invalid"], Json::array({"bad.txt"}));
}

namespace {

SearchFound find(const std::string& root, const std::string& query, std::uint32_t limit) {
  FormatRegistry registry;
  SearchRequest request;
  request.query = query;
  request.roots = {root};
  request.limit = limit;
  return find_in_workspace(
      registry, request, [](const std::string&) { return default_config().defaults.enabled_formats; },
      [](const FileMatches&) {}, [] { return false; });
}

}  // namespace

// The command writes its result from the compact form, each file's path members escaped once
// for all its lines: it must be the text the library gives for the same matches, whichever
// file the limit cuts in.
TEST(SearchWorkspace, TheCompactFormWritesWhatTheLibraryWrites) {
  TempDir root;
  root.write("a \"quoted\"\\name.md", "needle\ttab\n\"needle\" in quotes\n");
  root.write("sub/\xC3\xA9t\xC3\xA9.txt", "x needle \x01 y\r\nno\n\xF0\x9F\x98\x80 needle\n");
  root.write("z.txt", std::string(500, 'w') + "needle" + std::string(500, 'v') + "\n");
  struct Case {
    std::uint32_t limit;
    std::size_t matches;
    bool truncated;
  };
  // Five matching lines in all; the limit cuts within a file, at a file's end, or not at all.
  const Case cases[] = {{1, 1, true}, {2, 2, true}, {4, 4, true}, {5, 5, false}, {100, 5, false}};
  for (const auto& c : cases) {
    SearchFound found = find(root.path().string(), "needle", c.limit);
    std::string compact = "{";
    append_search_found_fields(compact, found);
    compact.push_back('}');
    SearchResult result = to_search_result(std::move(found));
    EXPECT_EQ(result.matches.size(), c.matches) << c.limit;
    EXPECT_EQ(result.truncated, c.truncated) << c.limit;
    EXPECT_EQ(compact, Json(result).dump()) << c.limit;
  }
}

// A result of thousands of lines is sized first and then written on several threads, each
// share of the files straight into its place: the text must still be the library's, escapes,
// characters beyond ASCII and commas between the shares included.
TEST(SearchWorkspace, ALargeResultWritesWhatTheLibraryWrites) {
  TempDir root;
  std::string lines;
  for (int i = 0; i < 3000; ++i)
    lines += "needle\t\"" + std::to_string(i) + "\" back\\slash \x01\x1f \xC3\xBC \xF0\x9F\x98\x80\n";
  for (int f = 0; f < 4; ++f) root.write("f" + std::to_string(f) + " \"q\"\\.md", lines);
  root.write("sub/plain.txt", "needle\n");
  root.write("z.txt", std::string(500, 'w') + "needle\b\f" + std::string(500, 'v') + "\n");
  SearchFound found = find(root.path().string(), "needle", 100000);
  std::string compact = "{";
  append_search_found_fields(compact, found, 1);
  compact.push_back('}');
  SearchResult result = to_search_result(std::move(found));
  ASSERT_EQ(result.matches.size(), 4u * 3000 + 2);
  EXPECT_EQ(compact, Json(result).dump());
}

// Each folder's files are opened relative to the folder's descriptor while the process may
// keep that many open; the folders past that budget are searched by full path, with the same
// result.
TEST(SearchWorkspace, FindsTheSameWhenFewDescriptorsMayBeKept) {
  TempDir root;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string folder = "f" + std::to_string(100 + i);
    root.write(folder + "/a.md", "one\nneedle " + std::to_string(i) + "\n");
    expected.push_back(folder + "/a.md:2");
  }
  root.write("top.md", "needle\n");
  expected.push_back("top.md:1");
  std::filesystem::create_symlink(root / "f100/a.md", root / "f139/link.md");
  expected.insert(expected.end() - 1, "f139/link.md:2");
  auto lines = [](const SearchFound& found) {
    std::vector<std::string> out;
    for (const auto& f : found.files)
      for (const auto& h : f.hits) out.push_back(std::string(f.relative_path) + ":" + std::to_string(h.line));
    return out;
  };
  EXPECT_EQ(lines(find(root.path().string(), "needle", 1000)), expected);

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = 64;  // a budget of 16 folders
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  SearchFound found = find(root.path().string(), "needle", 1000);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(lines(found), expected);
  EXPECT_TRUE(found.skipped_unreadable.empty());
}

// The walk hands files over while it goes on and stops once the limit is met: whichever
// limit, the result is the first matches of the whole tree in tree order, and says whether
// there were more.
TEST(SearchWorkspace, ALimitKeepsTheTreeOrderWhileTheWalkGoesOn) {
  TempDir root;
  for (int f = 0; f < 30; ++f)
    for (int n = 0; n < 20; ++n)
      root.write("d" + std::to_string(10 + f) + "/sub/n" + std::to_string(10 + n) + ".md",
                 "x\nneedle\n" + std::string(n % 3 == 0 ? "needle again\n" : ""));
  root.write("last.txt", "needle\n");
  auto lines = [](const SearchFound& found) {
    std::vector<std::string> out;
    for (const auto& f : found.files)
      for (const auto& h : f.hits) out.push_back(std::string(f.relative_path) + ":" + std::to_string(h.line));
    return out;
  };
  const std::vector<std::string> all = lines(find(root.path().string(), "needle", 100000));
  ASSERT_EQ(all.size(), 30u * (20 + 7) + 1);
  EXPECT_EQ(all.front(), "d10/sub/n10.md:2");
  EXPECT_EQ(all.back(), "last.txt:1");
  for (std::uint32_t limit : {1u, 2u, 26u, 27u, 28u, 400u, 810u, 811u, 812u}) {
    SearchFound found = find(root.path().string(), "needle", limit);
    const std::vector<std::string> expected(all.begin(), all.begin() + std::min<std::size_t>(limit, all.size()));
    EXPECT_EQ(lines(found), expected) << limit;
    EXPECT_EQ(found.truncated, limit < all.size()) << limit;
  }
}

// Any thread lists any folder and searches any file; the result is put back in tree order
// (each folder's subfolders, then its own files; one workspace folder after the other), and a
// limit cuts that order wherever it falls, deep in a subfolder or between workspace folders.
TEST(SearchWorkspace, TheTreeOrderHoldsAcrossDepthsAndWorkspaceFolders) {
  TempDir first;
  TempDir second;
  std::vector<std::string> expected;  // "path:line", in tree order
  auto fill = [&](auto& self, TempDir& root, const std::string& dir, int depth) -> void {
    if (depth < 3)
      for (int d = 0; d < 3; ++d) self(self, root, dir + "d" + std::to_string(d) + "/", depth + 1);
    for (int f = 0; f <= depth; ++f) {
      const std::string name = dir + "f" + std::to_string(f) + ".md";
      root.write(name, "x\nneedle\n" + std::string(f % 2 ? "needle\n" : ""));
      const std::string path = (root.path() / name).string();
      expected.push_back(path + ":2");
      if (f % 2) expected.push_back(path + ":3");
    }
  };
  fill(fill, first, "", 0);
  fill(fill, second, "", 2);
  auto search = [&](std::uint32_t limit) {
    FormatRegistry registry;
    SearchRequest request;
    request.query = "needle";
    request.roots = {first.path().string(), second.path().string()};
    request.limit = limit;
    return find_in_workspace(
        registry, request, [](const std::string&) { return default_config().defaults.enabled_formats; },
        [](const FileMatches&) {}, [] { return false; });
  };
  auto lines = [](const SearchFound& found) {
    std::vector<std::string> out;
    for (const auto& f : found.files)
      for (const auto& h : f.hits) out.push_back(std::string(f.path) + ":" + std::to_string(h.line));
    return out;
  };
  const std::uint32_t total = static_cast<std::uint32_t>(expected.size());
  for (std::uint32_t limit : {100000u, 1u, 2u, 3u, 50u, total - 9, total - 1, total}) {
    SearchFound found = search(limit);
    const std::vector<std::string> want(expected.begin(), expected.begin() + std::min(limit, total));
    EXPECT_EQ(lines(found), want) << limit;
    EXPECT_EQ(found.truncated, limit < total) << limit;
  }
}

// Line ends are counted sixteen bytes at a time, each column of the count in one byte for at
// most 255 rows: runs of empty lines around those sizes, and long enough to overflow a byte,
// must still give the right line.
TEST(SearchWorkspace, CountsLinesOverLongRunsOfLineEnds) {
  TempDir root;
  const std::size_t runs[] = {0, 1, 15, 16, 17, 255 * 16 - 1, 255 * 16, 255 * 16 + 1, 10000, 70000};
  for (std::size_t n : runs)
    root.write("r" + std::to_string(100000 + n) + ".txt", std::string(n, '\n') + "x needle\n\n" + "\r\n" + "needle");
  std::vector<std::string> got;
  for (const auto& f : find(root.path().string(), "needle", 1000).files)
    for (const auto& h : f.hits) got.push_back(std::string(f.relative_path) + ":" + std::to_string(h.line));
  std::vector<std::string> expected;
  for (std::size_t n : runs) {
    const std::string name = "r" + std::to_string(100000 + n) + ".txt:";
    expected.push_back(name + std::to_string(n + 1));
    expected.push_back(name + std::to_string(n + 4));
  }
  EXPECT_EQ(got, expected);
}

// The literal is looked for sixteen places at a time by its first and last bytes, and handed to
// memmem once too many places hold both without the rest: matches at the edges of a block and
// of the text, needles of two bytes or longer than a line, and texts of one letter repeated
// must all give the lines a plain search of each line gives.
TEST(SearchWorkspace, FindsTheLiteralWhereverItFalls) {
  struct Case {
    std::string text;
    std::string needle;
  };
  const std::string many_a(70000, 'a');
  const Case cases[] = {
      {"needle" + std::string(40, '.') + "\n" + std::string(9, '.') + "needle\n" + std::string(26, '.') + "needle",
       "needle"},
      {std::string(15, 'x') + "ab\n" + std::string(16, 'x') + "ab\nab", "ab"},
      {many_a + "b\n" + many_a + "\naab\n" + many_a + "ab", "aaab"},
      {many_a + "\n" + many_a + "ba\n", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"},
      // Both end bytes at every place of a long line: memmem takes over, and finds the rest.
      {many_a + "\naaaaaaaaaba\n" + many_a + "aaaaaaaaaba\n" + many_a, "aaaaaaaaaba"},
      {"abcabcabd\nabcabd\n" + std::string(100, 'c') + "abcabd", "abcabd"},
      {"short\n", "a needle longer than the text"},
      {"xx\nneedle\nxneedlex\nneedl\n", "needle"},
  };
  for (const Case& c : cases) {
    TempDir root;
    root.write("t.txt", c.text);
    FormatRegistry registry;
    SearchRequest request;
    request.query = c.needle;
    request.roots = {root.path().string()};
    request.limit = 1000;
    request.case_sensitive = true;
    std::vector<std::uint32_t> got;
    for (const auto& f :
         find_in_workspace(
             registry, request, [](const std::string&) { return default_config().defaults.enabled_formats; },
             [](const FileMatches&) {}, [] { return false; })
             .files)
      for (const auto& h : f.hits) got.push_back(h.line);
    std::vector<std::uint32_t> expected;
    std::uint32_t line = 1;
    for (std::size_t at = 0; at <= c.text.size(); ++line) {
      const std::size_t end = std::min(c.text.find('\n', at), c.text.size());
      if (c.text.substr(at, end - at).find(c.needle) != std::string::npos) expected.push_back(line);
      at = end + 1;
    }
    EXPECT_EQ(got, expected) << c.needle;
    EXPECT_FALSE(expected.empty() && c.needle.size() < 10) << "the case should find something: " << c.needle;
  }
}

// Without case_sensitive only the ASCII letters fold: the characters beside them in the code
// table ("@" "[" against "`" "{") and letters beyond ASCII stay as they are.
TEST(SearchWorkspace, FoldsOnlyAsciiLetters) {
  TempDir root;
  root.write("f.md", "A[B@z\na{b`Z\nCAF\xC3\x89 x\ncaf\xC3\xA9 y\n");
  struct Case {
    const char* query;
    std::vector<std::uint32_t> lines;
  };
  const Case cases[] = {{"a[b@Z", {1}}, {"A{B`z", {2}}, {"CAF\xC3\x89", {3}}, {"caf\xC3\xA9", {4}}, {"Caf", {3, 4}}};
  for (const auto& c : cases) {
    std::vector<std::uint32_t> lines;
    for (const auto& f : find(root.path().string(), c.query, 100).files)
      for (const auto& h : f.hits) lines.push_back(h.line);
    EXPECT_EQ(lines, c.lines) << c.query;
  }
}

// The walk runs while other threads wait for its files: an error in it must end them and
// reach the caller, not bring the process down.
TEST(SearchWorkspace, AnErrorInTheWalkReachesTheCaller) {
  TempDir root;
  root.write("a.md", "needle\n");
  FormatRegistry registry;
  SearchRequest request;
  request.query = "needle";
  request.roots = {root.path().string(), root.path().string()};
  int roots_seen = 0;
  auto filter_for = [&](const std::string&) -> std::vector<std::string> {
    if (++roots_seen == 2) throw std::runtime_error("no formats");
    return default_config().defaults.enabled_formats;
  };
  EXPECT_THROW(find_in_workspace(
                   registry, request, filter_for, [](const FileMatches&) {}, [] { return false; }),
               std::runtime_error);
}
