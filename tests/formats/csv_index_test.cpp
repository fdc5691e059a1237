#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numeric>
#include <random>

#include "formats/csv_query.h"
#include "formats/csv_reader.h"
#include "formats/format_error.h"
#include "formats/parsers.h"
#include "support/paths.h"
#include "support/test_support.h"
#include "util/error.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

std::vector<std::uint32_t> all_rows(const CsvIndex& index) {
  std::vector<std::uint32_t> rows(index.row_count());
  std::iota(rows.begin(), rows.end(), 0U);
  return rows;
}

// The rows as the windowed path reads them, in the same text form as open_file's table.
Json indexed_rows(const std::filesystem::path& file) {
  CsvFile csv(file.string(), build_csv_index(file.string()));
  Json out = Json::object();
  out["headers"] = csv.index().headers;
  out["rows"] = csv.read_rows(all_rows(csv.index()));
  return out;
}

}  // namespace

// Whatever the text, reading every row through the index gives what the whole-file parser
// gives: the two paths must never disagree about where a record ends.
TEST(CsvIndex, AgreesWithTheWholeFileParser) {
  TempDir dir;
  const char* cases[] = {
      "a,b\n1,2\n3,4\n",
      "a,b\r\n1,2\r\n3,4\r\n",            // CRLF
      "a,b\r1,2\r3,4",                    // CR only, no final line end
      "a,b\n\"x\ny\",2\n\"p\r\nq\",3\n",  // quoted line ends stay in their cell
      "a,b\n\n\n1,2\n\r\n\r\n3,4\n\n",    // empty lines make no record
      "a,b\n\"he said \"\"hi\"\"\",2\n",  // doubled quotes
      "a,b\nx\"y,2\n\"q\"tail,3\n",       // stray quotes are text
      "a,b,c\n1\n1,2,3,4,5\n",            // ragged rows
      "a,b\n1,\"open\nto the\nend",       // a quote left open runs to the end
      "\xEF\xBB\xBFid,name\n1,Ada\n",     // byte-order mark
      "only,a,header\n",
      "",
      "a;b;c\n1;\"2;x\";3\n",  // a sniffed delimiter
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto file = dir.write("t.csv", text);
    Json expected = parse_csv(text, "t.csv").data;
    Json got = indexed_rows(file);
    EXPECT_EQ(got["headers"], expected["headers"]);
    EXPECT_EQ(got["rows"], expected["rows"]);
    EXPECT_EQ(build_csv_index_from_text(text, "t.csv").offsets, build_csv_index(file.string()).offsets);
  }
}

TEST(CsvIndex, MatchesTheCsvSpectrumSuite) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(quiren::testing::corpora_dir()) / "csv-spectrum";
  if (!fs::is_directory(root / "csvs")) GTEST_SKIP() << "csv-spectrum suite not found at " << root;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(root / "csvs")) {
    SCOPED_TRACE(entry.path().filename().string());
    Json expected =
        Json::parse(quiren::testing::read_text(root / "json" / entry.path().filename().replace_extension(".json")));
    Json got = indexed_rows(entry.path());
    ASSERT_EQ(got["rows"].size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
      std::size_t col = 0;
      for (const auto& [key, value] : expected[r].items()) {
        EXPECT_EQ(got["headers"][col], key);
        EXPECT_EQ(got["rows"][r][col], value) << "row " << r << " column " << col;
        ++col;
      }
    }
    ++files;
  }
  EXPECT_GE(files, 11u);
}

// The file is read in pieces of a megabyte; records, quotes and "\r\n" pairs cut by a piece's
// end must come out the same as from the whole text.
TEST(CsvIndex, RecordsAcrossReadPiecesAndTypes) {
  TempDir dir;
  std::string text = "id,note,price\r\n";
  for (int i = 0; i < 40000; ++i)
    text += std::to_string(i) + ",\"line one\r\nline \"\"two\"\", " + std::to_string(i % 7) + "\"," +
            std::to_string(i % 100) + ".5\r\n";
  ASSERT_GT(text.size(), 1u << 20);  // at least one cut between pieces
  auto file = dir.write("big.csv", text);
  CsvIndex index = build_csv_index(file.string());
  EXPECT_EQ(index.offsets, build_csv_index_from_text(text, "big.csv").offsets);
  EXPECT_EQ(index.row_count(), 40000u);
  EXPECT_EQ(index.file_size, text.size());
  EXPECT_EQ(index.headers, (std::vector<std::string>{"id", "note", "price"}));
  EXPECT_EQ(index.numeric, (std::vector<bool>{true, false, true}));
  CsvFile csv(file.string(), std::move(index));
  auto rows = csv.read_rows({0, 39999, 12345});
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "line one\r\nline \"two\", 0", "0.5"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"39999", "line one\r\nline \"two\", 1", "99.5"}));
  EXPECT_EQ(rows[2][0], "12345");
  EXPECT_THROW(csv.read_rows({40000}), CommandError);
}

