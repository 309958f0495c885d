/*
 * Finds the coloured tokens in a line of SQL. ResumeState finishes a block comment carried over
 * from an earlier line, ScanToken handles comments and single-quoted strings itself and leaves the
 * rest to ScanNumberWordOrPlain, and IsKeyword supplies the reserved words.
 */
#include "lumora/layout/highlight/highlighter_sql.h"

namespace Lumora {

namespace {

constexpr int32_t InsideBlockComment = 1;

} // namespace

void TSqlLineScanner::ResumeState() {
    // The state is tested first because ScanThrough adds tokens: with no comment open it must not
    // run at all.
    if (FState == InsideBlockComment && ScanThrough(TSyntaxTokenKind::Comment, FPosition, u"*/", InsideBlockComment))
        FState = 0;
}

void TSqlLineScanner::ScanToken() {
    const char16_t c = CharAt(FPosition);
    const char16_t next = CharAt(FPosition + 1);
    if (c == u'-' && next == u'-') {
        AddRestOfLine(TSyntaxTokenKind::Comment);
    } else if (c == u'/' && next == u'*') {
        // Searched after the star, so "/*/" stays open.
        ScanThrough(TSyntaxTokenKind::Comment, FPosition + 2, u"*/", InsideBlockComment);
    } else if (c == u'\'') {
        ScanQuoted(u'\'');
    } else {
        // Double-quoted identifiers and "#" stay plain text.
        ScanNumberWordOrPlain();
    }
}

bool TSqlLineScanner::IsKeyword(QStringView word) const {
    // A blank must end each literal but the last, or "order" and "having" would join into one
    // word.
    static const TSyntaxKeywordSet Keywords(
        "select insert update delete merge from where and or not null is in like between exists group by order "
        "having union all distinct as inner left right full outer cross join on create table alter drop index view "
        "trigger primary key foreign references check unique constraint default values into set limit offset case "
        "when then else end cast begin commit rollback transaction");
    return Keywords.Contains(word);
}

} // namespace Lumora
