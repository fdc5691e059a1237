/*
 * Checks which local files a document's page may show as images, and how dropped file lists turn
 * into paths. An image passes three gates in turn: the path must be absolute with a known image
 * extension, the file must be regular and within a size cap, and its first bytes must fit the type
 * its name claims. The pure deciders are tried with tables, then read_doc_image runs the whole
 * chain on real files in a TempDir. The remaining tests follow a path to the page and back through
 * path_for_page, query_param and read_doc_image_for_page.
 */
#include "shell/common/local_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/path_text.h"
#include "support/test_support.h"

using namespace quiren;

namespace {

// One path and the type its text alone should give; the files need not exist, since doc_image_mime
// is handed nothing but the path.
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
    // value_or turns an unexpected refusal into a printable word instead of dereferencing an empty
    // optional. In the other branch *mime is evaluated only when the check has failed, so it holds
    // a value then.
    if (c.mime)
      EXPECT_EQ(mime.value_or("<refused>"), c.mime) << c.path;
    else
      EXPECT_FALSE(mime.has_value()) << c.path << " -> " << *mime;
  }
  // The explicit length 8 keeps the zero byte and the .png after it in the view. Without it the
  // view would end at "/a", which is refused merely for lacking an extension.
  EXPECT_FALSE(doc_image_mime(std::string_view("/a\0b.png", 8)).has_value());
}

TEST(DocImage, AllowsOnlyRegularFilesWithinTheCap) {
  EXPECT_TRUE(doc_image_allowed({true, 0}));
  // The cap is inclusive: exactly kMaxDocImageBytes passes and one byte more does not. An empty
  // file passes this gate too; it is the look at the first bytes that turns it down.
  EXPECT_TRUE(doc_image_allowed({true, kMaxDocImageBytes}));
  EXPECT_FALSE(doc_image_allowed({true, kMaxDocImageBytes + 1}));
  EXPECT_FALSE(doc_image_allowed({false, 10}));
}

TEST(DocImage, ReadsImagesAndRefusesEverythingElse) {
  quiren::testing::TempDir dir;
  // The length 13 is 8 signature bytes, a zero and "data". Built from the bare literal, the string
  // would stop at the zero and the comparison of bytes below would not show that zeros survive
  // reading.
  std::string png = dir.write("pic.png", std::string("\x89PNG\r\n\x1a\n\0data", 13)).string();
  auto image = read_doc_image(png);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->mime, "image/png");
  EXPECT_EQ(image->bytes, std::string("\x89PNG\r\n\x1a\n\0data", 13));

  std::filesystem::create_directory(dir / "folder.png");
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain
  // blocking open would hang the test rather than fail it.
  std::string fifo = (dir / "pipe.png").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // must not block the open, and must be refused
  std::string text = dir.write("notes.md", "# hi").string();

  // The folder and the pipe carry image names, so they get past the extension and must be stopped
  // by their file kind. The others fail on extension, existence and relative path.
  for (const std::string& refused :
       {(dir / "folder.png").string(), fifo, text, (dir / "missing.png").string(), std::string("relative.png")})
    EXPECT_FALSE(read_doc_image(refused).has_value()) << refused;
}

