#pragma once

#include "lumora/core/plugins/extensions_interfaces.h"

#include <QString>
#include <cstdint>

namespace Lumora {

enum class TMarkdownAlertKind : uint8_t { Note, Tip, Important, Warning, Caution };

// Attached to a top-level block quote that opened with an alert marker.
class IMarkdownAlert : public virtual IInterface {
public:
    virtual TMarkdownAlertKind GetKind() const = 0;
};

class TMarkdownAlert : public IMarkdownAlert {
public:
    explicit TMarkdownAlert(TMarkdownAlertKind kind) : FKind(kind) {}
    TMarkdownAlertKind GetKind() const override { return FKind; }

private:
    TMarkdownAlertKind FKind;
};

// The extension data key under which a block quote carries its IMarkdownAlert.
inline QString MarkdownAlertDataKey() {
    return QStringLiteral("lumora.alert");
}

// The marker word ("NOTE"); throws EMarkdownError for a value outside the five kinds.
QString AlertKindKeyword(TMarkdownAlertKind kind);
// The translatable box title ("Note"); throws EMarkdownError for a value outside the five kinds.
QString AlertKindTitle(TMarkdownAlertKind kind);
// The keyword in lower case ("note"); throws EMarkdownError for a value outside the five kinds.
QString AlertKindClassName(TMarkdownAlertKind kind);
// True when the node carries an IMarkdownAlert; kind is then its kind, else Note.
bool TryGetAlertKind(const IMarkdownNodePtr& node, TMarkdownAlertKind& kind);

class TAlertExtension : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;
};

// Recognises alert block quotes on the finished tree.
class TAlertDocumentProcessor : public IMarkdownDocumentProcessor {
public:
    void Process(const IMarkdownDocumentPtr& document) override;
    // Each top-level block quote is an alert by its own first line.
    bool IsLocalForHtml() const override { return true; }
};

} // namespace Lumora
