/*
 * Maps each tab to its stored text, title, icon, colour and empty state, and turns entries into
 * counts, row identities and search text. Reading a tab back searches kAllEntryTabs with the same
 * rawValue that produced the text, so the two directions can't drift apart. The functions over
 * entries look at the variant inside: first an item, then a bookmark, and otherwise a note. In the
 * switches, the return after the last case answers only for a value outside the enumerators.
 */
#include "ui/presenters/entry_tabs.hpp"

#include <variant>

#include "support/date.hpp"

namespace pavisk::ui {

// A stored selection is matched against these texts, so renaming one sends selections saved under
// the old text back to today.
std::string_view rawValue(EntryTab tab) {
  switch (tab) {
    case EntryTab::today:
      return "today";
    case EntryTab::events:
      return "events";
    case EntryTab::reminders:
      return "reminders";
    case EntryTab::todos:
      return "todos";
    case EntryTab::tasks:
      return "tasks";
    case EntryTab::links:
      return "links";
    case EntryTab::notes:
      return "notes";
  }
  return "today";
}

std::optional<EntryTab> entryTabFromRawValue(std::string_view raw) {
  // A tab missing from kAllEntryTabs could be written by rawValue but would not be found here.
  for (EntryTab tab : kAllEntryTabs) {
    if (rawValue(tab) == raw)
      return tab;
  }
  return std::nullopt;
}

EntryTab storedTab(std::string_view raw) {
  return entryTabFromRawValue(raw).value_or(EntryTab::today);
}

std::optional<EntryTab> tabAt(int index) {
  // Negative positions are turned away before the cast to an unsigned index, where -1 would become
  // a huge number. With seven tabs, 6 gives notes and 7 gives nothing.
  if (index < 0 || index >= static_cast<int>(kAllEntryTabs.size()))
    return std::nullopt;
  return kAllEntryTabs[static_cast<std::size_t>(index)];
}

std::string_view tabTitle(EntryTab tab) {
  switch (tab) {
    case EntryTab::today:
      return "Today";
    case EntryTab::events:
      return "Calendar";
    case EntryTab::reminders:
      return "Reminders";
    case EntryTab::todos:
      return "Todos";
    case EntryTab::tasks:
      return "Tasks";
    case EntryTab::links:
      return "Links";
    case EntryTab::notes:
      return "Notes";
  }
  return "";
}

std::string_view tabSymbol(EntryTab tab) {
  // Icon and colour both come from the tab's kind; a tab without one takes the fallback, as
  // tabTint does with the accent.
  const auto kind = kindOf(tab);
  return kind ? symbol(*kind) : "sun.max.fill";
}

Tint tabTint(EntryTab tab) {
  const auto kind = kindOf(tab);
  return kind ? tint(*kind) : Tint::accent;
}

ChipFace chipFace(EntryTab tab, bool selected, int count) {
  ChipFace face;
  face.showsTitle = selected;
  const bool today = tab == EntryTab::today;
  // The selected chip shows its title in place of the count. A count of 0 stays absent, so no "0"
  // is drawn.
  if (!selected && !today && count > 0)
    face.count = count;
  // Fading needs all three conditions: an empty tab returns to full opacity once selected, and
  // today is never faded.
  face.opacity = (!selected && !today && count == 0) ? 0.45 : 1.0;
  face.accessibilityLabel = std::string(tabTitle(tab));
  if (!today)
    face.accessibilityLabel += ", " + std::to_string(count) + " open";
  return face;
}

std::map<EntryTab, int> tabCounts(const std::function<std::vector<Entry>(EntryTab)>& entries) {
  std::map<EntryTab, int> counts;
  for (EntryTab tab : kAllEntryTabs) {
    // Today gets no key in the map, so a lookup for it must expect absence. Each other tab has a
    // key even when its count is 0.
    if (tab == EntryTab::today)
      continue;
    int count = 0;
    for (const Entry& entry : entries(tab)) {
      // get_if gives null for a bookmark or a note, and the null test comes first, so those rows
      // count without a completed flag being read.
      const auto* item = std::get_if<PavItem>(&entry.value);
      if (!item || !item->completed)
        ++count;
    }
    counts[tab] = count;
  }
  return counts;
}

std::string rowId(const Entry& entry) {
  if (const auto* item = std::get_if<PavItem>(&entry.value)) {
    // An item without a start uses 0 in its identity. The leading letter keeps the types apart:
    // bookmark 5 is "b-5" and note 5 is "n-5", though their numbers are equal.
    const double start = item->start ? item->start->secondsSince1970() : 0.0;
    return "i-" + item->id + "-" + shortestDecimal(start);
  }
  if (const auto* bookmark = std::get_if<Bookmark>(&entry.value))
    return "b-" + std::to_string(bookmark->id);
  return "n-" + std::to_string(std::get<InboxNote>(entry.value).id);
}

namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The space goes before each part but the first, so the text has no trailing space and an
    // empty list gives an empty text.
    if (i > 0)
      text += ' ';
    text += parts[i];
  }
  return text;
}

}  // namespace

