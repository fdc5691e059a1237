#include "documents/outside_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_support.h"

using namespace quiren;
using quiren::testing::TempDir;
namespace stdfs = std::filesystem;

namespace {

class OutsidePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temp folder may itself sit behind a symbolic link (/tmp on some systems).
    root = stdfs::canonical(dir.path());
    dir.write("notes/a.md", "# A\n");
    dir.write("notes/b.csv", "x,y\n1,2\n");
    dir.write("notes/picture.png", "not a document");
    dir.write("notes/README", "no extension");
    stdfs::create_directories(dir / "notes/sub");
  }
  OutsidePath check(std::string_view given) { return check_outside_path(registry, given, root / "notes/sub"); }

  FormatRegistry registry;
  TempDir dir;
  stdfs::path root;
};

TEST_F(OutsidePaths, AcceptedPathsAreAbsoluteWithTheirFolderResolved) {
  struct Case {
    std::string given;
    std::string expected;  // relative to root
  } cases[] = {
      {"../a.md", "notes/a.md"},                 // relative to the launcher's folder
      {"./../../notes/./b.csv", "notes/b.csv"},  // dots resolved
      {(dir / "notes/a.md").string(), "notes/a.md"},
      {(dir / "notes//sub/../a.md").string(), "notes/a.md"},
  };
  for (const auto& c : cases) {
    OutsidePath p = check(c.given);
    EXPECT_TRUE(p.accepted()) << c.given << ": " << p.problem;
    EXPECT_EQ(p.path, (root / c.expected).string()) << c.given;
  }
}

TEST_F(OutsidePaths, ALinkKeepsItsOwnNameSoItsFormatStays) {
  // A link named like a document, pointing at a blob without an extension (as content-addressed
  // stores do): the name the user gave decides the format, as it does in the tree.
  dir.write("store/3f9a1c", "# Stored\n");
  stdfs::create_symlink(root / "store/3f9a1c", root / "notes/linked.md");
  stdfs::create_directory_symlink(root / "notes", root / "shortcut");
  OutsidePath link = check("../linked.md");
  EXPECT_TRUE(link.accepted()) << link.problem;
  EXPECT_EQ(link.path, (root / "notes/linked.md").string());
  // A linked folder on the way is resolved.
  OutsidePath through = check((root / "shortcut/a.md").string());
  EXPECT_EQ(through.path, (root / "notes/a.md").string());
}

TEST_F(OutsidePaths, RefusedPathsSayWhy) {
  mkfifo((root / "notes/pipe.txt").c_str(), 0600);
  dir.write("notes/caf\xe9.md", "# latin-1 name\n");
  struct Case {
    std::string given;
    std::string problem;
  } cases[] = {
      {"", "the path is empty"},
      {"../missing.md", "No such file or directory (os error 2)"},
      {"../nowhere/a.md", "No such file or directory (os error 2)"},
      {"../a.md/inside.md", "Not a directory (os error 20)"},
      {"..", "it is a folder"},
      {(root / "notes/sub/").string(), "it is a folder"},
      {"../picture.png", "unsupported format"},
      {"../README", "unsupported format"},
      // A pipe would block the reader forever; it is refused before anything opens it.
      {"../pipe.txt", "it is not a regular file"},
      // The page holds paths as text: a name in another encoding could not reach it unchanged.
      {"../caf\xe9.md", "the path is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    OutsidePath p = check(c.given);
    EXPECT_FALSE(p.accepted()) << c.given;
    EXPECT_EQ(p.problem, c.problem) << c.given;
    EXPECT_EQ(p.path, "") << c.given;
  }
}

TEST_F(OutsidePaths, UnreadableFilesAreRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  dir.write("notes/secret.md", "# no\n");
  stdfs::permissions(root / "notes/secret.md", stdfs::perms::none);
  EXPECT_EQ(check("../secret.md").problem, "Permission denied (os error 13)");
}

TEST(OpenFailureLine, NamesThePathOnOneLine) {
  EXPECT_EQ(open_failure_line("/x/missing.md", "No such file or directory (os error 2)"),
            "Failed to open /x/missing.md: No such file or directory (os error 2)");
  EXPECT_EQ(open_failure_line("a\nb\tc\\d\x7f.md", "it is a folder"),
            "Failed to open a\\x0ab\\x09c\\\\d\\x7f.md: it is a folder");
  EXPECT_EQ(open_failure_line("é.md", "x"), "Failed to open é.md: x");
}

TEST_F(OutsidePaths, TheFirstOpenableArgumentWinsAndEarlierOnesAreReported) {
  auto choice =
      choose_launch_document(registry, {"../missing.md", "..", "../b.csv", "../picture.png"}, root / "notes/sub");
  EXPECT_EQ(choice.document, (root / "notes/b.csv").string());
  EXPECT_EQ(choice.problems, (std::vector<std::string>{
                                 "Failed to open ../missing.md: No such file or directory (os error 2)",
                                 "Failed to open ..: it is a folder",
                             }));

  auto none = choose_launch_document(registry, {"../picture.png"}, root / "notes/sub");
  EXPECT_FALSE(none.document);
  EXPECT_EQ(none.problems, std::vector<std::string>{"Failed to open ../picture.png: unsupported format"});

  auto empty = choose_launch_document(registry, {}, root);
  EXPECT_FALSE(empty.document);
  EXPECT_TRUE(empty.problems.empty());

  // A leading "--" is the end-of-options marker, not a path; a later one is a path.
  auto marked = choose_launch_document(registry, {"--", "--", "../a.md"}, root / "notes/sub");
  EXPECT_EQ(marked.document, (root / "notes/a.md").string());
  EXPECT_EQ(marked.problems, std::vector<std::string>{"Failed to open --: No such file or directory (os error 2)"});
}

TEST_F(OutsidePaths, EveryOpenableArgumentIsKeptInOrderAndEveryOtherReported) {
  auto all = choose_launch_documents(
      registry, {"--", "../a.md", "../missing.md", "../b.csv", "..", "../picture.png", "../a.md"}, root / "notes/sub");
  // a.md named twice is kept once.
  EXPECT_EQ(all.documents, (std::vector<std::string>{(root / "notes/a.md").string(), (root / "notes/b.csv").string()}));
  EXPECT_EQ(all.problems, (std::vector<std::string>{
                              "Failed to open ../missing.md: No such file or directory (os error 2)",
                              "Failed to open ..: it is a folder",
                              "Failed to open ../picture.png: unsupported format",
                          }));
  auto none = choose_launch_documents(registry, {"../picture.png"}, root / "notes/sub");
  EXPECT_TRUE(none.documents.empty());
  EXPECT_EQ(none.problems.size(), 1u);
}

}  // namespace
