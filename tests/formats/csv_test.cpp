#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

#include "documents/open.h"
#include "formats/csv_stream.h"
#include "formats/csv_table.h"
#include "formats/format_error.h"
#include "formats/parsers.h"
#include "support/paths.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/fs.h"

using namespace quiren;

namespace {

Json parse(std::string_view text, std::string_view path = "data.csv") {
  return parse_csv(text, path).data;
}

std::string rows_of(const Json& data) {
  return data["headers"].dump() + " " + data["rows"].dump();
}

std::string many_rows(int n, std::string_view line_end = "\n") {
  std::string s = "id,name";
  s += line_end;
  for (int i = 1; i <= n; ++i) {
    s += std::to_string(i) + ",\"row " + std::to_string(i) + "\"";
    s += line_end;
  }
  return s;
}

}  // namespace

TEST(CsvParser, MatchesTheCsvSpectrumSuite) {
  namespace fs = std::filesystem;
  // The suite is third-party data kept beside the project, not in it; QUIREN_CORPORA_DIR in the
  // environment points elsewhere when the checkout lives apart from it.
  const fs::path root = fs::path(quiren::testing::corpora_dir()) / "csv-spectrum";
  if (!fs::is_directory(root / "csvs")) GTEST_SKIP() << "csv-spectrum suite not found at " << root;
  std::vector<std::pair<fs::path, fs::path>> suite;
  for (const auto& entry : fs::directory_iterator(root / "csvs"))
    suite.emplace_back(entry.path(), root / "json" / entry.path().filename().replace_extension(".json"));
  suite.emplace_back(root / "unmerged-prs/pr10/newlines_cr.csv", root / "unmerged-prs/pr10/newlines_cr.json");
  ASSERT_GE(suite.size(), 12u);

  for (const auto& [csv, expected_path] : suite) {
    SCOPED_TRACE(csv.filename().string());
    Json data = parse(quiren::testing::read_text(csv), csv.string());
    Json expected = Json::parse(quiren::testing::read_text(expected_path));
    const Json& headers = data["headers"];
    ASSERT_EQ(data["rows"].size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
      ASSERT_EQ(expected[r].size(), headers.size());
      std::size_t col = 0;
      for (const auto& [key, value] : expected[r].items()) {
        EXPECT_EQ(headers[col], key);
        EXPECT_EQ(data["rows"][r][col], value) << "row " << r << " column " << col;
        ++col;
      }
    }
    EXPECT_EQ(data["row_count"], expected.size());
    EXPECT_EQ(data["column_count"], headers.size());
  }
}

TEST(CsvParser, ChoosesTheDelimiter) {
  struct Case {
    const char* path;
    const char* text;
    const char* expected;
  } cases[] = {
      {"a.csv", "a;b;c\n1;2,5;3\n", R"(["a","b","c"] [["1","2,5","3"]])"},
      {"a.csv", "a,b;c\n", R"(["a","b;c"] [])"},  // a tie goes to the comma
      {"a.csv", "name\nAda\n", R"(["name"] [["Ada"]])"},
      {"a.csv", "a|b|c\n1|2|3\n", R"(["a","b","c"] [["1","2","3"]])"},
      {"a.csv", "a\tb\n1\t2\n", R"(["a","b"] [["1","2"]])"},
      {"data.tsv", "a,b,c\td\n", R"(["a,b,c","d"] [])"},
      {"DATA.TSV", "a,b,c\td\n", R"(["a","b","c\td"] [])"},
      {"/dir.tsv/data.csv", "a\tb,c\n", R"(["a\tb","c"] [])"},
      // Quoted delimiters count too, and only the first five lines are sampled.
      {"a.csv", "\"x;y;z;w\",b\n1,2\n", R"(["x;y;z;w,b"] [["1,2"]])"},
      {"a.csv", "a,b\n1,2\n3,4\n5,6\n7,8\n;;;;;;;;;;;;;;;\n",
       R"(["a","b"] [["1","2"],["3","4"],["5","6"],["7","8"],[";;;;;;;;;;;;;;;"]])"},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_of(parse(c.text, c.path)), c.expected) << c.path << " " << c.text;
}

