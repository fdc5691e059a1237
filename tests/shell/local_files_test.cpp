#include "shell/common/local_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.h"

using namespace quiren;

namespace {

struct MimeCase {
  const char* path;
  const char* mime;  // nullptr: refused
};

TEST(DocImage, DecidesByAbsolutePathAndImageExtension) {
  const MimeCase cases[] = {
      {"/home/a/pic.png", "image/png"},
      {"/home/a/Photo.JPG", "image/jpeg"},
      {"/home/a/p.jpeg", "image/jpeg"},
      {"/x/anim.gif", "image/gif"},
      {"/x/a.webp", "image/webp"},
      {"/x/logo.svg", "image/svg+xml"},
      {"/x/a.avif", "image/avif"},
      {"/x/a.bmp", "image/bmp"},
      {"/x/favicon.ico", "image/x-icon"},
      {"/x/dir.png/b.tar.png", "image/png"},
      {"pic.png", nullptr},  // relative
      {"./pic.png", nullptr},
      {"", nullptr},
      {"/etc/passwd", nullptr},       // no extension
      {"/home/a/notes.md", nullptr},  // not an image
      {"/home/a/page.html", nullptr},
      {"/home/a/.png", nullptr},      // hidden file, no name
      {"/home/a/pic.png/", nullptr},  // folder form
      {"/home/a/pic.pngx", nullptr},
  };
  for (const auto& c : cases) {
    auto mime = doc_image_mime(c.path);
    if (c.mime)
      EXPECT_EQ(mime.value_or("<refused>"), c.mime) << c.path;
    else
      EXPECT_FALSE(mime.has_value()) << c.path << " -> " << *mime;
  }
  EXPECT_FALSE(doc_image_mime(std::string_view("/a\0b.png", 8)).has_value());
}

TEST(DocImage, AllowsOnlyRegularFilesWithinTheCap) {
  EXPECT_TRUE(doc_image_allowed({true, 0}));
  EXPECT_TRUE(doc_image_allowed({true, kMaxDocImageBytes}));
  EXPECT_FALSE(doc_image_allowed({true, kMaxDocImageBytes + 1}));
  EXPECT_FALSE(doc_image_allowed({false, 10}));
}

TEST(DocImage, ReadsImagesAndRefusesEverythingElse) {
  quiren::testing::TempDir dir;
  std::string png = dir.write("pic.png", std::string("\x89PNG\r\n\x1a\n\0data", 13)).string();
  auto image = read_doc_image(png);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->mime, "image/png");
  EXPECT_EQ(image->bytes, std::string("\x89PNG\r\n\x1a\n\0data", 13));

  std::filesystem::create_directory(dir / "folder.png");
  std::string fifo = (dir / "pipe.png").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // must not block the open, and must be refused
  std::string text = dir.write("notes.md", "# hi").string();

  for (const std::string& refused :
       {(dir / "folder.png").string(), fifo, text, (dir / "missing.png").string(), std::string("relative.png")})
    EXPECT_FALSE(read_doc_image(refused).has_value()) << refused;
}

TEST(DocImage, ReadsThePathFromTheQuery) {
  EXPECT_EQ(query_param("path=%2Fhome%2Fa%20b%2B%C3%A9.png", "path"), "/home/a b+\xC3\xA9.png");
  EXPECT_EQ(query_param("x=1&path=%2Fa.png&y", "path"), "/a.png");
  EXPECT_EQ(query_param("paths=%2Fa.png", "path"), std::nullopt);
  EXPECT_EQ(query_param("", "path"), std::nullopt);
  EXPECT_EQ(query_param("path=%2", "path"), std::nullopt);
  EXPECT_EQ(query_param("path=%zz", "path"), std::nullopt);
  EXPECT_EQ(query_param("path=%2Fa%00.png", "path"), std::nullopt);
}

TEST(DroppedFiles, TakesLocalPathsFromAUriList) {
  struct Case {
    const char* list;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"file:///home/a/notes.md\r\nfile:///home/a/My%20Folder\r\n", {"/home/a/notes.md", "/home/a/My Folder"}},
      {"# copied from a file manager\nfile://localhost/tmp/x%C3%A9.txt\n", {"/tmp/x\xC3\xA9.txt"}},
      {"FILE:///a.txt", {"/a.txt"}},
      {"https://example.com/a.md\nfile://otherhost/a.md\nfile:relative\n", {}},
      {"file:///bad%zzescape\nfile:///nul%00byte\nfile:///ok\n", {"/ok"}},
      {"", {}},
      {"\n\n  \n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(paths_from_uri_list(c.list), c.paths) << c.list;
}

}  // namespace
