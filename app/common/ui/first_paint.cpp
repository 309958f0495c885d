#include "app/common/ui/first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace Vesk {

namespace {

// Watches the window's widget for its native window, then that window for its first exposure.
class TFirstPaintWatcher final : public QObject {
public:
    TFirstPaintWatcher(QWidget& window, std::function<void()> step)
        : QObject(&window), FWindow(window), FStep(std::move(step)) {
        if (!WatchNativeWindow())
            window.installEventFilter(this);
        else if (window.windowHandle()->isExposed())
            QueueStep(window.windowHandle());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &FWindow) {
            if (event->type() == QEvent::Show && WatchNativeWindow())
                FWindow.removeEventFilter(this);
        } else if (event->type() == QEvent::Expose && FWindow.windowHandle()->isExposed()) {
            // The expose is handled after this filter, with the paint; the step waits behind it.
            QueueStep(watched);
        }
        return false;
    }

private:
    void QueueStep(QObject* native) {
        native->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            FStep();
            deleteLater();
        });
    }

    bool WatchNativeWindow() {
        QWindow* native = FWindow.windowHandle();
        if (!native)
            return false;
        native->installEventFilter(this);
        return true;
    }

    QWidget& FWindow;
    std::function<void()> FStep;
};

} // namespace

void RunAfterFirstPaint(QWidget& window, std::function<void()> step) {
    new TFirstPaintWatcher(window, std::move(step));
}

} // namespace Vesk
