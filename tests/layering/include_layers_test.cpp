// The source tree's layering, checked on every build: app → shell → commands → domain
// (formats, config, documents, library, sidecar, export) → platform → util, with bridge (the
// command runtime) used by commands and the hosts only. Each module may include its own
// headers and those of the modules listed for it below; anything else fails here, so the
// structure cannot drift one convenient include at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"

namespace {

namespace fs = std::filesystem;

using Modules = std::set<std::string>;

// Module → the other modules it may include.
const std::map<std::string, Modules>& allowed() {
  static const std::map<std::string, Modules> table = [] {
    std::map<std::string, Modules> t;
    t["util"] = {};
    t["platform"] = {"util"};
    t["formats"] = {"util", "platform"};
    t["config"] = {"util", "platform", "formats"};
    t["library"] = {"util", "platform", "formats"};
    t["sidecar"] = {"util", "platform", "formats"};
    t["documents"] = {"util", "platform", "formats", "config"};
    t["export"] = {"util", "platform", "formats", "documents", "sidecar"};  // a .quiren package holds the sidecar
    t["bridge"] = {"util", "platform"};
    Modules domain = {"util", "platform", "formats", "config", "library", "sidecar", "documents", "export"};
    t["commands"] = domain;
    t["commands"].insert("bridge");
    t["shell/common"] = t["commands"];
    t["shell/common"].insert("commands");
    t["shell/gtk"] = t["shell/common"];
    t["shell/gtk"].insert("shell/common");
    t["shell/web"] = t["shell/gtk"];
    t["shell/tools"] = {"util", "shell/common"};
    t["app"] = t["shell/gtk"];
    t["app"].insert({"shell/gtk", "shell/web"});
    return t;
  }();
  return table;
}

// System headers that belong to one host: the rest of the tree stays free of GUI and HTTP.
const std::map<std::string, std::string>& host_headers() {
  static const std::map<std::string, std::string> table = {
      {"gtk/", "shell/gtk"}, {"gdk/", "shell/gtk"},      {"webkit2/", "shell/gtk"},
      {"jsc/", "shell/gtk"}, {"httplib.h", "shell/web"},
  };
  return table;
}

// The module of a path below src/: its first folder, or the first two under shell/.
std::string module_of(const std::string& path) {
  auto slash = path.find('/');
  if (slash == std::string::npos) return "";
  std::string first = path.substr(0, slash);
  if (first != "shell") return first;
  auto second = path.find('/', slash + 1);
  return second == std::string::npos ? "" : path.substr(0, second);
}

// Every include of `file` (a path below src/, with its text) that the layering does not allow,
// as "file:line: reason".
std::vector<std::string> violations(const std::string& file, const std::string& text) {
  static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
  static const std::regex angled(R"re(^\s*#\s*include\s*<([^>]+)>)re");
  std::vector<std::string> out;
  const std::string from = module_of(file);
  auto rules = allowed().find(from);
  if (rules == allowed().end()) {
    out.push_back(file + ": module `" + from + "` has no place in the layering table");
    return out;
  }
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::smatch m;
    std::string where = file + ":" + std::to_string(number) + ": ";
    if (std::regex_search(line, m, quoted)) {
      std::string to = module_of(m[1]);
      if (to.empty()) {
        out.push_back(where + "\"" + m[1].str() + "\" names no module (include by path below src/)");
      } else if (to != from && !rules->second.count(to)) {
        out.push_back(where + from + " may not include " + to + " (\"" + m[1].str() + "\")");
      }
    } else if (std::regex_search(line, m, angled)) {
      for (const auto& [prefix, owner] : host_headers())
        if (m[1].str().rfind(prefix, 0) == 0 && from != owner)
          out.push_back(where + "<" + m[1].str() + "> belongs to " + owner + " only");
    }
  }
  return out;
}

TEST(Layering, EveryIncludeInTheSourceTreeGoesDownward) {
  const fs::path src = fs::path(quiren::testing::source_dir()) / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  std::vector<std::string> found;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    ++files;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    auto bad = violations(fs::relative(entry.path(), src).generic_string(), text.str());
    found.insert(found.end(), bad.begin(), bad.end());
  }
  EXPECT_GT(files, 100u) << "the source tree was not found where expected";
  std::string report;
  for (const auto& v : found) report += v + "\n";
  EXPECT_TRUE(found.empty()) << report;
}

// The checker itself, on small texts: each case must be judged as written.
TEST(Layering, CheckerTellsAllowedFromForbiddenIncludes) {
  struct Case {
    const char* file;
    const char* text;
    bool allowed;
  };
  const Case cases[] = {
      {"formats/csv.cpp", "#include \"util/text.h\"\n", true},
      {"formats/csv.cpp", "#include \"formats/csv_table.h\"\n", true},
      {"formats/csv.cpp", "#include \"bridge/args.h\"\n", false},
      {"formats/csv.cpp", "  #  include \"commands/core.h\"\n", false},
      {"util/fs.cpp", "#include \"platform/folders.h\"\n", false},
      {"platform/watcher.h", "#include \"util/json_out.h\"\n", true},
      {"config/store.cpp", "#include \"documents/open.h\"\n", false},
      {"export/export_document.cpp", "#include \"documents/open.h\"\n", true},
      {"bridge/command_table.h", "#include \"commands/app_state.h\"\n", false},
      {"commands/core.h", "#include \"bridge/task_pool.h\"\n", true},
      {"commands/core.h", "#include \"shell/common/answer.h\"\n", false},
      {"shell/common/answer.h", "#include \"commands/core.h\"\n", true},
      {"shell/common/answer.h", "#include \"shell/gtk/run.h\"\n", false},
      {"shell/common/answer.cpp", "#include <gtk/gtk.h>\n", false},
      {"shell/gtk/run.cpp", "#include <gtk/gtk.h>\n", true},
      {"shell/web/web_host.cpp", "#include <httplib.h>\n", true},
      {"shell/web/web_host.cpp", "#include \"shell/gtk/run.h\"\n", false},
      {"app/main.cpp", "#include \"shell/gtk/run.h\"\n", true},
      {"formats/csv.cpp", "#include \"csv_table.h\"\n", false},
      {"newmodule/x.cpp", "#include \"util/text.h\"\n", false},
      {"formats/csv.cpp", "// #include \"commands/core.h\" mentioned in a comment\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(violations(c.file, c.text).empty(), c.allowed) << c.file << " with " << c.text;
}

}  // namespace
