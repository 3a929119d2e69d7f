#include "ui/settings_view.hpp"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <algorithm>

#include "ui/popover_view.hpp"

// The views live in the library's resources, which a static library has to
// register itself.
static void registerSettingsResources() {
  Q_INIT_RESOURCE(ui);
}

namespace pavisk::ui {

namespace {

// "image://icon/<symbol>/<rrggbb>"
class Symbols : public QQuickImageProvider {
 public:
  Symbols() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
    const qsizetype slash = id.lastIndexOf('/');
    const QString symbol = slash < 0 ? id : id.left(slash);
    const QString color = slash < 0 ? QString("000000") : id.mid(slash + 1);
    const int side = requested.isValid() ? std::max(requested.width(), requested.height()) : 32;
    QImage image = symbolImage(symbol, "#" + color, side);
    if (image.isNull()) {
      image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
    }
    if (size)
      *size = image.size();
    return image;
  }
};

std::unique_ptr<QQuickView> load(const char* name, const QString& url, QObject* object) {
  registerSettingsResources();
  auto view = std::make_unique<QQuickView>();
  view->engine()->addImageProvider("icon", new Symbols);
  view->rootContext()->setContextProperty(name, object);
  view->setResizeMode(QQuickView::SizeViewToRootObject);
  view->setColor(Qt::transparent);
  view->setSource(QUrl(url));
  if (view->status() != QQuickView::Ready) {
    for (const QQmlError& error : view->errors())
      qWarning("%s", qPrintable(error.toString()));
    return nullptr;
  }
  return view;
}

}  // namespace

std::unique_ptr<QQuickView> makePopoverCardView(PopoverController& controller) {
  return load("popover", "qrc:/quenbo/qml/PopoverCard.qml", &controller);
}

std::unique_ptr<QQuickView> makeSettingsWindowView(SettingsController& settings) {
  return load("settings", "qrc:/quenbo/qml/SettingsWindow.qml", &settings);
}

std::unique_ptr<QQuickView> makeWalkthroughView(SettingsController& settings) {
  return load("walkthrough", "qrc:/quenbo/qml/WalkthroughWindow.qml", &settings);
}

}  // namespace pavisk::ui