TEST(CsvParser, ReadsRecords) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "[] []"},
      {"\n\r\n\n", "[] []"},
      {"a,b,c\n1,2\n1,2,3,4\n", R"(["a","b","c"] [["1","2"],["1","2","3","4"]])"},
      {"h\n\"multi\nline, with comma\"\n", R"(["h"] [["multi\nline, with comma"]])"},
      {"h\n\"say \"\"hi\"\"\"\n", R"(["h"] [["say \"hi\""]])"},
      {"a,b\r\n\r\n1,2\r3,4", R"(["a","b"] [["1","2"],["3","4"]])"},
      {"a,b\n , x \n", R"(["a","b"] [[" "," x "]])"},
      {"a,b\n1,\n", R"(["a","b"] [["1",""]])"},
      {"a\n\"\"\n", R"(["a"] [[""]])"},
      // Forgiving where the format is loose: stray quotes are text, and text after a closing
      // quote joins the field.
      {"a,b\nx\"y,\"q\"tail\n", R"(["a","b"] [["x\"y","qtail"]])"},
      // A quote left open keeps everything to the end in the one cell.
      {"a,b\n1,\"open\n2,3\n", R"(["a","b"] [["1","open\n2,3\n"]])"},
      {"\"open header\n1,2", R"(["open header\n1,2"] [])"},
      // A byte-order mark is not part of the first column's name.
      {"\xEF\xBB\xBFid,name\n1,x\n", R"(["id","name"] [["1","x"]])"},
      {"a,b\n\xEF\xBB\xBFkeep\n", "[\"a\",\"b\"] [[\"\xEF\xBB\xBFkeep\"]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_of(parse(c.text)), c.expected) << c.text;
  EXPECT_EQ(parse_csv("", "e.csv").data.dump(), R"({"headers":[],"rows":[],"row_count":0,"column_count":0})");
}

TEST(CsvParser, KeepsAtMostFiveThousandRows) {
  Json data = parse(many_rows(7000));
  EXPECT_EQ(data["row_count"], 5000);
  ASSERT_EQ(data["rows"].size(), 5000u);
  EXPECT_EQ(data["rows"].back().dump(), R"(["5000","row 5000"])");
  EXPECT_EQ(data["column_count"], 2);
  EXPECT_EQ(parse(many_rows(5000))["row_count"], 5000);
}

TEST(CsvParser, InvalidUtf8AnywhereIsAnEncodingError) {
  std::string text = many_rows(6000) + "\xE2\x82";
  try {
    parse_csv(text, "x.csv");
    FAIL() << "expected an error";
  } catch (const FormatError& e) {
    EXPECT_EQ(std::string(e.what()),
              "encoding error: incomplete utf-8 byte sequence from index " + std::to_string(text.size() - 2));
  }
}

// Reading in pieces must give exactly what reading the whole text gives, wherever the pieces
// are cut: through a "\r\n", inside a quoted cell, before the fifth line, past the row cap.
TEST(CsvStreamParser, AgreesWithTheWholeTextParser) {
  const std::string big = many_rows(20000, "\r\n");
  const std::string inputs[] = {
      "",
      "a,b\r\n1,2\r\n",
      "a;b\n\"x;\ny\";2\n",
      "a,b\n1,\"unterminated\n2,3",
      big,
      big + "\xFF",
      std::string(3000, 'x') + "\r" + std::string(3000, ';'),  // one long line: the sample is all of it
      "a,\"" + std::string(100 << 10, 'q'),                    // an open quote past the cell cap
  };
  for (const auto& text : inputs) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
      SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes in pieces of " + std::to_string(piece));
      std::string whole;
      try {
        whole = Json(parse_csv(text, "x.csv")).dump();
      } catch (const FormatError& e) {
        whole = e.what();
      }
      CsvStreamParser stream("x.csv");
      for (std::size_t at = 0; at < text.size(); at += piece)
        if (!stream.feed(std::string_view(text).substr(at, piece))) break;
      std::string streamed;
      try {
        streamed = Json(stream.finish()).dump();
      } catch (const FormatError& e) {
        streamed = e.what();
      }
      EXPECT_EQ(streamed, whole);
    }
  }
}

std::string outcome_in_pieces(std::string_view text, std::size_t piece) {
  try {
    CsvStreamParser stream("x.csv");
    for (std::size_t at = 0; at < text.size(); at += piece)
      if (!stream.feed(text.substr(at, piece))) break;
    return Json(stream.finish()).dump();
  } catch (const FormatError& e) {
    return e.what();
  }
}

// The same text read the way a large file is: through a source filling buffers, so that the
// table and the UTF-8 check run side by side on one read of it (the size hint asks for that
// whatever the text's length), the source handing out at most `piece` bytes a call.
std::string outcome_relayed(std::string_view text, std::size_t piece) {
  std::size_t at = 0;
  const ChunkSource source = ChunkSource::reading(
      [&](char* into, std::size_t max) {
        const std::size_t n = std::min({max, piece, text.size() - at});
        std::memcpy(into, text.data() + at, n);
        at += n;
        return n;
      },
      std::uint64_t{1} << 30);
  try {
    return Json(parse_csv_stream(source, "x.csv")).dump();
  } catch (const FormatError& e) {
    return e.what();
  }
}

