// The second peer of bench/startup_vs_bare_qt.sh: a Qt Widgets program of nothing but Qt, showing a main
// window of the editor's size with what the programs' first windows show, made the plain Qt way: a menu bar,
// a tool bar of the style's standard glyphs and a captioned action, a status bar with a message, a line of
// text. Beside the bare window it shows how much of the programs' start-up Qt itself spends on those.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(823, 710);
    for (const char* title : {"&File", "&Edit", "&Search", "&View", "&Output", "&Tools", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    QToolBar* bar = window.addToolBar(QStringLiteral("Main"));
    QStyle* style = window.style();
    for (QStyle::StandardPixmap glyph :
         {QStyle::SP_DialogCloseButton, QStyle::SP_DialogOpenButton, QStyle::SP_FileIcon, QStyle::SP_DialogSaveButton,
          QStyle::SP_FileDialogDetailedView, QStyle::SP_FileLinkIcon, QStyle::SP_FileDialogContentsView,
          QStyle::SP_FileDialogInfoView})
        bar->addAction(style->standardIcon(glyph), QStringLiteral("Action"));
    bar->addAction(QStringLiteral("Customise"));
    window.setCentralWidget(new QLabel(QStringLiteral("Open a Markdown file or drop it onto this window.")));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.show();
    return application.exec();
}
