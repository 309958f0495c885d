#pragma once

#include "app/common/document/window_prompts.h"
#include "app/common/export/pdf_export.h"
#include "lumora/layout/theme/theme.h"

namespace Vesk {

// The viewer's questions: those of every window, and what only the viewer asks or hands to the desktop.
class IVeskViewerPrompts : public virtual IVeskPrompts {
public:
    // The folder the editor is started from.
    virtual QString ProgramFolder() const = 0;
    // Starts a program detached on one file; Error receives the system's reason on failure.
    virtual bool StartProgram(const QString& program, const QString& fileName, const QString& folder,
                              QString& error) = 0;
    // The appearance dialog on theme and page; True when they were accepted.
    virtual bool AppearanceDialog(Lumora::TMarkdownTheme& theme, TVeskPageSettings& page) = 0;
};

// The viewer's real dialogs and desktop, owned by its window.
class TVeskViewerDialogPrompts : public TVeskDesktopPrompts, public IVeskViewerPrompts {
public:
    explicit TVeskViewerDialogPrompts(QWidget* owner) : TVeskDesktopPrompts(owner) {}

    bool ChooseLanguage(const std::vector<TVeskLanguageInfo>& languages, const QString& currentCode,
                        QString& code) override;
    QString ProgramFolder() const override;
    bool StartProgram(const QString& program, const QString& fileName, const QString& folder, QString& error) override;
    bool AppearanceDialog(Lumora::TMarkdownTheme& theme, TVeskPageSettings& page) override;
};

} // namespace Vesk
