#include <gtest/gtest.h>

#include "formats/format_error.h"
#include "formats/parsers.h"
#include "support/paths.h"
#include "support/test_support.h"

using namespace quiren;

namespace {

Json parse(std::string_view text) {
  return parse_ini(text, "x.ini").data;
}

// An entry as key|value|comment, with "~" for a null comment.
std::string entry(const Json& e) {
  return e["key"].get<std::string>() + "|" + e["value"].get<std::string>() + "|" +
         (e["comment"].is_null() ? "~" : e["comment"].get<std::string>());
}

Json fixture(const char* name) {
  return parse(quiren::testing::read_text(quiren::testing::fixtures_dir() + "/config/" + name));
}

}  // namespace

TEST(IniParser, OneEntryLine) {
  struct Case {
    const char* line;
    const char* expected;  // "" when the line gives no entry
  } cases[] = {
      {"key = value ; note", "key|value|note"},
      {"key = value ;", "key|value|"},
      {"key = value #  spaced note  ", "key|value|spaced note"},
      {"a=b#c", "a|b|c"},
      {R"(path = "C:\dir#1" )", R"(path|"C:\dir#1"|~)"},
      {"quoted = 'a;b' ; real", "quoted|'a;b'|real"},
      {"open = \"unclosed # still value", "open|\"unclosed # still value|~"},
      {"mixed = \"it's\" # ok", "mixed|\"it's\"|ok"},
      {"name: a=1", "name: a|1|~"},
      {"host: example.org", "host|example.org|~"},
      {"=value", "|value|~"},
      {"key =", "key||~"},
      {"export PATH=/bin", "export PATH|/bin|~"},
      {"   # comment line", ""},
      {"; comment line", ""},
      {"no separator here", ""},
      {"[] = x", "[]|x|~"},
  };
  for (const auto& c : cases) {
    Json data = parse(c.line);
    if (*c.expected == '\0') {
      EXPECT_TRUE(data["global"].empty()) << c.line;
    } else {
      ASSERT_EQ(data["global"].size(), 1u) << c.line;
      EXPECT_EQ(entry(data["global"][0]), c.expected) << c.line;
    }
    EXPECT_TRUE(data["sections"].empty()) << c.line;
  }
}

TEST(IniParser, GroupsEntriesBySectionInFileOrder) {
  Json data = parse("top = 1\n[a]\nx = 1\nx = 2\n[ empty ]\n[a]\ny = 3\n[b] ; note\nz = 4\n[]\n");
  EXPECT_EQ(data.dump(),
            R"({"sections":[)"
            R"({"name":"a","entries":[{"key":"x","value":"1","comment":null},{"key":"x","value":"2","comment":null}]},)"
            R"({"name":"empty","entries":[]},)"
            // the header with a comment is not a header, so z stays in the second [a]
            R"({"name":"a","entries":[{"key":"y","value":"3","comment":null},{"key":"z","value":"4","comment":null}]},)"
            R"({"name":"","entries":[]}],)"
            R"("global":[{"key":"top","value":"1","comment":null}]})");
  EXPECT_EQ(parse("").dump(), R"({"sections":[],"global":[]})");
  EXPECT_EQ(parse("[s]\r\nk = v ; c\r\n"), parse("[s]\nk = v ; c\n"));
}

TEST(IniParser, PhpIni) {
  Json data = fixture("php.ini");
  ASSERT_EQ(data["sections"].size(), 4u);
  const Json& php = data["sections"][0];
  EXPECT_EQ(php["name"], "PHP");
  std::vector<std::string> got;
  for (const auto& e : php["entries"]) got.push_back(entry(e));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "engine|On|~",
                     "short_open_tag|Off|~",
                     "precision|14|~",
                     "error_reporting|E_ALL & ~E_DEPRECATED & ~E_STRICT|~",
                     "display_errors|Off|never on in production",
                     R"(error_log|"/var/log/php#errors.log"|~)",
                     R"(include_path|".:/usr/share/php"|~)",
                 }));
  EXPECT_EQ(data["sections"][2]["name"], "mail function");
  EXPECT_EQ(data["sections"][2]["entries"].size(), 2u);  // the commented-out line is skipped
  EXPECT_EQ(entry(data["sections"][1]["entries"][0]), "date.timezone|Europe/Berlin|~");
  EXPECT_TRUE(data["global"].empty());
}

TEST(IniParser, SystemdDropIn) {
  Json data = fixture("override.conf");
  ASSERT_EQ(data["sections"].size(), 3u);
  const Json& service = data["sections"][1];
  EXPECT_EQ(service["name"], "Service");
  std::vector<std::string> got;
  for (const auto& e : service["entries"]) got.push_back(entry(e));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Type|simple|~",
                     "ExecStart||~",
                     "ExecStart|/usr/bin/quiren-sync --verbose|~",
                     R"(Environment|"RUST_LOG=info" "MODE=batch"|~)",
                     "Restart|on-failure|~",
                     "RestartSec|5s|~",
                 }));
  EXPECT_EQ(entry(data["sections"][2]["entries"][0]), "WantedBy|multi-user.target|~");
}

TEST(IniParser, PropertiesAndEnvFilesLiveInGlobal) {
  Json props = fixture("messages.properties");
  EXPECT_TRUE(props["sections"].empty());
  std::vector<std::string> got;
  for (const auto& e : props["global"]) got.push_back(entry(e));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "app.title|Quiren|~",
                     "app.greeting|Welcome back, {0}!|~",
                     "window.size|1280x800|~",
                     R"(path.docs|C:\\Users\\docs|~)",
                     "empty.value||~",
                 }));

  Json env = fixture("app.env");
  got.clear();
  for (const auto& e : env["global"]) got.push_back(entry(e));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "DATABASE_URL|postgres://app:secret@localhost:5432/app|~",
                     "export API_KEY|'abc#123'|~",
                     "DEBUG|true|turn off in production",
                     R"(GREETING|"Hello; world"|~)",
                     "EMPTY||~",
                 }));
}

TEST(IniParser, InvalidUtf8IsAnEncodingError) {
  try {
    parse_ini("a = \xFF", "x.ini");
    FAIL() << "expected an error";
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "encoding error: invalid utf-8 sequence of 1 bytes from index 4");
  }
}
