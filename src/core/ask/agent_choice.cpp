// The agents' raw texts, the JSON forms of agents and sources, and the
// patterns of the agent choice.

#include "core/ask/agent_choice.hpp"

#include <array>

namespace pavisk {

namespace {

constexpr std::array<std::pair<AskAgent, std::string_view>, 3> kAgentNames{{
    {AskAgent::automatic, "auto"},
    {AskAgent::quenbo, "quenbo"},
    {AskAgent::quenai, "quenai"},
}};

}  // namespace

std::string_view rawValue(AskAgent agent) {
  for (const auto& [value, name] : kAgentNames) {
    if (value == agent)
      return name;
  }
  return "auto";
}

std::optional<AskAgent> askAgentFromRawValue(std::string_view raw) {
  for (const auto& [value, name] : kAgentNames) {
    if (name == raw)
      return value;
  }
  return std::nullopt;
}

void to_json(Json& j, AskAgent agent) {
  j = std::string(rawValue(agent));
}

void from_json(const Json& j, AskAgent& agent) {
  if (!j.is_string())
    throw JsonDecodeError("agent: type mismatch: expected a text");
  const auto parsed = askAgentFromRawValue(j.get_ref<const std::string&>());
  if (!parsed)
    throw JsonDecodeError("agent: data corrupted: unknown value \"" +
                          j.get_ref<const std::string&>() + "\"");
  agent = *parsed;
}

void to_json(Json& j, const AskLookup& lookup) {
  j = Json::object();
  j["label"] = lookup.label;
  json::putOptional(j, "count", lookup.count);
}

void from_json(const Json& j, AskLookup& lookup) {
  json::expectObject(j, "lookup");
  lookup.label = json::requiredString(j, "label");
  lookup.count = json::optionalInt(j, "count");
}

namespace agent_choice {

const Regex& searchPattern() {
  static const Regex re(
      R"(^(find|search|look ?up|lookup|anything (about|on|for|with|re)|any (entries|items|notes?|links?) (about|on|for|with))\b|\b(did i (save|add|write|note)|have i (saved|added|written|noted)|in (my )?(entries|notes|links|quenbo)|remind (\w+ )?(about|for|of)|remind \w+\?|remainders?)\b)");
  return re;
}

const Regex& generalTaskPattern() {
  static const Regex re(
      R"(^(how (to|do i|do you|does|can i|should i|would i)|why|explain|define|describe|compare|tell me (about|how|why)|write|draft|compose|translate|summari[sz]e|rewrite|reword|calculate|convert|give me|suggest|recommend|help me|fix|debug)\b)");
  return re;
}

const Regex& ownWords() {
  static const Regex re(R"(\b(my|mine|our)\b)");
  return re;
}

const Regex& entryQuestionOpener() {
  static const Regex re(
      R"(^(when|where|what time|which day|what day|is|are|was|did|do i|have i|any)\b)");
  return re;
}

const Regex& entriesVocabulary() {
  static const Regex re(
      R"(\b(to-?dos?|tasks?|reminders?|remainders?|meetings?|events?|calendar|schedule|agenda|appointments?|plans?|due|overdue|links?|bookmarks?|notes?|saved|entries|today|tonight|tomorrow|yesterday|week|weekend|month|(mon|tues|wednes|thurs|fri|satur|sun)day)\b)");
  return re;
}

}  // namespace agent_choice

}  // namespace pavisk