std::string outcome_whole(std::string_view text) {
  try {
    return Json(parse_csv(text, "x.csv")).dump();
  } catch (const FormatError& e) {
    return e.what();
  }
}

// The streamed table is built record by record as the pieces pass; whatever the mix of quotes,
// doubled quotes, stray quotes, line ends and empty lines, and wherever a piece ends, it must
// read what the whole-text reader reads.
TEST(CsvStreamParser, BuildsTheTableAsTheReaderReadsIt) {
  const std::string_view alphabet[] = {"a", "b", "\xC3\xA9", "\"", "\"\"", ",", ",", ";", "\n", "\r", "\r\n", " "};
  std::mt19937 rng(99);
  for (int round = 0; round < 2000; ++round) {
    std::string text = round % 7 == 0 ? "\xEF\xBB\xBF" : "";
    const std::size_t length = rng() % 120;
    while (text.size() < length) text += alphabet[rng() % std::size(alphabet)];
    const std::string whole = outcome_whole(text);
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, text.size() + 1}) {
      ASSERT_EQ(outcome_in_pieces(text, piece), whole)
          << "pieces of " << piece << ": " << ::testing::PrintToString(text);
      ASSERT_EQ(outcome_relayed(text, piece), whole)
          << "relayed in pieces of " << piece << ": " << ::testing::PrintToString(text);
    }
  }
}

// Past the cell cap the rest of a quoted cell is only searched for its closing quote, a block
// of bytes at a time: runs of quotes of every length, across block and piece boundaries, must
// pair and close as the byte rules say, and so must a quote that opens as the very last byte.
TEST(CsvStreamParser, FindsWhereAnOverlongQuotedCellClosesAsTheReaderDoes) {
  // Inside the cell: quotes doubled once or twice over, so the cell runs on over many blocks.
  const std::string_view inside[] = {"\"\"", "\"\"\"\"", "a", "\xC3\xA9", ",", "\n"};
  // Then a run of odd length closes it, and anything may follow.
  const std::string_view closing[] = {"\"", "\"\"\"", "\"\"\"\"\""};
  const std::string_view after[] = {"\"", "\"\"", "a", ",", "\n", "\r\n"};
  const std::string head = "h,k\n1,\"" + std::string(CsvTable::kMaxCellBytes + 3, 'x');
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string text = head;
    const std::size_t length = head.size() + rng() % 700;
    while (text.size() < length) text += inside[rng() % std::size(inside)];
    if (round % 4 != 0) {
      text += closing[rng() % std::size(closing)];
      for (std::size_t n = rng() % 40; n > 0; --n) text += after[rng() % std::size(after)];
    }
    if (round % 5 == 0) text += ",\"";  // a quote opened by the last byte of the file
    const std::string whole = outcome_whole(text);
    for (std::size_t piece : {std::size_t{61}, std::size_t{64}, std::size_t{4096}, text.size() + 1}) {
      ASSERT_EQ(outcome_in_pieces(text, piece), whole) << "pieces of " << piece << ", round " << round;
      ASSERT_EQ(outcome_relayed(text, piece), whole) << "relayed in pieces of " << piece << ", round " << round;
    }
  }
}

// Only the first bytes of a long cell are kept while it is read; the cut must fall where cutting
// the whole cell puts it, for a character across the cap, a doubled quote at it, or a header
// cell that sheds a byte-order mark first.
TEST(CsvStreamParser, CutsLongCellsWhereTheWholeTextReaderDoes) {
  const std::size_t cap = CsvTable::kMaxCellBytes;
  for (std::size_t len = cap - 6; len <= cap + 6; ++len) {
    for (const std::string& bom : {std::string(), std::string("\xEF\xBB\xBF")}) {
      for (const std::string_view filler : {"\xE2\x82\xAC", "\"\"", "x"}) {
        std::string cell;
        while (cell.size() < len) cell += filler;
        const std::string texts[] = {bom + "\"" + cell + "\",b\n1,2\n", bom + "h,k\n1,\"" + cell + "\"\n",
                                     bom + "h,k\n1," + (filler == "\"\"" ? "y" : "") + cell + "\n"};
        for (const std::string& text : texts) {
          const std::string whole = outcome_whole(text);
          ASSERT_EQ(outcome_in_pieces(text, 4096), whole) << len << " " << filler;
          ASSERT_EQ(outcome_in_pieces(text, 997), whole) << len << " " << filler;
        }
      }
    }
  }
}

