// The popover, drawn offscreen over a fixed source of 1,000 entries (400
// reminders, 200 todos, 100 tasks, 200 events, 50 links and 50 notes, with
// the Today overview's lists): the time from a click on the tray icon to the
// first frame drawn, the first time the window shows (its scene made on that
// frame, as at the program's first click) and every later time; and the time
// from choosing a tab to the frame that shows it, between the Today overview
// and the tab of 400 reminders, and the same with a tab of 1,000 reminders,
// also after a change of the lists.
// Each time ends at the window's frameSwapped.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "ui/popover_controller.hpp"
#include "ui/popover_shell.hpp"
#include "ui/popover_source.hpp"
#include "ui/presenters/entry_tabs.hpp"

namespace pavisk::ui {
namespace {

const Calendar& newYork() {
  static const Calendar calendar = *Calendar::inZone("America/New_York");
  return calendar;
}

// 2026-12-10 09:00 in New York.
Date morning() {
  return *newYork().date(2026, 12, 10, 9, 0);
}

PavItem item(int i, ItemKind kind, const std::string& list) {
  PavItem p;
  p.id = std::string(rawValue(kind)) + "-" + std::to_string(i);
  p.kind = kind;
  p.title = std::string(rawValue(kind)) + " " + std::to_string(i) + ": call the plumber about it";
  p.listName = list;
  p.listID = list;
  return p;
}

std::unique_ptr<FixedSource> thousandEntries(int reminders = 400) {
  auto source = std::make_unique<FixedSource>(morning(), newYork());
  const Date now = morning();
  const auto fill = [&](EntryTab tab, ItemKind kind, int count, const std::string& list) {
    for (int i = 0; i < count; ++i) {
      PavItem p = item(i, kind, list);
      if (kind == ItemKind::event) {
        p.start = now.adding(3600.0 * (i + 1));
        p.end = p.start->adding(1800);
      } else if (i % 2 == 0) {
        p.due = now.adding(3600.0 * (i - 20));
        p.dueHasTime = true;
      }
      if (i % 7 == 0)
        p.notes = "Bring the receipt #home";
      source->rows[tab].push_back({p});
    }
  };
  fill(EntryTab::reminders, ItemKind::reminder, reminders, "Reminders");
  fill(EntryTab::todos, ItemKind::todo, 200, "Todos");
  fill(EntryTab::tasks, ItemKind::task, 100, "Tasks");
  fill(EntryTab::events, ItemKind::event, 200, "Calendar");
  for (int i = 0; i < 50; ++i) {
    Bookmark link;
    link.id = i + 1;
    link.url = *Url::parse("https://example.com/read/" + std::to_string(i));
    link.title = "An article worth reading, part " + std::to_string(i);
    link.site = "example.com";
    link.createdAt = now.adding(-3600.0 * i);
    source->rows[EntryTab::links].push_back({link});
    InboxNote note;
    note.id = i + 1;
    note.text = "Note " + std::to_string(i) + ": the garage code is 5930";
    note.createdAt = now.adding(-3600.0 * i);
    source->rows[EntryTab::notes].push_back({note});
  }
  TodayData& today = source->todayLists;
  today.hasAnyEntries = true;
  for (int i = 0; i < 20; ++i) {
    today.overdue.push_back(std::get<PavItem>(source->rows[EntryTab::reminders][i].value));
    today.dueToday.push_back(std::get<PavItem>(source->rows[EntryTab::todos][i].value));
  }
  for (int i = 0; i < 8; ++i)
    today.events.push_back(std::get<PavItem>(source->rows[EntryTab::events][i].value));
  today.nextEvent = today.events.front();
  return source;
}

// Runs Qt's events until the window has swapped a frame after `action`; the
// time from the action to that frame.
double untilFrame(QQuickView& window, const std::function<void()>& action) {
  bool swapped = false;
  const auto connection =
      QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
  QElapsedTimer timer;
  timer.start();
  action();
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (swapped || timer.elapsed() > 10000)
      loop.quit();
  });
  poll.start(0);
  if (!swapped)
    loop.exec();
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  QObject::disconnect(connection);
  return swapped ? seconds : -1;
}

void settle() {
  QEventLoop loop;
  QTimer::singleShot(50, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Popover {
  explicit Popover(int reminders = 400) : source(thousandEntries(reminders)), controller(*source) {
    shell = std::make_unique<PopoverShell>(controller, [] { return TrayLabel{}; }, true);
  }
  void click() { shell->toggle(ScreenRect{1800, 0, 24, 24}, {1812, 12}); }

  std::unique_ptr<FixedSource> source;
  PopoverController controller;
  std::unique_ptr<PopoverShell> shell;
};

// The first click: the window was made at start (as the program makes it),
// but never shown.
void BM_PopoverFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto popover = std::make_unique<Popover>();
    state.ResumeTiming();
    const double seconds = untilFrame(*popover->shell->window(), [&] { popover->click(); });
    if (seconds < 0) {
      state.SkipWithError("no frame within 10 s");
      break;
    }
    state.SetIterationTime(seconds);
    state.PauseTiming();
    popover->shell->close();
    settle();
    popover.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PopoverFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Every later click: shown and closed before.
void BM_PopoverOpenFrame(benchmark::State& state) {
  Popover popover;
  popover.click();
  settle();
  popover.shell->close();
  settle();
  for (auto _ : state) {
    const double seconds = untilFrame(*popover.shell->window(), [&] { popover.click(); });
    if (seconds < 0) {
      state.SkipWithError("no frame within 10 s");
      break;
    }
    state.SetIterationTime(seconds);
    state.PauseTiming();
    popover.shell->close();
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PopoverOpenFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From the Today overview to the tab of reminders (first argument 0), and
// back (1), with that tab holding the second argument's count of reminders:
// from the choice to the frame that shows it. With a third argument of 1 the
// lists change before each switch (as after a save), so the tab's list is
// worked out anew rather than taken as it was left.
void BM_PopoverTabSwitch(benchmark::State& state) {
  const bool toList = state.range(0) == 0;
  const auto reminders = static_cast<int>(state.range(1));
  const bool changed = state.range(2) == 1;
  Popover popover(reminders);
  popover.click();
  settle();
  const QString from = toList ? "today" : "reminders";
  const QString to = toList ? "reminders" : "today";
  for (auto _ : state) {
    state.PauseTiming();
    popover.controller.setTab(from);
    if (changed)
      popover.controller.reload();
    settle();
    state.ResumeTiming();
    const double seconds =
        untilFrame(*popover.shell->window(), [&] { popover.controller.setTab(to); });
    if (seconds < 0) {
      state.SkipWithError("no frame within 10 s");
      break;
    }
    state.SetIterationTime(seconds);
  }
  const std::string count = std::to_string(reminders);
  state.SetLabel((toList ? "today to " + count + " reminders" : count + " reminders to today") +
                 (changed ? ", lists changed" : ""));
}
BENCHMARK(BM_PopoverTabSwitch)
    ->Args({0, 400, 0})
    ->Args({1, 400, 0})
    ->Args({0, 1000, 0})
    ->Args({1, 1000, 0})
    ->Args({0, 1000, 1})
    ->Args({1, 1000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
}  // namespace pavisk::ui

int main(int argc, char** argv) {
  // Drawn offscreen unless a platform is asked for.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
