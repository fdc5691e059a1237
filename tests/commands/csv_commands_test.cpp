/*
 * Drives the CSV commands through a core with real files in a temporary directory and compares the
 * JSON they return, or the exact error text. Each test writes its own file. Column facts come from
 * csv_open and slices of rows from csv_rows, which takes a path on each call along with an
 * optional sort and filter. Some results are set against open_file on the same path, which caps
 * what it returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

// A failed call is recorded with its message and yields a default Json instead of parsing a reply,
// so the test runs on and later comparisons may fail as well.
Json ok(const Reply& r) {
  EXPECT_TRUE(r.ok()) << r.message();
  return r.ok() ? Json::parse(r.json()) : Json();
}

}  // namespace

TEST(CsvCommands, OpenAndWindowsAtBothEnds) {
  quiren::testing::FreshCore core;
  TempDir dir;
  std::string text = "id,label,amount\r\n";
  // Each label holds a quoted line break, so the 12000 records span 24000 lines after the header;
  // counting lines instead of records would give the wrong row_count.
  for (int i = 0; i < 12000; ++i)
    text += std::to_string(i) + ",\"row\r\n" + std::to_string(i) + "\"," + std::to_string(i % 10) + "\r\n";
  auto file = dir.write("t.csv", text);

  Json open = ok(core.call("csv_open", {{"path", file.string()}}));
  EXPECT_EQ(open["row_count"], 12000);
  EXPECT_EQ(open["columns"].dump(),
            R"([{"name":"id","type":"number"},{"name":"label","type":"text"},{"name":"amount","type":"number"}])");
  EXPECT_EQ(open["delimiter"], ",");

  Json first = ok(core.call("csv_rows", {{"path", file.string()}, {"start", 0}, {"count", 2}}));
  EXPECT_EQ(first["rows"].dump(), R"([["0","row\r\n0","0"],["1","row\r\n1","1"]])");
  // Indices count data rows from 0, leaving out the header.
  EXPECT_EQ(first["indices"].dump(), "[0,1]");
  EXPECT_EQ(first["total"], 12000);

  // Only two rows remain from 11998, so asking for 50 gives a short window; a start past the end
  // gives an empty one, not an error.
  Json last = ok(core.call("csv_rows", {{"path", file.string()}, {"start", 11998}, {"count", 50}}));
  EXPECT_EQ(last["rows"].dump(), R"([["11998","row\r\n11998","8"],["11999","row\r\n11999","9"]])");
  Json past = ok(core.call("csv_rows", {{"path", file.string()}, {"start", 20000}, {"count", 5}}));
  EXPECT_EQ(past["rows"].dump(), "[]");

  // open_file keeps its capped table.
  Json capped = ok(core.call("open_file", {{"path", file.string()}}));
  EXPECT_EQ(capped["data"]["row_count"], 5000);
  // The key is absent, not false, when no cell was cut.
  EXPECT_FALSE(first.contains("cells_truncated"));

  // A cell past the cap comes cut as open_file cuts it, and the window says so; a quote left
  // open makes the last row run to the end of the file in one cell.
  std::string cell;
  while (cell.size() < 3 * 64 * 1024) cell += "caf\xC3\xA9 \"\"q\"\", ";
  // The quote opened in row 3 is never closed, because the doubled quotes inside the cell are
  // escapes. It therefore swallows "4,y", leaving three rows rather than four.
  const std::string long_text = "a,b\n1,\"" + cell + "\"\n2,x\n3,\"" + cell + "\n4,y\n";
  auto long_file = dir.write("long.csv", long_text);
  Json expected = ok(core.call("open_file", {{"path", long_file.string()}}))["data"];
  Json window = ok(core.call("csv_rows", {{"path", long_file.string()}, {"start", 0}, {"count", 10}}));
  EXPECT_EQ(window["rows"], expected["rows"]);
  EXPECT_EQ(window["rows"].size(), 3u);
  EXPECT_EQ(window["cells_truncated"], true);
  // The limit is in bytes: at most 65536 remain of the cut cell.
  EXPECT_LT(window["rows"][0][1].get<std::string>().size(), 64u * 1024 + 1);
}

TEST(CsvCommands, SortAndFilterOverTheWholeFile) {
  quiren::testing::FreshCore core;
  TempDir dir;
  std::string text = "name,n\n";
  // Each value of n occurs nine times, 1000 rows apart: 999 belongs to r999, r1999 and so on up to
  // r8999. Reversing an ascending sort would put r8999 first in the descending window.
  for (int i = 0; i < 9000; ++i) text += "r" + std::to_string(i) + "," + std::to_string(i % 1000) + "\n";
  auto file = dir.write("t.csv", text);
  const std::string path = file.string();

  Json desc = ok(core.call(
      "csv_rows", {{"path", path}, {"start", 0}, {"count", 3}, {"sort", {{"column", 1}, {"direction", "Desc"}}}}));
  // Equal values keep file order in either direction.
  EXPECT_EQ(desc["rows"].dump(), R"([["r999","999"],["r1999","999"],["r2999","999"]])");
  Json tail = ok(core.call(
      "csv_rows", {{"path", path}, {"start", 8999}, {"count", 3}, {"sort", {{"column", 1}, {"direction", "Asc"}}}}));
  EXPECT_EQ(tail["rows"].dump(), R"([["r8999","999"]])");

  Json filtered =
      ok(core.call("csv_rows", {{"path", path},
                                {"start", 0},
                                {"count", 100},
                                {"sort", {{"column", 1}, {"direction", "Asc"}}},
                                {"filter", Json::array({{{"column", 1}, {"op", "range"}, {"min", 998}},
                                                        {{"column", 0}, {"op", "contains"}, {"value", "R8"}}})}}));
  // Both conditions must hold. A range without a max keeps n of 998 and 999, which is 18 rows, and
  // "R8" matches without regard to case, leaving r8998 and r8999.
  EXPECT_EQ(filtered["total"], 2);
  EXPECT_EQ(filtered["rows"].dump(), R"([["r8998","998"],["r8999","999"]])");
  // Indices stay positions in the file, not in the filtered result.
  EXPECT_EQ(filtered["indices"].dump(), "[8998,8999]");
  Json equals =
      ok(core.call("csv_rows", {{"path", path},
                                {"start", 0},
                                {"count", 5},
                                {"filter", Json::array({{{"column", 0}, {"op", "equals"}, {"value", "r42"}}})}}));
  // Equals compares the whole cell, so r420 and r4200 are left out.
  EXPECT_EQ(equals["rows"].dump(), R"([["r42","42"]])");
  // Unlike total, row_count ignores the filter.
  EXPECT_EQ(equals["row_count"], 9000);
}

TEST(CsvCommands, BadInputAndArguments) {
  quiren::testing::FreshCore core;
  TempDir dir;
  // The lone lead byte sits at index 6, after "a,b", the newline and "1,", and the file ends
  // before its second byte.
  auto bad = dir.write("bad.csv", "a,b\n1,\xC3");
  EXPECT_EQ(core.call("csv_open", {{"path", bad.string()}}).message(),
            "encoding error: incomplete utf-8 byte sequence from index 6");
  EXPECT_EQ(core.call("csv_open", {{"path", (dir / "gone.csv").string()}}).message(),
            "Failed to read file: No such file or directory (os error 2)");

  // Ragged rows and a quote left open at the end give sane rows, not errors.
  auto ragged = dir.write("r.csv", "a,b\n1\n1,2,3\n\"open,4\n5,6\n");
  Json open = ok(core.call("csv_open", {{"path", ragged.string()}}));
  // The widest row sets the column count, here three against two header cells, while short rows
  // come back unpadded.
  EXPECT_EQ(open["columns"].size(), 3u);
  EXPECT_EQ(open["row_count"], 3);
  Json rows = ok(core.call("csv_rows", {{"path", ragged.string()}, {"start", 0}, {"count", 10}}));
  EXPECT_EQ(rows["rows"].dump(), R"([["1"],["1","2","3"],["open,4\n5,6\n"]])");

  const std::string path = ragged.string();
  // Every case uses the readable ragged file, so the message can only come from the arguments.
  struct Case {
    Json args;
    const char* message;
  } cases[] = {
      {{{"path", path}, {"start", 0}, {"count", 1}, {"sort", {{"column", 9}}}},
       "invalid args `sort` for command `csv_rows`: column 9 does not exist"},
      {{{"path", path}, {"start", 0}, {"count", 1}, {"sort", {{"column", 0}, {"direction", "Up"}}}},
       "invalid args `sort` for command `csv_rows`: direction is \"Asc\" or \"Desc\""},
      {{{"path", path}, {"start", 0}, {"count", 1}, {"filter", Json::array({{{"column", 0}, {"op", "like"}}})}},
       "invalid args `filter` for command `csv_rows`: unknown condition \"like\" (contains, equals or range)"},
      {{{"path", path}, {"start", 0}, {"count", 1}, {"filter", "x"}},
       "invalid args `filter` for command `csv_rows`: expected an array of conditions"},
      {{{"path", path}, {"count", 1}},
       "invalid args `start` for command `csv_rows`: command csv_rows missing required key start"},
  };
  for (const auto& c : cases) EXPECT_EQ(core.call("csv_rows", c.args).message(), c.message) << c.args.dump();
}
