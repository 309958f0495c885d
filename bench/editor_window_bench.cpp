// The editor window as a person uses it on large documents: how long one recovery snapshot blocks the
// user-interface thread and how long until it is on disk, restoring a recovery file until its text is shown,
// opening and Ctrl+End with word wrap on and off (also beside a plain QScintilla editor with and without its
// own Markdown lexer), Enter and one typed character at the end of the file, and Replace All. The documents
// are the benchmark input (the Node.js API documents, 3.5 MB) repeated to the size in KB given as the first
// argument.
#include "app/editor/window/edit_main.h"
#include "app/editor/window/source_edit.h"
#include "bench_input.h"
#include "gui_bench_main.h"
#include "peak_memory.h"

#include <benchmark/benchmark.h>

#include <QAccessibleWidget>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <Qsci/qscilexermarkdown.h>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace Vesk;

namespace {

// Every question answered with Answer (cancelled unless told), the find dialog as told.
class TBenchPrompts : public IVeskEditorPrompts {
public:
    int Answer = mrCancel;
    TVeskFindChoice FindChoice = TVeskFindChoice::Cancel;
    TVeskFindDialogValues FindValues;

    int MessageDlg(const QString&, TMsgDlgType, const TMsgDlgButtons&, int) override { return Answer; }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    bool OpenFileName(const TVeskFileDialogSetup&, QString&) override { return false; }
    bool SaveFileName(const TVeskFileDialogSetup&, QString&) override { return false; }
    bool ChooseFont(QFont&) override { return false; }
    bool ChooseLanguage(const std::vector<TVeskLanguageInfo>&, const QString&, QString&) override { return false; }
    bool OpenUrl(const QString&) override { return false; }
    TVeskFindChoice FindDialog(const QString&, const QString&, bool, bool, TVeskFindDialogValues& values) override {
        values = FindValues;
        return FindChoice;
    }
};

QTemporaryDir& BenchFolder() {
    static QTemporaryDir folder;
    return folder;
}

// The benchmark input repeated to about kilobytes KB, ending in a list item; written once per size. Lines
// spread evenly over the text start with the word "Quorvelwort", 10,000 of them per 3.5 MB.
QString DocumentOfSize(int kilobytes) {
    static QHash<int, QString> files;
    if (files.contains(kilobytes))
        return files.value(kilobytes);
    static const QString input = [] {
        const Lumora::Bench::TBenchInput read = Lumora::Bench::LoadBenchInput();
        return read.Text.isEmpty() ? QStringLiteral("# Title\n\nSome *text* with `code`.\n\n- item\n") : read.Text;
    }();
    QString text;
    const qsizetype size = qsizetype(kilobytes) * 1000;
    while (text.size() < size)
        text += input;
    text.truncate(size);
    QStringList lines = text.split(u'\n');
    const qsizetype words = qsizetype(10000) * kilobytes / 3500;
    const qsizetype step = std::max<qsizetype>(1, lines.size() / std::max<qsizetype>(words, 1));
    for (qsizetype k = 0; k < words && k * step < lines.size(); ++k)
        lines[k * step].prepend(QStringLiteral("Quorvelwort "));
    text = lines.join(u'\n') + QStringLiteral("\n\n- last item");
    const QString path = BenchFolder().filePath(QStringLiteral("document-%1.md").arg(kilobytes));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        std::abort();
    files.insert(kilobytes, path);
    return path;
}

// Runs the event loop until the control has no idle work left (wrapping runs in steps of about 10 ms);
// answers the longest step in seconds, the longest the window did not answer.
double Settle() {
    double longest = 0;
    for (int quiet = 0; quiet < 5;) {
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, double(timer.nsecsElapsed()) / 1e9);
        quiet = timer.nsecsElapsed() < 1000000 ? quiet + 1 : 0;
    }
    return longest;
}

double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// An editor window shown off screen with its settings in the benchmark's folder.
struct TBenchEditor {
    TBenchPrompts* Prompts;
    std::unique_ptr<TVeskEditMain> Form;