// A quote left open swallows the rest of the file into one cell; the answer keeps only the first
// 64 KiB of any cell, cut on a character boundary, and says that cells were cut.
TEST(CsvStreamParser, CapsOverlongCellsAndSaysSo) {
  quiren::testing::TempDir dir;
  FormatRegistry registry;
  std::string swallowed = "id,\"note";
  while (swallowed.size() < (10u << 20)) swallowed += "\xC3\xA9t\xC3\xA9, \"\"x\"\"\n";  // "été" and quoted quotes
  auto path = dir.write("open-quote.csv", swallowed);
  ParsedContent c = open_document(registry, path.string());
  ASSERT_EQ(c.data["headers"].size(), 2u);
  const std::string header = c.data["headers"][1].get<std::string>();
  EXPECT_LE(header.size(), CsvTable::kMaxCellBytes);
  EXPECT_GT(header.size(), CsvTable::kMaxCellBytes - 4);
  EXPECT_TRUE(header.starts_with("note\xC3\xA9t\xC3\xA9, \"x\""));
  EXPECT_EQ(c.data["cells_truncated"], true);
  EXPECT_EQ(c.data["rows"].size(), 0u);
  EXPECT_LT(Json(c).dump().size(), 128u << 10);  // dump() also throws on a cut through a character

  // A long cell in a row is cut the same way; a table with no long cell carries no flag.
  Json data = parse("a,b\n1," + std::string(70000, 'z') + "\n2,3\n");
  EXPECT_EQ(data["rows"][0][1].get<std::string>(), std::string(CsvTable::kMaxCellBytes, 'z'));
  EXPECT_EQ(data["rows"][1].dump(), R"(["2","3"])");
  EXPECT_EQ(data["cells_truncated"], true);
  EXPECT_FALSE(parse("a,b\n1," + std::string(CsvTable::kMaxCellBytes, 'z') + "\n").contains("cells_truncated"));
}

// A large file is checked as UTF-8 by threads reading it on their own (its halves at once)
// while the table is built from the pieces; the answer and the place of an invalid spot must
// not change for it, wherever the spot is.
TEST(CsvStreamParser, LargeFileCheckedOnThreadsOfItsOwn) {
  quiren::testing::TempDir dir;
  FormatRegistry registry;
  std::string text = many_rows(5000);
  const std::string filler = "7,\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 with, a comma\"\n";
  while (text.size() < (20u << 20)) text += filler;
  const Json expected = parse(text);
  EXPECT_EQ(open_document(registry, dir.write("big.csv", text).string()).data, expected);

  struct Case {
    std::size_t at;
    std::string bytes;
    std::string message;
  } cases[] = {
      {1000, "\xC0", "invalid utf-8 sequence of 1 bytes from index "},
      {text.size() / 2 - 300, "\xF0\x9F\x98", "invalid utf-8 sequence of 3 bytes from index "},
      {text.size() * 3 / 4, "\xFF", "invalid utf-8 sequence of 1 bytes from index "},
      {text.size() / 2 + (1u << 19), "\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index "},
      {text.size(), "\xE2\x82", "incomplete utf-8 byte sequence from index "},
  };
  for (const auto& c : cases) {
    // On a character boundary of the filler, so that the spot is exactly where the bytes go.
    std::size_t at = c.at;
    while (at < text.size() && text[at] != '7') ++at;
    const std::string bad = text.substr(0, at) + c.bytes + text.substr(at);
    try {
      open_document(registry, dir.write("bad.csv", bad).string());
      ADD_FAILURE() << "expected an error at " << at;
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()), "encoding error: " + c.message + std::to_string(at));
    }
  }
}

