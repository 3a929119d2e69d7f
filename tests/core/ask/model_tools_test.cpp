/*
 * Tests the exchange between a language model and the engine: the records a model answers with,
 * and the tools it may call. The ModelOutputsTest cases need no engine; they check the schemas and
 * send ModelAnswer and ConversationName through JSON and back. The ModelToolsTest cases build
 * tools over the fixture's engine, feed them parsed JSON as a model would and compare the text
 * that comes back. What a call did beyond its text is read afterwards from the engine's askFound()
 * and from the store.
 */
#include "core/ask/model_tools.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lookup_fixture.hpp"

namespace pavisk::testing {
namespace {

// Keeps the schema's order and any repeats, so comparing the result with a written list checks
// order as well as names.
std::vector<std::string> propertyNames(const RecordSchema& schema) {
  std::vector<std::string> names;
  for (const auto& p : schema.properties)
    names.push_back(p.name);
  return names;
}

// Names come in the order the object iterates them. Comparing them with propertyNames therefore
// fails if Json sorts its keys: "items" would then come before "reply".
std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> names;
  for (auto it = object.begin(); it != object.end(); ++it)
    names.push_back(it.key());
  return names;
}

class ModelToolsTest : public LookupTest {
 protected:
  // Returns a reference into the vector it is given, so that vector has to outlive the use; an
  // unknown name throws, as there is nothing to refer to.
  const ModelTool& tool(const std::vector<ModelTool>& tools, const std::string& name) {
    for (const auto& t : tools) {
      if (t.name == name)
        return t;
    }
    throw std::logic_error("no tool " + name);
  }
};

// ---- structured outputs ----

TEST(ModelOutputsTest, AnswerSchemaAndContentKeepTheirOrder) {
  const RecordSchema& schema = ModelAnswer::schema();
  EXPECT_EQ(schema.name, "ModelAnswer");
  EXPECT_FALSE(schema.description);
  EXPECT_EQ(propertyNames(schema),
            (std::vector<std::string>{"reply", "items", "needsClarification"}));
  EXPECT_EQ(schema.properties[0].type, SchemaValueType::text);
  EXPECT_EQ(schema.properties[1].type, SchemaValueType::integer);
  // The type names one element and the list flag says there may be several, so items is a list of
  // integers.
  EXPECT_TRUE(schema.properties[1].list);
  EXPECT_EQ(schema.properties[2].type, SchemaValueType::boolean);
  EXPECT_EQ(schema.properties[1].guide,
            "Numbers of the things from the tools that answer the message, like [1, 3]. Empty if "
            "none fit.");

  const ModelAnswer answer{"Two things.", {1, 3}, false};
  EXPECT_EQ(keys(answer.toRecord()), propertyNames(schema));
  EXPECT_EQ(ModelAnswer::fromRecord(answer.toRecord()), answer);

  const RecordSchema& naming = ConversationName::schema();
  EXPECT_EQ(naming.name, "ConversationName");
  EXPECT_EQ(propertyNames(naming), (std::vector<std::string>{"title", "summary"}));
  const ConversationName name{"Trip Plans", "Planning a trip."};
  EXPECT_EQ(keys(name.toRecord()), propertyNames(naming));
  EXPECT_EQ(ConversationName::fromRecord(name.toRecord()), name);
}

// Decoding follows the schema's order and stops at the first failure. In the first case reply is
// missing and both other values have the wrong type, yet only reply is reported; with reply
// present, the second case reports items.
TEST(ModelOutputsTest, ContentThatDoesNotReadFailsAtTheFirstBadProperty) {
  // Each pair holds the content and the exact failure text. 1.5 is no integer and gives a type
  // mismatch, while 99999999999 is one but exceeds 2147483647, the largest 32-bit value, and is
  // out of range. A null counts as a missing key. A top-level array has no property to blame, so
  // its message starts with "content".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"items": "x", "needsClarification": 1})", "reply: key not found"},
      {R"({"reply": "a", "items": "x", "needsClarification": 1})",
       "items: type mismatch: expected a list"},
      {R"({"reply": "a", "items": [1.5], "needsClarification": true})",
       "items: type mismatch: expected an integer"},
      {R"({"reply": "a", "items": [99999999999], "needsClarification": true})",
       "items: data corrupted: number out of range"},
      {R"({"reply": "a", "items": [], "needsClarification": "yes"})",
       "needsClarification: type mismatch: expected a Boolean"},
      {R"({"reply": null, "items": [], "needsClarification": true})", "reply: key not found"},
      {R"([])", "content: type mismatch: expected an object"},
  };
  for (const auto& [content, message] : cases) {
    try {
      ModelAnswer::fromRecord(parseJson(content));
      // Reached only if the content decoded; without it such a case would pass unnoticed.
      ADD_FAILURE() << content;
    } catch (const ModelDecodingFailure& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// ---- tools ----

TEST_F(ModelToolsTest, ToolsAndTheirArgumentSchemas) {
  std::vector<ModelTool> tools = model_tools::lookupTools(*engine);
  tools.push_back(model_tools::addTool(*engine));
  struct Expected {
    std::string name;
    std::string description;
    std::vector<std::string> properties;
  };
  const std::vector<Expected> expected = {
      {"getSchedule",
       "Calendar events, reminders due, overdue items and what was completed, for a day or range.",
       {"range"}},
      {"getItems",
       "Reminders, todos and tasks by status: open (not done), overdue, completed (last 30 days) "
       "or all.",
       {"kind", "status", "tag"}},
      {"getLinks",
       "Saved links with their site, summary and tags, newest first.",
       {"query", "tag"}},
      {"getNotes", "Saved notes with their text, newest first.", {"query"}},
      {"search",
       "Finds a word or name across reminders, todos, tasks, events, links and notes, done or not.",
       {"query"}},
      {"addItem",
       "Saves something new the user asked to add: a reminder, todo, task, calendar event, link or "
       "note.",
       {"kind", "text"}},
  };
  // An ASSERT because the loop runs over tools and indexes expected with the same i; a surplus
  // tool would read past its end.
  ASSERT_EQ(tools.size(), expected.size());
  for (std::size_t i = 0; i < tools.size(); ++i) {
    EXPECT_EQ(tools[i].name, expected[i].name);
    EXPECT_EQ(tools[i].description, expected[i].description);
    EXPECT_EQ(propertyNames(tools[i].arguments), expected[i].properties) << tools[i].name;
    for (const auto& p : tools[i].arguments.properties)
      EXPECT_FALSE(p.list) << p.name;
  }

  const RecordSchema& items = tool(tools, "getItems").arguments;
  EXPECT_EQ(items.properties[0].choices,
            (std::vector<std::string>{"all", "reminders", "todos", "tasks"}));
  EXPECT_FALSE(items.properties[0].guide);
  EXPECT_EQ(items.properties[1].choices,
            (std::vector<std::string>{"open", "overdue", "completed", "all"}));
  EXPECT_EQ(items.properties[2].guide, "Only things with this tag, without #. Empty for all.");
  // These kinds are singular and include "bookmark", though the tool's description speaks of a
  // link; getItems uses plurals. The refusals tested further down depend on the exact names.
  EXPECT_EQ(tool(tools, "addItem").arguments.properties[0].choices,
            (std::vector<std::string>{"reminder", "todo", "task", "event", "bookmark", "note"}));
  EXPECT_EQ(tool(tools, "getSchedule").arguments.properties[0].guide,
            "today, tomorrow, yesterday, week, next week, last week, weekend, month, a weekday "
            "like fri, or a date like oct 12");
  EXPECT_EQ(tool(tools, "search").arguments.properties[0].guide,
            "One or two key words, like dentist or torvandel");
}

TEST_F(ModelToolsTest, EachToolRunsItsLookUpWithTheGeneratedArguments) {
  putOpen("t1", ItemKind::todo, "File taxes", nyTime(2026, 3, 8));
  putEvent("e1", "Dentist", nyTime(2026, 3, 10, 15));
  putLink("https://example.com/swift", std::string("Swift guide"), {"dev"});
  putNote("Gate code 4412");
  const std::vector<ModelTool> tools = model_tools::lookupTools(*engine);
  auto other = makeEngine(ConversationChannel::app);

  struct Case {
    std::string tool;
    std::string arguments;
    std::string expected;
  };
  // Each row pairs JSON arguments with the direct call they should amount to. The direct calls go
  // to a second engine and run while this table is built, before the first tool is called.
  const std::vector<Case> cases = {
      {"getSchedule", R"({"range":"today"})", other->toolSchedule("today")},
      {"getItems", R"({"kind":"todos","status":"overdue","tag":""})",
       other->toolItems("todos", "overdue", std::string(), std::nullopt)},
      {"getLinks", R"({"query":"","tag":"dev"})",
       other->toolLinks(std::string(), std::string("dev"))},
      {"getNotes", R"({"query":"gate"})", other->toolNotes(std::string("gate"))},
      {"search", R"({"query":"dentist"})", other->toolSearch("dentist")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tool(tools, c.tool).call(parseJson(c.arguments)), c.expected) << c.tool;
}

TEST_F(ModelToolsTest, TheAddToolPassesTheKindsCaseName) {
  const ModelTool add = model_tools::addTool(*engine);
  const std::string reply =
      add.call(parseJson(R"({"kind":"bookmark","text":"https://example.com/a"})"));
  // Searching backwards from position 0 can match only at the very start, so npos means the reply
  // does not begin with "Error: ".
  EXPECT_EQ(reply.rfind("Error: ", 0), std::string::npos) << reply;
  EXPECT_EQ(store->bookmarks(std::nullopt, std::nullopt, 10).size(), 1u);
}

// A refused call returns its failure as text instead of throwing, so the return value alone tells
// the model what was wrong.
TEST_F(ModelToolsTest, ArgumentsOutsideTheSchemaComeBackAsErrorsAndNeverAct) {
  putOpen("t1", ItemKind::todo, "File taxes", nyTime(2026, 3, 8));
  std::vector<ModelTool> tools = model_tools::lookupTools(*engine);
  tools.push_back(model_tools::addTool(*engine));
  struct Case {
    std::string tool;
    std::string arguments;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"getItems", R"({"kind":"todos","status":"done","tag":""})",
       "Error: Unexpected value \"done\" for Status"},
      {"getItems", R"({"kind":"Todos","status":"open","tag":""})",
       "Error: Unexpected value \"Todos\" for Kind"},
      {"addItem", R"({"kind":"link","text":"https://example.com"})",
       "Error: Unexpected value \"link\" for Kind"},
      {"addItem", R"({"text":"dentist fri 3pm"})", "Error: kind: key not found"},
      {"getSchedule", R"({"range":["today"]})", "Error: range: type mismatch: expected a text"},
      {"search", R"("dentist")", "Error: content: type mismatch: expected an object"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tool(tools, c.tool).call(parseJson(c.arguments)), c.reply) << c.arguments;
  EXPECT_TRUE(engine->askFound().empty());
  EXPECT_TRUE(store->bookmarks(std::nullopt, std::nullopt, 10).empty());
}

TEST_F(ModelToolsTest, ALookUpThatFailsGivesTheModelAnErrorText) {
  items.failReads = "The calendar store is offline.";
  // The tool list is a temporary; it lives until the end of this statement, long enough for the
  // chained call.
  const std::string reply = tool(model_tools::lookupTools(*engine), "getItems")
                                .call(parseJson(R"({"kind":"all","status":"open","tag":""})"));
  EXPECT_EQ(reply.rfind("Error: ", 0), 0u) << reply;
}

TEST_F(ModelToolsTest, AToolCalledFromAnotherThreadRunsAsAnEntryOfTheQueue) {
  putOpen("t1", ItemKind::todo, "File taxes", nyTime(2026, 3, 8));
  // Copied, not bound by reference: the vector it comes from is gone after this statement, and the
  // tool is called in the next one.
  const ModelTool getItems = tool(model_tools::lookupTools(*engine), "getItems");
  // This thread is not the engine's: the call waits for its turn on the queue.
  const std::string reply =
      getItems.call(parseJson(R"({"kind":"todos","status":"open","tag":""})"));
  EXPECT_NE(reply.find("File taxes"), std::string::npos) << reply;
  EXPECT_EQ(engine->askFound().size(), 1u);
}

}  // namespace
}  // namespace pavisk::testing