    explicit TBenchEditor(bool wordWrap = true) {
        qputenv("APPDATA", BenchFolder().filePath(QStringLiteral("appdata")).toLocal8Bit());
        auto prompts = std::make_unique<TBenchPrompts>();
        Prompts = prompts.get();
        Form = std::make_unique<TVeskEditMain>(QStringList{QStringLiteral("veskedit")}, std::move(prompts));
        Form->SourceEdit()->setWrapMode(wordWrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
        Form->show();
        Settle();
    }
    TVeskSourceEdit* Edit() const { return Form->SourceEdit(); }
    void Paint() const { Edit()->viewport()->repaint(); }
    void Open(int kilobytes) {
        Form->OpenDocument(DocumentOfSize(kilobytes));
        Paint();
        Settle();
    }
    // A key pressed and released as the keyboard sends it, then the control painted.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        const QString text = key == Qt::Key_Return                              ? QStringLiteral("\r")
                             : key < 0x80 && !(modifiers & Qt::ControlModifier) ? QString(QChar(key)).toLower()
                                                                                : QString();
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(Edit(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(Edit(), &release);
        Paint();
    }
};

// The longest time a recovery tick holds the user-interface thread after a typed character; the tick comes
// the window's interval after the change, as its timer would. Second argument: each write finishes before
// the next character (0: the ticks follow each other while typing goes on, a write may still be under way);
// then also the longest time from the tick until the file is written, and the most the snapshot raised the
// peak resident size by.
void BM_RecoverySnapshot(benchmark::State& state) {
    TBenchEditor editor;
    editor.Open(int(state.range(0)));
    editor.Key(Qt::Key_End, Qt::ControlModifier);
    double longest = 0, longestOnDisk = 0;
    int64_t peak = 0;
    for (auto _ : state) {
        editor.Key(Qt::Key_X);
        std::this_thread::sleep_for(std::chrono::milliseconds(editor.Form->RecoveryTimer().interval()));
        const auto snapshot = [&] {
            QElapsedTimer timer;
            timer.start();
            editor.Form->RecoveryTimerTimer();
            const double seconds = Seconds(timer);
            longest = std::max(longest, seconds);
            state.SetIterationTime(seconds);
            if (state.range(1) != 0) {
                editor.Form->WaitForRecovery();
                longestOnDisk = std::max(longestOnDisk, Seconds(timer));
            }
        };
        if (state.range(1) != 0)
            peak = std::max(peak, Lumora::Bench::PeakGrowthHereBytes(snapshot));
        else
            snapshot();
    }
    editor.Form->WaitForRecovery();
    state.counters["longest_ms"] = longest * 1000;
    if (state.range(1) != 0) {
        state.counters["on_disk_ms"] = longestOnDisk * 1000;
        state.counters["peak_MiB"] = double(peak) / (1 << 20);
    }
}
BENCHMARK(BM_RecoverySnapshot)
    ->Args({3500, 1})
    ->Args({35000, 1})
    ->Args({35000, 0})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Restoring the recovery file of a document of the size given (opened from its file, one character typed at
// its end, the caret after it), answered Yes at start-up, until the restored text is painted; counters: the
// most it raised the peak resident size by, and the longest step of the work left after that.
void BM_RestoreRecovery(benchmark::State& state) {
    TVeskEditDocument document;
    const QString text = document.Load(DocumentOfSize(int(state.range(0)))) + u'x';
    const int lastLine = int(text.count(u'\n')) + 1;
    const int lastColumn = int(text.size() - text.lastIndexOf(u'\n'));
    for (auto _ : state) {
        state.PauseTiming();
        // Its own start-up finds nothing to offer; the recovery file comes after it.
        TBenchEditor editor;
        const QDir folder(editor.Form->SettingsFolder() + QStringLiteral("/Recovery"));
        for (const QString& file : folder.entryList({QStringLiteral("Editor-*.json")}, QDir::Files))
            QFile::remove(folder.filePath(file));
        document.SaveRecovery(folder.filePath(QStringLiteral("Editor-{00000000-0000-0000-0000-0000000000B1}.json")),
                              text, lastLine, lastColumn);
        editor.Prompts->Answer = mrYes;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const int64_t peak = Lumora::Bench::PeakGrowthHereBytes([&] {
            editor.Form->WMStartup();
            editor.Paint();
        });
        state.SetIterationTime(Seconds(timer));
        editor.Prompts->Answer = mrCancel;
        state.counters["peak_MiB"] = double(peak) / (1 << 20);
        // Then until the caret's line is in view.
        TVeskSourceEdit& edit = *editor.Edit();
        const auto caretInView = [&edit] {
            const long line =
                edit.SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                   edit.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                      edit.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)));
            const long first = edit.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
            return line >= first && line < first + edit.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
        };
        double longestStep = 0;
        while (!caretInView() && Seconds(timer) < 120) {
            QElapsedTimer step;
            step.start();
            QCoreApplication::processEvents();
            editor.Paint();
            longestStep = std::max(longestStep, Seconds(step));
        }
        state.counters["caret_in_view_ms"] = Seconds(timer) * 1000;
        state.counters["longest_step_ms"] = std::max(longestStep, Settle()) * 1000;
        if (editor.Form->Buffer().CaretXY().Line != lastLine)
            state.SkipWithError("the recovery file was not restored");
    }
}
BENCHMARK(BM_RestoreRecovery)->Arg(35000)->Arg(40000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Opening until the window has no work left (all lines wrapped when word wrap is on); second argument:
// word wrap. Counters: until the file is shown, and the longest step of the work after that.
void BM_Open(benchmark::State& state) {
    TBenchEditor editor(state.range(1) != 0);
    const QString document = DocumentOfSize(int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        editor.Form->OpenDocument(document);
        editor.Paint();
        state.counters["shown_ms"] = Seconds(timer) * 1000;
        state.counters["longest_step_ms"] = Settle() * 1000;
        state.SetIterationTime(Seconds(timer));
    }
}
BENCHMARK(BM_Open)->Args({10500, 0})->Args({10500, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ctrl+End pressed as soon as the opened file is shown, until the end of the file is painted; then one
// character typed there.
void BM_CtrlEndAfterOpen(benchmark::State& state) {
    TBenchEditor editor(state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        editor.Form->OpenDocument(DocumentOfSize(int(state.range(0))));
        editor.Paint();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        editor.Key(Qt::Key_End, Qt::ControlModifier);
        state.SetIterationTime(Seconds(timer));
        timer.start();
        editor.Key(Qt::Key_X);
        state.counters["then_typed_ms"] = Seconds(timer) * 1000;
        Settle();
    }
}
BENCHMARK(BM_CtrlEndAfterOpen)
    ->Args({10500, 0})
    ->Args({10500, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The peer: a plain QScintilla editor with word wrap, of the size and font of the window's source control,
// with or without QScintilla's own Markdown lexer. It keeps the layouts of the lines on screen only and
// shows no annotations, as a program editing large files sets it up: with QScintilla's defaults (the
// layouts of every line kept, annotations shown) opening 35 MB takes about 35 s, and with the lexer
// Ctrl+End takes minutes.
struct TPlainEditor {
    std::unique_ptr<QsciScintilla> Edit = std::make_unique<QsciScintilla>();
    std::unique_ptr<QsciLexerMarkdown> Lexer;

    TPlainEditor(bool lexer, const QSize& size, const QFont& font) {
        Edit->setUtf8(true);
        Edit->setWrapMode(QsciScintilla::WrapWord);
        Edit->SendScintilla(QsciScintillaBase::SCI_SETLAYOUTCACHE, QsciScintillaBase::SC_CACHE_PAGE);
        Edit->SendScintilla(QsciScintillaBase::SCI_ANNOTATIONSETVISIBLE, QsciScintillaBase::ANNOTATION_HIDDEN);
        Edit->setFont(font);
        if (lexer) {
            Lexer = std::make_unique<QsciLexerMarkdown>();
            Lexer->setDefaultFont(font);
            Lexer->setFont(font, -1);
            Edit->setLexer(Lexer.get());
        }
        Edit->resize(size);
        Edit->show();
        Settle();
    }
    ~TPlainEditor() { Edit->setLexer(nullptr); }
    void Open(const QByteArray& text) const {
        Edit->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
        Edit->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, uintptr_t(text.size()), text.constData());
        Edit->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        Edit->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0);
        Edit->viewport()->repaint();
    }
    // A key pressed and released, then the control painted; answers the seconds that took.
    double Key(int key, Qt::KeyboardModifiers modifiers) const {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(Edit.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(Edit.get(), &release);
        Edit->viewport()->repaint();
        return Seconds(timer);
    }
};

// Ctrl+End with word wrap until the end of the file is painted, in the window and beside it in the plain
// editor with and without its Markdown lexer, each opened anew in every iteration. Second argument 0: as
// soon as the opened file is shown; 1: once the editor has no work left (every line wrapped; the plain
// editor gets there at once by a first Ctrl+End and Ctrl+Home, the window while idle). Counters: the
// medians over the iterations, and the window's time against each peer's.
void BM_CtrlEndBesidePlainEditor(benchmark::State& state) {
    const QString document = DocumentOfSize(int(state.range(0)));
    const bool settled = state.range(1) != 0;
    QFile file(document);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray bytes = file.readAll();
    std::vector<double> window, plain, plainLexer;
    for (auto _ : state) {
        QSize size;
        QFont font;
        {
            TBenchEditor editor;
            editor.Form->OpenDocument(document);
            editor.Paint();
            if (settled)
                Settle();
            size = editor.Edit()->size();
            font = editor.Edit()->lexer()->defaultFont();
            QElapsedTimer timer;
            timer.start();
            editor.Key(Qt::Key_End, Qt::ControlModifier);
            window.push_back(Seconds(timer));
            state.SetIterationTime(window.back());
        }
        for (const bool lexer : {false, true}) {
            const TPlainEditor peer(lexer, size, font);
            peer.Open(bytes);
            if (settled) {
                peer.Key(Qt::Key_End, Qt::ControlModifier);
                peer.Key(Qt::Key_Home, Qt::ControlModifier);
                Settle();
            }
            (lexer ? plainLexer : plain).push_back(peer.Key(Qt::Key_End, Qt::ControlModifier));
        }
    }
    state.counters["window_ms"] = Median(window) * 1000;
    state.counters["plain_ms"] = Median(plain) * 1000;
    state.counters["plain_lexer_ms"] = Median(plainLexer) * 1000;
    state.counters["x_plain"] = Median(window) / Median(plain);
    state.counters["x_plain_lexer"] = Median(window) / Median(plainLexer);
    std::printf("Ctrl+End at %d KB with word wrap, %s: window %.0f ms, plain QScintilla %.0f ms (window x %.3f), "
                "with QsciLexerMarkdown %.0f ms (window x %.3f)\n",
                int(state.range(0)), settled ? "the editor idle" : "as soon as the file is shown",
                Median(window) * 1000, Median(plain) * 1000, Median(window) / Median(plain), Median(plainLexer) * 1000,
                Median(window) / Median(plainLexer));
}
BENCHMARK(BM_CtrlEndBesidePlainEditor)
    ->Args({35000, 0})
    ->Args({35000, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Enter at the end of a list item at the end of the file (a new item follows), then a typed character.
void BM_EnterAtEnd(benchmark::State& state) {
    TBenchEditor editor;
    editor.Open(int(state.range(0)));
    editor.Key(Qt::Key_End, Qt::ControlModifier);
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        editor.Key(Qt::Key_Return);
        longest = std::max(longest, Seconds(timer));
        state.SetIterationTime(Seconds(timer));
        editor.Key(Qt::Key_X);
    }
    state.counters["longest_ms"] = longest * 1000;
}
BENCHMARK(BM_EnterAtEnd)->Arg(3500)->Arg(35000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// One typed character at the end of the file, coloured and painted; second argument: word wrap.
void BM_TypeAtEnd(benchmark::State& state) {
    TBenchEditor editor(state.range(1) != 0);
    editor.Open(int(state.range(0)));
    editor.Key(Qt::Key_End, Qt::ControlModifier);
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        editor.Key(Qt::Key_X);
        longest = std::max(longest, Seconds(timer));
        state.SetIterationTime(Seconds(timer));
    }
    state.counters["longest_ms"] = longest * 1000;
}
BENCHMARK(BM_TypeAtEnd)
    ->Args({3500, 1})
    ->Args({10500, 0})
    ->Args({10500, 1})
    ->Args({35000, 1})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Replace All of a word that occurs 10,000 times in 3.5 MB, one undo step.
void BM_ReplaceAll(benchmark::State& state) {
    TBenchEditor editor;
    editor.Open(int(state.range(0)));
    editor.Prompts->FindChoice = TVeskFindChoice::ReplaceAll;
    editor.Prompts->FindValues = {QStringLiteral("Quorvelwort"), QStringLiteral("Ersatzwort"), false, true};
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        editor.Form->ShowFindDialog(true);
        editor.Paint();
        state.SetIterationTime(Seconds(timer));
        state.PauseTiming();
        editor.Key(Qt::Key_Z, Qt::ControlModifier);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReplaceAll)->Arg(3500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
