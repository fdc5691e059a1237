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
