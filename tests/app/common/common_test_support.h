/*
 * Runs command-line tools for tests and puts a recorder between the tested code and the real PDF
 * library. Overrides that report success or failure pass their name to Call, which logs it and
 * decides whether the inner library is reached. One call can be refused by name, so a test can
 * walk a caller's error path from a chosen step.
 */
#pragma once

#include "app/common/export/pdf_library.h"
#include "tests/qt_test_support.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <ostream>

namespace Vesk::Testing {

using Lumora::Testing::EnsureApplication;
using Lumora::Testing::ReadFile;
using Lumora::Testing::WriteFile;

// Runs a command-line tool and gives its standard output; exitCode is -1 when it could not run.
inline QByteArray RunTool(const QString& program, const QStringList& arguments, int& exitCode) {
    QProcess process;
    process.start(program, arguments);
    // A tool that never starts, runs longer than 60 seconds or crashes gives -1 and no output. One
    // still running is killed when process goes out of scope.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        exitCode = -1;
        return {};
    }
    exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

inline bool HasTool(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The Qt library with every call recorded by name, and one call made to fail.
class TRecordingPdfLibrary final : public IVeskPdfLibrary {
public:
    // The name must match exactly; the empty default refuses nothing. SetDocInfo and GetPageCount
    // cannot be refused.
    explicit TRecordingPdfLibrary(QString failingCall = {}) : FFailingCall(std::move(failingCall)) {}

    QStringList Calls;
    std::vector<int> DeletedPages;
    std::vector<QSizeF> PageSizes;
    std::vector<QRectF> Placements;
    std::vector<QRect> Frames;

    bool SetOnErrorProc(TVeskPdfErrorProc proc) override {
        return Call(QStringLiteral("SetOnErrorProc")) && FInner.SetOnErrorProc(std::move(proc));
    }
    bool CreateNewPdf() override { return Call(QStringLiteral("CreateNewPdf")) && FInner.CreateNewPdf(); }
    bool SetMetaConvFlags(uint32_t flags) override {
        return Call(QStringLiteral("SetMetaConvFlags")) && FInner.SetMetaConvFlags(flags);
    }
    void SetDocInfo(TVeskPdfDocInfo info, const QString& value) override {
        Calls << QStringLiteral("SetDocInfo");
        FInner.SetDocInfo(info, value);
    }
    bool Append() override { return Call(QStringLiteral("Append")) && FInner.Append(); }
    bool SetPageWidth(double width) override {
        // The width waits here because a page size is recorded when its height arrives. Width 595
        // and then height 842 gives 595 x 842; a height set first is paired with the previous
        // width, or with 0 on the first page.
        FWidth = width;
        return Call(QStringLiteral("SetPageWidth")) && FInner.SetPageWidth(width);
    }
    bool SetPageHeight(double height) override {
        PageSizes.emplace_back(FWidth, height);
        return Call(QStringLiteral("SetPageHeight")) && FInner.SetPageHeight(height);
    }
    bool SetPageCoords(TVeskPdfPageCoords coords) override {
        return Call(QStringLiteral("SetPageCoords")) && FInner.SetPageCoords(coords);
    }
    bool InsertMetafile(const QPicture& picture, double x, double y, double width, double height) override {
        Placements.emplace_back(x, y, width, height);
        Frames.push_back(picture.boundingRect());
        return Call(QStringLiteral("InsertMetafile")) && FInner.InsertMetafile(picture, x, y, width, height);
    }
    bool EndPage() override { return Call(QStringLiteral("EndPage")) && FInner.EndPage(); }
    bool CloseFile() override { return Call(QStringLiteral("CloseFile")) && FInner.CloseFile(); }
    QByteArray GetBuffer() const override {
        // Empty bytes are the failure here; being const, the method adds nothing to Calls and sets
        // no error text.
        return FFailingCall == QLatin1String("GetBuffer") ? QByteArray() : FInner.GetBuffer();
    }
    int GetPageCount() const override { return FInner.GetPageCount(); }
    int DeletePage(int pageNumber) override {
        DeletedPages.push_back(pageNumber);
        return Call(QStringLiteral("DeletePage")) ? FInner.DeletePage(pageNumber) : -1;
    }
    bool PrintPdf(QPrinter& printer, const QString& jobName) override {
        return Call(QStringLiteral("PrintPdf")) && FInner.PrintPdf(printer, jobName);
    }
    QString GetErrorMessage() const override { return FError.isEmpty() ? FInner.GetErrorMessage() : FError; }

private:
    // The name is logged before the verdict, so Calls holds the refused call too. The callers test
    // the result before they touch FInner, which a refused call therefore leaves as it was.
    bool Call(const QString& name) {
        Calls << name;
        if (name != FFailingCall)
            return true;
        FError = QStringLiteral("refused");
        return false;
    }

    TVeskQtPdfLibrary FInner;
    QString FFailingCall;
    QString FError;
    double FWidth = 0;
};

} // namespace Vesk::Testing

// Readable rectangles in failure messages.
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
