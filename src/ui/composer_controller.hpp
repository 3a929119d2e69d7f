#pragma once

// The quick-add composer's bridge to QML: the draft, the live preview of how
// the rules would file it, sending it, and the reply line under it with its
// timer and Undo. Runs on the GUI thread; saving goes to the model through
// the source, which answers later, so the GUI thread never waits on it.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>

#include "core/engine/capture_preview.hpp"
#include "ui/popover_source.hpp"
#include "ui/presenters/composer.hpp"

namespace pavisk::ui {

class ComposerController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
  Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed)
  Q_PROPERTY(bool sending READ sending NOTIFY changed)
  Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
  // {text, symbol, tint} of the preview line; empty when none shows.
  Q_PROPERTY(QVariantMap preview READ preview NOTIFY changed)
  Q_PROPERTY(QString hint READ hint NOTIFY changed)
  Q_PROPERTY(QString reply READ reply NOTIFY changed)
  Q_PROPERTY(bool offersUndo READ offersUndo NOTIFY changed)
  // The tag menu's entries ({title, inserted}); empty: the control inserts "#".
  Q_PROPERTY(QVariantList tags READ tags NOTIFY changed)
  Q_PROPERTY(int focusRequests READ focusRequests NOTIFY focusRequested)

 public:
  // Seconds on a steady clock; the reply line's waits are measured on it.
  using SteadyClock = std::function<double()>;

  ComposerController(PopoverSource& source, std::function<bool()> dark,
                     QObject* parent = nullptr);

  QString draft() const { return draft_; }
  void setDraft(const QString& draft);
  bool focused() const { return focused_; }
  void setFocused(bool focused);
  bool sending() const { return sending_; }
  bool canSend() const;
  QVariantMap preview() const;
  QString hint() const;
  QString reply() const;
  bool offersUndo() const { return replyLine_.offersUndo() && undo_.has_value(); }
  QVariantList tags() const;
  int focusRequests() const { return focusRequests_; }

  // Return in the field, or the send button.
  Q_INVOKABLE void submit();
  // An example card: the draft becomes its text and the field takes the focus.
  Q_INVOKABLE void useExample(const QString& text);
  // The tag menu: appends the text (one space before it when needed) and
  // gives the field the focus back.
  Q_INVOKABLE void insert(const QString& text);
  // Ctrl+N: the field takes the focus.
  Q_INVOKABLE void requestFocus();
  // The reply line's Undo.
  Q_INVOKABLE void undo();
  // Ctrl+D: opens the dashboard's Today page; a warning shows in the reply line.
  Q_INVOKABLE void openDashboard();

  // An action of the popover answered: its reply shows.
  void showOutcome(const PopoverSource::Outcome& outcome);
  // Shows a reply the model holds that has not been shown yet.
  void syncReply();
  // Clears the reply line when its wait is over (the line's timer calls it).
  void checkReply();
  void setClock(SteadyClock clock) { clock_ = std::move(clock); }
  // The wait the line's timer was last started with, in milliseconds; -1
  // while it does not run.
  int replyTimerInterval() const { return replyTimer_.isActive() ? replyTimer_.interval() : -1; }

 signals:
  void changed();
  void focusRequested();
  // An undo went through: rows deleted before may be back.
  void undone();

 private:
  void saved(const std::string& submitted, const PopoverSource::Outcome& outcome);
  void updatePreview();
  void armReplyTimer();

  PopoverSource& source_;
  std::function<bool()> dark_;
  SteadyClock clock_;
  QString draft_;
  bool focused_ = false;
  bool sending_ = false;
  int focusRequests_ = 0;
  std::optional<CapturePreview> preview_;
  ReplyLine replyLine_;
  std::optional<UndoKind> undo_;
  std::optional<std::string> seenReply_;  // the model's reply last shown or cleared
  QTimer replyTimer_;
};

}  // namespace pavisk::ui
