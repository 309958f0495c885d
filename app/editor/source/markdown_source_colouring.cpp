/*
 * Cuts a line of Markdown source into coloured tokens and works out the state that the next line
 * starts in. Next picks a scanner by the carried state in FRange. In normal text the line rules
 * get the first try at column 0, and the inline rules take over from there. The scanners move FRun
 * forward and set FTokenID, and a step that matches nothing becomes one plain character, so that
 * the scan reaches the line's end. TokenizeMarkdownLine drives this for a whole line, while
 * RangeAfterLine finds the end state from the bytes where it can. Lines have to be fed in order,
 * each with the range its predecessor left.
 */
#include "app/editor/source/markdown_source_colouring.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/text/html_entities.h"

#include <QRegularExpression>
#include <algorithm>

namespace Vesk {

namespace {

// These values go into the low 16 bits of the range, and the header describes them by number.
// StateNormal has to stay 0, since FRange = {} and RangeAfterLine's return of 0 both mean normal
// text.
enum : uint16_t {
    StateNormal = 0,
    StateBacktickFence = 1,
    StateDoubleQuotedValue = 2,
    StateTag = 3,
    StateSingleQuotedValue = 4,
    StateBeforeValue = 5,
    StateComment = 6,
    StateTagName = 7,
    StateTildeFence = 8,
};

// Indexes into the array in MarkdownSourcePattern, in the same order. They start at 1 because
// entry 0 is an empty pattern.
enum Expression {
    AtxHeading = 1,
    BlockQuote,
    CodeSpan,
    Strikethrough,
    AsteriskEmphasis,
    UnderscoreEmphasis,
    CharacterReference,
    FenceOpening,
    FenceClosing,
    IndentedCode,
    ListMarker,
    WebAddress,
    WikiLink,
    SetextUnderline,
};

// The rules' patterns, by number. Underscore emphasis and wiki links are matched by hand (their lazy
// patterns would scan to the end of the line from every candidate), and so are fences and setext
// underlines (the matcher gives up on a back reference repeated many thousand times); the patterns say
// what those matchers match.
} // namespace

// The patterns are built on the first call and shared from then on. The number is not checked: it
// has to lie between 0 and 14.
const QRegularExpression& MarkdownSourcePattern(int number) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(),
        QRegularExpression(QStringLiteral("^ {0,3}#{1,6} .+$")),
        QRegularExpression(QStringLiteral("^ *>.+$")),
        QRegularExpression(QStringLiteral("`[^`]+`")),
        QRegularExpression(QStringLiteral("(~{1,2})[^~]+\\1")),
        QRegularExpression(QStringLiteral("(\\*{1,3})[^*]+?\\1")),
        QRegularExpression(QStringLiteral("(\\b_{1,3})[^_].*?\\1\\b")),
        QRegularExpression(QStringLiteral("(&([a-zA-Z0-9]+|#[0-9]{1,7}|#[xX][a-fA-F0-9]{1,6});)")),
        QRegularExpression(QStringLiteral("^ {0,3}(([`~])\\2{2,})(?: *)([^ ]*)(.*)$")),
        QRegularExpression(QStringLiteral("^ {0,3}(([`~])\\2{2,})$")),
        QRegularExpression(QStringLiteral("^( {0,3}\\t| {4,}).*")),
        QRegularExpression(QStringLiteral("^ *([-+*]|[0-9]{1,9}\\.)(?= )")),
        QRegularExpression(QStringLiteral("https?://[\\w!?/+\\-_~=;.,*&@#$%()']+")),
        QRegularExpression(QStringLiteral("\\[\\[.+?\\]\\]")),
        QRegularExpression(QStringLiteral("^ {0,3}([=-])\\1* *$")),
    };
    return patterns[number];
}

