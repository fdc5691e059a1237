#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/test_support.h"
#include "util/fs.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

TEST(OpenFile, ParsesByExtensionAndReportsFailuresInOrder) {
  quiren::testing::FreshCore core;
  TempDir dir;
  auto txt = dir.write("notes.txt", "one\ntwo");
  auto rs = dir.write("main.rs", "fn main() {}\n");
  auto bad = dir.write("bad.txt", "ok\xFF");
  dir.write("photo.jpeg", "binary");

  Reply r = core.call("open_file", {{"path", txt.string()}});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.json(), R"({"format":"Plaintext","data":{"text":"one\ntwo","line_count":2,"encoding":"utf-8"}})");

  r = core.call("open_file", {{"path", rs.string()}});
  EXPECT_EQ(r.json(), R"({"format":"Code","data":{"language":"rust","raw":"fn main() {}\n","line_count":1}})");

  EXPECT_EQ(core.call("open_file", {{"path", bad.string()}}).message(),
            "encoding error: UTF-8 decode failed: invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(core.call("open_file", {{"path", (dir / "photo.jpeg").string()}}).message(), "unsupported format");
  // The file is read before detection: a missing file of an unknown type reports the read.
  EXPECT_EQ(core.call("open_file", {{"path", (dir / "gone.jpeg").string()}}).message(),
            "Failed to read file: No such file or directory (os error 2)");
  EXPECT_EQ(core.call("open_file", {{"path", dir.path().string()}}).message(),
            "Failed to read file: Is a directory (os error 21)");
}

// A named pipe or a device dressed up as a document: a blocking open would hold a worker until
// someone writes to the pipe, and /dev/zero would be read until memory runs out. Each command
// that reads a document answers at once with the same clear refusal. (A pipe nobody writes to
// is the case that hangs: if this test hangs, the open blocks again.)
TEST(OpenFile, RefusesPipesAndDevicesPromptly) {
  quiren::testing::FreshCore core;
  TempDir dir;
  const std::string refusal = "Failed to read file: Not a regular file (a pipe, device or socket)";
  std::vector<std::filesystem::path> paths;
  for (const char* name : {"pipe.md", "pipe.csv", "pipe.txt"}) {
    auto p = dir / name;
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    paths.push_back(p);
  }
  for (const char* name : {"zero.md", "zero.csv", "random.txt"}) {
    auto p = dir / name;
    std::filesystem::create_symlink(std::string(name) == "random.txt" ? "/dev/urandom" : "/dev/zero", p);
    paths.push_back(p);
  }
  for (const auto& p : paths) {
    for (const char* command : {"open_file", "export_html", "print_document"}) {
      Reply r = core.call(command, {{"path", p.string()}});
      EXPECT_FALSE(r.ok()) << command << " " << p;
      EXPECT_EQ(r.message(), refusal) << command << " " << p;
    }
  }
}

// A regular file is read up to its size at open plus a bounded probe, never more.
TEST(OpenFile, ReadsNoMoreThanTheSizeAtOpenPlusTheProbe) {
  TempDir dir;
  auto p = dir.write("grows.txt", "start\n");
  fs::RegularFile file(p);
  EXPECT_EQ(file.size_at_open(), 6u);
  // The file grows far beyond the probe after it was opened.
  {
    std::FILE* out = std::fopen(p.c_str(), "a");
    ASSERT_NE(out, nullptr);
    std::string more(fs::kGrowthProbe * 3, 'x');
    std::fwrite(more.data(), 1, more.size(), out);
    std::fclose(out);
  }
  std::string buffer(1 << 20, '\0');
  std::size_t total = 0;
  while (std::size_t n = file.read(buffer.data(), buffer.size())) total += n;
  EXPECT_EQ(total, 6u + fs::kGrowthProbe);
  // A fresh read sees the whole file.
  EXPECT_EQ(fs::read_file(p).size(), 6u + fs::kGrowthProbe * 3);
}

TEST(ParseScreenplay, ReturnsTheFullModelOrTheReason) {
  quiren::testing::FreshCore core;
  TempDir dir;
  auto play = dir.write("pair.fountain", "Title: Pair\n\nA\nHi.\n\nB ^\nHo.\n");
  auto bad = dir.write("bad.fountain", "A\xFF");

  Reply r = core.call("parse_screenplay", {{"path", play.string()}});
  ASSERT_TRUE(r.ok()) << r.message();
  Json data = Json::parse(r.json());
  EXPECT_EQ(data["title_page"][0]["key"], "Title");
  EXPECT_EQ(data["elements"][0]["type"], "DualDialogue");
  EXPECT_EQ(data["page_count"], 1);
  EXPECT_EQ(data["characters"].size(), 2u);
  // open_file keeps its own, smaller reading of the same file.
  Json fountain = Json::parse(core.call("open_file", {{"path", play.string()}}).json());
  EXPECT_EQ(fountain["format"], "Fountain");
  EXPECT_EQ(fountain["data"]["elements"][2]["content"]["name"], "B ^");

  EXPECT_EQ(core.call("parse_screenplay", {{"path", bad.string()}}).message(),
            "encoding error: invalid utf-8 sequence of 1 bytes from index 1");
  EXPECT_EQ(core.call("parse_screenplay", {{"path", (dir / "gone.fountain").string()}}).message(),
            "Failed to read file: No such file or directory (os error 2)");
  EXPECT_EQ(core.call("parse_screenplay", {{"path", dir.path().string()}}).message(),
            "Failed to read file: Is a directory (os error 21)");
}

