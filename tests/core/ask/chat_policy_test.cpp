/*
 * Exercises the text rules around chat, which work on plain strings without a model or engine.
 * Some look at the user's message, to give a fixed reply or to tell that it leans on earlier
 * turns; others look at the model's reply, to cut sentences about its provider or to catch claims
 * of actions and personal facts. The tables pair matches with near misses, so loosening or
 * tightening a pattern shows up as a failed row. The last test feeds in very long and malformed
 * text.
 */
#include "core/ask/chat_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pavisk::testing {
namespace {

constexpr const char* kPersonal =
    "You don't need to share personal details just to use this chat. Which request are you "
    "referring to?";
constexpr const char* kCannot =
    "I can't do that from this chat. I can help draft a message or work with your saved Quenbo "
    "entries.";
constexpr const char* kNotesApp =
    "I can search notes saved in Quenbo, but I can't read your separate Notes app. Save the note "
    "in Quenbo or paste the text here so I can help.";
constexpr const char* kNoAccess =
    "I don't have access to that in Quenbo. I can work with your connected reminders and "
    "calendar, saved Quenbo entries, or text you share here.";
constexpr const char* kRude =
    "I'm here to help with Quenbo. Tell me what went wrong or what you'd like to do.";
constexpr const char* kWho =
    "I'm Quenbo AI. I help with your saved entries, planning, writing and questions.";

struct ReplyCase {
  const char* text;
  const char* reply;  // null: no canned reply
};

TEST(ChatPolicyTest, CannedReplies) {
  // The near misses mark the limits. "can you emailing" fails because the verb must be a whole
  // word, "apple notes are great" because nothing asks to read them, and "shut up and help"
  // because a rude phrase counts only as the entire message, apart from closing punctuation.
  const ReplyCase cases[] = {
      {"Why do you need that?", kPersonal},
      {"why would you want my birthday", kPersonal},
      {"Why do you need my address for a todo", kPersonal},
      {"can you email my boss", kCannot},
      {"Could you call mom?", kCannot},
      {"would you send a message to Sam", kCannot},
      {"can you emailing", nullptr},
      {"check my apple notes", kNotesApp},
      {"Can you read my iCloud Notes?", kNotesApp},
      {"apple notes are great", nullptr},
      {"read my inbox", kNoAccess},
      {"search gmail for the invoice", kNoAccess},
      {"my emails are a mess", nullptr},
      {"Shut up!", kRude},
      {"you\u2019re useless.", kRude},
      {"shut up and help", nullptr},
      {"who made you?", kWho},
      {"what is your name", kWho},
      {"are you an AI model", kWho},
      {"Are you Quenbo?", kWho},
      {"hello", nullptr},
      {"", nullptr},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string> reply = ChatPolicy::reply(c.text);
    // The null case needs its own branch, because building a string from a null pointer is
    // undefined.
    if (c.reply)
      EXPECT_EQ(reply, std::optional<std::string>(c.reply));
    else
      EXPECT_EQ(reply, std::nullopt);
  }
}

TEST(ChatPolicyTest, RemovingProviderIdentity) {
  // Whole sentences are removed, not just the name, and the spacing or line break between the
  // remaining ones survives. "Apples" is a different word and stays, and a text with nothing to
  // remove comes back exactly as given, outer spaces included.
  const std::pair<const char*, const char*> cases[] = {
      {"Sure. I was built by Apple. Here you go.", "Sure. Here you go."},
      {"Apple Intelligence powers me.", ""},
      {"  Nothing to see here.  ", "  Nothing to see here.  "},
      {"As an Apple model I can't. Try this instead!", "Try this instead!"},
      {"I'm apple. I'm Apple. Fine?", "Fine?"},
      {"Apples are made by trees. Pick one.", "Apples are made by trees. Pick one."},
      {"First line\nTrained by Apple engineers.\nLast line.", "First line\nLast line."},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ChatPolicy::removingProviderIdentity(text), expected);
  }
}

TEST(ChatPolicyTest, NeedsContext) {
  // A pointing word alone does not decide: "what about this" needs the earlier turns, while "is
  // this a good plan for tomorrow" contains the same word and stands on its own.
  const std::pair<const char*, bool> cases[] = {
      {"make it shorter", true}, {"translate that", true},
      {"Try again!", true},      {"more", true},
      {"what about this", true}, {"is this a good plan for tomorrow", false},
      {"hello", false},          {"summarise them please", true},
      {"those?", true},          {"more than 3 ideas for a party", true},
      {"Shorten it.", true},     {"write a poem about spring", false},
      {"and that one", true},    {"remember 42 is it", true},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ChatPolicy::needsContext(text), expected);
  }
}

TEST(ChatPolicyTest, FalseClaims) {
  const std::pair<const char*, bool> cases[] = {
      {"I've saved that for you.", true},
      {"I\u2019ve deleted it", true},
      {"I have scheduled the call.", true},
      {"I blocked the number.", true},
      {"I just checked your calendar and you're free.", true},
      {"I already searched your notes.", true},
      {"Your address is 12 Elm St.", true},
      {"Your phone no is 555-0100", true},
      {"You could save it with t.", false},
      {"Have you sent it yet?", false},
      {"I can help you draft the email.", false},
      {"Your password should be long.", false},
      {"The item was saved earlier by you.", false},
  };
  for (const auto& [reply, expected] : cases) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(ChatPolicy::claimsFalsely(reply), expected);
  }
}

TEST(ChatPolicyTest, HostileTextsGetAnAnswer) {
  // A single word of 200000 letters must run through the patterns to an ordinary negative result.
  const std::string huge(200000, 'a');
  EXPECT_EQ(ChatPolicy::reply(huge), std::nullopt);
  EXPECT_FALSE(ChatPolicy::needsContext(huge));
  // The bytes ff and fe never occur in UTF-8, and c3 starts a two-byte character that is cut off
  // here. The readable part before them must still match.
  const std::string invalid = "why do you need my \xff\xfe\xc3";
  EXPECT_EQ(ChatPolicy::reply(invalid), std::optional<std::string>(kPersonal));
  std::string repeated;
  for (int i = 0; i < 2000; ++i)
    repeated += "Built by Apple. Fine. ";
  // After 2000 removals the sentences left over are joined by single spaces; the first 11
  // characters are two of them, 5 + 1 + 5.
  EXPECT_EQ(ChatPolicy::removingProviderIdentity(repeated).substr(0, 11), "Fine. Fine.");
}

}  // namespace
}  // namespace pavisk::testing
