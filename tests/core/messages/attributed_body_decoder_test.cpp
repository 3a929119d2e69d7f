/*
 * Checks how the text of a message is pulled out of an attributed-body archive: the decoder finds
 * NSString, then a + close behind it, then a length and that many bytes of UTF-8. Archives made by
 * typed_stream cover the round trip, hand-built byte strings cover the length forms, and cut or
 * altered archives cover damaged input. A length that runs past the end gives nullopt, not partial
 * text.
 */
#include "core/messages/attributed_body_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/messages/typed_stream.hpp"

namespace pavisk {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Braces and parentheses differ in the callers: {5} is a single byte of value 5, while Bytes(300,
// 'x') is 300 bytes.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(AttributedBodyDecoder, ReadsTheTextOfArchivesAsMessagesWritesThem) {
  const std::string texts[] = {
      "buy milk tomorrow",
      "",
      "\xEF\xBF\xBC receipt",                                // attachment placeholder and caption
      "📓 Quenbo:\n\nSaved “milk” 🥛 for tomorrow",  // multi-byte text
      std::string(127, 'a'),                                 // the longest one-byte length
      std::string(128, 'b'),                                 // two-byte length
      std::string(300, 'c'),
      std::string(40000, 'd'),  // four-byte length
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    const auto decoded = AttributedBodyDecoder::decode(typed_stream::attributedBody(text));
    if (text.empty())
      EXPECT_EQ(decoded, std::nullopt) << "a length of 0 gives no text";
    else
      EXPECT_EQ(decoded, text);
  }
}

TEST(AttributedBodyDecoder, ScanFollowsTheLengthRules) {
  const Bytes head = bytes("\x04\x0bstreamtyped NSString");
  struct Case {
    const char* name;
    Bytes tail;
    std::optional<std::string> expected;
  };
  // At most eight bytes may stand between NSString and the +. After 0x81 come two length bytes,
  // low byte first: 2C 01 is 0x012C = 300. After 0x82 come four. 0x80 is no marker but the length
  // 128. A byte that is not valid UTF-8 becomes U+FFFD; the expected literal is split before b
  // because \xBDb would be read as one escape.
  const Case cases[] = {
      {"+ right after", concat({bytes("+"), {5}, bytes("hello")}), "hello"},
      {"eight bytes before +", concat({bytes("12345678+"), {5}, bytes("hello")}), "hello"},
      {"nine bytes before +", concat({bytes("123456789+"), {5}, bytes("hello")}), std::nullopt},
      {"0x81 two-byte length", concat({bytes("+"), {0x81, 0x2C, 0x01}, Bytes(300, 'x')}),
       std::string(300, 'x')},
      {"0x82 four-byte length", concat({bytes("+"), {0x82, 3, 0, 0, 0}, bytes("abc")}), "abc"},
      {"length past the end", concat({bytes("+"), {6}, bytes("hello")}), std::nullopt},
      {"length of zero", concat({bytes("+"), {0}, bytes("hello")}), std::nullopt},
      {"0x80 is a plain length", concat({bytes("+"), {0x80}, Bytes(128, 'y')}),
       std::string(128, 'y')},
      {"ill-formed UTF-8", concat({bytes("+"), {3}, {'a', 0xFF, 'b'}}),
       "a\xEF\xBF\xBD"
       "b"},
      {"nothing after NSString", {}, std::nullopt},
      {"+ at the end", bytes("+"), std::nullopt},
      {"0x81 cut short", concat({bytes("+"), {0x81, 0x2C}}), std::nullopt},
      {"0x82 cut short", concat({bytes("+"), {0x82, 1, 0, 0}}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AttributedBodyDecoder::decode(concat({head, c.tail})), c.expected);
  }
}

TEST(AttributedBodyDecoder, OnlyTheFirstNSStringCounts) {
  // Nine bytes follow the first NSString, one too many, so decoding gives up there even though the
  // second one is well formed.
  const Bytes blob = concat(
      {bytes("NSString123456789+"), {2}, bytes("no"), bytes("NSString+"), {3}, bytes("yes")});
  EXPECT_EQ(AttributedBodyDecoder::decode(blob), std::nullopt);
  EXPECT_EQ(AttributedBodyDecoder::decode(bytes("NSStrin")), std::nullopt);
  EXPECT_EQ(AttributedBodyDecoder::decode(Bytes{}), std::nullopt);
}

TEST(AttributedBodyDecoder, NeverReadsOutsideATruncatedOrDamagedBlob) {
  const Bytes whole = typed_stream::attributedBody("a message of some length, to cut anywhere");
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    const auto decoded = AttributedBodyDecoder::decode(cut);
    if (decoded) {
      // A cut archive yields the whole text or nothing, never a shortened text.
      EXPECT_EQ(*decoded, "a message of some length, to cut anywhere");
    }
  }
  // Every byte flipped in turn: any answer, never a crash or an overread
  // (the sanitizers watch).
  for (std::size_t i = 0; i < whole.size(); ++i) {
    Bytes damaged = whole;
    // XOR with a non-zero value always changes the byte, and the copy is fresh in each round, so
    // exactly one byte is wrong at a time.
    damaged[i] ^= 0xA5;
    (void)AttributedBodyDecoder::decode(damaged);
  }
}

}  // namespace
}  // namespace pavisk
