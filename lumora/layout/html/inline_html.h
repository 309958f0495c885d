#pragma once

#include "lumora/core/text/html_tags.h"

#include <QString>
#include <cstdint>

namespace Lumora {

// One inline HTML literal (<b>, </sub>, <a href="x">, <!-- c -->) read into a record.
struct TInlineHtmlTag {
    // Lower-case tag name; empty for a comment or for text that is no tag.
    QString Name;
    bool IsClosing = false;
    bool IsComment = false;
    // Value of the attribute named exactly "href" (any case; the first one wins), in any quoting, with
    // character references decoded. Look-alikes such as "data-href" or "xhref" are ignored. Empty when
    // absent. The value is not checked here: the caller applies the URL-safety rules before using it.
    QString Href;

    // Never throws; malformed text gives a record with an empty name (effect Hidden).
    static TInlineHtmlTag Parse(const QString& literal);

    // By Name in the tag table, ignoring case.
    TInlineHtmlEffect Effect() const;

    bool operator==(const TInlineHtmlTag&) const = default;
};

} // namespace Lumora
