#pragma once

// The bridge between the settings views (the popover's settings face, the
// Settings window, the setup checklist and the walkthrough) and their
// presenters. It reads the application through PopoverSource, hands the
// views ready-made texts and flags, and carries their edits back. Everything
// here runs on the GUI thread; nothing here waits on the model's work.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "ui/popover_source.hpp"
#include "ui/presenters/alerts_page.hpp"
#include "ui/presenters/lists_page.hpp"
#include "ui/presenters/onboarding.hpp"
#include "ui/presenters/settings_status.hpp"
#include "ui/presenters/settings_tabs.hpp"

class QTimer;

namespace pavisk::ui {

// The face palette (presenters/face_palette.hpp) as the views read it: a map
// from each colour's name to "#rrggbb". The main face, the settings face, the
// walkthrough and the Settings window all draw with it (qml/Face.qml).
QVariantMap facePaletteMap(bool dark);

// A repeating timer: the walkthrough's re-check runs on one. Tests hand the
// controller one they fire themselves.
class Ticker {
 public:
  virtual ~Ticker() = default;
  virtual void start(double seconds, std::function<void()> tick) = 0;
  virtual void stop() = 0;
};

// The Qt event loop's timer.
std::unique_ptr<Ticker> makeQtTicker();

class SettingsController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
  Q_PROPERTY(QVariantMap palette READ palette NOTIFY changed)
  Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY changed)
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
  Q_PROPERTY(bool showing READ showing NOTIFY changed)
  Q_PROPERTY(QString front READ front NOTIFY changed)
  Q_PROPERTY(QVariantMap status READ status NOTIFY changed)
  Q_PROPERTY(QVariantList issues READ issues NOTIFY changed)
  Q_PROPERTY(QVariantMap checklist READ checklist NOTIFY changed)
  Q_PROPERTY(QVariantMap general READ general NOTIFY changed)
  Q_PROPERTY(QVariantMap alerts READ alerts NOTIFY changed)
  Q_PROPERTY(QVariantMap lists READ lists NOTIFY changed)
  Q_PROPERTY(QVariantMap activity READ activity NOTIFY changed)
  Q_PROPERTY(QVariantMap onboarding READ onboarding NOTIFY changed)
  Q_PROPERTY(QString version READ version NOTIFY changed)

 public:
  // `ticker` drives the walkthrough's re-check; the Qt timer when null.
  explicit SettingsController(PopoverSource& source, std::unique_ptr<Ticker> ticker = nullptr,
                              QObject* parent = nullptr);
  ~SettingsController() override;

  bool dark() const { return dark_; }
  void setDark(bool dark);
  QVariantMap palette() const;
  QString tab() const;
  void setTab(const QString& raw);
  QVariantList tabs() const;
  bool showing() const { return values_.showingSettings; }
  QString front() const;
  QVariantMap status() const;
  QVariantList issues() const;
  QVariantMap checklist() const;
  QVariantMap general() const;
  QVariantMap alerts() const;
  QVariantMap lists() const;
  QVariantMap activity() const;
  QVariantMap onboarding() const;
  QString version() const;

  // The card: the angle at rest, and which face shows at an angle.
  Q_INVOKABLE double cardAngle() const;
  Q_INVOKABLE bool faceShowing(double angle, bool isBack) const;
  Q_INVOKABLE double faceTurn(double angle, bool isBack) const;
  // Turns the card to the settings face and back (Back, Esc).
  Q_INVOKABLE void open();
  Q_INVOKABLE void back();
  Q_INVOKABLE void statusClicked();
  Q_INVOKABLE void checkAgain();
  Q_INVOKABLE void sendNow();
  // The fix button of a check, by its label.
  Q_INVOKABLE void fix(const QString& check);
  Q_INVOKABLE void quit();

  // General page.
  Q_INVOKABLE void setReplies(bool on);
  Q_INVOKABLE void pickAskThreshold(int index);
  Q_INVOKABLE void setLaunchAtLogin(bool on);
  Q_INVOKABLE void pickMenuBarCount(int index);
  Q_INVOKABLE void setStayAwake(bool on);
  // True when the draft added something (the editor then closes).
  Q_INVOKABLE bool addHandles(const QString& draft);
  Q_INVOKABLE void removeHandle(const QString& handle);
  Q_INVOKABLE bool showsAddButton(const QString& draft) const;

  // Alerts page: choices by their position in the menu.
  Q_INVOKABLE void pickAlertMode(int index);
  Q_INVOKABLE void pickLead(int index);
  Q_INVOKABLE void pickAnnounce(int index);
  Q_INVOKABLE void setQuiet(bool on);
  Q_INVOKABLE void pickQuietHour(bool start, int hour);
  Q_INVOKABLE void setDigest(bool on);
  Q_INVOKABLE void pickDigest(int index);

  // Lists page. A watch switch saves the names typed meanwhile with it.
  Q_INVOKABLE void setWatched(const QString& sourceId, bool on);
  // "todo" or "task": a keystroke in the field (nothing is saved yet).
  Q_INVOKABLE void editListName(const QString& field, const QString& typed);
  // "todo" or "task": a field committed with Return.
  Q_INVOKABLE void commitListName(const QString& field, const QString& typed);
  // "todo" or "task": the field lost the keyboard; what was typed in it is
  // committed.
  Q_INVOKABLE void leaveListName(const QString& field);

  // Walkthrough.
  Q_INVOKABLE void saveOnboardingHandle(const QString& text);
  // The user edited the handle field: the text stays as typed until the
  // walkthrough comes on screen again.
  Q_INVOKABLE void editOnboardingHandle(const QString& text);
  Q_INVOKABLE bool canSaveOnboardingHandle(const QString& text) const;
  Q_INVOKABLE void openStepAction(int step);
  Q_INVOKABLE void finishOnboarding();
  // The walkthrough came on screen or left it: the re-check runs meanwhile.
  Q_INVOKABLE void setWalkthroughShown(bool shown);
  bool walkthroughShown() const { return walkthroughShown_; }
  // One re-check of the setup; nothing while the walkthrough is off screen.
  void poll();
  // Another timer for the re-check (tests fire theirs by hand); a running
  // re-check moves over to it.
  void setTicker(std::unique_ptr<Ticker> ticker);

  // A window put the selected page on screen (the Settings window opened or
  // came forward): the page reads what the database holds now.
  Q_INVOKABLE void pageShown();

  // The popover closed: ticked items leave the lists and the next opening
  // starts on the front.
  Q_INVOKABLE void popoverClosed();

  // The model's values changed.
  void reload();

 signals:
  void changed();

 private:
  void loadPageData();
  // Selects a tab; true when it changed (the new page then reads the
  // database anew as it comes on screen).
  bool selectTab(SettingsTab tab);
  bool onboarded() const;
  QString color(std::string_view name) const;
  // What the status line and the issues card read of the values.
  SetupState setupState() const;

  PopoverSource& source_;
  std::unique_ptr<Ticker> ticker_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  SettingsValues values_;
  bool dark_ = false;
  bool replies_ = false;
  bool reloadQueued_ = false;
  bool walkthroughShown_ = false;
  std::optional<std::string> listsNote_;
  ListNameDrafts listDrafts_;
  std::vector<Activity> activity_;
  HandleFieldText handleField_;
  SettingsTab tab_ = SettingsTab::general;
  AlertsEditor alertsEditor_;
};

}  // namespace pavisk::ui
