#pragma once

#include <QByteArray>
#include <QPicture>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPrinter;

namespace Vesk {

enum class TVeskPdfDocInfo : uint8_t { Creator, Title };
enum class TVeskPdfPageCoords : uint8_t { BottomUp, TopDown };

// Called with each error the library meets; the result is ignored (the failing call reports false).
using TVeskPdfErrorProc = std::function<int(const QString& message)>;

// The PDF library the export and printing drive: pages of recorded pictures built in memory, then either
// written as a PDF or printed. Calls that can fail answer false (DeletePage: below 0) and leave the
// reason in GetErrorMessage.
class IVeskPdfLibrary {
public:
    virtual ~IVeskPdfLibrary() = default;

    virtual bool SetOnErrorProc(TVeskPdfErrorProc proc) = 0;
    // Starts a document kept in memory.
    virtual bool CreateNewPdf() = 0;
    // How recorded pictures are converted; kept for the document, the pictures replay as recorded.
    virtual bool SetMetaConvFlags(uint32_t flags) = 0;
    virtual void SetDocInfo(TVeskPdfDocInfo info, const QString& value) = 0;
    virtual bool Append() = 0;
    // Points.
    virtual bool SetPageWidth(double width) = 0;
    virtual bool SetPageHeight(double height) = 0;
    virtual bool SetPageCoords(TVeskPdfPageCoords coords) = 0;
    // Places the picture's bounding rectangle at (x, y) with the given size, all in points.
    virtual bool InsertMetafile(const QPicture& picture, double x, double y, double width, double height) = 0;
    virtual bool EndPage() = 0;
    // Finishes the document and writes the PDF into the buffer.
    virtual bool CloseFile() = 0;
    virtual QByteArray GetBuffer() const = 0;
    virtual int GetPageCount() const = 0;
    // 1-based; the following pages move up. Below 0 on failure.
    virtual int DeletePage(int pageNumber) = 0;
    // Prints every page on the printer, each page filling the paper.
    virtual bool PrintPdf(QPrinter& printer, const QString& jobName) = 0;
    virtual QString GetErrorMessage() const = 0;
};

using TVeskPdfLibraryFactory = std::function<std::unique_ptr<IVeskPdfLibrary>()>;

// The library on Qt's PDF writer and printer.
class TVeskQtPdfLibrary final : public IVeskPdfLibrary {
public:
    bool SetOnErrorProc(TVeskPdfErrorProc proc) override;
    bool CreateNewPdf() override;
    bool SetMetaConvFlags(uint32_t flags) override;
    void SetDocInfo(TVeskPdfDocInfo info, const QString& value) override;
    bool Append() override;
    bool SetPageWidth(double width) override;
    bool SetPageHeight(double height) override;
    bool SetPageCoords(TVeskPdfPageCoords coords) override;
    bool InsertMetafile(const QPicture& picture, double x, double y, double width, double height) override;
    bool EndPage() override;
    bool CloseFile() override;
    QByteArray GetBuffer() const override { return FBuffer; }
    int GetPageCount() const override { return static_cast<int>(FPages.size()); }
    int DeletePage(int pageNumber) override;
    bool PrintPdf(QPrinter& printer, const QString& jobName) override;
    QString GetErrorMessage() const override { return FErrorMessage; }

    uint32_t MetaConvFlags() const { return FMetaConvFlags; }

private:
    struct TPlacement {
        QPicture Picture;
        double X, Y, Width, Height;
    };
    struct TPage {
        double Width = 0;
        double Height = 0;
        bool TopDown = false;
        std::vector<TPlacement> Placements;
    };

    bool Error(const QString& message);
    static void PaintPage(class QPainter& painter, const TPage& page, double unitsPerPoint);

    TVeskPdfErrorProc FOnError;
    bool FCreated = false;
    bool FClosed = false;
    bool FPageOpen = false;
    uint32_t FMetaConvFlags = 0;
    QString FCreator;
    QString FTitle;
    TPage FCurrent;
    std::vector<TPage> FPages;
    QByteArray FBuffer;
    QString FErrorMessage;
};

} // namespace Vesk
