/*
 * Exercises the two package formats, .quiren and ePub, by writing real files to temporary folders
 * and reading the archives back. The .quiren tests send a document out and in again, then feed the
 * importer archives built by hand with raw_zip and check both the error and that nothing reached
 * the disk. The ePub tests read entries from the finished book for exact markup, then hand the
 * same book to epubcheck, so they need Java and its jar on the machine.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "export/export_epub.h"
#include "export/quiren_package.h"
#include "export/zip_archive.h"
#include "sidecar/sidecar_file.h"
#include "support/test_support.h"
#include "util/error.h"

using namespace quiren;
using quiren::testing::FreshCore;
using quiren::testing::TempDir;
namespace stdfs = std::filesystem;

namespace {

// The explicit length 8 covers just the PNG signature. The tests using this compare or carry bytes
// and never draw the picture.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "not really pixels";
// One transparent pixel, whole and valid: epubcheck opens the images a book holds.
const std::string kPixel(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00"
    "\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\x64\x60\xf8\x5f\x0f\x00\x02\x87\x01\x80\xeb\x47"
    "\xba\x92\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

// Binary mode keeps line endings and zero bytes as they are. A file that cannot be opened reads as
// an empty string, so a comparison with expected content then fails.
std::string read_bytes(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns a CommandError into its message so tests can search it. Other exception types pass through
// and fail the test, and a run that does not throw gives a marker text that matches no expected
// error.
std::string error_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

// Lists folders as well as files, relative to dir, and gives an empty list when dir does not
// exist. The sort is needed because directory iteration has no fixed order; it goes by bytes, so
// "img two/shot.png" comes before "img/map.png", a space being lower than a slash.
std::vector<std::string> listing(const stdfs::path& dir) {
  std::vector<std::string> out;
  if (!stdfs::exists(dir)) return out;
  for (const auto& e : stdfs::recursive_directory_iterator(dir)) out.push_back(e.path().lexically_relative(dir));
  std::sort(out.begin(), out.end());
  return out;
}

// A zip made with libzip directly, so entries can be as hostile as a crafted file would be.
struct RawEntry {
  std::string name;
  std::string data;
  // When set, data holds the link's target and not file content.
  bool symlink = false;
};

// Builds the archive in a memory buffer and returns its bytes. Entries keep the order given, which
// matters for "mimetype", and their names are not checked here.
std::string raw_zip(const std::vector<RawEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
  // The archive takes over one reference to the buffer and zip_close drops it. This extra one
  // keeps the buffer alive to be read afterwards, and is released by zip_source_free below.
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &error);
  for (const RawEntry& e : entries) {
    // The final 0 means libzip does not own the data, and it is not copied either. It is read at
    // zip_close, so entries must outlive that call.
    zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
    zip_int64_t i = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_RAW);
    EXPECT_GE(i, 0) << e.name;
    // On Unix the upper 16 bits of the attributes hold the file mode: 0120000 is the symbolic link
    // type and 0777 its permissions, hence the shift by 16.
    if (e.symlink)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
  }
  // The archive is written out here, so the size and content can be taken from the buffer only
  // after this succeeds.
  EXPECT_EQ(zip_close(z), 0);
  zip_stat_t st;
  zip_source_stat(src, &st);
  zip_source_open(src);
  std::string out(st.size, '\0');
  zip_source_read(src, out.data(), out.size());
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&error);
  return out;
}

// Names no sidecar and no images. Entries added by package_with are thus not announced by the
// manifest, and the importer has to judge them by themselves.
const std::string kManifest = R"({"format":"quiren","version":1,"document":"doc.md","sidecar":null,"images":[]})";

// Starts from a well-formed package with "mimetype" first, so in a refusal case the added entry is
// the one thing out of order.
std::vector<RawEntry> package_with(std::vector<RawEntry> extra) {
  std::vector<RawEntry> entries = {
      {"mimetype", kQuirenPackageType}, {"quiren.json", kManifest}, {"doc.md", "# Hello\n"}};
  for (auto& e : extra) entries.push_back(std::move(e));
  return entries;
}

// The document links one image under two spellings and another through an escaped space (%20). It
// also names a file above its folder, a web address and a file that does not exist; those three
// must stay out of the package without stopping the export.
TEST(QuirenPackage, RoundTripsDocumentSidecarAndImages) {
  FreshCore core;
  TempDir dir;
  auto doc = dir.write("notes/doc.md",
                       "# Trip\n\n![map](img/map.png) ![again](./img/map.png) ![shot](img%20two/shot.png)\n"
                       "![outside](../outside.png) ![web](https://example.com/x.png) ![gone](img/gone.png)\n");
  dir.write("notes/img/map.png", kPng + "map");
  dir.write("notes/img two/shot.png", kPng + "shot");
  dir.write("outside.png", kPng);
  Sidecar sidecar;
  // Gives the sidecar some content of its own, so the byte comparison after import tests more than
  // a default one.
  sidecar.cover = CoverData{};
  std::string sidecar_text = serialize_sidecar(sidecar);
  dir.write("notes/.quiren/doc.md.quiren.json", sidecar_text);

  auto package = dir / "out" / "trip.quiren";
  stdfs::create_directories(package.parent_path());
  Reply written = core.call("export_quiren", {{"path", doc.string()}, {"dest", package.string()}});
  ASSERT_TRUE(written.ok()) << written.message();
  Json reply = Json::parse(written.json());
  EXPECT_EQ(reply["path"], package.string());
  EXPECT_EQ(reply["bytes"].get<std::uint64_t>(), stdfs::file_size(package));

  auto entries = read_zip(read_bytes(package));
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "mimetype");
  EXPECT_EQ(entries[0].data, kQuirenPackageType);

  auto into = dir / "unpacked";
  Reply imported = core.call("import_quiren", {{"path", package.string()}, {"dest", into.string()}});
  ASSERT_TRUE(imported.ok()) << imported.message();
  EXPECT_EQ(Json::parse(imported.json())["path"], (into / "doc.md").string());
  // The full listing proves what was left out too: one map.png for its two links, and neither
  // outside.png nor gone.png.
  EXPECT_EQ(listing(into), (std::vector<std::string>{".quiren", ".quiren/doc.md.quiren.json", "doc.md", "img",
                                                     "img two", "img two/shot.png", "img/map.png"}));
  EXPECT_EQ(read_bytes(into / "doc.md"), read_bytes(doc));
  EXPECT_EQ(read_bytes(into / ".quiren/doc.md.quiren.json"), sidecar_text);
  // Both sidecars are looked up from their document's path, so this also shows the imported one
  // sits where the loader finds it.
  EXPECT_EQ(load_sidecar((into / "doc.md").string()), load_sidecar(doc.string()));
  EXPECT_EQ(read_bytes(into / "img/map.png"), kPng + "map");
  EXPECT_EQ(read_bytes(into / "img two/shot.png"), kPng + "shot");

  // A second import into the same folder replaces nothing, not even the files it would add.
  stdfs::remove(into / "img/map.png");
  dir.write("unpacked/doc.md", "edited");
  Reply again = core.call("import_quiren", {{"path", package.string()}, {"dest", into.string()}});
  EXPECT_FALSE(again.ok());
  EXPECT_NE(again.message().find("Not overwriting"), std::string::npos) << again.message();
  EXPECT_EQ(read_bytes(into / "doc.md"), "edited");
  // Nothing stood in the way of map.png itself, so its absence shows that one clash stops the
  // whole import before the first write.
  EXPECT_FALSE(stdfs::exists(into / "img/map.png"));

  // Exporting a document without sidecar or images, and over the document itself.
  auto bare = dir.write("bare.txt", "just text");
  EXPECT_TRUE(core.call("export_quiren", {{"path", bare.string()}, {"dest", (dir / "bare.quiren").string()}}).ok());
  // The same path as source and destination must be caught before the file is opened for writing,
  // or the user's text would be lost; the next check reads it back.
  EXPECT_EQ(core.call("export_quiren", {{"path", bare.string()}, {"dest", bare.string()}}).message(),
            "The package cannot replace the document itself");
  EXPECT_EQ(read_bytes(bare), "just text");
  EXPECT_FALSE(core.call("export_quiren", {{"path", bare.string()}}).ok());
}

TEST(QuirenPackage, RefusesHostileArchivesBeforeWritingAnything) {
  // Eight mebibytes of zeros deflate to a few kilobytes, a ratio far beyond that of real images.
  const std::string bomb(8 * 1024 * 1024, '\0');
  const struct {
    const char* what;
    std::vector<RawEntry> entries;
    // A part of the expected message, not the whole of it.
    const char* error;
  } cases[] = {
      {"parent escape", package_with({{"../evil.png", kPng}}), "would land outside the folder"},
      {"nested escape", package_with({{"img/../../evil.png", kPng}}), "would land outside the folder"},
      {"absolute", package_with({{"/tmp/evil.png", kPng}}), "would land outside the folder"},
      {"backslash", package_with({{"..\\evil.png", kPng}}), "would land outside the folder"},
      {"symlink", package_with({{"img", "/etc", true}}), "is a symbolic link"},
      {"zip bomb", package_with({{"big.png", bomb}}), "expands too far"},
      {"not an image", package_with({{"run.sh", "#!/bin/sh\n"}}), "is not the document, its sidecar or an image"},
      {"bad sidecar", package_with({{".quiren/doc.md.quiren.json", "{nope"}}), "its sidecar is not valid"},
      {"other sidecar", package_with({{".quiren/x.md.quiren.json", "{}"}}), "is not the document"},
      {"no manifest", {{"mimetype", kQuirenPackageType}, {"doc.md", "x"}}, "Not a .quiren package"},
      {"wrong type", {{"mimetype", "application/zip"}, {"quiren.json", kManifest}}, "Not a .quiren package"},
      {"escaping document",
       {{"mimetype", kQuirenPackageType},
        {"quiren.json", R"({"format":"quiren","version":1,"document":"../doc.md"})"},
        {"../doc.md", "x"}},
       "would land outside the folder"},
      {"missing document",
       {{"mimetype", kQuirenPackageType}, {"quiren.json", kManifest}, {"img/a.png", kPng}},
       "the document \"doc.md\" is missing"},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps the listing below exact, with no leftovers from the case
    // before.
    TempDir dir;
    auto package = dir.write("p.quiren", raw_zip(c.entries));
    // Neither "box" nor "into" exists yet. A refusal must not create even the parent, and a
    // "../evil.png" that got through would land in "box", where the listing would show it.
    auto into = dir / "box" / "into";
    std::string error = error_of([&] { import_quiren(package.string(), into.string()); });
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(stdfs::exists(into)) << c.what;
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"p.quiren"})) << c.what;
  }

  TempDir dir;
  // Begins with the letters a zip begins with, but has no archive structure behind them.
  auto junk = dir.write("junk.quiren", "PK not a zip at all");
  EXPECT_NE(error_of([&] { import_quiren(junk.string(), (dir / "x").string()); }).find("Not a readable package"),
            std::string::npos);
  // A folder inside the destination that is a link leads out of it: refused.
  auto package = dir.write("p.quiren", raw_zip(package_with({{"img/a.png", kPng}})));
  // Here the destination already exists, which is allowed; the fault lies in "img", a link to a
  // folder outside it.
  stdfs::create_directories(dir / "into");
  stdfs::create_directories(dir / "elsewhere");
  stdfs::create_directory_symlink(dir / "elsewhere", dir / "into" / "img");
  EXPECT_NE(error_of([&] { import_quiren(package.string(), (dir / "into").string()); }).find("is not a plain folder"),
            std::string::npos);
  EXPECT_TRUE(stdfs::is_empty(dir / "elsewhere"));
  // The document itself could have been written without trouble, so its absence shows that folders
  // are checked before the first file goes out.
  EXPECT_FALSE(stdfs::exists(dir / "into" / "doc.md"));
}

TEST(ZipArchive, EntryNames) {
  // Two dots are refused only as a whole path segment, so "..a" and "a..b" pass.
  for (const char* good : {"a", "a/b.png", ".quiren/x.json", "img two/shot.png", "..a", "a..b"})
    EXPECT_TRUE(safe_entry_name(good)) << good;
  // Refused are empty names and empty segments (a leading, doubled or trailing slash), "." and
  // ".." segments, backslashes, a drive prefix and control characters.
  for (const char* bad : {"", "/a", "a//b", "a/", "./a", "a/./b", "..", "a/../b", "a\\b", "c:/x", "a\x01"})
    EXPECT_FALSE(safe_entry_name(bad)) << bad;
}

// ---- ePub ----

std::string run(const std::string& command) {
  // Collects standard output and puts the exit status on a last line of its own, so one string
  // carries both for the caller to check and print.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "(could not run)";
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  int status = pclose(pipe);
  // A command ended by a signal has no exit code and is reported as -1.
  out += "\nexit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return out;
}

// epubcheck is a Java program; Debian installs its jar here. No silent skip: a machine without
// it fails this test, as CI must check every book.
std::string epubcheck_jar() {
  // The environment variable comes first, for machines that keep the jar elsewhere.
  if (const char* env = std::getenv("EPUBCHECK_JAR")) return env;
  return "/usr/share/java/epubcheck.jar";
}

// A failed ASSERT leaves this helper only; the calling test goes on.
void expect_valid_epub(const stdfs::path& book) {
  ASSERT_TRUE(stdfs::exists(epubcheck_jar())) << "epubcheck is not installed (scripts/install-deps.sh installs it)";
  // The single quotes keep a path with spaces in one piece, and 2>&1 brings in messages written to
  // standard error.
  std::string out = run("java -jar '" + epubcheck_jar() + "' --quiet '" + book.string() + "' 2>&1");
  EXPECT_TRUE(out.ends_with("\nexit 0")) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(out.find("FATAL"), std::string::npos) << out;
}

// Gives a marker text for an absent entry instead of throwing. Tests search for "(missing" to
// prove that an entry is not in the book.
std::string entry(const std::vector<ZipEntry>& entries, std::string_view name) {
  for (const auto& e : entries)
    if (e.name == name) return e.data;
  return "(missing " + std::string(name) + ")";
}

bool has(const std::string& text, std::string_view needle) {
  return text.find(needle) != std::string::npos;
}

// One book gathers the awkward cases: front matter, links within and across chapters, images that
// can and cannot be packed, tables, tasks, maths and raw HTML with a control character. The
// chapter files are numbered from 1, so the opening words are chapter-1 and "1 Departure" is
// chapter-2.
TEST(EpubExport, MarkdownBookPassesEpubcheck) {
  FreshCore core;
  TempDir dir;
  auto doc =
      dir.write("book.md",
                "---\ntitle: \"Salt & Sea\"\ndate: 2024-03-05 10:00\nlang: fr-CA\n---\n"
                "Opening words before any heading, with a note.[^n]\n\n"
                "# 1 Departure\n\nSee [the map](#map) and [elsewhere](other.md) and [web](https://example.com).\n\n"
                "![harbour](img/harbour.png) ![remote](https://example.com/a.png) ![missing](nope.png)\n\n"
                "### Map {#map}\n\n| Left | Right |\n|:-----|------:|\n| *a* | **b** |\n\n"
                "- [x] packed\n- [ ] sailed\n\n"
                "## At sea\n\n```cpp\nint main() { return 0 < 1; }\n```\n\n> quoted\n\n"
                "Inline $x^2$ maths.\n\n<div id=\"9lives\" onclick=\"evil()\">raw <b>html</b>\x01</div>\n\n"
                "# Arrival\n\nBack to [the start](#1-departure). Again ![harbour](img/harbour.png)\n\n"
                "[^n]: The note.\n");
  dir.write("img/harbour.png", kPixel);
  auto book = dir / "book.epub";
  Reply written = core.call("export_epub", {{"path", doc.string()}, {"dest", book.string()}});
  ASSERT_TRUE(written.ok()) << written.message();
  Json reply = Json::parse(written.json());
  EXPECT_EQ(reply["path"], book.string());
  EXPECT_EQ(reply["bytes"].get<std::uint64_t>(), stdfs::file_size(book));

  std::string bytes = read_bytes(book);
  // "mimetype" first, stored (method 0), no extra field: readers find the type at byte 38.
  ASSERT_GT(bytes.size(), 58u);
  // A zip entry starts with a fixed 30-byte header, then its name. Byte 8 begins the method and
  // byte 28 the extra field's length. With 8 bytes of name and no extra field the data starts at
  // 30 + 8 = 38, and its 20 characters end at 58.
  EXPECT_EQ(bytes.substr(30, 8), "mimetype");
  EXPECT_EQ(bytes[8], 0);
  EXPECT_EQ(bytes[28], 0);
  EXPECT_EQ(bytes.substr(38, 20), "application/epub+zip");

  auto entries = read_zip(bytes);
  std::string opf = entry(entries, "OEBPS/content.opf");
  EXPECT_TRUE(has(opf, "<dc:title>Salt &amp; Sea</dc:title>")) << opf;
  EXPECT_TRUE(has(opf, "<dc:language>fr-CA</dc:language>")) << opf;
  // The front matter gives a time as well; only the day is kept.
  EXPECT_TRUE(has(opf, "<dc:date>2024-03-05</dc:date>")) << opf;
  EXPECT_TRUE(has(opf, "media-type=\"image/png\"")) << opf;
  EXPECT_TRUE(has(opf, "media-type=\"font/woff2\"")) << opf;
  // Split at level-1 and level-2 headings: the opening words, "1 Departure", "At sea", "Arrival".
  EXPECT_EQ(entry(entries, "OEBPS/chapter-4.xhtml").find("(missing"), std::string::npos);
  EXPECT_TRUE(has(entry(entries, "OEBPS/chapter-5.xhtml"), "(missing"));
  std::string one = entry(entries, "OEBPS/chapter-2.xhtml");
  // "Map" is a level-3 heading and stays in the chapter of "1 Departure". The link "#map" gains
  // the file name, since a bare anchor works only inside one file.
  EXPECT_TRUE(has(one, "href=\"chapter-2.xhtml#map\"")) << one;
  EXPECT_TRUE(has(one, "<img src=\"images/image-1.png\" alt=\"harbour\"/>")) << one;
  EXPECT_TRUE(has(one, "style=\"text-align: right\"")) << one;
  // A link to another document and a picture on the web have no target inside the book, so neither
  // address may remain.
  EXPECT_FALSE(has(one, "other.md"));
  EXPECT_FALSE(has(one, "example.com/a.png"));
  std::string three = entry(entries, "OEBPS/chapter-3.xhtml");
  EXPECT_FALSE(has(three, "onclick"));
  // An XML id cannot begin with a digit, so "9lives" gets a prefix. The heading "1 Departure" gets
  // the same one, and links to it must follow, as the next check shows from another chapter.
  EXPECT_TRUE(has(three, "id=\"id-9lives\"")) << three;
  EXPECT_TRUE(has(entry(entries, "OEBPS/chapter-4.xhtml"), "href=\"chapter-2.xhtml#id-1-departure\""));
  std::string nav = entry(entries, "OEBPS/nav.xhtml");
  // Headings to level 3 nest by level; the level-3 "Map" straight under a level-1 heading hangs
  // one level down, beside the level-2 "At sea".
  EXPECT_TRUE(has(nav,
                  "<ol><li><a href=\"chapter-2.xhtml#id-1-departure\">1 Departure</a><ol>"
                  "<li><a href=\"chapter-2.xhtml#map\">Map</a></li><li><a href=\"chapter-3.xhtml#at-sea\">At sea</a>"
                  "</li></ol></li><li><a href=\"chapter-4.xhtml#arrival\">Arrival</a></li></ol>"))
      << nav;
  // The one image is held once however often it is shown.
  EXPECT_TRUE(has(entry(entries, "OEBPS/images/image-1.png"), "PNG"));
  // Also shows that the remote and the missing picture were given no entry.
  EXPECT_TRUE(has(entry(entries, "OEBPS/images/image-2.png"), "(missing"));
  expect_valid_epub(book);
}

// Covers a text file without front matter, then four exports that must fail, each with its own
// message.
TEST(EpubExport, PlainTextBookAndRefusals) {
  FreshCore core;
  TempDir dir;
  auto text = dir.write("letter.txt", "Dear <friend> & all,\n\nline one\nline two\n");
  auto book = dir / "letter.epub";
  ASSERT_TRUE(core.call("export_epub", {{"path", text.string()}, {"dest", book.string()}}).ok());
  auto entries = read_zip(read_bytes(book));
  // A blank line parts paragraphs, while a single line break inside one becomes a br element.
  EXPECT_TRUE(has(entry(entries, "OEBPS/chapter-1.xhtml"), "<p>line one<br/>line two</p>"));
  // With no front matter to name it, the book takes the file's name without its extension.
  EXPECT_TRUE(has(entry(entries, "OEBPS/content.opf"), "<dc:title>letter</dc:title>"));
  // Passing also proves that "<friend> &" was escaped, as the chapter would not be well-formed XML
  // otherwise.
  expect_valid_epub(book);

  auto script = dir.write("film.fountain", "INT. ROOM - DAY\n");
  EXPECT_EQ(core.call("export_epub", {{"path", script.string()}, {"dest", (dir / "f.epub").string()}}).message(),
            "ePub export is for Markdown and plain-text documents");
  // E2 82 are the first two bytes of a three-byte character. The text stops there, and "ok" fills
  // indexes 0 and 1, so the error points to index 2.
  auto bad = dir.write("bad.md", "ok\xE2\x82");
  EXPECT_EQ(core.call("export_epub", {{"path", bad.string()}, {"dest", (dir / "b.epub").string()}}).message(),
            "UTF-8 decode failed: incomplete utf-8 byte sequence from index 2");
  // Finding the prefix at position 0 is a starts-with test; the system's reason after it is left
  // open.
  EXPECT_EQ(core.call("export_epub", {{"path", text.string()}, {"dest", (dir / "no/such/dir/x.epub").string()}})
                .message()
                .rfind("Failed to write file: ", 0),
            0u);
  // A refused export must not leave an empty or partial book behind.
  EXPECT_FALSE(stdfs::exists(dir / "f.epub"));
  EXPECT_FALSE(stdfs::exists(dir / "b.epub"));
}

}  // namespace
