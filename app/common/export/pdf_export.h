#pragma once

#include "app/common/export/page_planner.h"
#include "app/common/export/pdf_library.h"
#include "lumora/layout/display/display_list.h"
#include "lumora/layout/theme/theme.h"

#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

class QWidget;

namespace Vesk {

class TVeskImages;

struct TVeskPageSettings {
    bool Landscape = false;
    double MarginMM = 20.0;
};

// Portrait with margins of 20 mm.
TVeskPageSettings DefaultPageSettings();

// A failed export or print; the message is meant for the user.
class EVeskPdfError : public std::runtime_error {
public:
    explicit EVeskPdfError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

// A4 in points.
constexpr double A4WidthPoints = 595.2755905511812;
constexpr double A4HeightPoints = 841.8897637795276;

// Raises EVeskPdfError "step: library message" when ok is false.
void CheckPdfResult(const IVeskPdfLibrary& pdf, bool ok, const QString& step);

// Where the pages of a laid-out document go: the page size and margin in points, the scale that fits the
// content width, and the frame of one page picture in layout pixels.
struct TVeskPdfPageFrame {
    double PageWidth = A4WidthPoints;
    double PageHeight = A4HeightPoints;
    double Margin = 0;
    float Scale = 1;
    int FrameWidth = 1;
    int FrameHeight = 1;
};

// Paints each planned page (its body below the repeated header band) into a picture of the frame and adds
// it to the PDF at the margin, scaled by the frame's scale.
void AppendPdfPages(IVeskPdfLibrary& pdf, const Lumora::IMarkdownDisplayListPtr& list,
                    const std::vector<TVeskPageRange>& pages, TVeskImages& images, const TVeskPdfPageFrame& frame);

// Lays the document out once at the A4 content width with a light copy of the theme's typography, cuts it
// into pages and hands them to a new PDF library object, which the caller owns. Image failures collect in
// images and do not fail the build.
std::unique_ptr<IVeskPdfLibrary> BuildPdf(const QString& markdown, const QString& documentFileName,
                                          const Lumora::TMarkdownTheme& theme, TVeskImages& images,
                                          const TVeskPageSettings& settings,
                                          const TVeskPdfLibraryFactory& libraryFactory = {});

// Writes the PDF of the document to targetFileName. The file is replaced only once the whole PDF is
// written; on any failure an existing file stays as it was.
void ExportPdf(const QString& markdown, const QString& documentFileName, const QString& targetFileName,
               TVeskImages& images, const TVeskPageSettings& settings, const Lumora::TMarkdownTheme& theme,
               const TVeskPdfLibraryFactory& libraryFactory = {});

} // namespace Vesk
