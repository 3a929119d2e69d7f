#include "ui/popover_view.hpp"

#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSvgRenderer>

// The face and the symbols live in the library's resources, which a static
// library has to register itself.
static void registerResources() {
  Q_INIT_RESOURCE(ui);
}

namespace pavisk::ui {

namespace {

// "image://icon/<symbol>/<rrggbb>"
class SymbolProvider : public QQuickImageProvider {
 public:
  SymbolProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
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

// Emoji that the desktop's font has no glyph for are drawn from the colour
// emoji font before any other fallback, which may be a font of one-colour
// symbols ("⚠️" in a sans font that lacks the warning sign). The texts stay
// plain text; only the order of the fonts asked changes.
void preferColourEmojiFont() {
  const QString colourEmoji = QStringLiteral("Noto Color Emoji");
  QFont font = QGuiApplication::font();
  if (font.families().contains(colourEmoji))
    return;
  // The family the desktop's font stands for ("Sans Serif" names no face of
  // its own, and a list skips such names), then the emoji.
  font.setFamilies({QFontInfo(font).family(), colourEmoji});
  QGuiApplication::setFont(font);
}

}  // namespace

QImage symbolImage(const QString& symbol, const QString& hexColor, int size) {
  static const QRegularExpression safeName("^[a-z.]+$");
  static const QRegularExpression safeColor("^#[0-9a-fA-F]{6}$");
  if (!safeName.match(symbol).hasMatch() || size <= 0 || size > 1024)
    return {};
  QFile file(":/quenbo/icons/" + symbol + ".svg");
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QByteArray svg = file.readAll();
  svg.replace("COLOR", safeColor.match(hexColor).hasMatch() ? hexColor.toLatin1() : "#000000");
  QSvgRenderer renderer(svg);
  if (!renderer.isValid())
    return {};
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    renderer.render(&painter);
  }
  return image;
}

QQuickItem* findItemNamed(QQuickItem* root, const QString& name) {
  if (root->objectName() == name)
    return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findItemNamed(child, name))
      return found;
  }
  return nullptr;
}

std::unique_ptr<QQuickView> makeQmlView(const char* name, const QString& url, QObject* object) {
  registerResources();
  preferColourEmojiFont();
  auto view = std::make_unique<QQuickView>();
  view->engine()->addImageProvider("icon", new SymbolProvider);
  // A link's site icon or preview picture that cannot be fetched (no icon
  // on the site, no network) leaves the link symbol or no picture in its
  // place, as meant: that is no warning. Every other one is said as before.
  view->engine()->setOutputWarningsToStandardError(false);
  QObject::connect(
      view->engine(), &QQmlEngine::warnings, view->engine(), [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) {
          const QString file = warning.url().fileName();
          const bool linkPicture = (file == "LinkRow.qml" || file == "LinkPreview.qml") &&
                                   warning.description().contains("QQuickImage");
          if (!linkPicture)
            qWarning("%s", qPrintable(warning.toString()));
        }
      });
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

std::unique_ptr<QQuickView> makePopoverView(PopoverController& controller) {
  return makeQmlView("popover", "qrc:/quenbo/qml/PopoverFace.qml", &controller);
}

}  // namespace pavisk::ui
