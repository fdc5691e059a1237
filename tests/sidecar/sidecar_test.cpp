/*
 * Checks the sidecar, a JSON file that holds a document's view, annotations and cover in a .quiren
 * folder beside it. The tests go from the inside out: text to Sidecar and back, the wording of
 * decoding faults, the rule that turns a document path into a sidecar path, and finally saving and
 * loading on disk. parse_sidecar and load_sidecar answer faults with an empty result, while
 * sidecar_from_json throws DecodeError and save_sidecar throws CommandError. Saving must never
 * alter the document itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "sidecar/location.h"
#include "sidecar/sidecar_file.h"
#include "support/test_support.h"
#include "util/decode.h"
#include "util/error.h"

using namespace quiren;
using quiren::testing::read_text;
using quiren::testing::TempDir;

namespace {

// GoogleTest accepts only letters, digits and underscores in parameter names, so "Not UTF-8"
// becomes Not_UTF_8. Names must also be unique, so two labels may not differ in punctuation alone.
std::string test_name(std::string n) {
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// Mixes set and unset optional members so that both forms show up in the text. The quotes in the
// context test escaping, and "yesterday" shows that times are kept as plain text without being
// parsed.
Sidecar full_sidecar() {
  Sidecar s;
  s.version = 1;
  // Filled by position: scroll, collapsed keys, widths, sort column and direction. The three empty
  // values at the end are key_order, data_view and text_face.
  s.view = ViewState{
      0.0, {}, std::vector<std::uint16_t>{120, 80}, 2u, SortDirection::Desc, std::nullopt, std::nullopt, std::nullopt};
  Annotation a;
  a.id = "a1";
  a.kind = AnnotationKind::Redline;
  a.anchor = TextAnchor{3, 0, 4, 12, "the quick \"fox\""};
  a.body = "cut this";
  a.created = "2025-03-01T09:15:42+00:00";
  a.modified = "yesterday";
  s.annotations.push_back(a);
  s.cover = CoverData{"#a07840", std::nullopt, "linear-gradient(#000, #fff)"};
  return s;
}

TEST(SidecarFile, WritesTheStoredLayoutAndReadsItBack) {
  // Unset members are not treated alike: an annotation's color and a cover's image are written as
  // null, while the view's three unset choices do not appear. A scroll of zero keeps its fraction,
  // 0.0.
  const std::string expected =
      "{\n"
      "  \"version\": 1,\n"
      "  \"view\": {\n"
      "    \"scroll_position\": 0.0,\n"
      "    \"collapsed_keys\": [],\n"
      "    \"column_widths\": [\n"
      "      120,\n"
      "      80\n"
      "    ],\n"
      "    \"sort_column\": 2,\n"
      "    \"sort_direction\": \"Desc\"\n"
      "  },\n"
      "  \"annotations\": [\n"
      "    {\n"
      "      \"id\": \"a1\",\n"
      "      \"kind\": \"Redline\",\n"
      "      \"anchor\": {\n"
      "        \"start_line\": 3,\n"
      "        \"start_char\": 0,\n"
      "        \"end_line\": 4,\n"
      "        \"end_char\": 12,\n"
      "        \"context\": \"the quick \\\"fox\\\"\"\n"
      "      },\n"
      "      \"body\": \"cut this\",\n"
      "      \"color\": null,\n"
      "      \"created\": \"2025-03-01T09:15:42+00:00\",\n"
      "      \"modified\": \"yesterday\"\n"
      "    }\n"
      "  ],\n"
      "  \"cover\": {\n"
      "    \"color\": \"#a07840\",\n"
      "    \"image\": null,\n"
      "    \"gradient\": \"linear-gradient(#000, #fff)\"\n"
      "  }\n"
      "}";
  // Writer and reader are both held against the same fixed text; a round trip alone would still
  // pass if the two changed the layout together.
  EXPECT_EQ(serialize_sidecar(full_sidecar()), expected);
  EXPECT_EQ(parse_sidecar(expected), full_sidecar());

  Sidecar bare;
  // A default Sidecar already has version 1, and its missing view and cover are written as null.
  EXPECT_EQ(serialize_sidecar(bare),
            "{\n  \"version\": 1,\n  \"view\": null,\n  \"annotations\": [],\n  \"cover\": null\n}");
  Sidecar thirds;
  // One third has no exact short decimal form, so equality holds only if enough digits are written
  // to give back the same double.
  thirds.view =
      ViewState{1.0 / 3.0, {"a.b"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(parse_sidecar(serialize_sidecar(thirds)), thirds) << "floats come back exactly";
}

// The views' choices are written only once made, and come back as they were.
TEST(SidecarFile, ViewChoicesAppearOnlyOnceSet) {
  Sidecar plain = full_sidecar();
  const std::string text = serialize_sidecar(plain);
  // Searching the whole text works because no value in full_sidecar contains these names.
  for (const char* name : {"key_order", "data_view", "text_face"}) EXPECT_EQ(text.find(name), std::string::npos);

  Sidecar chosen = full_sidecar();
  chosen.view->key_order = KeyOrder::File;
  chosen.view->data_view = DataView::Tree;
  chosen.view->text_face = TextFace::Reading;
  const std::string written = serialize_sidecar(chosen);
  // Read as plain JSON and not through parse_sidecar, so that the spelling in the file is checked
  // and not just that the two functions agree.
  const Json view = Json::parse(written)["view"];
  EXPECT_EQ(view["key_order"], "File");
  EXPECT_EQ(view["data_view"], "Tree");
  EXPECT_EQ(view["text_face"], "Reading");
  EXPECT_EQ(parse_sidecar(written), chosen);
}

struct ReadCase {
  const char* label;
  std::string text;
  bool readable;
};

class SidecarReading : public ::testing::TestWithParam<ReadCase> {};

// One fault anywhere, even deep inside an annotation, gives no sidecar at all; nothing is salvaged
// from the sound parts.
TEST_P(SidecarReading, AnyFaultMakesTheWholeFileUnreadable) {
  EXPECT_EQ(parse_sidecar(GetParam().text).has_value(), GetParam().readable);
}

// Takes the view's members without their braces; the closing pair ends the view and the file's
// object.
std::string with_view(const std::string& view_members) {
  return R"({"version":1,"annotations":[],"view":{)" + view_members + "}}";
}

// Takes a complete annotation object with its braces, unlike with_view.
std::string with_annotation(const std::string& annotation) {
  return R"({"version":1,"annotations":[)" + annotation + "]}";
}

// Has no comma at either end, so the texts around it must supply them.
const std::string kAnchor = R"("anchor":{"start_line":1,"start_char":2,"end_line":3,"end_char":4,"context":"c"})";

// The view, the cover and an annotation's body and color may be missing, but version, annotations,
// the scroll position and the collapsed keys may not. Numbers must fit their width: version 7 is
// kept while 256 is refused, and a column width may reach 65535. Names of kinds and directions are
// case-sensitive, and a byte-order mark makes the file unreadable.
INSTANTIATE_TEST_SUITE_P(
    Table, SidecarReading,
    ::testing::Values(
        ReadCase{"Minimal", R"({"version":1,"annotations":[]})", true},
        ReadCase{"Other version kept", R"({"version":7,"annotations":[],"view":null,"cover":null})", true},
        ReadCase{"Version past eight bits", R"({"version":256,"annotations":[]})", false},
        ReadCase{"Lacks version", R"({"annotations":[]})", false},
        ReadCase{"Lacks annotations", R"({"version":1,"view":null})", false},
        ReadCase{"Unknown members ignored", R"({"version":1,"annotations":[],"theme":{"x":[1]}})", true},
        ReadCase{"Integer scroll", with_view(R"("scroll_position":1,"collapsed_keys":[])"), true},
        ReadCase{"Scroll outside range", with_view(R"("scroll_position":-3.5e10,"collapsed_keys":[])"), true},
        ReadCase{"Scroll as text", with_view(R"("scroll_position":"0.5","collapsed_keys":[])"), false},
        ReadCase{"View lacks collapsed keys", with_view(R"("scroll_position":0.5)"), false},
        ReadCase{"Width fits sixteen bits",
                 with_view(R"("scroll_position":0,"collapsed_keys":[],"column_widths":[65535])"), true},
        ReadCase{"Width past sixteen bits",
                 with_view(R"("scroll_position":0,"collapsed_keys":[],"column_widths":[70000])"), false},
        ReadCase{"Negative sort column", with_view(R"("scroll_position":0,"collapsed_keys":[],"sort_column":-1)"),
                 false},
        ReadCase{"Sort Asc", with_view(R"("scroll_position":0,"collapsed_keys":[],"sort_direction":"Asc")"), true},
        ReadCase{"Sort lower case", with_view(R"("scroll_position":0,"collapsed_keys":[],"sort_direction":"asc")"),
                 false},
        ReadCase{"Annotation",
                 with_annotation(R"({"id":"1","kind":"Bookmark",)" + kAnchor + R"(,"created":"","modified":""})"),
                 true},
        ReadCase{"Annotation unknown kind",
                 with_annotation(R"({"id":"1","kind":"Star",)" + kAnchor + R"(,"created":"","modified":""})"), false},
        ReadCase{"Annotation lacks modified",
                 with_annotation(R"({"id":"1","kind":"Note",)" + kAnchor + R"(,"created":""})"), false},
        ReadCase{
            "Anchor lacks context",
            with_annotation(
                R"({"id":"1","kind":"Note","anchor":{"start_line":1,"start_char":2,"end_line":3,"end_char":4},"created":"","modified":""})"),
            false},
        ReadCase{"Cover colour not text", R"({"version":1,"annotations":[],"cover":{"color":5}})", false},
        ReadCase{"Cover members optional", R"({"version":1,"annotations":[],"cover":{}})", true},
        ReadCase{"Byte-order mark", "\xEF\xBB\xBF{\"version\":1,\"annotations\":[]}", false},
        ReadCase{"Not UTF-8", "{\"version\":1,\"annotations\":[],\"x\":\"\xC3\"}", false},
        ReadCase{"Truncated", "{\"version\":1,\"annotations\":[", false}, ReadCase{"Not an object", "[1]", false},
        ReadCase{"Empty", "", false}),
    [](const auto& info) { return test_name(info.param.label); });

struct DecodeCase {
  const char* json;
  const char* message;
};

class SidecarDecodeWording : public ::testing::TestWithParam<DecodeCase> {};

// FAIL ends the test when nothing is thrown. An exception of another type is not caught here, and
// GoogleTest reports it as a failure by itself.
TEST_P(SidecarDecodeWording, NamesTheFaultLikeTheArgumentDecoder) {
  try {
    sidecar_from_json(Json::parse(GetParam().json));
    FAIL() << "accepted " << GetParam().json;
  } catch (const DecodeError& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

// Decoding stops at the first fault: the "Star" annotation also lacks its anchor and times, yet
// the kind is what gets named. A whole number out of range is an invalid value, whereas 1.5 is an
// invalid type. Two variants are joined with "or", and longer lists start with "one of".
INSTANTIATE_TEST_SUITE_P(
    Table, SidecarDecodeWording,
    ::testing::Values(
        DecodeCase{R"({"annotations":[]})", "missing field `version`"},
        DecodeCase{R"({"version":300,"annotations":[]})", "invalid value: integer `300`, expected u8"},
        DecodeCase{R"({"version":-1,"annotations":[]})", "invalid value: integer `-1`, expected u8"},
        DecodeCase{R"({"version":1.5,"annotations":[]})", "invalid type: floating point `1.5`, expected u8"},
        DecodeCase{R"("x")", "invalid type: string \"x\", expected struct Sidecar"},
        DecodeCase{R"({"version":1,"annotations":{}})", "invalid type: map, expected a sequence"},
        DecodeCase{
            R"({"version":1,"annotations":[],"view":{"scroll_position":0,"collapsed_keys":[],"sort_direction":"asc"}})",
            "unknown variant `asc`, expected `Asc` or `Desc`"},
        DecodeCase{R"({"version":1,"annotations":[{"id":"1","kind":"Star"}]})",
                   "unknown variant `Star`, expected one of `Highlight`, `Note`, `Redline`, `Bookmark`"},
        DecodeCase{
            R"({"version":1,"annotations":[],"view":{"scroll_position":0,"collapsed_keys":[],"column_widths":[70000]}})",
            "invalid value: integer `70000`, expected u16"}));

struct LocationCase {
  const char* document;
  const char* sidecar;  // nullptr: no location
};

class SidecarLocationRules : public ::testing::TestWithParam<LocationCase> {};

TEST_P(SidecarLocationRules, SitsInDotQuirenBesideTheDocument) {
  auto loc = sidecar_location(GetParam().document);
  if (!GetParam().sidecar) {
    EXPECT_FALSE(loc.has_value()) << loc->file;
    return;
  }
  ASSERT_TRUE(loc.has_value());
  // Normalising removes doubled slashes and single dots first, so the place is compared and not
  // the way it happens to be spelt.
  EXPECT_EQ(loc->file.lexically_normal().string(), GetParam().sidecar);
  EXPECT_EQ(loc->dir, loc->file.parent_path());
}

// The sidecar is named after the last real part of the path, so a trailing slash or "/." is
// dropped first. Paths that end in no name, such as "/", "." or "..", have no location. A
// backslash is an ordinary character: in "/home/u\x\notes.md" the folder is /home and all the rest
// is the file's name.
INSTANTIATE_TEST_SUITE_P(
    Table, SidecarLocationRules,
    ::testing::Values(LocationCase{"/home/u/notes.md", "/home/u/.quiren/notes.md.quiren.json"},
                      LocationCase{"/notes.md", "/.quiren/notes.md.quiren.json"},
                      LocationCase{"/home/u/archive.tar.gz", "/home/u/.quiren/archive.tar.gz.quiren.json"},
                      LocationCase{"/home/u/.hidden", "/home/u/.quiren/.hidden.quiren.json"},
                      LocationCase{"/home/u/Ünï côde.md", "/home/u/.quiren/Ünï côde.md.quiren.json"},
                      LocationCase{"/home/u/dir/", "/home/u/.quiren/dir.quiren.json"},
                      LocationCase{"/home//u/./notes.md/.", "/home/u/.quiren/notes.md.quiren.json"},
                      LocationCase{"/home/u\\x\\notes.md", "/home/.quiren/u\\x\\notes.md.quiren.json"},
                      LocationCase{"notes.md", ".quiren/notes.md.quiren.json"}, LocationCase{"/", nullptr},
                      LocationCase{"//", nullptr}, LocationCase{"", nullptr}, LocationCase{".", nullptr},
                      LocationCase{"/home/u/..", nullptr},
                      // Names that are not UTF-8 keep their bytes, each its own sidecar.
                      LocationCase{"/home/u/bad\xFF.md", "/home/u/.quiren/bad\xFF.md.quiren.json"},
                      LocationCase{"/home/u/bad\xFE.md", "/home/u/.quiren/bad\xFE.md.quiren.json"},
                      LocationCase{"/h\xE9/caf\xE9.md", "/h\xE9/.quiren/caf\xE9.md.quiren.json"}));

TEST(SidecarStore, SaveForcesVersionOneAndLoadReturnsWhatIsStored) {
  TempDir dir;
  auto doc = dir.write("notes.md", "# untouched");
  EXPECT_EQ(load_sidecar(doc.string()), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir / ".quiren")) << "reading creates nothing";

  Sidecar s = full_sidecar();
  // Any version but 1 would do here, to show that saving writes 1 whatever the caller passes.
  s.version = 7;
  save_sidecar(doc.string(), s);
  auto back = load_sidecar(doc.string());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, 1);
  // Brings the expected value in line with what was written, so that the comparison covers the
  // remaining members.
  s.version = 1;
  EXPECT_EQ(*back, s);
  EXPECT_EQ(read_text(doc), "# untouched");

  // A hand-written file keeps its own version on reading.
  dir.write(".quiren/notes.md.quiren.json", R"({"version":7,"annotations":[]})");
  EXPECT_EQ(load_sidecar(doc.string())->version, 7);
  // Every later save replaces the whole file.
  save_sidecar(doc.string(), Sidecar{});
  EXPECT_EQ(read_text(dir / ".quiren" / "notes.md.quiren.json"), serialize_sidecar(Sidecar{}));
}

TEST(SidecarStore, NamesThatAreNotUtf8SaveAndLoadTheirOwnSidecar) {
  TempDir dir;
  auto latin = dir.write("caf\xE9.md", "a");
  // Neither 0xE9 nor 0xE8 is valid UTF-8 here. A lossy conversion would turn both into the same
  // replacement character and make the two documents share one sidecar.
  auto other = dir.write("caf\xE8.md", "b");
  Sidecar s = full_sidecar();
  save_sidecar(latin.string(), s);
  EXPECT_EQ(load_sidecar(latin.string()), s);
  EXPECT_EQ(load_sidecar(other.string()), std::nullopt) << "one byte apart is another document";
  EXPECT_EQ(read_text(dir / ".quiren" / "caf\xE9.md.quiren.json"), serialize_sidecar(s));
  EXPECT_EQ(read_text(latin), "a");
}

// Gives the message of a failed save, or "saved" when there was none, so that a save that wrongly
// succeeds shows up as a readable mismatch.
std::string save_error(const std::string& path) {
  try {
    save_sidecar(path, Sidecar{});
  } catch (const CommandError& e) {
    return e.what();
  }
  return "saved";
}

TEST(SidecarStore, FailedSavesSayWhichStepFailed) {
  TempDir dir;
  EXPECT_EQ(save_error("/"), "Invalid source path");
  EXPECT_EQ(save_error(""), "Invalid source path");

  auto blocked = dir / "blocked";
  // A file already holds the folder's name, so the first step fails with EEXIST, 17. The document
  // itself is never written: saving gets this far without it.
  dir.write("blocked/.quiren", "a file where the folder should be");
  EXPECT_EQ(save_error((blocked / "doc.md").string()), "Failed to create .quiren dir: File exists (os error 17)");

  dir.write("busy/doc.md", "x");
  // The .quiren folder is there, so the first step passes; a folder in the place of the sidecar
  // then makes the second one fail.
  std::filesystem::create_directories(dir / "busy" / ".quiren" / "doc.md.quiren.json");
  EXPECT_EQ(save_error((dir / "busy" / "doc.md").string()), "Failed to write sidecar: Is a directory (os error 21)");

  // The length 7 keeps the zero byte in the name, where system calls would end the path and reach
  // "nul" instead. The save is refused with EINVAL, 22, and reported under the folder step
  // although the zero is in the file's name.
  EXPECT_EQ(save_error((dir / std::string("nul\0.md", 7)).string()),
            "Failed to create .quiren dir: Invalid argument (os error 22)");
  EXPECT_FALSE(std::filesystem::exists(dir / "nul" / ".quiren"));
}

TEST(SidecarStore, ReadOnlyFolderFailsAndLeavesTheDocumentAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir dir;
  auto doc = dir.write("ro/doc.md", "original");
  ::chmod((dir / "ro").c_str(), 0500);
  // Mode 0500 allows entering and listing the folder but not adding to it. EXPECT is used and not
  // ASSERT, so that a mismatch still reaches the chmod that restores the mode, which the next save
  // depends on.
  EXPECT_EQ(save_error(doc.string()), "Failed to create .quiren dir: Permission denied (os error 13)");
  ::chmod((dir / "ro").c_str(), 0700);

  // A .quiren folder that exists but cannot be written to.
  save_sidecar(doc.string(), full_sidecar());
  ::chmod((dir / "ro" / ".quiren").c_str(), 0500);
  // A writable file can be overwritten in place even when its folder is read-only, so this failure
  // shows that saving has to make a new entry in .quiren. That is also why the earlier sidecar is
  // still whole afterwards.
  EXPECT_EQ(save_error(doc.string()), "Failed to write sidecar: Permission denied (os error 13)");
  ::chmod((dir / "ro" / ".quiren").c_str(), 0700);
  EXPECT_EQ(load_sidecar(doc.string()), full_sidecar()) << "the earlier sidecar is whole";
  EXPECT_EQ(read_text(doc), "original");
}

TEST(SidecarStore, UnreadableFilesLoadAsNothing) {
  TempDir dir;
  auto doc = dir.write("d.csv", "a,b");
  // The three texts fail at different depths: JSON that breaks off, bytes that are not UTF-8, and
  // sound JSON that lacks the annotations.
  for (std::string bad : {std::string("{\"version\":1,"), std::string("\xFF\xFE"), std::string(R"({"version":1})")}) {
    dir.write(".quiren/d.csv.quiren.json", bad);
    EXPECT_EQ(load_sidecar(doc.string()), std::nullopt) << bad;
  }
  // The file from the loop has to go first, as a folder cannot be created under a name that is
  // taken.
  std::filesystem::remove(dir / ".quiren" / "d.csv.quiren.json");
  std::filesystem::create_directory(dir / ".quiren" / "d.csv.quiren.json");
  EXPECT_EQ(load_sidecar(doc.string()), std::nullopt) << "a folder in the sidecar's place";
}

}  // namespace
