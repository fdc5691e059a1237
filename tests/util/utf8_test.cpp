#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "util/fs.h"

using quiren::utf8::StreamValidator;
using quiren::utf8::validate;

namespace {

struct Case {
  std::string bytes;
  std::string expected;  // empty: valid
};

class Utf8Cases : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8Cases, ReportsFirstInvalidSpotInStandardWording) {
  auto err = validate(GetParam().bytes);
  if (GetParam().expected.empty()) {
    EXPECT_FALSE(err.has_value()) << err->describe();
  } else {
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->describe(), GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Cases,
    ::testing::Values(Case{"", ""}, Case{"plain ascii", ""}, Case{"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", ""},
                      Case{"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
                      Case{"ab\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 2"},
                      // A truncated three-byte sequence followed by ASCII: maximal subpart is 2 bytes.
                      Case{"x\xE2\x82y", "invalid utf-8 sequence of 2 bytes from index 1"},
                      Case{"\xF0\x9F\x98y", "invalid utf-8 sequence of 3 bytes from index 0"},
                      // Surrogates and overlongs stop at the second byte.
                      Case{"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
                      Case{"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
                      Case{"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
                      Case{"abc\xE2\x82", "incomplete utf-8 byte sequence from index 3"},
                      Case{"\xF0\x9F", "incomplete utf-8 byte sequence from index 0"},
                      Case{"\xC3", "incomplete utf-8 byte sequence from index 0"},
                      // The error after a long ASCII run is found past the fast path.
                      Case{std::string(100, 'a') + "\x80", "invalid utf-8 sequence of 1 bytes from index 100"}));

// The vectorised check handles whole blocks of 64 bytes; an invalid spot in any block, after
// any mix of multi-byte text, must still be located and described by the byte walk.
TEST(Utf8Validate, LocatesAnErrorAtAnyOffsetOfALongText) {
  const std::string text = "na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80 caf\xC3\xA9 ";  // 25 bytes
  std::string prefix;
  while (prefix.size() < 300) prefix += text;
  EXPECT_FALSE(validate(prefix).has_value());
  for (std::size_t cut = 0; cut < prefix.size(); ++cut) {
    // Only cut at a character boundary, so the prefix itself stays valid.
    if ((static_cast<unsigned char>(prefix[cut]) & 0xC0) == 0x80) continue;
    const std::string head = prefix.substr(0, cut);
    auto bad = validate(head + "\xFF" + prefix);
    ASSERT_TRUE(bad.has_value()) << cut;
    EXPECT_EQ(bad->describe(), "invalid utf-8 sequence of 1 bytes from index " + std::to_string(cut));
    auto cut_short = validate(head + "\xE2\x82");
    ASSERT_TRUE(cut_short.has_value()) << cut;
    EXPECT_EQ(cut_short->describe(), "incomplete utf-8 byte sequence from index " + std::to_string(cut));
  }
}

TEST(Utf8Stream, AgreesWithWholeBufferValidationAtEveryChunkSize) {
  const std::string inputs[] = {
      "h\xC3\xA9llo \xE2\x82\xAC w\xF0\x9F\x98\x80rld",
      "abc\xE2\x82",
      "x\xE2\x82y",
      std::string(40, 'a') + "\xF0\x9F\x98\x80" + "\xFF",
      // Pieces that end inside a character whose bytes so far are already wrong, or that a
      // lead byte cuts short of a character begun just before it.
      "ab\xE0\x80",
      "ab\xF4\x90",
      "\xE2\x82\xE2\x82\xAC",
      "\xF0\x9F\x98\xF0\x9F\x98\x80z",
      "\xC3\xA9\xC3\xA9\xC3",
      std::string(70, 'a') + "\xE2\x82\xAC\xC3\xA9\xF0\x9F\x98\x80" + std::string(70, 'b') + "\xED\xA0\x80",
  };
  for (const auto& input : inputs) {
    auto whole = validate(input);
    for (std::size_t chunk = 1; chunk <= input.size(); ++chunk) {
      StreamValidator v;
      for (std::size_t i = 0; i < input.size(); i += chunk) v.feed(std::string_view(input).substr(i, chunk));
      auto streamed = v.finish();
      ASSERT_EQ(whole.has_value(), streamed.has_value()) << "chunk " << chunk;
      if (whole) {
        EXPECT_EQ(whole->describe(), streamed->describe()) << "chunk " << chunk;
      }
    }
  }
}

// The rest of a file checked on two threads must come out as feeding it in order would: an
// invalid byte or a cut character anywhere, in particular on either side of where the halves
// meet, a character across that point, and a text that ends inside a character.
TEST(Utf8Stream, FileCheckedInTwoHalvesAgreesWithOneInOrder) {
  quiren::testing::TempDir dir;
  std::string text;
  while (text.size() < 160) text += "ab\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80 ";
  std::vector<std::string> inputs = {text, text + "\xE2\x82", text + "\xF0"};
  for (std::size_t at = 0; at <= text.size(); ++at) {
    inputs.push_back(text.substr(0, at) + "\xFF" + text.substr(at));
    inputs.push_back(text.substr(0, at) + "\xE2\x82" + text.substr(at));
  }
  for (const std::string& input : inputs) {
    const auto path = dir.write("t.txt", input);
    const auto whole = validate(input);
    for (std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{37}}) {
      StreamValidator v;
      v.feed(std::string_view(input).substr(0, offset));
      quiren::fs::RegularFile file(path);
      v.feed_file(file, offset, 1);
      const auto got = v.finish();
      ASSERT_EQ(got.has_value(), whole.has_value()) << ::testing::PrintToString(input) << " from " << offset;
      if (whole) {
        ASSERT_EQ(got->describe(), whole->describe()) << ::testing::PrintToString(input) << " from " << offset;
      }
    }
  }
}

}  // namespace
