#include "lumora/viewer/input/auto_scroll_cursors.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <array>

namespace Lumora {

namespace {

// The system has no pan cursors here: draw them, a dot with the arrows of the directions that scroll.
QCursor MakePanCursor(TMarkdownAutoScrollDirection direction) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QCursor(Qt::SizeVerCursor);
    QPainterPath path;
    path.addEllipse(QPointF(16, 16), 3, 3);
    if (direction != TMarkdownAutoScrollDirection::Down) {
        path.moveTo(16, 3);
        path.lineTo(10, 11);
        path.lineTo(22, 11);
        path.closeSubpath();
    }
    if (direction != TMarkdownAutoScrollDirection::Up) {
        path.moveTo(16, 29);
        path.lineTo(10, 21);
        path.lineTo(22, 21);
        path.closeSubpath();
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(path, QPen(Qt::white, 2));
    painter.fillPath(path, Qt::black);
    painter.end();
    return QCursor(pixmap, 16, 16);
}

} // namespace

QCursor AutoScrollCursor(TMarkdownAutoScrollDirection direction) {
    // Never freed: the pixmaps must not outlive the application at exit.
    static std::array<QCursor*, 3> cursors{};
    QCursor*& cursor = cursors[size_t(direction)];
    if (!cursor)
        cursor = new QCursor(MakePanCursor(direction));
    return *cursor;
}

void SetAutoScrollCursor(QWidget* widget, TMarkdownAutoScrollDirection direction) {
    if (widget)
        widget->setCursor(AutoScrollCursor(direction));
}

} // namespace Lumora