// The index reads whole blocks of 64 bytes as bit masks; the byte-at-a-time rules are the
// reference. Quotes, doubled quotes, "\r\n" pairs and empty lines land on every offset of a
// block and across the ends of the pieces the file is read in.
TEST(CsvIndex, BlockScanFollowsTheByteRulesEverywhere) {
  const std::string_view alphabet[] = {"a", "a", "a", "\xC3\xA9", "\"", "\"",   "\"\"",
                                       ",", ",", ";", "\n",       "\r", "\r\n", " "};
  std::mt19937 rng(20240611);
  std::size_t disagreements = 0;
  for (int round = 0; round < 3000 && disagreements == 0; ++round) {
    std::string text;
    const std::size_t length = rng() % 400;
    // Some texts mostly plain, so that long runs of blocks without any quote occur too.
    const std::size_t kinds = round % 3 == 0 ? 4 : std::size(alphabet);
    while (text.size() < length) text += alphabet[rng() % kinds];
    if (round % 5 == 0) text += "\n";
    std::size_t widest_ref = 0;
    const auto reference = scan_csv_records(text, ',', 0, true, widest_ref);
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                              std::size_t{100} + round % 29}) {
      std::size_t widest = 0;
      const auto got = scan_csv_records(text, ',', piece, false, widest);
      if (got != reference || widest != widest_ref) {
        ++disagreements;
        ADD_FAILURE() << "piece " << piece << " text " << ::testing::PrintToString(text);
        break;
      }
    }
  }
  // A long quoted cell holding line ends, then a record cut by a block's end at every offset.
  for (std::size_t pad = 0; pad < 70; ++pad) {
    const std::string text = std::string(pad, 'x') + ",\"q\n\"\"" + std::string(130, 'y') + "\"\r\n\r\nz,\"w\"\"\",v\n";
    std::size_t a = 0;
    std::size_t b = 0;
    EXPECT_EQ(scan_csv_records(text, ',', 0, false, a), scan_csv_records(text, ',', 0, true, b)) << pad;
    EXPECT_EQ(a, b);
  }
}

// A long column is sorted as two halves on two threads and merged: ties across the halves,
// -0 beside 0, blanks as 0 and texts after every number must come out as from one stable sort.
TEST(CsvQuery, LongSortsMergeTheirHalvesStably) {
  TempDir dir;
  std::string text = "v\n";
  std::vector<std::string> cells;
  for (int i = 0; i < 150000; ++i) {
    std::string cell = std::to_string(i * 7 % 97 - 48);
    if (i % 1000 == 3) cell = "-0";
    if (i % 1000 == 5) cell = " ";
    if (i % 5000 == 7) cell = i % 2 ? "zeta" : "Alpha";
    if (i % 777 == 1) cell = "1.5e1";
    cells.push_back(cell);
    text += "\"" + cell + "\"\n";
  }
  auto file = dir.write("long.csv", text);
  CsvFile csv(file.string(), build_csv_index(file.string()));
  auto rank = [&](std::uint32_t r) {
    double v = 0;
    const bool blank = cells[r].find_first_not_of(' ') == std::string::npos;
    return std::pair<int, double>(blank || parse_csv_number(cells[r], v) ? 0 : (cells[r] == "Alpha" ? 1 : 2), v);
  };
  for (bool ascending : {true, false}) {
    SCOPED_TRACE(ascending);
    std::vector<std::uint32_t> expected(cells.size());
    std::iota(expected.begin(), expected.end(), 0U);
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
      return ascending ? rank(a) < rank(b) : rank(b) < rank(a);
    });
    EXPECT_EQ(csv.sorted(0, ascending), expected);
  }
}

