#pragma once

// What the window's units share and nobody else needs.
#include "app/common/settings/language.h"

#include <QString>
#include <QStringList>

namespace Vesk {

class TVeskEditMain;

// A text of the language service; the default is UTF-8.
inline QString Text(const char* section, const char* key, const char* defaultText) {
    return LanguageText(QLatin1String(section), QLatin1String(key), QString::fromUtf8(defaultText));
}

// A filter of the form "Name|*.a;*.b|Other|*.*" as Qt's "Name (*.a *.b)" entries.
QStringList QtFilters(const QString& filter);

// A caption as a title: without its "&" marks.
inline QString WithoutAccelerators(QString text) {
    return text.remove(u'&');
}

// The source text is replaced by code for the scope: its change events do not count as edits.
class TVeskEditLoading {
public:
    explicit TVeskEditLoading(bool& loading);
    ~TVeskEditLoading();
    TVeskEditLoading(const TVeskEditLoading&) = delete;
    TVeskEditLoading& operator=(const TVeskEditLoading&) = delete;

private:
    bool& FLoading;
    bool FWas;
};

} // namespace Vesk