TEST(DocImage, FirstBytesMustMatchTheClaimedType) {
  using namespace std::string_literals;
  // 26 bytes starting with "BM". The sentence "BMW is a car" in the table starts with the same two
  // letters and must be refused, so those letters alone cannot settle the type.
  const std::string bmp = "BM" + std::string(24, '\0');
  // The first four bytes are the box length, big-endian: 0x1C is 28, made of 4 length bytes and
  // the 24 that follow. The literal is split because the f of "ftyp" is a hex digit and would be
  // swallowed by the \x1C escape.
  const std::string avif =
      "\0\0\0\x1C"
      "ftypavif\0\0\0\0avifmif1miaf"s;
  // Here the main brand is mif1 and avif stands only in the list of compatible brands, which must
  // be enough. The length 0x18 is 24, again the whole string.
  const std::string avif_compatible =
      "\0\0\0\x18"
      "ftypmif1\0\0\0\0avifmiaf"s;
  struct Case {
    std::string_view mime;
    std::string bytes;
    bool served;
  };
  // Entries with the s suffix keep their zero bytes; those without it end at the first zero, so
  // the JPEG row passes just its four leading bytes and the GIF89a row seven.
  const Case cases[] = {
      {"image/png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, true},
      {"image/apng", "\x89PNG\r\n\x1a\nrest", true},
      {"image/png", "password=hunter2\n", false},
      {"image/png", "\xFF\xD8\xFF\xE0", false},  // a JPEG under a PNG name
      {"image/jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF", true},
      {"image/jpeg", "\xFF\xD8", false},
      {"image/gif", "GIF89a\x01\0", true},
      {"image/gif", "GIF87a", true},
      {"image/gif", "GIF90a", false},
      {"image/webp", "RIFF\x24\0\0\0WEBPVP8 "s, true},
      {"image/webp", "RIFF\x24\0\0\0WAVEfmt "s, false},
      {"image/bmp", bmp, true},
      {"image/bmp", "BMW is a car\n", false},
      {"image/x-icon", "\0\0\1\0\1\0"s, true},
      {"image/x-icon", "\0\0\2\0\1\0"s, true},
      {"image/x-icon", "\0\0\3\0\1\0"s, false},
      {"image/avif", avif, true},
      {"image/avif", avif_compatible, true},
      {"image/avif",
       "\0\0\0\x18"
       "ftypisom\0\0\0\0isommp41"s,
       false},  // an MP4
      {"image/avif",
       "\0\0\0\xFF"
       "ftypavif"s,
       false},  // box larger than the file
      {"image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
      {"image/svg+xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- x -->\n<svg>\n</svg>", true},
      {"image/svg+xml", "  \n<svg\nwidth='1'></svg>", true},
      {"image/svg+xml", "secret: <svg> inside text", false},  // not markup first
      {"image/svg+xml", "<svgx/>", false},
      {"image/svg+xml", "<html><body>hello</body></html>", false},
      {"image/svg+xml", "<svg\0>"s, false},
      {"image/png", "", false},
      {"text/plain", "\x89PNG\r\n\x1a\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(image_bytes_match(c.mime, c.bytes), c.served) << c.mime << " " << c.bytes;

  // Through the file: a .png link to a text file is refused, the real one served.
  quiren::testing::TempDir dir;
  auto secret = dir.write("secret.txt", "token=abc\n");
  // The link's name passes the extension check and its target is a regular file, so it is the text
  // read through the link that causes the refusal.
  std::filesystem::create_symlink(secret, dir / "innocent.png");
  EXPECT_FALSE(read_doc_image((dir / "innocent.png").string()).has_value());
  auto gif = dir.write("real.gif", "GIF89a\x01\0\x01\0");
  ASSERT_TRUE(read_doc_image(gif.string()).has_value());
}

TEST(DocImage, ReadsThePathFromTheQuery) {
  // Escapes are decoded byte by byte: %2B becomes a plus sign and %C3%A9 the two UTF-8 bytes of
  // one letter.
  EXPECT_EQ(query_param("path=%2Fhome%2Fa%20b%2B%C3%A9.png", "path"), "/home/a b+\xC3\xA9.png");
  EXPECT_EQ(query_param("x=1&path=%2Fa.png&y", "path"), "/a.png");
  // The name has to match in full; "paths" merely starts with "path".
  EXPECT_EQ(query_param("paths=%2Fa.png", "path"), std::nullopt);
  EXPECT_EQ(query_param("", "path"), std::nullopt);
  // A cut-off escape, a non-hex one and a decoded zero byte each void the whole value, rather than
  // yielding a shortened path that could name another file.
  EXPECT_EQ(query_param("path=%2", "path"), std::nullopt);
  EXPECT_EQ(query_param("path=%zz", "path"), std::nullopt);
  EXPECT_EQ(query_param("path=%2Fa%00.png", "path"), std::nullopt);
}

// What encodeURIComponent makes of the page's text: every byte but the unreserved ones escaped.
std::string encode_component(std::string_view text) {
  std::string out;
  // Unsigned bytes keep std::isalnum within its allowed range and the table index positive: 0xE9
  // gives kHex[14] and kHex[9], written as %E9.
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      constexpr const char* kHex = "0123456789ABCDEF";
      out += {'%', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return out;
}

TEST(DocImage, NamesThatAreNotUtf8ComeBackAsTheirOwnBytes) {
  // The folder, the file or both hold bytes that are not UTF-8; a real U+FFFD in a name must
  // not be mistaken for one of them.
  const std::string_view relatives[] = {"caf\xE9/pic.png", "pic\xFF\xFE.png", "\xC3/\x80\xC0.png",
                                        "\xEF\xBF\xBD/real \xEF\xBF\xBD.png", "\xEF\xBF\xBD\xFF/a.png"};
  const std::string png("\x89PNG\r\n\x1a\n\0data", 13);
  quiren::testing::TempDir dir;
  for (std::string_view relative : relatives) {
    std::string path = dir.write(relative, png).string();
    // The form path_for_page picks is not checked here, just that it survives the query and leads
    // read_doc_image_for_page back to the same file.
    std::string page_path = path_for_page(path);
    // As both hosts take it: out of the query the page built, then read.
    auto from_query = query_param("path=" + encode_component(page_path), "path");
    ASSERT_TRUE(from_query.has_value()) << page_path;
    auto image = read_doc_image_for_page(*from_query);
    ASSERT_TRUE(image.has_value()) << path;
    EXPECT_EQ(image->bytes, png) << path;
    EXPECT_EQ(image->mime, "image/png");
  }
  // The shown form alone (U+FFFD with no bytes spelt out) names no file.
  EXPECT_FALSE(read_doc_image_for_page(lossy_utf8((dir / "pic\xFF\xFE.png").string())).has_value());
  // The same checks hold for the decoded path: a .png link to text is still refused.
  auto secret = dir.write("s\xFF/secret.txt", "token=abc\n");
  std::filesystem::create_symlink(secret, dir / "s\xFF/innocent.png");
  EXPECT_FALSE(read_doc_image_for_page(path_for_page((dir / "s\xFF/innocent.png").string())).has_value());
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
