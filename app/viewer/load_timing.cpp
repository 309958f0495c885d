/*
 * Prints time stamps for reading, painting and layout to standard error when the environment asks
 * for them. The owner calls the read and layout methods, while paints are caught by an event
 * filter on the viewer's viewport.
 */
#include "app/viewer/load_timing.h"

#include "lumora/viewer/control/markdown_viewer.h"

#include <QEvent>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace Vesk {

std::unique_ptr<TVeskLoadTiming> TVeskLoadTiming::CreateIfAsked(Lumora::TMarkdownViewer& viewer) {
    if (qEnvironmentVariableIsEmpty("VESK_TIMING"))
        return nullptr;
    return std::unique_ptr<TVeskLoadTiming>(new TVeskLoadTiming(viewer));
}

TVeskLoadTiming::TVeskLoadTiming(Lumora::TMarkdownViewer& viewer) : FViewer(viewer) {
    FViewer.viewport()->installEventFilter(this);
}

void TVeskLoadTiming::Print(const char* event, const QString& more) {
    using namespace std::chrono;
    const auto now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Microseconds are split into whole and thousandth milliseconds: 1234567 prints as 1234.567,
    // and a remainder of 5 is padded to 005.
    std::fprintf(stderr, "vesk-timing %s %lld.%03lld%s\n", event, static_cast<long long>(now / 1000),
                 static_cast<long long>(now % 1000), more.isEmpty() ? "" : qPrintable(u' ' + more));
    std::fflush(stderr);
}

void TVeskLoadTiming::ReadStarted() {
    Print("read-start");
}

void TVeskLoadTiming::ReadEnded() {
    Print("read-end");
}

void TVeskLoadTiming::LaidOut() {
    // The second field of statm: resident pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    // Stays 0 when statm cannot be read. With 4096-byte pages, 25600 resident pages come out as
    // 100.0 MiB.
    double resident = 0;
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1)
            resident = fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    }
    Print("laid-out", QString::number(resident, 'f', 1));
}

bool TVeskLoadTiming::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the paint before it is done: the stamp comes once it is done and shown.
    if (event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, [] { Print("paint"); });
    // The base class filters nothing, so the viewport still receives its paint event.
    return QObject::eventFilter(watched, event);
}

} // namespace Vesk