std::string searchText(const Entry& entry) {
  std::vector<std::string> parts;
  // An absent field adds no part at all, which avoids a doubled space where it would have stood.
  const auto add = [&parts](const std::optional<std::string>& part) {
    if (part)
      parts.push_back(*part);
  };
  if (const auto* item = std::get_if<PavItem>(&entry.value)) {
    parts.push_back(item->title);
    add(item->detail());
    add(item->location);
    parts.push_back(item->listName);
    if (item->url)
      parts.push_back(item->url->absoluteString());
    // Tags are added with a leading "#", so the tag dev appears in the text as "#dev", here and
    // for bookmarks below.
    for (const std::string& tag : item->noteTags())
      parts.push_back("#" + tag);
  } else if (const auto* bookmark = std::get_if<Bookmark>(&entry.value)) {
    parts.push_back(bookmark->displayTitle());
    add(bookmark->site);
    add(bookmark->displaySummary());
    parts.push_back(bookmark->url.absoluteString());
    for (const std::string& tag : bookmark->tags)
      parts.push_back("#" + tag);
  } else {
    // Whatever is neither item nor bookmark must be a note: std::get throws for another
    // alternative, so a new entry type needs its own branch before this one, and likewise in
    // rowId.
    const auto& note = std::get<InboxNote>(entry.value);
    add(note.title);
    parts.push_back(note.text);
    add(note.summary);
  }
  return joined(parts);
}

std::string_view rawValue(StickerArt art) {
  switch (art) {
    case StickerArt::mascot:
      return "mascot";
    case StickerArt::apps:
      return "apps";
    case StickerArt::bell:
      return "bell";
    case StickerArt::bookmark:
      return "bookmark";
    case StickerArt::calendar:
      return "calendar";
    case StickerArt::checklist:
      return "checklist";
    case StickerArt::clipboard:
      return "clipboard";
    case StickerArt::note:
      return "note";
  }
  return "mascot";
}

StickerArt emptySticker(EntryTab tab) {
  switch (tab) {
    case EntryTab::today:
      return StickerArt::apps;
    case EntryTab::events:
      return StickerArt::calendar;
    case EntryTab::reminders:
      return StickerArt::bell;
    case EntryTab::todos:
      return StickerArt::checklist;
    case EntryTab::tasks:
      return StickerArt::clipboard;
    case EntryTab::links:
      return StickerArt::bookmark;
    case EntryTab::notes:
      return StickerArt::note;
  }
  return StickerArt::apps;
}

const EmptyContent& emptyContent(EntryTab tab) {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls only look up. A tab without an entry here makes at() throw std::out_of_range,
  // so a new tab needs its texts added.
  static const std::map<EntryTab, EmptyContent> contents = {
      {EntryTab::today,
       {"Have a thought?\nJust type it\u2026",
        "Write naturally and it becomes a reminder, todo, event, link or note.",
        {{"Remind me to call Mom at 6", ItemKind::reminder},
         {"Idea: weekend trip to Dravenna", ItemKind::note},
         {"Dinner with Bren Friday at 7", ItemKind::event}}}},
      {EntryTab::events,
       {"Your calendar is clear.",
        "Nothing in the next two weeks. Mention a day and time to add one.",
        {{"Lunch with Mirel tomorrow at 1", ItemKind::event},
         {"Dentist Tuesday 4\u20135pm", ItemKind::event}}}},
      {EntryTab::reminders,
       {"No reminders.",
        "Give it a time and you'll get a nudge.",
        {{"Remind me to call Mom at 6", ItemKind::reminder},
         {"Pay rent on the 1st at 9am", ItemKind::reminder}}}},
      {EntryTab::todos,
       {"Nothing to do. Nice.",
        "Quick errands, with or without a day.",
        {{"Buy milk and eggs", ItemKind::todo}, {"Pick up laundry tomorrow", ItemKind::todo}}}},
      {EntryTab::tasks,
       {"No tasks yet.",
        "Bigger pieces of work you'll chip away at.",
        {{"Draft the Q4 proposal", ItemKind::task},
         {"Plan the website redesign", ItemKind::task}}}},
      {EntryTab::links,
       {"No links saved.",
        "Paste a URL and it's kept with its preview.",
        {{"https://quietharbor.example/blog read later", ItemKind::bookmark},
         {"https://tidewire.example/news #dev", ItemKind::bookmark}}}},
      {EntryTab::notes,
       {"No notes yet.",
        "Ideas and facts worth keeping.",
        {{"Idea: weekend trip to Dravenna", ItemKind::note},
         {"The garage code is 5930", ItemKind::note}}}},
  };
  return contents.at(tab);
}

}  // namespace pavisk::ui
