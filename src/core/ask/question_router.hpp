#pragma once

// The question router: which deterministic look-up answers an entries
// question (schedule, items, links, notes, search or overview) and with which
// kind, status, range, topic words and tag. Regular expressions and word
// lists only, so a look-up can run before any model is asked and a short
// follow-up ("and yesterday?", "what about tasks?") can take over the route
// of the question before. Pure functions, safe on any thread.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/ask/ask_types.hpp"
#include "core/ask/entry_name.hpp"

namespace pavisk {

// The targets of a route, as AskRoute::target holds them.
namespace ask_target {
inline constexpr std::string_view schedule = "schedule";
inline constexpr std::string_view items = "items";
inline constexpr std::string_view links = "links";
inline constexpr std::string_view notes = "notes";
inline constexpr std::string_view search = "search";
inline constexpr std::string_view overview = "overview";
}  // namespace ask_target

// How the first of the saved entries that a name a when-question gives
// lists answers to it (EntryName::answeredBy); absent when none does. The router
// asks it only about a when-question's name, and only when nothing else in
// the question has chosen the route.
using NamesSavedEntry = std::function<std::optional<NameMatch>(const EntryName& name)>;

// The route of a question, or absent when nothing in it points to a look-up.
// `after` is the previous question's route when the caller still counts it
// as recent; a follow-up then takes it over. A when-question that names a
// saved entry (`names`) by the words it calls it (EntryName: "lunch with
// Sam", "the team meeting", "call Will") searches for that entry, and the
// route keeps the name, so that the search lists only the entries that
// answer to it; without `names`, or when it names none, it goes where the
// words of the question send it. A question about being free, busy or
// available asks for the schedule ("when am I free?") unless that word
// stands together with another of the question's in a saved title ("when
// is free yoga?").
std::optional<AskRoute> askRoute(std::string_view text, const std::optional<AskRoute>& after,
                                 const NamesSavedEntry& names = {});

// The topic words of a lower-cased text: its words of two or more characters
// that are not stop words, joined by single spaces; absent when none is left.
std::optional<std::string> askTopic(std::string_view lowered);

// The 150 words that are never topic words.
const std::set<std::string_view>& topicStopWords();

// The ranges that keep a "completed" items route on a follow-up.
const std::set<std::string_view>& completedRouteRanges();

namespace CommandParser {

// Whether an assistant question asks about the user's own saved entries
// ("what's on my calendar", "am I free tomorrow").
bool isAboutEntries(std::string_view text);

}  // namespace CommandParser

}  // namespace pavisk
