// The peer of the programs' start-up in bench/startup_vs_bare_qt.sh: a bare Qt Widgets program showing a
// main window of the editor's size.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(823, 710);
    window.show();
    return application.exec();
}
