// The third peer of bench/startup_vs_bare_qt.sh: the bare window with one line of text in it and nothing
// else. Beside the bare window it shows what Qt spends before it can draw any text at all (the font
// database and its configuration, the first font and its glyphs), which every window with a caption pays.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(823, 710);
    window.setCentralWidget(new QLabel(QStringLiteral("Open a Markdown file or drop it onto this window.")));
    window.show();
    return application.exec();
}
