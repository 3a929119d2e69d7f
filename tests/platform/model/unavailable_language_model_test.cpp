/*
 * Checks that the model for systems without an on-device one says why it is unavailable, and that
 * its sessions answer each request with a failure instead of crashing.
 */
#include "platform/model/unavailable_language_model.hpp"

#include <gtest/gtest.h>

namespace pavisk {
namespace {

TEST(UnavailableLanguageModelTest, IsUnavailableWithAReasonThatReadsInParentheses) {
  UnavailableLanguageModel model;
  const ModelAvailability a = model.availability();
  EXPECT_FALSE(a.available);
  EXPECT_FALSE(a.installed);
  EXPECT_EQ("unavailable (" + a.reason + ")", "unavailable (no on-device model on this system)");
}

TEST(UnavailableLanguageModelTest, ASessionMadeAnywayFailsEveryRequest) {
  UnavailableLanguageModel model;
  auto session = model.session("Prewarm.", {});
  // Must be harmless although there is nothing to warm up.
  session->prewarm();
  const RecordSchema schema{
      "ModelNoteSummary", std::nullopt, {SchemaProperty::text("summary", std::nullopt)}};
  const ModelResponse r = session->respond("Note:\nx", schema, GenerationOptions::greedy());
  ASSERT_FALSE(r.succeeded());
  EXPECT_EQ(r.failure()->kind, GenerationFailure::Kind::unavailable);
  // A failed response throws when asked for content, so check succeeded() first.
  EXPECT_THROW(r.content(), std::logic_error);
}

}  // namespace
}  // namespace pavisk
