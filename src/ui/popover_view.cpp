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
#include <QStringList>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// The face and the symbols live in the library's resources, which a static
// library has to register itself.
static void registerResources() {
  Q_INIT_RESOURCE(ui);
}

namespace pavisk::ui {

namespace {

// What an image provider hands the view: the image drawn, or, when there is
// none, a transparent square of `side` pixels in its place.
QImage providedSquare(QImage image, int side, QSize* size) {
  if (image.isNull()) {
    image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
  }
  if (size)
    *size = image.size();
  return image;
}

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
    return providedSquare(std::move(image), side, size);
  }
};

// "image://stickershadow/<art>/<points>/<margin>"
class StickerShadowProvider : public QQuickImageProvider {
 public:
  StickerShadowProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
    const QStringList parts = id.split('/');
    const int side = requested.isValid() ? std::max(requested.width(), requested.height()) : 64;
    QImage image;
    if (parts.size() == 3)
      image = stickerShadowImage(parts[0], parts[1].toDouble(), parts[2].toDouble(), side);
    return providedSquare(std::move(image), side, size);
  }
};

// One pass of a box blur of `radius` pixels over a square of alpha values,
// along the rows (`across`) or the columns.
void blurStickerShadowPass(std::vector<float>& alpha, int side, int radius, bool across) {
  std::vector<float> line(static_cast<std::size_t>(side));
  for (int outer = 0; outer < side; ++outer) {
    const auto at = [&](int inner) -> float& {
      const int x = across ? inner : outer;
      const int y = across ? outer : inner;
      return alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
                   static_cast<std::size_t>(x)];
    };
    for (int inner = 0; inner < side; ++inner) {
      float sum = 0;
      for (int k = inner - radius; k <= inner + radius; ++k)
        sum += k >= 0 && k < side ? at(k) : 0.0f;
      line[static_cast<std::size_t>(inner)] = sum / static_cast<float>(2 * radius + 1);
    }
    for (int inner = 0; inner < side; ++inner)
      at(inner) = line[static_cast<std::size_t>(inner)];
  }
}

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

QImage stickerShadowImage(const QString& art, double points, double margin, int side) {
  static const QRegularExpression safeArt("^[a-z]+$");
  if (!safeArt.match(art).hasMatch() || !(points > 0) || !(margin >= 0) || side <= 0 ||
      side > 1024)
    return {};
  QFile file(":/quenbo/stickers/" + art + ".svg");
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QSvgRenderer renderer(file.readAll());
  if (!renderer.isValid())
    return {};
  renderer.setAspectRatioMode(Qt::KeepAspectRatio);
  // Pixels per point; the shadow lies 1 point below the artwork, with the
  // black of 0.12 and a blur of 1.5 points (three box passes each way, which
  // come close to a bell curve).
  const double scale = side / (points + 2 * margin);
  constexpr double kDrop = 1.0;
  constexpr double kBlur = 1.5;
  constexpr float kShade = 0.12f;
  QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
  shape.fill(Qt::transparent);
  {
    QPainter painter(&shape);
    renderer.render(&painter, QRectF(margin * scale, (margin + kDrop) * scale, points * scale,
                                     points * scale));
  }
  std::vector<float> alpha(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  for (int y = 0; y < side; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
    for (int x = 0; x < side; ++x)
      alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
            static_cast<std::size_t>(x)] = static_cast<float>(qAlpha(line[x])) / 255.0f;
  }
  const int radius = std::max(1, static_cast<int>(std::lround(kBlur * scale / 3)));
  for (int pass = 0; pass < 3; ++pass) {
    blurStickerShadowPass(alpha, side, radius, true);
    blurStickerShadowPass(alpha, side, radius, false);
  }
  QImage shadow(side, side, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
    for (int x = 0; x < side; ++x) {
      const float a = alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
                            static_cast<std::size_t>(x)];
      line[x] = qRgba(0, 0, 0, static_cast<int>(std::lround(a * kShade * 255.0f)));
    }
  }
  return shadow;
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
  view->engine()->addImageProvider("stickershadow", new StickerShadowProvider);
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