TEST(QuirenCmd, PrintsReplyOrErrorWithExitCode) {
  auto ok = quiren::testing::run_cmd("list_formats");
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(Json::parse(ok.out).size(), 8u);
  auto bad = quiren::testing::run_cmd("open_file", "{}");
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err, "invalid args `path` for command `open_file`: command open_file missing required key path\n");
  auto unknown = quiren::testing::run_cmd("List_Formats");
  EXPECT_EQ(unknown.exit_code, 1);
}

}  // namespace

namespace {

// A file whose name is not UTF-8 (here Latin-1 "café.md") is listed with U+FFFD in its name, and
// with a path the page can send back: every listed file opens, and so do its metadata and the
// search's hits in it.
TEST(OpenFile, FilesWithNamesThatAreNotUtf8OpenThroughTheListedPath) {
  quiren::testing::FreshCore core;
  TempDir dir;
  dir.write("caf\xE9.md", "# Caf\xC3\xA9\n\nlatte\n");
  dir.write("caf\xC3\xA9.md", "# Proper\n");  // the UTF-8 spelling beside it stays a different file
  Reply r = core.call("scan_directory", {{"path", dir.path().string()}});
  ASSERT_TRUE(r.ok()) << r.message();
  Json tree = Json::parse(r.json());
  ASSERT_EQ(tree.size(), 2u);
  Json odd, proper;
  for (const auto& node : tree) (node["name"] == "caf\xC3\xA9.md" ? proper : odd) = node;
  EXPECT_EQ(odd["name"], "caf\xEF\xBF\xBD.md");  // shown with U+FFFD
  // The wire form: U+FFFD, then the byte in hex as two tag characters (U+E0045 U+E0039).
  const std::string escaped = "caf\xEF\xBF\xBD\xF3\xA0\x81\x85\xF3\xA0\x80\xB9.md";
  EXPECT_EQ(odd["path"], dir.path().string() + "/" + escaped);
  EXPECT_EQ(proper["path"], dir.path().string() + "/caf\xC3\xA9.md");

  r = core.call("open_file", {{"path", odd["path"]}});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_NE(r.json().find("latte"), std::string::npos) << r.json();
  r = core.call("open_file", {{"path", proper["path"]}});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_NE(r.json().find("Proper"), std::string::npos) << r.json();

  // Its metadata, and its sidecar: named after the document's own bytes, apart from the one of
  // the UTF-8 spelling beside it, and read back through the same listed path.
  EXPECT_TRUE(core.call("get_file_metadata", {{"path", odd["path"]}}).ok());
  const Json odd_view = Json::parse(R"({"version":1,"annotations":[],"view":{"scroll_position":12.5,
      "collapsed_keys":[],"column_widths":[]}})");
  const Json proper_view = {{"version", 1}, {"annotations", Json::array()}};
  r = core.call("save_sidecar", {{"path", odd["path"]}, {"sidecar", odd_view}});
  ASSERT_TRUE(r.ok()) << r.message();
  ASSERT_TRUE(core.call("save_sidecar", {{"path", proper["path"]}, {"sidecar", proper_view}}).ok());
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / ".quiren" / "caf\xE9.md.quiren.json"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / ".quiren" / "caf\xC3\xA9.md.quiren.json"));
  r = core.call("get_sidecar", {{"path", odd["path"]}});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(Json::parse(r.json())["view"]["scroll_position"], 12.5) << r.json();
  r = core.call("get_sidecar", {{"path", proper["path"]}});
  EXPECT_TRUE(Json::parse(r.json())["view"].is_null()) << r.json();
  // The ".quiren" folder stays out of the listing.
  EXPECT_EQ(Json::parse(core.call("scan_directory", {{"path", dir.path().string()}}).json()).size(), 2u);

  // The search finds the word in it and names it by the same path.
  r = core.call("search_workspace", {{"query", "latte"}, {"roots", {dir.path().string()}}});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_NE(r.json().find(escaped), std::string::npos) << r.json();

  // The name as shown (with a bare U+FFFD) is not a way to it.
  EXPECT_FALSE(core.call("open_file", {{"path", odd["name"]}}).ok());
}

}  // namespace