// Rows of the same text share one key, up to a number of distinct texts; past it each row keys
// its own. Both kinds in one column, over both halves of a long sort, give the collation order.
TEST(CsvQuery, TextsSortTheSameWhetherTheyRepeatOrNot) {
  TempDir dir;
  const char* words[] = {"oslo", "bergen", "k5", "zz", "a"};
  std::vector<std::string> cells;
  std::string text = "w\n";
  for (std::uint32_t i = 0; i < 200000; ++i) {
    // Lower-case letters and digits, which collate in byte order.
    cells.push_back(i % 4 == 0 ? words[i % 5] : "k" + std::to_string(i * 7919 % 200000));
    text += cells.back() + "\n";
  }
  auto file = dir.write("words.csv", text);
  CsvFile csv(file.string(), build_csv_index(file.string()));
  for (bool ascending : {true, false}) {
    SCOPED_TRACE(ascending);
    std::vector<std::uint32_t> expected(cells.size());
    std::iota(expected.begin(), expected.end(), 0U);
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
      return ascending ? cells[a] < cells[b] : cells[b] < cells[a];
    });
    EXPECT_EQ(csv.sorted(0, ascending), expected);
  }
  // A filter over both halves of a long table keeps the rows of either half, in the order given.
  std::vector<std::uint32_t> reversed(cells.size());
  std::iota(reversed.rbegin(), reversed.rend(), 0U);
  std::vector<std::uint32_t> k19;
  std::vector<std::uint32_t> oslo;
  for (std::uint32_t r : reversed) {
    if (cells[r].find("k19") != std::string::npos) k19.push_back(r);
    if (cells[r] == "oslo") oslo.push_back(r);
  }
  ASSERT_GT(k19.size(), 1000u);
  EXPECT_EQ(csv.filtered(reversed, {{0, CsvFilter::Op::Contains, "K19", {}, {}}}), k19);
  EXPECT_EQ(csv.filtered(reversed, {{0, CsvFilter::Op::Equals, "oslo", {}, {}}}), oslo);
}

// A sort reads one cell of each record without splitting the whole record; the cell must be
// the one the reader gives, quoted or not, and empty past the record's last field.
TEST(CsvQuery, OneCellReadsAsTheReaderReadsIt) {
  const std::string_view alphabet[] = {"a", "b", "\xC3\xA9", "\"", "\"\"", ",", ",", " ", "\n", "\r\n"};
  std::mt19937 rng(7);
  std::string scratch;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const std::size_t length = 1 + rng() % 40;
    while (text.size() < length) text += alphabet[rng() % std::size(alphabet)];
    if (text.front() == '\n' || text.front() == '\r') text.insert(0, "x");  // a record starts on its text
    // The record as the index bounds it: up to where the reader's next record would start.
    std::vector<std::string> fields;
    CsvReader reader(text, ',', true);
    ASSERT_EQ(reader.next(fields), CsvReader::Status::Record);
    for (std::size_t column = 0; column <= fields.size() + 1; ++column) {
      const std::string expected = column < fields.size() ? fields[column] : std::string();
      ASSERT_EQ(csv_cell(text, ',', column, scratch), expected)
          << "column " << column << " of " << ::testing::PrintToString(text);
    }
  }
}

TEST(CsvIndex, BadInputGivesClearErrors) {
  TempDir dir;
  auto bad = dir.write("bad.csv", "a,b\n1,\xFF\n");
  try {
    build_csv_index(bad.string());
    FAIL() << "invalid UTF-8 was accepted";
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "encoding error: invalid utf-8 sequence of 1 bytes from index 6");
  }
  EXPECT_THROW(build_csv_index((dir / "missing.csv").string()), CommandError);
  EXPECT_THROW(build_csv_index(dir.path().string()), CommandError);
  // A named pipe named like a table is refused at once rather than waited on.
  const auto pipe = dir / "pipe.csv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  try {
    build_csv_index(pipe.string());
    FAIL() << "a pipe was read";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Failed to read file: Not a regular file (a pipe, device or socket)");
  }
  // An invalid spot far into a large file, found by the check that runs beside the scan.
  std::string big = "a,b\n";
  while (big.size() < (3u << 20)) big += "1,caf\xC3\xA9\n";
  auto far = dir.write("far.csv", big + "\xE2\x82");
  try {
    build_csv_index(far.string());
    FAIL() << "a cut character was accepted";
  } catch (const FormatError& e) {
    EXPECT_EQ(std::string(e.what()),
              "encoding error: incomplete utf-8 byte sequence from index " + std::to_string(big.size()));
  }
}

