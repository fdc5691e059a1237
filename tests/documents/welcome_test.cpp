/*
 * Checks the built-in welcome document twice over: as text, then through the open_welcome command,
 * whose JSON reply is a pair of the file's path and its rendered content. The command tests each
 * start from a fresh home folder and run the command several times against it, so a later run sees
 * what an earlier one left on disk. The order of steps within those tests therefore matters.
 */
#include "documents/welcome.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "util/json_out.h"

using namespace quiren;
using quiren::testing::FreshHome;
using quiren::testing::read_text;
using quiren::testing::run_cmd;

namespace {

TEST(WelcomeText, CrlfThroughoutAndClosingLine) {
  std::string_view text = welcome_text();
  EXPECT_TRUE(text.starts_with("# Welcome to Quiren\r\n\r\nQuiren is a beautiful"));
  EXPECT_TRUE(text.ends_with("*\r\n"));
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      ASSERT_EQ(text[i - 1], '\r') << "bare line feed at " << i;
    }
  // The closing rule needs a blank line on both sides: in Markdown, dashes directly under a line
  // of text would make that text a heading.
  EXPECT_NE(text.find("\r\n---\r\n\r\n*Quiren v0.1 --- "), std::string_view::npos);
}

TEST(OpenWelcome, CreatesOpensKeepsEditsAndRecreates) {
  FreshHome home;
  std::filesystem::path folder = home / "Documents" / "Zurazuv";
  std::filesystem::path file = folder / "Welcome to Quiren.md";

  auto first = run_cmd("open_welcome");
  // Stops here on failure, since the parse below needs real output.
  ASSERT_EQ(first.exit_code, 0) << first.err;
  Json reply = Json::parse(first.out);
  ASSERT_EQ(reply.size(), 2u);
  EXPECT_EQ(reply[0], home.path().string() + "/Documents/Zurazuv/Welcome to Quiren.md");
  EXPECT_EQ(read_text(file), welcome_text());
  EXPECT_EQ(reply[1]["format"], "Markdown");
  EXPECT_EQ(reply[1]["data"]["frontmatter"], nullptr);
  // Comparing the dumped text fixes the order of keys and entries as well as their values.
  EXPECT_EQ(reply[1]["data"]["toc"].dump(),
            R"([{"level":1,"text":"Welcome to Quiren","id":"welcome-to-quiren"},)"
            R"({"level":2,"text":"Getting Started","id":"getting-started"},)"
            R"({"level":2,"text":"Formats","id":"formats"},{"level":2,"text":"Themes","id":"themes"},)"
            R"({"level":2,"text":"Your Documents Are Safe","id":"your-documents-are-safe"}])");

  // The user's edits are what later runs show.
  {
    // Mode "wb" empties the file first, so the welcome text is gone and only the new heading is
    // left to render.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fputs("# Mine\n", f);
    std::fclose(f);
  }
  auto edited = run_cmd("open_welcome");
  EXPECT_EQ(Json::parse(edited.out)[1]["data"]["html"], "<h1 id=\"mine\">Mine</h1>");

  // Removes the folder as well as the file, so the next run has to make both again.
  std::filesystem::remove_all(folder);
  auto again = run_cmd("open_welcome");
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(read_text(file), welcome_text());
}

TEST(OpenWelcome, UsesTheXdgDocumentsFolderAndReportsCreateFailures) {
  FreshHome home;
  home.write("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  auto ok = run_cmd("open_welcome");
  ASSERT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(Json::parse(ok.out)[0], home.path().string() + "/Papers/Zurazuv/Welcome to Quiren.md");

  // A plain file where the folder should be.
  home.write("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Blocked\"\n");
  // With Blocked an ordinary file, no Zurazuv folder can be made beneath it.
  home.write("Blocked", "not a folder");
  auto blocked = run_cmd("open_welcome");
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_TRUE(blocked.err.starts_with("Failed to create Zurazuv dir: ")) << blocked.err;
}

}  // namespace
