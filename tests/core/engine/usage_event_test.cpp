/*
 * Checks how the UsageEvent factories turn an item kind, a command or a tapback action into an
 * event name and string properties, and how two events compare. The expected strings are written
 * out, so renaming one fails here.
 */
#include "core/engine/usage_event.hpp"

#include <gtest/gtest.h>

namespace pavisk {
namespace {

TEST(UsageEventTest, Factories) {
  const auto created = UsageEvent::itemCreated(ItemKind::event, "app");
  EXPECT_EQ(created.name, "Item Created");
  EXPECT_EQ(created.properties,
            (std::map<std::string, std::string>{{"kind", "event"}, {"via", "app"}}));

  EXPECT_EQ(UsageEvent::command(command::Undo{}, "phone").properties.at("command"), "undo");
  EXPECT_EQ(UsageEvent::command(command::Snooze{}, "phone").properties.at("command"), "snooze");
  EXPECT_EQ(UsageEvent::command(command::DigestNow{}, "dashboard").properties.at("command"),
            "digestNow");
  EXPECT_EQ(UsageEvent::command(command::Help{}, "app").name, "Command Used");

  const auto tap = UsageEvent::tapback(TapbackAction::undoMerge);
  EXPECT_EQ(tap, UsageEvent("Tapback Used", {{"action", "undoMerge"}}));
}

TEST(UsageEventTest, EqualityIgnoresPropertyOrder) {
  std::map<std::string, std::string> a;
  a["via"] = "app";
  a["kind"] = "todo";
  std::map<std::string, std::string> b;
  b["kind"] = "todo";
  b["via"] = "app";
  // std::map sorts its keys, so both maps hold kind before via whatever the insertion order. The
  // second check leaves out via: a missing property makes events unequal.
  EXPECT_EQ(UsageEvent("Item Created", a), UsageEvent("Item Created", b));
  EXPECT_NE(UsageEvent("Item Created", a), UsageEvent("Item Created", {{"kind", "todo"}}));
}

}  // namespace
}  // namespace pavisk