// A large file is read once for both the table and the UTF-8 check. When it changes size while
// it is read, both must still come from the same bytes: the answer is what reading the bytes
// that were read gives, whether the file was cut short (here through a character) or grew (by
// a byte that is not UTF-8, past the size it had when it was opened).
TEST(CsvStreamParser, AFileChangingSizeWhileReadGivesTheTableAndTheCheckOfTheSameBytes) {
  quiren::testing::TempDir dir;
  std::string text = "id,note\n";
  while (text.size() < (4u << 20)) text += "1,\"caf\xC3\xA9 \"\"x\"\"\n, more\"\n";
  const std::string cut_through_char = text.substr(0, text.rfind("\xC3", (3u << 20)) + 1);
  // A file renamed over the path meanwhile changes nothing: the open file is read to its end.
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
    std::string read;
  } cases[] = {
      {"cut short", [&](const std::filesystem::path& p) { std::filesystem::resize_file(p, cut_through_char.size()); },
       cut_through_char},
      {"grown",
       [&](const std::filesystem::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "2,\xFF\n"; },
       text + "2,\xFF\n"},
      {"replaced",
       [&](const std::filesystem::path& p) {
         const auto other = p.parent_path() / "other.csv";
         std::ofstream(other, std::ios::binary) << "a,\xFF\n";  // a check of this file would fail
         std::filesystem::rename(other, p);
       },
       text},
  };
  // A size hint that takes the large file's way whatever the text's real size.
  constexpr std::uint64_t kAsLarge = std::uint64_t{1} << 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir.write("changing.csv", text);
    fs::RegularFile file(path);
    std::string seen;
    const ChunkSource source = ChunkSource::reading(
        [&](char* into, std::size_t max) {
          const std::size_t n = file.read(into, std::min<std::size_t>(max, 1u << 16));
          seen.append(into, n);
          if (seen.size() >= (1u << 20) && seen.size() - n < (1u << 20)) c.change(path);
          return n;
        },
        kAsLarge);
    std::string relayed;
    try {
      relayed = Json(parse_csv_stream(source, "changing.csv")).dump();
    } catch (const FormatError& e) {
      relayed = e.what();
    }
    ASSERT_EQ(seen, c.read);
    EXPECT_EQ(relayed, outcome_whole(seen));

    // The same through reads at offsets, as an open file is read by two threads at once: the
    // change comes with the first read past the first megabyte, long before the cut.
    const auto again = dir.write("changing.csv", text);
    fs::RegularFile reopened(again);
    std::atomic<bool> changed{false};
    const ChunkSource at_offsets = ChunkSource::reading(
        [](char*, std::size_t) -> std::size_t { throw std::logic_error("read in order"); }, kAsLarge,
        [&](std::uint64_t offset, char* into, std::size_t max) {
          if (offset >= (1u << 20) && !changed.exchange(true)) c.change(again);
          return reopened.read_at(offset, into, max);
        });
    try {
      relayed = Json(parse_csv_stream(at_offsets, "changing.csv")).dump();
    } catch (const FormatError& e) {
      relayed = e.what();
    }
    EXPECT_EQ(relayed, outcome_whole(c.read)) << "read at offsets";
  }
}

// An open quote in a large file: the one cell is capped at the head, yet the rest is still
// checked, and an invalid spot long after the cap is reported with its place in the file.
TEST(CsvStreamParser, InvalidTextLongAfterTheCappedCellIsStillFound) {
  quiren::testing::TempDir dir;
  FormatRegistry registry;
  std::string text = "id,when,note\n1,2001-02-03,\"";
  while (text.size() < (18u << 20)) text += "\xC3\xA9t\xC3\xA9, \"\"x\"\"\n";
  const Json capped = open_document(registry, dir.write("open.csv", text).string()).data;
  EXPECT_EQ(capped, parse(text));
  EXPECT_EQ(capped["cells_truncated"], true);
  for (const std::size_t near : {std::size_t{17} << 20, text.size()}) {
    const std::size_t at = std::min(text.find('t', near), text.size());  // a character boundary
    const std::string bad = text.substr(0, at) + "\xFF" + text.substr(at);
    try {
      open_document(registry, dir.write("bad.csv", bad).string());
      ADD_FAILURE() << "expected an error at " << at;
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()),
                "encoding error: invalid utf-8 sequence of 1 bytes from index " + std::to_string(at));
    }
  }
}

TEST(CsvStreamParser, OpenFileReadsCsvInPieces) {
  quiren::testing::TempDir dir;
  FormatRegistry registry;
  auto path = dir.write("big.csv", many_rows(7000));
  ParsedContent c = open_document(registry, path.string());
  EXPECT_EQ(c.format, "Csv");
  EXPECT_EQ(c.data["row_count"], 5000);

  auto tsv = dir.write("t.tsv", "a,b\tc\n");
  EXPECT_EQ(open_document(registry, tsv.string()).data["headers"].dump(), R"(["a,b","c"])");

  auto bad = dir.write("bad.csv", many_rows(7000) + "\xC0");
  try {
    open_document(registry, bad.string());
    FAIL() << "expected an error";
  } catch (const CommandError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("encoding error: invalid utf-8 sequence of 1 bytes from index "))
        << e.what();
  }
  try {
    open_document(registry, (dir / "missing.csv").string());
    FAIL() << "expected an error";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Failed to read file: No such file or directory (os error 2)");
  }
  std::filesystem::create_directory(dir / "folder.csv");
  try {
    open_document(registry, (dir / "folder.csv").string());
    FAIL() << "expected an error";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Failed to read file: Is a directory (os error 21)");
  }
}
