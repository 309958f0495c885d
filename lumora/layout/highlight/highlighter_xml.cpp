/*
 * Finds the coloured tokens in a line of XML. ScanToken switches between two sets of rules by
 * FInsideTag: outside a tag it looks for comments, CDATA sections, entities and the "<" that opens
 * a tag, inside it for names and quoted values. Comments and CDATA sections continue on later
 * lines through FState and ResumeState.
 */
#include "lumora/layout/highlight/highlighter_xml.h"

namespace Lumora {

namespace {

constexpr int32_t InsideComment = 1;
constexpr int32_t InsideCData = 2;

const QStringView CommentOpener = u"<!--";
const QStringView CommentCloser = u"-->";
const QStringView CDataOpener = u"<![CDATA[";
const QStringView CDataCloser = u"]]>";

} // namespace

void TXmlLineScanner::ResumeState() {
    if (FState == InsideComment) {
        if (ScanThrough(TSyntaxTokenKind::Comment, FPosition, CommentCloser, InsideComment))
            FState = 0;
    } else if (FState == InsideCData) {
        if (ScanThrough(TSyntaxTokenKind::CDataSection, FPosition, CDataCloser, InsideCData))
            FState = 0;
    }
}

void TXmlLineScanner::ScanToken() {
    if (FInsideTag)
        ScanInsideTag();
    else
        ScanOutsideTag();
}

void TXmlLineScanner::ScanOutsideTag() {
    const char16_t c = CharAt(FPosition);
    // The longer openers are tested before the bare "<", which would otherwise take them for the
    // start of a tag. The search for the closer starts behind the whole opener, so "<!-->" leaves
    // the comment open.
    if (c == u'<' && ContinuesWith(CommentOpener)) {
        ScanThrough(TSyntaxTokenKind::Comment, FPosition + int32_t(CommentOpener.size()), CommentCloser, InsideComment);
    } else if (c == u'<' && ContinuesWith(CDataOpener)) {
        ScanThrough(TSyntaxTokenKind::CDataSection, FPosition + int32_t(CDataOpener.size()), CDataCloser, InsideCData);
    } else if (c == u'<') {
        AddPlainChar();
        FInsideTag = true;
        FExpectTagName = true;
    } else if (c == u'&') {
        int32_t p = FPosition + 1;
        for (char16_t n = CharAt(p); n == u'#' || IsAsciiDigit(n) || IsAsciiLetter(n); n = CharAt(++p)) {
        }
        // At least one character must stand between "&" and ";". Otherwise only the "&" is added,
        // as plain text, and scanning goes on right behind it.
        if (p > FPosition + 1 && CharAt(p) == u';')
            AddTokenTo(TSyntaxTokenKind::Entity, p + 1);
        else
            AddPlainChar();
    } else {
        AddPlainChar();
    }
}

void TXmlLineScanner::ScanInsideTag() {
    const char16_t c = CharAt(FPosition);
    if (c == u'"' || c == u'\'') {
        // Searching for the same quote that opened the value lets the other kind stand inside it.
        // Positions count from 1, so 0 means not found, and the value then runs to the end of the
        // line.
        const int32_t closing = Find(QStringView(&c, 1), FPosition + 1);
        AddTokenTo(TSyntaxTokenKind::AttributeValue, closing == 0 ? LineLength() + 1 : closing + 1);
    } else if (c == u':' || c == u'_' || IsAsciiLetter(c)) {
        int32_t p = FPosition;
        for (char16_t n = c; IsAsciiLetter(n) || IsAsciiDigit(n) || n == u'-' || n == u'.' || n == u':' || n == u'_';
             n = CharAt(++p)) {
        }
        // The end position is exclusive. The first name after "<" is the tag's, and clearing the
        // flag makes the later ones attribute names.
        AddTokenTo(FExpectTagName ? TSyntaxTokenKind::TagName : TSyntaxTokenKind::AttributeName, p);
        FExpectTagName = false;
    } else if (c == u'>') {
        // A ">" inside a quoted value does not get here, because the quote branch has already
        // consumed it.
        AddPlainChar();
        FInsideTag = false;
    } else {
        // Blanks, "/", "=", "?" and "!": the first name after them is still the tag's.
        AddPlainChar();
    }
}

} // namespace Lumora