TEST(CsvNumber, ReadsWhatTheTableCallsANumber) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"12", true, 12},  {" -3.5 ", true, -3.5}, {"+4", true, 4},   {".5", true, 0.5}, {"1e3", true, 1000},
               {"2.", true, 2},   {"", false, 0},         {"+-4", false, 0}, {"-", false, 0},   {"1e", false, 0},
               {"12a", false, 0}, {"0x10", false, 0},     {"nan", false, 0}, {"inf", false, 0}, {"1 2", false, 0}};
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(parse_csv_number(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

// Sort and filter run over every row of the file, not over a loaded prefix, and agree with a
// plain in-memory reference.
// A column compares as the table view compares it: an empty cell is the number 0, numbers
// by value, numbers before words, words by collation (case and accents second), not by bytes.
TEST(CsvQuery, SortsCellsAsTheReaderComparesThem) {
  TempDir dir;
  struct Case {
    const char* column;  // cells, one per row, separated by '|'
    std::vector<std::uint32_t> ascending;
  } cases[] = {
      {"10|9|", {2, 1, 0}},
      {" |-2|1e1|3", {1, 0, 3, 2}},
      {"banana|Apple|apple|Éclair|eclair|cherry", {2, 1, 0, 5, 4, 3}},
      {"word|7||x", {2, 1, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    std::string text = "k\n";
    std::string column = c.column;
    std::size_t from = 0;
    for (;;) {
      const std::size_t bar = column.find('|', from);
      text += "\"" + column.substr(from, bar - from) + "\"\n";
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    auto file = dir.write("c.csv", text);
    CsvFile csv(file.string(), build_csv_index(file.string()));
    EXPECT_EQ(csv.sorted(0, true), c.ascending);
    std::vector<std::uint32_t> descending(c.ascending.rbegin(), c.ascending.rend());
    EXPECT_EQ(csv.sorted(0, false), descending);
  }
}

TEST(CsvQuery, SortsAndFiltersTheWholeFile) {
  TempDir dir;
  std::string text = "name,score,city\n";
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 20000; ++i) {
    std::vector<std::string> row = {"n" + std::to_string(i), std::to_string((i * 7919) % 1000 - 500),
                                    i % 3 == 0 ? "Oslo" : (i % 3 == 1 ? "oslo city" : "Bergen")};
    if (i == 15000) row[1] = "n/a";  // a stray text cell past the rows that set the type
    text += row[0] + "," + row[1] + "," + row[2] + "\n";
    rows.push_back(row);
  }
  auto file = dir.write("s.csv", text);
  CsvFile csv(file.string(), build_csv_index(file.string()));
  ASSERT_TRUE(csv.index().numeric[1]);

  // Numbers by value before texts; descending is the exact reverse, equal rows in file order.
  auto key = [&](std::uint32_t r) {
    double v = 0;
    return parse_csv_number(rows[r][1], v) ? v : std::numeric_limits<double>::infinity();
  };
  for (bool ascending : {true, false}) {
    SCOPED_TRACE(ascending);
    std::vector<std::uint32_t> expected(rows.size());
    std::iota(expected.begin(), expected.end(), 0U);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return ascending ? key(a) < key(b) : key(b) < key(a); });
    EXPECT_EQ(csv.sorted(1, ascending), expected);
  }
  // Text columns in collation order, stable: here the same as byte order.
  std::vector<std::uint32_t> by_city(rows.size());
  std::iota(by_city.begin(), by_city.end(), 0U);
  std::stable_sort(by_city.begin(), by_city.end(), [&](auto a, auto b) { return rows[a][2] < rows[b][2]; });
  EXPECT_EQ(csv.sorted(2, true), by_city);

  std::vector<CsvFilter> filters = {{2, CsvFilter::Op::Contains, "OSLO", {}, {}},
                                    {1, CsvFilter::Op::Range, "", -10.0, 10.0}};
  std::vector<std::uint32_t> expected;
  for (std::uint32_t r = 0; r < rows.size(); ++r) {
    double v = 0;
    if (rows[r][2].find("slo") != std::string::npos && parse_csv_number(rows[r][1], v) && v >= -10 && v <= 10)
      expected.push_back(r);
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(csv.filtered(all_rows(csv.index()), filters), expected);
  EXPECT_EQ(csv.filtered(all_rows(csv.index()), {{2, CsvFilter::Op::Equals, "Oslo", {}, {}}}).size(), 6667u);
  EXPECT_TRUE(csv.filtered(all_rows(csv.index()), {{5, CsvFilter::Op::Equals, "x", {}, {}}}).empty());
}
