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

// Whether one saved entry answers to a name a question gives it (all of
// its words and kinds). The router asks it about the words a when-question
// names beyond the schedule's own, and only then.
using NamesSavedEntry = std::function<bool(const EntryName& name)>;

// The route of a question, or absent when nothing in it points to a look-up.
// `after` is the previous question's route when the caller still counts it
// as recent; a follow-up then takes it over. A when-question that names a
// saved entry (`names`) looks for that entry; without `names`, or when it
// names none, it goes where the words of the question send it. It names an
// entry when
//   - it asks about a meeting, an appointment or an event ("the team
//     meeting", "my weekly meeting"): one saved entry answers to every
//     word it names together with that kind ("after lunch" names no
//     meeting when no saved meeting holds "after");
//   - otherwise: by each word it names that a saved title holds ("the
//     haircut I'm booked for" names the haircut);
// and a word it is worded with ("will", "our") is part of the name where
// the entry that answers to the rest holds it too ("call Will").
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
