/*
 * Drives the scripted model the way its users do: queue answers, open a session, respond, then
 * read the records back. Three tests run on one thread with queued answers; the last uses a
 * responder and a gate to keep requests from three threads in flight together. The helpers supply
 * a schema with one field, whose name is the key the answers are queued under, and a tool that
 * counts its calls.
 */
#include "fakes/scripted_language_model.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace pavisk::testing {
namespace {

RecordSchema kindSchema() {
  return {"ModelKind",
          std::nullopt,
          {SchemaProperty::enumeration("kind", "What kind.", {"todo", "note"})}};
}

// The tool keeps a reference to `calls`, so the counter must outlive every session that holds the
// tool.
ModelTool echoTool(int& calls) {
  return ModelTool{"search",
                   "Finds a word.",
                   {"Arguments", std::nullopt, {SchemaProperty::text("query", "Words.")}},
                   [&calls](const Json& arguments) {
                     ++calls;
                     return "found " + arguments.at("query").get<std::string>();
                   }};
}

TEST(ScriptedLanguageModelTest, RecordsSessionsAndRequestsAndAnswersInScriptOrder) {
  ScriptedLanguageModel model;
  model.script("ModelKind", ScriptedAnswer::json(R"({"kind": "note"})"));
  model.script("ModelKind", ScriptedAnswer::failure("busy"));
  auto session = model.session("Sort notes.", {});
  const auto first = session->respond("idea: maps", kindSchema(), GenerationOptions::greedy());
  const auto second =
      session->respond("buy milk", kindSchema(), GenerationOptions::withTemperature(0.2));
  // Two answers were queued for three requests. This one finds the queue empty and no responder,
  // and gets a failure, not an exception.
  const auto third = session->respond("x", kindSchema(), GenerationOptions::greedy());

  ASSERT_TRUE(first.succeeded());
  EXPECT_EQ(first.content(), parseJson(R"({"kind": "note"})"));
  ASSERT_FALSE(second.succeeded());
  EXPECT_EQ(second.failure()->description, "busy");
  EXPECT_FALSE(third.succeeded());  // nothing scripted

  ASSERT_EQ(model.sessions().size(), 1u);
  EXPECT_EQ(model.sessions()[0].instructions, "Sort notes.");
  const auto requests = model.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].prompt, "buy milk");
  EXPECT_EQ(requests[1].schema, kindSchema());
  EXPECT_EQ(requests[1].options, GenerationOptions::withTemperature(0.2));
  EXPECT_EQ(requests[0].options, GenerationOptions::greedy());
}

TEST(ScriptedLanguageModelTest, ChecksScriptedJsonAgainstTheSchemaAndThrowsScriptedErrors) {
  ScriptedLanguageModel model;
  model.script("ModelKind", ScriptedAnswer::json(R"({"kind": "meeting"})"));
  model.script("ModelKind", ScriptedAnswer::json("{not json"));
  model.script("ModelKind", ScriptedAnswer::thrown("model crashed"));
  auto session = model.session("i", {});
  for (int i = 0; i < 2; ++i) {
    const auto r = session->respond("p", kindSchema(), GenerationOptions::greedy());
    ASSERT_FALSE(r.succeeded());
    EXPECT_EQ(r.failure()->kind, GenerationFailure::Kind::decodingFailure);
  }
  EXPECT_THROW(session->respond("p", kindSchema(), GenerationOptions::greedy()),
               std::runtime_error);
  // Two requests failed and one threw, so a count of zero shows that the throwing path lowers it
  // too.
  EXPECT_EQ(model.inFlight(), 0u);
}

TEST(ScriptedLanguageModelTest, CallsToolsWithCheckedArgumentsBeforeAnswering) {
  ScriptedLanguageModel model;
  int calls = 0;
  model.script("ModelKind", ScriptedAnswer::json(R"({"kind": "todo"})")
                                .afterToolCall("search", R"({"query": "dentist"})"));
  // The argument is called q where the tool's schema asks for query, so the check fails before the
  // call.
  model.script(
      "ModelKind",
      ScriptedAnswer::json(R"({"kind": "todo"})").afterToolCall("search", R"({"q": "dentist"})"));
  auto session = model.session("i", {echoTool(calls)});

  const auto r = session->respond("p", kindSchema(), GenerationOptions::greedy());
  ASSERT_TRUE(r.succeeded());
  ASSERT_EQ(r.toolCalls().size(), 1u);
  // The recorded call holds the parsed arguments and the tool's own output: "found " followed by
  // dentist.
  EXPECT_EQ(r.toolCalls()[0],
            (ToolCall{"search", parseJson(R"({"query": "dentist"})"), "found dentist"}));
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(model.sessions()[0].tools.size(), 1u);
  EXPECT_EQ(model.sessions()[0].tools[0].name, "search");
  EXPECT_EQ(model.sessions()[0].tools[0].description, "Finds a word.");

  const auto bad = session->respond("p", kindSchema(), GenerationOptions::greedy());
  EXPECT_FALSE(bad.succeeded());
  EXPECT_EQ(calls, 1);  // arguments of the wrong shape never reach the tool
}

TEST(ScriptedLanguageModelTest, HoldsTwoRequestsInFlightUntilTheGateOpensOrTheyAreCancelled) {
  ScriptedLanguageModel model;
  auto gate = std::make_shared<Gate>();
  // Each answer gets the same gate, so one open() releases all requests still waiting.
  model.setResponder([gate](const RecordedSession&, const RecordedRequest&) {
    return ScriptedAnswer::json(R"({"kind": "todo"})").heldBy(gate);
  });
  std::optional<ModelResponse> a, b, c;
  std::stop_source cancel;
  // The temporary session lives until respond returns. Each thread writes its own optional, which
  // is read only after that thread is joined.
  std::thread ta([&] { a = model.session("a", {})->respond("a", kindSchema(), {}); });
  std::thread tb([&] { b = model.session("b", {})->respond("b", kindSchema(), {}); });
  std::thread tc(
      [&] { c = model.session("c", {})->respond("c", kindSchema(), {}, cancel.get_token()); });
  // Must come before the stop: otherwise the third request could be cancelled before the others
  // arrive, and the peak would stay below 3.
  ASSERT_TRUE(model.waitForInFlight(3));
  cancel.request_stop();
  // The gate is still closed, so only the stop can end this request. Joining first makes the count
  // of 2 below exact.
  tc.join();
  EXPECT_EQ(model.inFlight(), 2u);
  gate->open();
  ta.join();
  tb.join();
  EXPECT_TRUE(a->succeeded());
  EXPECT_TRUE(b->succeeded());
  EXPECT_EQ(c->failure()->kind, GenerationFailure::Kind::cancelled);
  // The peak outlasts the requests, and the cancelled one counts in it as well as in the records.
  EXPECT_EQ(model.mostInFlight(), 3u);
  EXPECT_EQ(model.requests("ModelKind").size(), 3u);
}

}  // namespace
}  // namespace pavisk::testing
