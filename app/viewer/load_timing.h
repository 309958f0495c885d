#pragma once

#include <QObject>
#include <memory>

namespace Lumora {
class TMarkdownViewer;
}

namespace Vesk {

// Timing of a document on screen, for bench/viewer_vs_chromium.sh: with the environment variable
// VESK_TIMING set, one line per event on standard error, "vesk-timing EVENT MILLISECONDS [...]", the time
// since the epoch with microseconds, so that a script can set it beside its own clock: read-start and
// read-end around reading a file, paint after each paint of the viewer, laid-out with the resident memory in
// MiB when the document is laid out whole.
class TVeskLoadTiming final : public QObject {
public:
    // Null unless VESK_TIMING is set.
    static std::unique_ptr<TVeskLoadTiming> CreateIfAsked(Lumora::TMarkdownViewer& viewer);

    void ReadStarted();
    void ReadEnded();
    void LaidOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TVeskLoadTiming(Lumora::TMarkdownViewer& viewer);
    static void Print(const char* event, const QString& more = QString());

    Lumora::TMarkdownViewer& FViewer;
};

} // namespace Vesk
