/*
 * Builds small folder trees on disk and checks what scan_tree makes of them: which entries appear,
 * in what order, and with what path, format and preview. scan() runs it on a temporary folder and
 * outline() flattens the nodes into one line, so structure is compared as text, while paths and
 * previews are read from the nodes. Failures arrive as IoError, whose text scan_error() returns.
 * The two TreeFilter tests need no disk: they cover how folder paths are compared and how the
 * configuration yields a format list.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "documents/tree.h"
#include "support/test_support.h"
#include "util/fs.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

// The same eight ids that the default configuration enables.
const std::vector<std::string> kAll = {"plaintext", "markdown", "csv", "json", "yaml", "fountain", "ini", "code"};

std::vector<TreeNode> scan(const TempDir& dir, const std::vector<std::string>& filter = kAll) {
  static FormatRegistry registry;
  return scan_tree(registry, dir.path().string(), filter);
}

// "name" for files, "name/" followed by the children in brackets for folders.
std::string outline(const std::vector<TreeNode>& nodes) {
  // A folder A holding two.md next to a file c.md gives "A/[two.md] c.md"; a folder without
  // children would give "A/[]".
  std::string out;
  for (const auto& n : nodes) {
    if (!out.empty()) out += " ";
    out += n.is_dir ? n.name + "/[" + outline(n.children) + "]" : n.name;
  }
  return out;
}

// An empty result means the scan succeeded, so an expected failure that does not happen shows up
// as a mismatch.
std::string scan_error(const std::string& path) {
  static FormatRegistry registry;
  try {
    scan_tree(registry, path, kAll);
  } catch (const fs::IoError& e) {
    return e.what();
  }
  return "";
}

TEST(TreeScan, SortsFoldersFirstThenByBytesAndLeavesOutHiddenBuildAndUnknown) {
  TempDir dir;
  dir.write("b/one.md", "x");
  dir.write("A/two.md", "x");
  dir.write("c.md", "x");
  dir.write("B.md", "x");
  dir.write("a.md", "x");
  // The extension matches in upper case too. By bytes, R (0x52) sorts after B (0x42) and before a
  // (0x61), which places this file between B.md and a.md.
  dir.write("README.MD", "x");
  dir.write(".quiren/a.md.quiren.json", "{}");
  dir.write(".hidden.md", "x");
  dir.write("node_modules/pkg/readme.md", "x");
  dir.write("build", "no extension, skipped by name");
  dir.write("dist/out.md", "x");
  dir.write("Build/kept.md", "x");  // names compare case-sensitively
  dir.write("photo.jpeg", "x");
  // Nothing inside has a known format, so the folder itself is left out as well.
  dir.write("only-images/p.png", "x");
  // Folders with no file of their own stay as long as something further down is shown.
  dir.write("deep/er/still/leaf.txt", "x");
  EXPECT_EQ(outline(scan(dir)),
            "A/[two.md] Build/[kept.md] b/[one.md] deep/[er/[still/[leaf.txt]]] B.md README.MD a.md c.md");
}

TEST(TreeScan, NodesSerialiseWithEveryMemberInOrder) {
  TempDir dir;
  dir.write("notes/todo.txt", "buy milk");
  std::string root = dir.path().string();
  Json j = Json(scan(dir));
  EXPECT_EQ(j.dump(), R"([{"name":"notes","path":")" + root +
                          R"(/notes","is_dir":true,"children":[{"name":"todo.txt",)" + R"("path":")" + root +
                          R"(/notes/todo.txt","is_dir":false,"children":[],"format_id":"plaintext",)" +
                          R"("preview":"buy milk"}],"format_id":null,"preview":null}])");
  // A caller's trailing separator is not doubled.
  static FormatRegistry registry;
  EXPECT_EQ(scan_tree(registry, root + "/", kAll)[0].path, root + "/notes");
}

TEST(TreeScan, FilterDecidesWhichFilesShow) {
  TempDir dir;
  dir.write("a.md", "x");
  dir.write("b.csv", "x");
  dir.write("sub/c.csv", "x");
  // The folder sub stays because c.csv passes the filter; with markdown alone, on the next line,
  // it goes.
  EXPECT_EQ(outline(scan(dir, {"csv"})), "sub/[c.csv] b.csv");
  EXPECT_EQ(outline(scan(dir, {"markdown"})), "a.md");
  // An empty filter shows nothing; it does not mean "no restriction".
  EXPECT_EQ(outline(scan(dir, {})), "");
  TempDir empty;
  EXPECT_TRUE(scan(empty).empty());
}

TEST(TreeScan, PreviewsComeFromTheWholeFileBeingUtf8) {
  TempDir dir;
  std::string long_text(500, 'a');
  std::string accents;
  // Each é takes two bytes, so this is 600 bytes. The expected preview of 400 bytes is 200
  // characters: the limit counts characters and does not split one.
  for (int i = 0; i < 300; ++i) accents += "é";
  // The first 200 characters would be enough for a preview, but the bad byte after 3 MiB must
  // still void it.
  std::string huge_tail_bad(3 * 1024 * 1024, 'x');
  huge_tail_bad += "\xC3";  // cut sequence at the very end of a file far larger than one read
  struct Case {
    const char* name;
    std::string content;
    // No value means that the file is not valid UTF-8; an empty string means that it is, but
    // leaves nothing to show.
    std::optional<std::string> preview;
  };
  // In spaces.txt each line loses its outer blanks but keeps its # signs, and the empty lines
  // between them stay. The byte-order mark in bom.txt is not white space, so it is not trimmed.
  std::vector<Case> cases = {
      {"heading.md", "# Title\r\n\r\nBody text\r\n", "Title\n\nBody text"},
      {"level3.md", "### Heading\nnext", "Heading\nnext"},
      {"long.txt", long_text, std::string(200, 'a')},
      {"accents.txt", accents, accents.substr(0, 400)},
      {"empty.txt", "", ""},
      {"newline.txt", "\n", ""},
      {"spaces.txt", "  # not a heading \t\n\n\n  ##  x  ", "# not a heading\n\n\n##  x"},
      {"bom.txt", "\xEF\xBB\xBFhi", "\xEF\xBB\xBFhi"},
      {"bad.txt", "ok\xFF", std::nullopt},
      {"late-bad.log", huge_tail_bad, std::nullopt},
      {"unicode-space.txt", "\xE2\x80\x83wide\xE3\x80\x80", "wide"},
  };
  for (const auto& c : cases) dir.write(c.name, c.content);
  // Nodes come back sorted, not in the order of the cases, so they are matched by name.
  for (const auto& node : scan(dir)) {
    for (const auto& c : cases)
      if (node.name == c.name) {
        EXPECT_EQ(node.preview, c.preview) << c.name;
      }
  }
  // The loop above silently passes over a file the scan left out; this count catches it.
  EXPECT_EQ(scan(dir).size(), cases.size());
}

TEST(TreeScan, LinksAreNeverDescendedAndSpecialFilesNeverRead) {
  TempDir dir;
  TempDir outside;
  outside.write("secret/inner.md", "x");
  auto target = outside.write("target.md", "from the target");
  std::filesystem::create_directory_symlink(outside / "secret", dir / "linked");
  std::filesystem::create_directory_symlink(outside / "secret", dir / "folder-link.md");
  // The entry keeps the link's name, while its preview is read from the target.
  std::filesystem::create_symlink(target, dir / "alias.md");
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  auto nodes = scan(dir);
  // A link to a folder sorts among files and is shown only when its own name has a format.
  EXPECT_EQ(outline(nodes), "alias.md folder-link.md pipe.txt");
  EXPECT_EQ(nodes[0].preview, "from the target");
  EXPECT_EQ(nodes[1].preview, std::nullopt);
  EXPECT_EQ(nodes[2].preview, std::nullopt);  // a pipe would block a reader forever
}

TEST(TreeScan, NamesThatAreNotUtf8ShowWithReplacementCharacters) {
  TempDir dir;
  // 0xE9 opens a three-byte sequence in UTF-8 and the dot cannot continue it, so this name is
  // invalid.
  dir.write("caf\xE9.md", "menu");
  auto nodes = scan(dir);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].name, "caf\xEF\xBF\xBD.md");
  // The path shows U+FFFD too, followed by the byte as two invisible tag characters ("E9"), so
  // the page can send it back and reach the file (see path_for_page).
  EXPECT_EQ(nodes[0].path, dir.path().string() + "/caf\xEF\xBF\xBD\xF3\xA0\x81\x85\xF3\xA0\x80\xB9.md");
  EXPECT_EQ(nodes[0].preview, "menu");  // read through the real name
}

TEST(TreeScan, ListingFailuresFailTheWholeScan) {
  TempDir dir;
  auto file = dir.write("file.md", "x");
  EXPECT_EQ(scan_error((dir / "missing").string()), "No such file or directory (os error 2)");
  EXPECT_EQ(scan_error(file.string()), "Not a directory (os error 20)");
  if (::geteuid() == 0) return;  // root lists anything
  dir.write("locked/deeper/x.md", "x");
  ::chmod((dir / "locked" / "deeper").c_str(), 0);
  // The locked folder lies two levels down, yet the scan of the root fails as a whole and returns
  // no partial tree.
  EXPECT_EQ(scan_error(dir.path().string()), "Permission denied (os error 13)");
  ::chmod((dir / "locked" / "deeper").c_str(), 0700);
  // An unreadable file is still listed, without preview.
  ::chmod(file.c_str(), 0);
  auto nodes = scan(dir);
  EXPECT_EQ(outline(nodes), "locked/[deeper/[x.md]] file.md");
  // Index 1 is file.md, because folders come first.
  EXPECT_EQ(nodes[1].preview, std::nullopt);
}

TEST(TreeFilter, FoldersCompareComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Repeated or trailing separators and "." components do not count, and a backslash separates
  // like a slash. Letter case and the leading slash do count, and the last two rows show that a
  // mere prefix is no match, whether by whole components or by characters.
  for (auto [a, b, same] : std::vector<Case>{{"/docs/notes", "/docs/notes", true},
                                             {"/docs/notes/", "/docs/notes", true},
                                             {"/docs//notes", "/docs/notes", true},
                                             {"C:\\Docs\\Notes", "C:/Docs/Notes/", true},
                                             {"/docs/./notes", "/docs/notes", true},
                                             {"/docs/notes", "/docs/Notes", false},
                                             {"/docs/notes", "docs/notes", false},
                                             {"/docs/notes", "/docs/notes/more", false},
                                             {"/docs/no", "/docs/notes", false}}) {
    EXPECT_EQ(same_folder_path(a, b), same) << a << " vs " << b;
  }
}

TEST(TreeFilter, FirstMatchingFolderWinsElseTheGlobalList) {
  QuirenConfig c = default_config();
  // Narrowed to one format so that an inherited list can be told from the folders' own lists.
  c.defaults.enabled_formats = {"markdown"};
  // The second and third entries name the same folder, as a trailing separator does not count, so
  // csv wins over json by coming first. An absent list inherits the global one, while an empty
  // list is used as it stands.
  c.directories = {DirectoryConfig{"/w/inherits", std::nullopt},
                   DirectoryConfig{"/w/csv/", std::vector<std::string>{"csv"}},
                   DirectoryConfig{"/w/csv", std::vector<std::string>{"json"}},
                   DirectoryConfig{"/w/none", std::vector<std::string>{}}};
  EXPECT_EQ(format_filter(c, "/w/inherits"), std::vector<std::string>{"markdown"});
  EXPECT_EQ(format_filter(c, "/w/csv"), std::vector<std::string>{"csv"});
  EXPECT_EQ(format_filter(c, "/w/none"), std::vector<std::string>{});
  EXPECT_EQ(format_filter(c, "/w/elsewhere"), std::vector<std::string>{"markdown"});
  // Subfolders are not looked up on their own: the scan of /w/csv carries its filter down.
  EXPECT_EQ(format_filter(c, "/w/csv/inner"), std::vector<std::string>{"markdown"});
}

}  // namespace
