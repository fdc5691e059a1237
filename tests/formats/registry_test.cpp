/*
 * Checks that a path leads to the right format entry and that the parsers behind the entries give
 * fixed results. The detection, descriptor and info tests read one shared registry and go from an
 * entry to its extensions, its public description or its parse and stream functions; the remaining
 * tests call parsers directly or build records by hand. Many results are compared as dumped JSON
 * strings, so a changed member order or a missing null fails as surely as a wrong value.
 */
#include "formats/registry.h"

#include <gtest/gtest.h>

#include <set>

#include "formats/parsers.h"

using namespace quiren;

namespace {

// The local static is built on the first call and reused after that, so the tests share one
// registry and reach it only through a const reference.
const FormatRegistry& registry() {
  static FormatRegistry r;
  return r;
}

// A null result becomes an empty string, so a table row can state "no format" as "".
std::string detected(std::string_view path) {
  const auto* p = registry().detect(path);
  return p ? std::string(p->id) : "";
}

// The last dot of the last path component decides: "x.md.txt" is plaintext, and "a/b.c/file" has
// no extension although its directory has a dot. A leading dot starts a name, so ".env" gives
// nothing while "/cfg/app.env" gives ini.
TEST(Detection, ByLowerCasedExtensionOnly) {
  struct {
    const char* path;
    const char* id;
  } cases[] = {
      {"/docs/README.MD", "markdown"},
      {"notes.Txt", "plaintext"},
      {"x.md.txt", "plaintext"},
      {"archive.tar.gz", ""},
      {"photo.JPEG", ""},
      {".env", ""},
      {"/cfg/app.env", "ini"},
      {"Makefile", ""},
      {"build.makefile", "code"},
      {"web.dockerfile", "code"},
      {"ends.with.", ""},
      {"", ""},
      {"/a/..", ""},
      {"data.TSV", "csv"},
      {"map.geojson", "json"},
      {"script.spmd", "fountain"},
      {"a/b.c/file", ""},
      {"dir/", ""},
      {"x.\xFF", ""},
      {"/tmp/trailing/report.log/", "plaintext"},
  };
  for (auto& c : cases) EXPECT_EQ(detected(c.path), c.id) << c.path;
}

TEST(Detection, NoExtensionBelongsToTwoFormats) {
  std::set<std::string_view> seen;
  // insert() returns false in `second` for an extension already seen, and the failure then names
  // the clash.
  for (const auto& f : registry().formats())
    for (auto e : f.extensions) EXPECT_TRUE(seen.insert(e).second) << e;
  EXPECT_EQ(registry().by_id("code")->extensions.size(), 60u);
}

// A CSV table, a plain text and a source file may be read in pieces (the last two are capped
// past a size the text here is far below); every other format is parsed whole.
TEST(FormatDescriptors, CsvTextAndCodeReadInPiecesAndPiecesGiveTheWholeTextsResult) {
  const std::set<std::string_view> streamed = {"csv", "plaintext", "code"};
  // The equality works both ways: a listed format without a stream function fails, and so does an
  // unlisted one that has it.
  for (const auto& f : registry().formats()) EXPECT_EQ(f.stream != nullptr, streamed.contains(f.id)) << f.id;
  const std::pair<const char*, const char*> cases[] = {{"csv", "t.csv"}, {"plaintext", "t.txt"}, {"code", "t.py"}};
  for (const auto& [id, path] : cases) {
    const FormatDescriptor* format = registry().by_id(id);
    ASSERT_NE(format, nullptr);
    // Pieces of 1 and 2 bytes part the CR (byte 11) from its LF (byte 12) and cut the two-byte
    // character between bytes 15 and 16, so a stream must carry state from piece to piece.
    const std::string text = "a,b\n1,\"x\ny\"\r\n3,\xC3\xA9\n";
    const std::string whole = Json(format->parse(text, path)).dump();
    for (std::size_t piece : {1u, 2u, 5u, 100u}) {
      std::size_t pos = 0;
      ChunkSource next = [&]() -> std::string_view {
        // Once the text is used up, `pos` equals its size, where substr gives an empty view and
        // does not throw; that empty piece marks the end.
        std::string_view chunk = std::string_view(text).substr(pos, piece);
        pos += chunk.size();
        return chunk;
      };
      EXPECT_EQ(Json(format->stream(next, path)).dump(), whole) << id << " " << piece;
    }
  }
}

TEST(FormatInfos, EightInRegistrationOrderWithFourMembers) {
  Json infos = registry().infos();
  ASSERT_EQ(infos.size(), 8u);
  EXPECT_EQ(infos.front().dump(),
            R"({"id":"plaintext","name":"Plain Text","extensions":["txt","text","log"],"icon":"file-text"})");
  EXPECT_EQ(infos[6].dump(),
            R"({"id":"ini","name":"INI","extensions":["ini","cfg","conf","properties","env"],"icon":"settings"})");
  EXPECT_EQ(infos.back()["id"], "code");
  EXPECT_EQ(infos.back()["name"], "Source Code");
  for (const auto& i : infos) EXPECT_EQ(i.size(), 4u);
}

TEST(PlaintextParser, KeepsTextExactlyAndCountsLines) {
  auto c = parse_plaintext("a\r\nb\r\n", "x.txt");
  EXPECT_EQ(Json(c).dump(), R"({"format":"Plaintext","data":{"text":"a\r\nb\r\n","line_count":2,"encoding":"utf-8"}})");
  auto bom = parse_plaintext("\xEF\xBB\xBFhi", "x.txt");
  EXPECT_EQ(bom.data["text"], "\uFEFFhi");
  EXPECT_EQ(parse_plaintext("", "e.txt").data["line_count"], 0);
}

TEST(Parsers, InvalidUtf8GivesEncodingErrorWithEachParsersWording) {
  try {
    parse_plaintext("\xFF", "x.txt");
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.kind(), FormatError::Kind::Encoding);
    EXPECT_STREQ(e.what(), "encoding error: UTF-8 decode failed: invalid utf-8 sequence of 1 bytes from index 0");
  }
  try {
    parse_code("\xFF", "x.rs");
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "encoding error: invalid utf-8 sequence of 1 bytes from index 0");
  }
}

