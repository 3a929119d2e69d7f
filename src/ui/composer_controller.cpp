/*
 * Holds the state of the quick-add field between QML and the popover's source. Edits and focus
 * changes recompute the preview; a submit hands the text to the source, and the answer comes back
 * through saved(). Answers to saves and undos, dashboard warnings and replies found in the model
 * all meet in showOutcome(), which sets the reply line, its undo and the timer together.
 * seenReply_ remembers which reply of the model was dealt with, so that syncReply() does not show
 * the same one twice.
 */
#include "ui/composer_controller.hpp"

#include <QPointer>
#include <chrono>
#include <cmath>

#include "ui/presenters/kind_style.hpp"
#include "ui/presenters/row_actions.hpp"
#include "ui/qt_text.hpp"

namespace pavisk::ui {

namespace {

// Monotonic, so setting the system clock cannot shorten or stretch a wait; only differences
// between two readings mean anything.
double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ComposerController::ComposerController(PopoverSource& source, std::function<bool()> dark,
                                       QObject* parent)
    : QObject(parent), source_(source), dark_(std::move(dark)), clock_(steadySeconds) {
  replyTimer_.setSingleShot(true);
  connect(&replyTimer_, &QTimer::timeout, this, &ComposerController::checkReply);
  syncReply();
}

void ComposerController::setDraft(const QString& draft) {
  if (draft == draft_)
    return;
  draft_ = draft;
  updatePreview();
  emit changed();
}

void ComposerController::setFocused(bool focused) {
  if (focused == focused_)
    return;
  focused_ = focused;
  updatePreview();
  emit changed();
}

bool ComposerController::canSend() const {
  // Qualified because the member of the same name hides the free function.
  return ui::canSend(draft_.toStdString(), sending_);
}

void ComposerController::updatePreview() {
  // Only the rules run here (no engine, no store), so it is cheap enough for
  // every keystroke.
  preview_ = focused_ ? CapturePreview::of(draft_.toStdString(), source_.now(), source_.calendar())
                      : std::nullopt;
}

QVariantMap ComposerController::preview() const {
  if (!preview_)
    return {};
  return QVariantMap{{"text", q(previewLine(*preview_))},
                     {"symbol", q(symbol(preview_->kind))},
                     {"tint", q(colorHex(tint(preview_->kind), dark_ && dark_()))}};
}

QString ComposerController::hint() const {
  return sending_ ? QString::fromUtf8("Saving\u2026") : QString("Auto-sorts on save");
}

QString ComposerController::reply() const {
  return replyLine_.text() ? q(*replyLine_.text()) : QString();
}

QVariantList ComposerController::tags() const {
  QVariantList list;
  for (const TagChoice& choice : tagChoices(source_.knownTags()))
    list.append(QVariantMap{{"title", q(choice.title)}, {"inserted", q(choice.inserted)}});
  return list;
}

void ComposerController::submit() {
  if (!canSend())
    return;
  const std::string submitted = draft_.toStdString();
  // Set before the source is called, so that canSend() already takes the save into account if a
  // second submit comes.
  sending_ = true;
  emit changed();
  QPointer<ComposerController> self(this);
  source_.quickAdd(submitted, [self, submitted](const PopoverSource::Outcome& outcome) {
    if (self)
      self->saved(submitted, outcome);
  });
}

void ComposerController::saved(const std::string& submitted,
                               const PopoverSource::Outcome& outcome) {
  sending_ = false;
  // A failed save keeps the text for another try; a draft that an example
  // card or the tag menu changed meanwhile is the user's newer text.
  if (clearsDraft(outcome.succeeded, submitted, draft_.toStdString())) {
    draft_.clear();
    updatePreview();
  }
  showOutcome(outcome);
  emit changed();
}

void ComposerController::useExample(const QString& text) {
  setDraft(text);
  requestFocus();
}

void ComposerController::insert(const QString& text) {
  setDraft(q(withInserted(draft_.toStdString(), text.toStdString())));
  requestFocus();
}

// The count changes with each request, so a binding on it reacts even when the focus was asked for
// before.
void ComposerController::requestFocus() {
  ++focusRequests_;
  emit focusRequested();
}

void ComposerController::showOutcome(const PopoverSource::Outcome& outcome) {
  seenReply_ = outcome.reply;
  replyLine_.show(outcome.reply, outcome.undo.has_value(), clock_());
  undo_ = outcome.reply ? outcome.undo : std::nullopt;
  armReplyTimer();
  emit changed();
}

void ComposerController::syncReply() {
  const auto now = source_.reply();
  if (now == seenReply_)
    return;
  // Recorded even when empty: after "Saved", a cleared line and "Saved" again, the second one
  // differs from the empty value and shows.
  seenReply_ = now;
  // The model cleared its line: a line shown here keeps its own wait.
  if (!now)
    return;
  PopoverSource::Outcome outcome;
  outcome.succeeded = true;
  outcome.reply = now;
  outcome.undo = source_.replyUndo();
  showOutcome(outcome);
}

// While expire() reports that the wait is not over, the timer is armed for the rest of it. At the
// end the model's line is cleared too; left in place, it would differ from the reset seenReply_
// and syncReply() would show it again.
void ComposerController::checkReply() {
  if (replyLine_.expire(clock_())) {
    undo_.reset();
    source_.clearReply();
    seenReply_.reset();
    emit changed();
    return;
  }
  armReplyTimer();
}

void ComposerController::armReplyTimer() {
  const auto deadline = replyLine_.deadline();
  if (!deadline) {
    replyTimer_.stop();
    return;
  }
  // Rounded up so that the timer is not set short of the deadline: 1.2345 s left gives 1235 ms. A
  // deadline already past gives 0, which fires on the next turn of the event loop.
  const double left = std::max(0.0, *deadline - clock_());
  replyTimer_.start(static_cast<int>(std::ceil(left * 1000)));
}

void ComposerController::undo() {
  if (!undo_ || !replyLine_.text())
    return;
  // Copied out before undo_ is reset; that reset also makes a second click return at the top.
  const UndoKind kind = *undo_;
  // The line goes at once; the undo's own answer shows when it comes.
  replyLine_.clear();
  undo_.reset();
  source_.clearReply();
  seenReply_.reset();
  armReplyTimer();
  emit changed();
  QPointer<ComposerController> self(this);
  source_.undo(kind, [self](const PopoverSource::Outcome& outcome) {
    if (!self)
      return;
    PopoverSource::Outcome shown = outcome;
    // The answer to an undo offers no further undo.
    shown.undo.reset();
    self->showOutcome(shown);
    if (outcome.succeeded)
      emit self->undone();
  });
}

void ComposerController::openDashboard() {
  QPointer<ComposerController> self(this);
  source_.openDashboard("today", [self](const std::string& line) {
    if (!self)
      return;
    // An answer that yields no warning leaves the reply line as it is.
    if (const auto warning = dashboardWarning(line)) {
      PopoverSource::Outcome outcome;
      outcome.reply = warning;
      // Not the model's reply: the next reply of the model still shows.
      const auto seen = self->seenReply_;
      self->showOutcome(outcome);
      self->seenReply_ = seen;
    }
  });
}

}  // namespace pavisk::ui
