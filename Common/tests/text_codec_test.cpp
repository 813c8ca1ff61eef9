/*
 * Tests conversion among GBK, UTF-8 and UTF-16: round trips, long input, threads and failure
 * reports. A failure returns ok false with the index of the first bad unit of the input (bytes for
 * byte input, code units for UTF-16) and a message. A lossy UTF-16 to UTF-8 form replaces bad
 * units instead of stopping.
 */
#include "Common/text_codec.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace vqtts {
namespace {

const std::string kGbk = "\xC4\xE3\xBA\xC3 VQTTS \x80";  // 你好 VQTTS €
const std::string kUtf8 = "\xE4\xBD\xA0\xE5\xA5\xBD VQTTS \xE2\x82\xAC";
const std::u16string kUtf16 = u"\u4F60\u597D VQTTS \u20AC";

TEST(TextCodec, RoundTripsBetweenAllThree) {
  std::string bytes;
  std::u16string wide;
  ASSERT_TRUE(GbkToUtf8(kGbk, bytes));
  EXPECT_EQ(bytes, kUtf8);
  ASSERT_TRUE(Utf8ToGbk(kUtf8, bytes));
  EXPECT_EQ(bytes, kGbk);
  ASSERT_TRUE(GbkToUtf16(kGbk, wide));
  EXPECT_EQ(wide, kUtf16);
  ASSERT_TRUE(Utf16ToGbk(kUtf16, bytes));
  EXPECT_EQ(bytes, kGbk);
  ASSERT_TRUE(Utf8ToUtf16(kUtf8, wide));
  EXPECT_EQ(wide, kUtf16);
  ASSERT_TRUE(Utf16ToUtf8(kUtf16, bytes));
  EXPECT_EQ(bytes, kUtf8);
  // Empty input converts successfully to empty output.
  ASSERT_TRUE(Utf8ToUtf16("", wide));
  EXPECT_TRUE(wide.empty());
}

TEST(TextCodec, LongTextsConvertWhole) {
  std::string gbk;
  for (int i = 0; i < 20000; ++i) gbk += "\xD6\xD0";  // 中
  std::u16string wide;
  ASSERT_TRUE(GbkToUtf16(gbk, wide));
  // 40000 input bytes of two-byte characters give 20000 units and convert back byte for byte.
  EXPECT_EQ(wide.size(), 20000u);
  std::string back;
  ASSERT_TRUE(Utf16ToGbk(wide, back));
  EXPECT_EQ(back, gbk);
}

TEST(TextCodec, WhatCannotBeConvertedIsReportedWithItsPosition) {
  struct Case {
    const char* name;
    TextConversion result;
    std::size_t failedAt;
  };
  std::string bytes;
  std::u16string wide;
  // failedAt points at the start of the bad sequence, not its last byte: "abc" followed by three
  // bytes fails at 3, and the cut sequence after "ab" fails at 2.
  const Case cases[] = {
      // Korean Hangul has no GBK code.
      {"UTF-16 without a GBK code", Utf16ToGbk(u"ab\uD55C", bytes), 2},
      {"UTF-8 without a GBK code", Utf8ToGbk("abc\xED\x95\x9C", bytes), 3},
      {"lone surrogate", Utf16ToUtf8(u"x\xD800y", bytes), 1},
      {"invalid UTF-8", Utf8ToUtf16("ok\xFF", wide), 2},
      {"cut GBK sequence", GbkToUtf8("ab\xC4", bytes), 2},
      {"invalid GBK pair", GbkToUtf16("a\xFF\xFF", wide), 1},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result.ok) << c.name;
    EXPECT_EQ(c.result.failedAt, c.failedAt) << c.name;
    EXPECT_FALSE(c.result.message.empty()) << c.name;
  }
}

TEST(TextCodec, ConvertsFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        std::u16string wide;
        std::string back;
        // Any failed or mismatched round trip in any of the 4 threads × 500 passes counts.
        if (!GbkToUtf16(kGbk, wide) || !Utf16ToGbk(wide, back) || back != kGbk) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

TEST(TextCodec, Utf16ToUtf8LossyKeepsWhatFollowsALoneSurrogate) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  // Each lone surrogate, high or low, leading, inner or trailing, becomes the same three-byte
  // sequence, and the text after it is kept.
  const Case cases[] = {
      {u"", ""},
      {u"a美😀", "a\xE7\xBE\x8E\xF0\x9F\x98\x80"},
      {{u'a', 0xD800, u'b'}, "a\xEF\xBF\xBD" "b"},
      {{0xDC00, u'x', 0xD83D}, "\xEF\xBF\xBDx\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8Lossy(c.in), c.out);
}

}  // namespace
}  // namespace vqtts
