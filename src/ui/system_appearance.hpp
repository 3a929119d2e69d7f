#pragma once

#include <QObject>

class QEvent;

namespace pavisk::ui {

class PopoverController;

// Keeps the popover's appearance with the desktop's: light or dark from the
// application's palette now, and again each time the palette changes (the
// desktop switched between light and dark while the program runs). The
// settings faces and windows follow the popover controller.
class SystemAppearance : public QObject {
 public:
  explicit SystemAppearance(PopoverController& controller);
  ~SystemAppearance() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply();

  PopoverController& controller_;
};

}  // namespace pavisk::ui