TEST(CodeParser, LanguageFromExtension) {
  struct {
    const char* path;
    const char* language;
  } cases[] = {{"main.H", "c"},       {"page.XHTML", "html"},         {"init.vim", "viml"},
               {"config.el", "lisp"}, {"build.makefile", "makefile"}, {"a.pyi", "python"},
               {"icon.svg", "xml"},   {"x.gql", "graphql"},           {"style.sass", "scss"},
               {"Makefile", "text"},  {"x.unknown", "text"}};
  // The text is empty, so the language can come from the path alone; an unknown or absent
  // extension falls back to "text".
  for (auto& c : cases) EXPECT_EQ(parse_code("", c.path).data["language"], c.language) << c.path;
  EXPECT_EQ(Json(parse_code("print(1)\n", "a.py")).dump(),
            R"({"format":"Code","data":{"language":"python","raw":"print(1)\n","line_count":1}})");
}

TEST(SharedRecords, WireFormsKeepMemberOrderAndNulls) {
  FountainElement pb;
  pb.kind = FountainElement::Kind::PageBreak;
  EXPECT_EQ(Json(pb).dump(), R"({"type":"PageBreak"})");
  FountainElement scene{FountainElement::Kind::SceneHeading, "INT. HOUSE", std::nullopt};
  EXPECT_EQ(Json(scene).dump(), R"({"type":"SceneHeading","content":{"text":"INT. HOUSE","scene_number":null}})");
  FountainElement who{FountainElement::Kind::Character, "ANNA", std::nullopt};
  EXPECT_EQ(Json(who).dump(), R"({"type":"Character","content":{"name":"ANNA"}})");
  EXPECT_EQ(Json(IniEntry{"k", "v", std::nullopt}).dump(), R"({"key":"k","value":"v","comment":null})");
  EXPECT_EQ(Json(Frontmatter{}).dump(), R"({"title":null,"date":null,"tags":[]})");
  EXPECT_EQ(Json(TocEntry{2, "Intro", "intro"}).dump(), R"({"level":2,"text":"Intro","id":"intro"})");
}

}  // namespace