namespace {

const QRegularExpression& Pattern(int number) {
    return MarkdownSourcePattern(number);
}

// Lines are made valid UTF-16 on SetLine, so the matcher need not check the subject on every call.
constexpr QRegularExpression::MatchOptions WholeLine = QRegularExpression::DontCheckSubjectStringMatchOption;
// Anchoring makes a failed try end at the current position instead of searching the rest of the
// line. The subject is still the whole line, so "^" and "\b" see what stands before the offset.
constexpr QRegularExpression::MatchOptions AtOffset =
    QRegularExpression::AnchorAtOffsetMatchOption | QRegularExpression::DontCheckSubjectStringMatchOption;

// In the order of TtkTokenKind without tkUnknown, with Text added at the end. AttributeIndexOf
// relies on this order.
const TSynMarkdownAttribute Attributes[TSynMarkdownSyn::AttributeCount] = {
    {"BlockQuote", "Block Quote", 0xFF696969},
    {"Code", "Code", 0xFFB22222},
    {"Delete", "Delete", 0xFF696969},
    {"Emphasis", "Emphasis", 0xFFFF1493},
    {"EntityReference", "Entity Reference", 0xFF008000},
    {"Heading", "Heading", 0xFF0000CD},
    {"HtmlAttrName", "HTML Attribute Name", 0xFF0000CD},
    {"HtmlAttrValue", "HTML Attribute Value", 0xFFDC143C},
    {"HtmlComment", "HTML Comment", 0xFF696969},
    {"HtmlTag", "HTML Tag", 0xFF9400D3},
    {"Link", "Link", 0xFF0000FF},
    {"List", "List", 0xFFFF1493},
    {"Space", "Space", 0xFF6495ED},
    {"Text", "Text", 0x00000000},
};
constexpr int TextAttribute = 13;

// Lone surrogates become U+FFFD, one unit for one, so that positions stay.
QString ValidUtf16(const QString& line) {
    // Stays null until the first lone surrogate turns up, so a valid line is returned as it came,
    // without a copy of its characters.
    QString out;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && line[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (out.isNull())
            out = line;
        out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out.isNull() ? line : out;
}

} // namespace

const TSynMarkdownAttribute& TSynMarkdownSyn::Attribute(int index) {
    return Attributes[index];
}

// Kinds are numbered one above their attribute because tkUnknown takes 0: tkHeader is 6 and its
// attribute, Heading, is 5. Plain text has its attribute at the end, at 13.
int TSynMarkdownSyn::AttributeIndexOf(TtkTokenKind kind) {
    return kind == TtkTokenKind::tkUnknown ? TextAttribute : int(kind) - 1;
}

// Leaves FRange alone, since the state belongs to the run of lines and not to one of them. The
// tables hold positions in the previous line and must be emptied. An empty table means "not built
// yet", as a built one has at least one entry.
void TSynMarkdownSyn::SetLine(const QString& line) {
    FLine = ValidUtf16(line);
    FRun = 0;
    FTokenPos = 0;
    FTokenID = TtkTokenKind::tkUnknown;
    FNextDoubleBracket.clear();
    for (std::vector<int>& table : FNextUnderscoreClose)
        table.clear();
}

// The last step puts FRun one past the line's end, so it is cut back here. For a line of 3
// characters that step has FRun 4 and FTokenPos 3, which gives length 0.
int TSynMarkdownSyn::GetTokenLength() const {
    return int(std::min<qsizetype>(FRun, FLine.size()) - FTokenPos);
}

// False past the end, so that loops over blanks stop there without a check of their own.
bool TSynMarkdownSyn::IsBlankAt(qsizetype index) const {
    return index < FLine.size() && Lumora::IsSpaceOrTab(FLine[index]);
}

// The length matched at FRun, or 0 for no match. The patterns used with it take at least one
// character, so 0 cannot mean a match.
int TSynMarkdownSyn::AnchoredLength(int expression) const {
    const QRegularExpressionMatch match =
        Pattern(expression).match(FLine, FRun, QRegularExpression::NormalMatch, AtOffset);
    return match.hasMatch() ? int(match.capturedLength(0)) : 0;
}

void TSynMarkdownSyn::Next() {
    ++FWork;
    FTokenPos = int(FRun);
    FTokenID = TtkTokenKind::tkUnknown;
    switch (FRange.State) {
    case StateBacktickFence:
    case StateTildeFence:
        FencedCodeProc();
        break;
    case StateDoubleQuotedValue:
        QuotedValueProc(u'"', StateTag);
        break;
    case StateSingleQuotedValue:
        QuotedValueProc(u'\'', StateTag);
        break;
    case StateTag:
        TagProc();
        break;
    case StateBeforeValue:
        ValueProc();
        break;
    case StateComment:
        CommentProc();
        break;
    case StateTagName:
        TagNameProc();
        break;
    default:
        // Line rules apply at column 0 only. When a comment closes at the start of a line, as in
        // "--># x", the state is normal again but "# x" is no heading.
        if (FRun != 0 || !LineRules())
            InlineRules();
        break;
    }
    // Nothing matched: one character of plain text (past the line's end: the step that ends the line).
    if (FRun == FTokenPos) {
        // A scanner may have set its kind before it found nothing to take: for "<3", TagNameProc
        // sets tkHtmlTag and does not move, and the "3" has to come out as plain text.
        FTokenID = TtkTokenKind::tkUnknown;
        ++FRun;
    }
}

void TSynMarkdownSyn::FencedCodeProc() {
    FTokenID = TtkTokenKind::tkCode;
    // On the line that opened the fence, the step over the line's end also comes here, with FRun
    // at the end. Without this check an opening "```" would close its own block at once.
    if (FRun == 0) {
        QChar fenceChar;
        // The result is a position, so the leading spaces are taken off before it is compared with
        // the opening run. After an opening "````", the line "  ````" ends at 6 and 6 - 2 = 4
        // closes the block, while "```" stays code. The closing line itself is still coloured as
        // code.
        const qsizetype end = FenceRunEnd(fenceChar);
        // A closing fence has nothing after its run.
        if (end == FLine.size() && fenceChar == (FRange.State == StateBacktickFence ? u'`' : u'~') &&
            end - LeadingSpaces(3) >= FRange.Length)
            FRange = {};
    }
    FRun = FLine.size();
}

bool TSynMarkdownSyn::RunPast(QStringView close) {
    const qsizetype found = FLine.indexOf(close, FRun);
    const qsizetype end = found < 0 ? FLine.size() : found + close.size();
    FWork += end - FRun;
    FRun = end;
    return found >= 0;
}

void TSynMarkdownSyn::RunToAttributeEnd() {
    while (FRun < FLine.size() && !IsBlankAt(FRun) && FLine[FRun] != u'/' && FLine[FRun] != u'=' && FLine[FRun] != u'>')
        ++FRun;
}

void TSynMarkdownSyn::SkipBlanks() {
    while (IsBlankAt(FRun))
        ++FRun;
}

// Without a closing quote on this line the state stays as it is, and the value goes on in the next
// line.
void TSynMarkdownSyn::QuotedValueProc(QChar quote, uint16_t stateAfter) {
    FTokenID = TtkTokenKind::tkHtmlAttrValue;
    if (RunPast(QStringView(&quote, 1)))
        FRange.State = stateAfter;
}

// One step inside a tag. In <a href="x"> it takes the blank, then "href", then "=", which hands
// over to ValueProc; after the closing quote it is back for ">". A "/" moves nothing here, so Next
// turns it into one plain character. At the line's end the state is kept, and the tag goes on in
// the next line.
void TSynMarkdownSyn::TagProc() {
    if (FRun >= FLine.size())
        return;
    const QChar c = FLine[FRun];
    if (c == u'>') {
        ++FRun;
        FRange.State = StateNormal;
    } else if (c == u'=') {
        ++FRun;
        SkipBlanks();
        FRange.State = StateBeforeValue;
    } else if (Lumora::IsSpaceOrTab(c)) {
        SkipBlanks();
    } else {
        FTokenID = TtkTokenKind::tkHtmlAttrName;
        RunToAttributeEnd();
    }
    FWork += FRun - FTokenPos;
}

void TSynMarkdownSyn::ValueProc() {
    // A blank ends an unquoted value. After "10" in "width=10 x" the state is still
    // StateBeforeValue, and only the blank leads back to the attributes. A "/" or "=" in such a
    // value becomes one plain character, and the value goes on behind it.
    if (IsBlankAt(FRun)) {
        SkipBlanks();
        FRange.State = StateTag;
    } else if (FRun < FLine.size() && (FLine[FRun] == u'"' || FLine[FRun] == u'\'')) {
        FTokenID = TtkTokenKind::tkHtmlAttrValue;
        // The opening quote is a token of its own. QuotedValueProc starts after it, as it would
        // otherwise take the opening quote for the closing one.
        FRange.State = FLine[FRun] == u'"' ? StateDoubleQuotedValue : StateSingleQuotedValue;
        ++FRun;
    } else {
        FTokenID = TtkTokenKind::tkHtmlAttrValue;
        RunToAttributeEnd();
        // The step over the line's end gets here too, so a line that ends in "=" leaves StateTag
        // for the next line. A ">" is not taken: it is read as normal text in the next step.
        if (FRun >= FLine.size())
            FRange.State = StateTag;
        else if (FLine[FRun] == u'>')
            FRange.State = StateNormal;
    }
    FWork += FRun - FTokenPos;
}

// The search starts behind the "<!--" that InlineRules took, so the dashes of the opening cannot
// count for the close: "<!-->" leaves the comment open.
void TSynMarkdownSyn::CommentProc() {
    FTokenID = TtkTokenKind::tkHtmlComment;
    if (RunPast(u"-->"))
        FRange.State = StateNormal;
}

void TSynMarkdownSyn::TagNameProc() {
    FTokenID = TtkTokenKind::tkHtmlTag;
    if (FRun < FLine.size() && (FLine[FRun] == u'!' || FLine[FRun] == u'/'))
        ++FRun;
    while (FRun < FLine.size() && Lumora::IsAsciiLetter(FLine[FRun]))
        ++FRun;
    FWork += FRun - FTokenPos;
    // The character right after the name decides. A blank or the line's end leads to attributes;
    // with another character, as in "<b>", the tag is over and the ">" is plain text.
    FRange.State = FRun >= FLine.size() || IsBlankAt(FRun) ? StateTag : StateNormal;
}

// Counts from the line's start, not from FRun, and stops at a tab.
qsizetype TSynMarkdownSyn::LeadingSpaces(qsizetype most) const {
    qsizetype count = 0;
    while (count < most && count < FLine.size() && FLine[count] == u' ')
        ++count;
    return count;
}

// "^ {0,3}(([`~])\2{2,})": the end of the run of three or more backticks or tildes after up to three
// spaces, or -1.
qsizetype TSynMarkdownSyn::FenceRunEnd(QChar& fenceChar) {
    const qsizetype start = LeadingSpaces(3);
    if (start >= FLine.size() || (FLine[start] != u'`' && FLine[start] != u'~'))
        return -1;
    fenceChar = FLine[start];
    qsizetype end = start;
    // The run ends at the first other character, which may be the info string of an opening fence.
    // For "  ``` cpp" the result is 5.
    while (end < FLine.size() && FLine[end] == fenceChar)
        ++end;
    FWork += end;
    return end - start >= 3 ? end : -1;
}

// "^ {0,3}([=-])\1* *$": a run of "=" or "-" after up to three spaces, then only spaces.
bool TSynMarkdownSyn::IsSetextUnderline() {
    // Looks at this line alone and not at the one above, so one "-" or "=" by itself passes.
    qsizetype i = LeadingSpaces(3);
    if (i >= FLine.size() || (FLine[i] != u'=' && FLine[i] != u'-'))
        return false;
    const QChar underline = FLine[i];
    while (i < FLine.size() && FLine[i] == underline)
        ++i;
    while (i < FLine.size() && FLine[i] == u' ')
        ++i;
    FWork += i;
    return i == FLine.size();
}

// The first rule that matches wins, so the order matters. List markers and quotes may stand behind
// any number of spaces and are tried before indented code, which would take them from four spaces
// on. A list marker needs a space after it and is tried before the setext underline, so "- " is a
// list and "-" an underline. False hands the line to InlineRules.
bool TSynMarkdownSyn::LineRules() {
    if (FLine.isEmpty())
        return false;
    const auto whole = [&](int expression) {
        return Pattern(expression).match(FLine, 0, QRegularExpression::NormalMatch, WholeLine);
    };
    QRegularExpressionMatch match;
    if ((match = whole(AtxHeading)).hasMatch()) {
        FTokenID = TtkTokenKind::tkHeader;
    } else if ((match = whole(BlockQuote)).hasMatch()) {
        FTokenID = TtkTokenKind::tkBlockQuote;
    } else if ((match = whole(ListMarker)).hasMatch()) {
        FTokenID = TtkTokenKind::tkList;
    } else if (IsSetextUnderline()) {
        FTokenID = TtkTokenKind::tkHeader;
        FRun = FLine.size();
        return true;
    } else if ((match = whole(IndentedCode)).hasMatch()) {
        FTokenID = TtkTokenKind::tkCode;
    } else {
        QChar fenceChar;
        const qsizetype end = FenceRunEnd(fenceChar);
        if (end < 0)
            return false;
        // The fence's info string and whatever follows belong to the opening line.
        FTokenID = TtkTokenKind::tkCode;
        // "~~~~ cpp" gives StateTildeFence with length 4, and FencedCodeProc then asks for at
        // least four tildes to close the block.
        FRange.State = fenceChar == u'`' ? StateBacktickFence : StateTildeFence;
        // A run too long for the 16 bits of the state is kept at the largest length they hold.
        FRange.Length = uint16_t(std::min<qsizetype>(end - LeadingSpaces(3), 0xFFFF));
        FRun = FLine.size();
        return true;
    }
    // The patterns start with "^", so the matched length is also the end position. A list marker
    // takes its leading spaces along, 5 characters for "  12. x", and the inline rules colour the
    // rest. Headings, quotes and indented code take the whole line.
    FRun = match.capturedLength(0);
    return FRun > 0;
}

// Chosen by the current character, so that a pattern is tried only where it can begin. A length
// left at 0 does not move FRun, and Next makes the character plain text.
void TSynMarkdownSyn::InlineRules() {
    if (FRun >= FLine.size())
        return;
    int length = 0;
    TtkTokenKind kind = TtkTokenKind::tkUnknown;
    switch (FLine[FRun].unicode()) {
    case u'[':
        length = WikiLinkLength();
        kind = TtkTokenKind::tkLink;
        break;
    case u'&': {
        const QRegularExpressionMatch match =
            Pattern(CharacterReference).match(FLine, FRun, QRegularExpression::NormalMatch, AtOffset);
        QString decoded;
        // Numeric references need only the right form. A name has to be a known entity as well, so
        // an "&" before an unknown name stays plain text.
        if (match.hasMatch() &&
            (match.captured(2).startsWith(u'#') || Lumora::THtmlEntities::TryDecode(match.captured(2), decoded)))
            length = int(match.capturedLength(0));
        kind = TtkTokenKind::tkEntityReference;
        break;
    }
    case u'*':
        length = AnchoredLength(AsteriskEmphasis);
        kind = TtkTokenKind::tkEmphasis;
        break;
    case u'_':
        length = UnderscoreEmphasisLength();
        kind = TtkTokenKind::tkEmphasis;
        break;
    case u'<':
        // Only the four opening characters are taken here. CommentProc colours the rest, on this
        // line and the following ones.
        if (FLine.mid(FRun + 1, 3) == QLatin1String("!--")) {
            length = 4;
            kind = TtkTokenKind::tkHtmlComment;
            FRange.State = StateComment;
        } else {
            // A lone "<" opens a tag, whatever follows.
            length = 1;
            FRange = {StateTagName, 0};
        }
        break;
    case u'h':
    case u'H':
        length = WebAddressLength();
        kind = TtkTokenKind::tkLink;
        break;
    case u'`':
        length = AnchoredLength(CodeSpan);
        kind = TtkTokenKind::tkCode;
        break;
    case u'~':
        length = AnchoredLength(Strikethrough);
        kind = TtkTokenKind::tkDelete;
        break;
    default:
        break;
    }
    if (length > 0) {
        FTokenID = kind;
        FRun += length;
    }
}

// "\[\[.+?\]\]" at the current position: the first "]]" that leaves at least one character inside.
int TSynMarkdownSyn::WikiLinkLength() {
    const qsizetype n = FLine.size();
    if (FRun + 1 >= n || FLine[FRun + 1] != u'[')
        return 0;
    // Filled from right to left once per line, after which each "[[" finds its close in one
    // lookup. Searching from each "[[" would cost quadratic time in a line full of them.
    if (FNextDoubleBracket.empty()) {
        FNextDoubleBracket.assign(n + 1, -1);
        for (qsizetype i = n - 2; i >= 0; --i)
            FNextDoubleBracket[i] = FLine[i] == u']' && FLine[i + 1] == u']' ? int(i) : FNextDoubleBracket[i + 1];
        FWork += n;
    }
    // Two brackets and at least one character inside. For "[[a]]" at 0 the lookup starts at 3,
    // finds "]]" there and gives 3 + 2 - 0 = 5; "[[]]" finds nothing.
    const qsizetype from = FRun + 3;
    const int close = from < n ? FNextDoubleBracket[from] : -1;
    return close < 0 ? 0 : int(close + 2 - FRun);
}

// "(\b_{1,3})[^_].*?\1\b" at the current position. The opening run must stand alone (1 to 3 underscores
// after a non-word character); the emphasis ends at the first later run of at least as many underscores
// whose last one is followed by a non-word character, and takes that run's last underscores as its close.
int TSynMarkdownSyn::UnderscoreEmphasisLength() {
    const qsizetype n = FLine.size();
    // In snake_case the underscore follows a letter and opens nothing.
    if (FRun > 0 && Lumora::IsAsciiWordCharacter(FLine[FRun - 1]))
        return 0;
    qsizetype run = 0;
    while (FRun + run < n && FLine[FRun + run] == u'_')
        ++run;
    FWork += run;
    if (run > 3 || FRun + run >= n)
        return 0;
    // What can close depends on the length of the opening run, so each of the lengths 1 to 3 has
    // its own table.
    std::vector<int>& table = FNextUnderscoreClose[run - 1];
    if (table.empty()) {
        // runEnding[i]: the length of the underscore run ending at i; table[i]: the end of the first
        // closing run ending at i or later.
        std::vector<int> runEnding(n, 0);
        for (qsizetype i = 0; i < n; ++i)
            runEnding[i] = FLine[i] == u'_' ? (i > 0 ? runEnding[i - 1] : 0) + 1 : 0;
        table.assign(n + 1, -1);
        for (qsizetype i = n - 1; i >= 0; --i)
            table[i] = runEnding[i] >= run && (i + 1 == n || !Lumora::IsAsciiWordCharacter(FLine[i + 1]))
                           ? int(i)
                           : table[i + 1];
        FWork += 2 * n;
    }
    // The earliest place where a closing run can end: past the opening run, one character of text
    // and the closing run. For "__a__" at 0 that is 4, and the length is 4 + 1 - 0 = 5.
    const qsizetype from = FRun + 2 * run;
    const int close = from < n ? table[from] : -1;
    return close < 0 ? 0 : int(close + 1 - FRun);
}

// The pattern also takes parentheses, so an address written inside a pair of them would swallow
// the closing one. Closing parentheses at the end are dropped while they outnumber the opening
// ones: with one "(" and two ")" the last is dropped, and a pair that belongs to the address
// stays.
int TSynMarkdownSyn::WebAddressLength() const {
    int length = AnchoredLength(WebAddress);
    if (length == 0 || FLine[FRun + length - 1] != u')')
        return length;
    int opening = 0, closing = 0;
    for (int i = 0; i < length; ++i) {
        if (FLine[FRun + i] == u'(')
            ++opening;
        else if (FLine[FRun + i] == u')')
            ++closing;
    }
    while (length > 0 && closing > opening && FLine[FRun + length - 1] == u')') {
        --length;
        --closing;
    }
    return length;
}

// Next gives plain text one character at a time, so "abc" arrives as three tokens and leaves as
// one. Coloured neighbours of the same kind stay separate. The step over the line's end has length
// 0 and is skipped.
std::vector<TMarkdownSourceToken> TokenizeMarkdownLine(TSynMarkdownSyn& syntax, const QString& line, uint32_t& range) {
    std::vector<TMarkdownSourceToken> tokens;
    syntax.SetRange(range);
    syntax.SetLine(line);
    while (!syntax.GetEol()) {
        syntax.Next();
        const int length = syntax.GetTokenLength();
        if (length <= 0)
            continue;
        const TtkTokenKind kind = syntax.GetTokenKind();
        if (kind == TtkTokenKind::tkUnknown && !tokens.empty() && tokens.back().Kind == kind &&
            tokens.back().Start + tokens.back().Length == syntax.GetTokenPos())
            tokens.back().Length += length;
        else
            tokens.push_back({syntax.GetTokenPos(), length, kind});
    }
    // Read only after the loop, because the step over the line's end can still change the state: a
    // lone "<" at the end becomes StateTag there.
    range = syntax.GetRange();
    return tokens;
}

char FenceLeadOf(QByteArrayView lineUtf8) {
    qsizetype i = 0;
    while (i < 3 && i < lineUtf8.size() && lineUtf8[i] == ' ')
        ++i;
    return i < lineUtf8.size() ? lineUtf8[i] : 0;
}

// The shortcuts have to give just the state that Next would reach, or the lines below would be
// coloured from a wrong start.
uint32_t RangeAfterLine(TSynMarkdownSyn& syntax, QByteArrayView lineUtf8, uint32_t range) {
    // Bytes below 0x80 are those characters in UTF-8, also where the rest of the line is not valid.
    const TRangeInfo info = TRangeInfo::FromValue(range);
    qsizetype runStart = 0;
    while (runStart < 3 && runStart < lineUtf8.size() && lineUtf8[runStart] == ' ')
        ++runStart;
    const char lead = runStart < lineUtf8.size() ? lineUtf8[runStart] : 0;
    qsizetype runEnd = runStart;
    if (lead == '`' || lead == '~')
        while (runEnd < lineUtf8.size() && lineUtf8[runEnd] == lead)
            ++runEnd;
    switch (info.State) {
    case StateNormal:
        // No rule before the fence opening takes a line that starts with a fence's run.
        if (runEnd - runStart >= 3)
            return TRangeInfo{lead == '`' ? StateBacktickFence : StateTildeFence,
                              uint16_t(std::min<qsizetype>(runEnd - runStart, 0xFFFF))}
                .Value();
        // Only "<" leaves normal text in the rest of the line.
        if (!lineUtf8.contains('<'))
            return range;
        break;
    // The shortest closing run is 3 even if the range holds a smaller length, as FenceRunEnd
    // accepts no shorter run.
    case StateBacktickFence:
    case StateTildeFence:
        // A fenced line is code to its end; a run of its fence's character that ends the line closes it.
        if (lead == (info.State == StateBacktickFence ? '`' : '~') && runEnd == lineUtf8.size() &&
            runEnd - runStart >= std::max<qsizetype>(info.Length, 3))
            return 0;
        return range;
    case StateComment:
        // Behind the close the scan is past column 0, where the line rules no longer apply, so
        // only a "<" could lead out of normal text again.
        if (const qsizetype close = lineUtf8.indexOf("-->"); close < 0)
            return range;
        else if (!lineUtf8.sliced(close).contains('<'))
            return 0;
        break;
    default:
        break;
    }
    // The tokens are dropped; the call is made for range, which it updates.
    TokenizeMarkdownLine(syntax, QString::fromUtf8(lineUtf8), range);
    return range;
}

// The names follow the order of TtkTokenKind, whose value is the index.
QString TokenKindName(TtkTokenKind kind) {
    static const char* const names[] = {
        "tkUnknown",         "tkBlockQuote", "tkCode",         "tkDelete",        "tkEmphasis",
        "tkEntityReference", "tkHeader",     "tkHtmlAttrName", "tkHtmlAttrValue", "tkHtmlComment",
        "tkHtmlTag",         "tkLink",       "tkList",         "tkSpace",
    };
    return QString::fromLatin1(names[int(kind)]);
}

} // namespace Vesk
