/*
 * Works out where windows go on the screens' available areas, and passes the windows' places to
 * and from Config. fitted finds the screen that shows most of a frame, shrinks the frame to that
 * screen (optionally keeping its aspect), applies a minimum size and moves the frame onto the
 * screen. beside tries four spots around an anchor rectangle and picks the one covering least.
 * restored, besideOf and keep wrap these for real-valued rectangles, reading the screens from
 * QGuiApplication and the stored places from Config when one exists.
 */
#include "WindowPlaces.h"

#include "Config.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

qint64 area(const QRect &rect)
{
    // 0 for the empty intersection of disjoint rectangles; computing in qint64 keeps width times
    // height from overflowing int.
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

qint64 squaredDistance(const QPoint &a, const QPoint &b)
{
    const qint64 dx = a.x() - b.x();
    const qint64 dy = a.y() - b.y();
    // Squared, so no square root is needed to compare; qint64 keeps the products from overflowing.
    return dx * dx + dy * dy;
}

// The screen that shows most of the frame; showing none of it, the one whose middle is nearest.
QRect screenFor(const QRect &frame, const QList<QRect> &screens)
{
    // Callers pass a non-empty list; the first screen is only a starting value.
    QRect best = screens.first();
    // Starting below 0 lets a screen showing none of the frame still be picked, and the strict
    // greater-than keeps the earlier screen on a tie.
    qint64 bestShown = -1;
    for (const QRect &screen : screens) {
        const qint64 shown = area(frame.intersected(screen));
        if (shown > bestShown) {
            best = screen;
            bestShown = shown;
        }
    }
    // A frame off every screen falls through to the nearest middle instead.
    if (bestShown > 0)
        return best;
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (const QRect &screen : screens) {
        const qint64 distance = squaredDistance(frame.center(), screen.center());
        if (distance < nearest) {
            best = screen;
            nearest = distance;
        }
    }
    return best;
}

// The frame moved as little as it must to lie within the screen (its top left corner first).
QRect movedOnto(const QRect &frame, const QRect &screen)
{
    QRect moved = frame;
    // QRect's right() is left + width - 1, hence the + 1. For a screen 0..1919 and an 800-wide
    // frame at 1500: min(1500, 1120) = 1120. A frame wider than the screen lines up with the
    // screen's left edge.
    moved.moveLeft(std::max(screen.left(), std::min(frame.left(), screen.right() + 1 - frame.width())));
    moved.moveTop(std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - frame.height())));
    return moved;
}

} // namespace

WindowPlaces::WindowPlaces(QObject *parent)
    : QObject(parent)
{}

QRect WindowPlaces::fitted(const QRect &frame, const QList<QRect> &screens, const QSize &minimum,
                           bool keepAspect)
{
    // With no screens, or an empty frame, the frame comes back unchanged.
    if (screens.isEmpty() || frame.isEmpty())
        return frame;
    const QRect screen = screenFor(frame, screens);
    QSize size = frame.size();
    if (size.width() > screen.width() || size.height() > screen.height()) {
        if (keepAspect) {
            // For 3000x1000 on a 1920x1080 screen the factors are 0.64 and 1.08, so 0.64 gives
            // 1920x640.
            const double factor = std::min(double(screen.width()) / size.width(),
                                           double(screen.height()) / size.height());
            size = QSize(int(std::floor(size.width() * factor)), int(std::floor(size.height() * factor)));
        } else {
            // Each side is clamped on its own, which may change the aspect.
            size = size.boundedTo(screen.size());
        }
    }
    // The minimum is applied after shrinking, so it may make the frame bigger than the screen
    // again; movedOnto then puts its top left on the screen's.
    size = size.expandedTo(minimum);
    return movedOnto(QRect(frame.topLeft(), size), screen);
}

QRect WindowPlaces::beside(const QRect &anchor, const QSize &size, const QRect &screen,
                           const QList<QRect> &keptClear)
{
    // Pixels between the anchor and the placed window.
    constexpr int gap = 8;
    // In order: right, left, below and above the anchor; on equal cover the earlier one wins.
    const QList<QRect> candidates{
            QRect(QPoint(anchor.right() + 1 + gap, anchor.top()), size),
            QRect(QPoint(anchor.left() - gap - size.width(), anchor.top()), size),
            QRect(QPoint(anchor.left(), anchor.bottom() + 1 + gap), size),
            QRect(QPoint(anchor.left(), anchor.top() - gap - size.height()), size),
    };
    // Least of the areas kept clear covered first, then least of the anchor.
    QRect best;
    // Pairs compare first by cover of the kept-clear areas, then by cover of the anchor.
    std::pair<qint64, qint64> leastCovered{std::numeric_limits<qint64>::max(), 0};
    for (const QRect &candidate : candidates) {
        // An empty screen, meaning no screens were found, leaves the candidate where it is.
        const QRect placed = screen.isEmpty() ? candidate : movedOnto(candidate, screen);
        std::pair<qint64, qint64> covered{0, area(placed.intersected(anchor))};
        for (const QRect &clear : keptClear)
            covered.first += area(placed.intersected(clear));
        if (covered < leastCovered) {
            best = placed;
            leastCovered = covered;
        }
    }
    return best;
}

QList<QRect> WindowPlaces::availableScreens()
{
    QList<QRect> screens;
    const QList<QScreen *> all = QGuiApplication::screens();
    for (const QScreen *screen : all)
        screens.append(screen->availableGeometry());
    return screens;
}

QRect WindowPlaces::restored(const QString &window, const QRectF &fallback, const QSizeF &minimum,
                             bool keepAspect) const
{
    const Config *config = Config::instance();
    const QRect stored = config ? config->windowPlace(window) : QRect();
    // An empty stored place, meaning none was kept or there is no Config, uses the fallback
    // instead.
    return fitted(stored.isEmpty() ? fallback.toRect() : stored, availableScreens(), minimum.toSize(),
                  keepAspect);
}

QRect WindowPlaces::besideOf(const QRectF &anchor, const QSizeF &size, const QVariantList &keptClear) const
{
    QList<QRect> clear;
    for (const QVariant &rect : keptClear)
        clear.append(rect.toRectF().toAlignedRect());
    const QList<QRect> screens = availableScreens();
    // The anchor's screen; with no screens, beside places the window without moving it onto one.
    const QRect screen = screens.isEmpty() ? QRect() : screenFor(anchor.toRect(), screens);
    return beside(anchor.toRect(), size.toSize(), screen, clear);
}

void WindowPlaces::keep(const QString &window, const QRectF &frame)
{
    // Without a Config, nothing is kept.
    if (Config *config = Config::instance())
        config->setWindowPlace(window, frame.toRect());
}
