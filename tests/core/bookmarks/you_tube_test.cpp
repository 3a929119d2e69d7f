/*
 * Checks which links count as a YouTube video and what is read out of them. A table of links, each
 * with the identifier it should give or nullopt, goes through YouTube::videoID, and a smaller test
 * checks that the thumbnail address is built from that same identifier. Accepted rows come first
 * and refused ones after the None mark, so a new link form belongs in the part that matches its
 * result.
 */
#include "core/bookmarks/you_tube.hpp"

#include <gtest/gtest.h>

#include "support/urls.hpp"

namespace pavisk {
namespace {

std::optional<std::string> id(const char* link) {
  return YouTube::videoID(testing::url(link));
}

TEST(YouTube, VideoIdentifierFromEveryLinkForm) {
  struct Case {
    const char* link;
    std::optional<std::string> id;
  };
  // An identifier is exactly 11 characters from a limited set: the refused rows try 10, 12, and 11
  // with a "!". The %C3%A9 row has 9 letters and one character of two bytes, so a check of byte
  // length alone would let it through. Host letters match in either case but path letters do not,
  // the first v wins over a second, and youtu.be takes its identifier from the path, not from v.
  const Case cases[] = {
      {"https://youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://youtu.be/dQw4w9WgXcQ?t=42", "dQw4w9WgXcQ"},
      {"https://YOUTU.BE/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://youtube.com/watch?feature=share&v=dQw4w9WgXcQ&v=aaaaaaaaaaa", "dQw4w9WgXcQ"},
      {"https://m.youtube.com/watch?v=a-b_c1234XY", "a-b_c1234XY"},
      {"https://music.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/shorts/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/embed/dQw4w9WgXcQ?start=3", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/live/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/v/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://youtube-nocookie.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://www.youtube.com//watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      // None.
      {"https://www.youtube.com/watch", std::nullopt},
      {"https://www.youtube.com/watch?v", std::nullopt},
      {"https://www.youtube.com/watch?v=", std::nullopt},
      {"https://www.youtube.com/watch?v=dQw4w9WgXc", std::nullopt},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQQ", std::nullopt},
      {"https://www.youtube.com/watch?v=dQw4w9WgXc!", std::nullopt},
      {"https://www.youtube.com/watch?v=dQw4w9WgX%C3%A9", std::nullopt},
      {"https://www.youtube.com/Watch?v=dQw4w9WgXcQ", std::nullopt},
      {"https://www.youtube.com/Shorts/dQw4w9WgXcQ", std::nullopt},
      {"https://www.youtube.com/shorts", std::nullopt},
      {"https://www.youtube.com/channel/dQw4w9WgXcQ", std::nullopt},
      {"https://www.youtube.com/dQw4w9WgXcQ", std::nullopt},
      {"https://notyoutube.com/watch?v=dQw4w9WgXcQ", std::nullopt},
      {"https://youtube.com.evil.org/watch?v=dQw4w9WgXcQ", std::nullopt},
      {"https://www.youtu.be/dQw4w9WgXcQ", std::nullopt},
      {"https://youtu.be/", std::nullopt},
      {"https://youtu.be/watch?v=dQw4w9WgXcQ", std::nullopt},
      {"/watch?v=dQw4w9WgXcQ", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(id(c.link), c.id) << c.link;
}

TEST(YouTube, ThumbnailOfAVideoLink) {
  EXPECT_EQ(YouTube::thumbnail(*Url::parse("https://youtu.be/dQw4w9WgXcQ")),
            Url::parse("https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"));
  // The path and v are valid here; the host alone makes it no video.
  EXPECT_EQ(YouTube::thumbnail(*Url::parse("https://example.com/watch?v=dQw4w9WgXcQ")),
            std::nullopt);
}

}  // namespace
}  // namespace pavisk
