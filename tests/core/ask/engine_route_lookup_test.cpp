#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/ask/question_router.hpp"
#include "core/engine/engine.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk::testing {
namespace {

using std::nullopt;

class RouteLookupTest : public EngineTest {
 protected:
  RouteLookupTest() {
    PavItem dentist = putItem("d1", ItemKind::todo, "Dentist appointment");
    dentist.due = nyTime(2026, 3, 10, 15, 0);
    dentist.dueHasTime = true;
    items.put(dentist);
    PavItem standup = putItem("e1", ItemKind::event, "Standup");
    standup.start = nyTime(2026, 3, 10, 11, 0);
    standup.end = nyTime(2026, 3, 10, 11, 30);
    items.put(standup);
    store->addNote("Garden ideas: tomatoes", nullopt, nullopt, clock.now());
  }

  AskRoute route(std::string target) {
    AskRoute r;
    r.target = std::move(target);
    return r;
  }
};

// Each target runs its look-up with the route's fields and the defaults of
// the fields left empty; the text is the look-up's own.
TEST_F(RouteLookupTest, RunsTheLookUpTheTargetNames) {
  EXPECT_EQ(engine->lookup(route("schedule")), engine->toolSchedule("today"));
  AskRoute tomorrow = route("schedule");
  tomorrow.range = "tomorrow";
  tomorrow.kind = "todos";
  EXPECT_EQ(engine->lookup(tomorrow), engine->toolSchedule("tomorrow"));

  EXPECT_EQ(engine->lookup(route("items")), engine->toolItems("all", "open", nullopt, nullopt));
  AskRoute done = route("items");
  done.kind = "tasks";
  done.status = "completed";
  done.range = "week";
  done.tag = "work";
  done.query = "ignored";
  EXPECT_EQ(engine->lookup(done), engine->toolItems("tasks", "completed", "work", "week"));

  AskRoute links = route("links");
  links.query = "gardening";
  links.tag = "home";
  EXPECT_EQ(engine->lookup(links), engine->toolLinks("gardening", "home"));
  AskRoute notes = route("notes");
  notes.query = "garden";
  EXPECT_EQ(engine->lookup(notes), engine->toolNotes("garden"));
  EXPECT_EQ(engine->lookup(route("search")), engine->toolSearch(""));
  AskRoute dentist = route("search");
  dentist.query = "dentist";
  EXPECT_EQ(engine->lookup(dentist), engine->toolSearch("dentist"));
  EXPECT_EQ(engine->lookup(route("overview")), engine->toolOverview());
}

// A when-question's route keeps the name that chose it, and its search
// lists only the entries whose titles that name lists: no "tea" for the
// team, no water bill for the meeting with Bill; the search of the same
// words, looser, finds them too.
TEST_F(RouteLookupTest, ANamedSearchListsOnlyTheEntriesThatAnswerToTheName) {
  const auto event = [&](const std::string& id, const std::string& title, int day) {
    PavItem item = putItem(id, ItemKind::event, title);
    item.start = nyTime(2026, 3, day, 15, 0);
    item.end = nyTime(2026, 3, day, 16, 0);
    items.put(item);
  };
  event("tea", "Afternoon tea with Grandma", 11);
  event("team", "Team meeting", 12);
  event("drinks", "Drinks with Bill", 13);
  PavItem bill = putItem("bill", ItemKind::todo, "Pay the water bill");
  bill.due = nyTime(2026, 3, 11);
  items.put(bill);

  const auto listed = [&](const std::string& text) {
    std::vector<std::string> titles;
    for (const char* title : {"Afternoon tea with Grandma", "Team meeting", "Drinks with Bill",
                              "Pay the water bill", "Dentist appointment"})
      if (text.find(title) != std::string::npos)
        titles.push_back(title);
    return titles;
  };
  const auto named = [&](std::string query, std::string name) {
    AskRoute searched = route("search");
    searched.query = std::move(query);
    searched.name = std::move(name);
    return engine->lookup(searched);
  };
  // The router's routes for the questions, with the titles saved.
  const NamesSavedEntry names = engine->savedEntryFinder(clock.now());
  const auto team = askRoute("when is the team meeting?", std::nullopt, names);
  ASSERT_TRUE(team && team->name) << (team ? team->target : "none");
  const auto withBill = askRoute("when is my meeting with Bill?", std::nullopt, names);
  ASSERT_TRUE(withBill && withBill->name) << (withBill ? withBill->target : "none");

  const std::string teamText = engine->lookup(*team);
  EXPECT_EQ(teamText.rfind("Everything matching \u201Cteam\u201D:", 0), 0u) << teamText;
  EXPECT_EQ(listed(teamText), std::vector<std::string>{"Team meeting"}) << teamText;
  EXPECT_EQ(listed(engine->lookup(*withBill)), std::vector<std::string>{"Drinks with Bill"});
  EXPECT_EQ(listed(named("bill", "when do i pay the water bill")),
            std::vector<std::string>{"Pay the water bill"});
  // The search of the same words.
  EXPECT_EQ(listed(engine->toolSearch("team")),
            (std::vector<std::string>{"Afternoon tea with Grandma", "Team meeting"}));
  EXPECT_EQ(listed(engine->toolSearch("bill")),
            (std::vector<std::string>{"Drinks with Bill", "Pay the water bill"}));
  // A name nothing answers to lists nothing.
  EXPECT_EQ(named("wombat", "is the wombat"), "Nothing matches \u201Cwombat\u201D.");
}

// A named search lists every entry whose title the name lists, the title
// that answers best first though its entries come later, each title once by
// its coming occurrence: the plumber's todo (it shares "the plumber")
// before the sooner of his two visits.
TEST_F(RouteLookupTest, ANamedSearchListsTheTitleThatAnswersBestFirst) {
  for (const auto& [id, day] : {std::pair{"visit-1", 12}, std::pair{"visit-2", 11}}) {
    PavItem visit = putItem(id, ItemKind::event, "Plumber visit");
    visit.start = nyTime(2026, 3, day, 14, 0);
    visit.end = nyTime(2026, 3, day, 15, 0);
    items.put(visit);
  }
  PavItem call = putItem("call", ItemKind::todo, "Call the plumber");
  call.due = nyTime(2026, 3, 13, 10, 0);
  call.dueHasTime = true;
  items.put(call);

  AskRoute plumber = route("search");
  plumber.query = "plumber";
  plumber.name = "is the plumber";
  const std::string text = engine->lookup(plumber);
  const std::size_t todo = text.find("Call the plumber");
  const std::size_t first = text.find("Plumber visit");
  ASSERT_NE(todo, std::string::npos) << text;
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_LT(todo, first) << text;
  EXPECT_EQ(text.find("Plumber visit", first + 1), std::string::npos) << text;
  ASSERT_EQ(engine->askFound().size(), 2u) << text;
  EXPECT_EQ(engine->askFound()[1].title, "Plumber visit");
  EXPECT_EQ(engine->askFound()[1].day, nyTime(2026, 3, 11, 14, 0));
}

TEST_F(RouteLookupTest, FailuresComeBackAsText) {
  items.failReads = "The calendar is locked.";
  const std::string text = engine->lookup(route("schedule"));
  EXPECT_TRUE(text.starts_with("Error: ")) << text;
  EXPECT_EQ(engine->lookup(route("weather")), "Error: There is no look-up named \"weather\".");
}

// Without access to the calendars, the look-ups that read them give the
// access error (the search too, though it reads links and notes besides);
// the links and the notes, the program's own, answer as before.
TEST_F(RouteLookupTest, LookUpsOfTheCalendarsWithoutAccessGiveTheAccessError) {
  AskRoute garden = route("notes");
  garden.query = "garden";
  const std::string notes = engine->lookup(garden);
  ASSERT_NE(notes.find("Garden ideas"), std::string::npos) << notes;
  const std::string links = engine->lookup(route("links"));
  items.reminderAccess = false;
  items.eventAccess = false;
  const std::string refusal =
      "Error: No access to Reminders. Let yourself read and write the calendar folder (chmod -R "
      "u+rwX on it), then try again.";
  AskRoute search = route("search");
  search.query = "garden";
  for (const AskRoute& looked : {route("schedule"), route("items"), route("overview"), search})
    EXPECT_EQ(engine->lookup(looked), refusal) << looked.target;
  EXPECT_EQ(engine->lookup(garden), notes);
  EXPECT_EQ(engine->lookup(route("links")), links);
  // The items look-up reads no events.
  items.reminderAccess = true;
  EXPECT_EQ(engine->lookup(route("items")).find("Error: "), std::string::npos);
  EXPECT_EQ(engine->lookup(route("schedule")).rfind("Error: No access to Calendars.", 0), 0u);
}

}  // namespace
}  // namespace pavisk::testing
