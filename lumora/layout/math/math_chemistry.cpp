/*
 * Scans a chemical formula from left to right and builds TeX, one construct per step. ToTeX starts
 * a pass at depth zero, and Step picks a handler from the characters at FIndex; each handler moves
 * FIndex past what it reads and adds to FOutput. FCanAttachScript links the steps: it records
 * whether the last output can carry a count, charge or script, so the same "2" or "+" means
 * different things after a species and after a blank. Bracketed groups and arrow labels go through
 * Lower, which runs a fresh pass one level deeper with its own index, output and flag.
 */
#include "lumora/layout/math/math_chemistry.h"

#include "lumora/core/base/string_slice.h"

namespace Lumora {

namespace {

QString Group(const QString& text) {
    return QLatin1Char('{') + text + QLatin1Char('}');
}

QString Roman(const QString& text) {
    return QStringLiteral("\\mathrm") + Group(text);
}

QString TextForm(const QString& text) {
    return QStringLiteral("\\text") + Group(text);
}

// The backslash counts because a TeX command may stand where a species begins. An opening
// parenthesis counts too, so a caller that must tell "(OH)" from "(aq)" goes through
// SpeciesStartsAt instead.
bool IsSpeciesCharacter(QChar c) {
    return c.isLetter() || c.isDigit() || c == u'(' || c == u'[' || c == u'\\';
}

// "(" followed by a state of matter: "(s)", "(l)", "(g)" or "(aq)", blanks allowed inside, the closing
// parenthesis optional at the end of the text. Such contents hold no bracket or backslash, so the first
// ")" is the partner and the look-ahead stays short.
bool IsStateAt(const QString& source, qsizetype index) {
    const qsizetype length = source.size();
    if (index >= length || source[index] != u'(')
        return false;
    qsizetype i = index + 1;
    while (i < length && source[i].isSpace())
        ++i;
    const qsizetype wordStart = i;
    // Reads at most three characters, one more than the longest state "aq". For "(aqua)" the scan
    // stops after "aqu", finds "a" where a closing parenthesis is needed, and answers false.
    while (i < length && i - wordStart <= 2 && !source[i].isSpace() && source[i] != u')' && source[i] != u'(' &&
           source[i] != u'\\')
        ++i;
    const QStringView word = QStringView(source).mid(wordStart, i - wordStart);
    while (i < length && source[i].isSpace())
        ++i;
    if (i < length && source[i] != u')')
        return false;
    return word == u"s" || word == u"l" || word == u"g" || word == u"aq";
}

// A script argument with every run of letters set upright; TeX commands and all else copied.
QString RomanLetters(const QString& argument) {
    QString result;
    const qsizetype length = argument.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = argument[i];
        // A command is copied whole, so its name is not mistaken for letters to set upright:
        // "\alpha" stays as it is, while "n+1" becomes "\mathrm{n}+1". A backslash before a
        // non-letter takes just that one character with it.
        if (c == u'\\') {
            qsizetype end = i + 1;
            while (end < length && argument[end].isLetter())
                ++end;
            if (end == i + 1 && end < length)
                ++end;
            result += argument.mid(i, end - i);
            i = end;
        } else if (c.isLetter()) {
            qsizetype end = i + 1;
            while (end < length && argument[end].isLetter())
                ++end;
            result += Roman(argument.mid(i, end - i));
            i = end;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

} // namespace

QString TMathChemistry::ToTeX(const QString& source) {
    return TChemistryTranslator::Lower(source, 0);
}

TChemistryTranslator::TChemistryTranslator(const QString& source, int depth, bool bracesHoldText)
    : FSource(source), FDepth(depth), FBracesHoldText(bracesHoldText) {}

QString TChemistryTranslator::Lower(const QString& source, int depth, bool bracesHoldText) {
    TChemistryTranslator translator(source, depth, bracesHoldText);
    return translator.Translate();
}

// Step reads FSource[FIndex] without a bounds check and relies on this loop condition. In return
// each step has to advance FIndex, or the loop would not end; keep that in mind when adding a
// branch.
QString TChemistryTranslator::Translate() {
    while (FIndex < FSource.size())
        Step();
    return FOutput;
}

void TChemistryTranslator::Write(const QString& text) {
    AppendToText(FOutput, text);
    FCanAttachScript = false;
}

void TChemistryTranslator::WriteBase(const QString& text) {
    AppendToText(FOutput, text);
    FCanAttachScript = true;
}

// Counts only the given pair, so other kinds of bracket inside are plain text here. With
// "(a(b)c)d" the count goes 1, 2, 1, 0 and the result is "a(b)c", with FIndex left on "d".
QString TChemistryTranslator::ReadBalanced(QChar open, QChar close) {
    const qsizetype length = FSource.size();
    const qsizetype start = FIndex + 1;
    qsizetype i = start;
    int count = 1;
    while (i < length) {
        const QChar c = FSource[i];
        // Skips the escaped character as well, so "\}" or "\)" does not change the count. The
        // index may pass the end here, which the loop condition handles.
        if (c == u'\\') {
            i += 2;
            continue;
        }
        if (c == open) {
            ++count;
        } else if (c == close && --count == 0) {
            FIndex = i + 1;
            return FSource.mid(start, i - start);
        }
        ++i;
    }
    FIndex = length;
    return FSource.mid(start);
}

// Excluding states of matter lets the "+" in "Na+(aq)" be a charge, while the "+" in "A+(BC)" is
// an operator. An index at the end of the text gives false.
bool TChemistryTranslator::SpeciesStartsAt(qsizetype index) const {
    return index < FSource.size() && IsSpeciesCharacter(FSource[index]) && !IsStateAt(FSource, index);
}

// The outer braces make the group one TeX unit, so in "Ca(OH)2" the subscript belongs to the whole
// parenthesis. The depth test bounds the recursion: a pass at depth 32 writes dots instead of
// starting another. FBracesHoldText is handed down so that groups inside an arrow label keep the
// label's rule for braces.
void TChemistryTranslator::WriteNested(const QString& inner, const QString& prefix, const QString& suffix) {
    if (FDepth < MaxDepth)
        WriteBase(Group(prefix + Lower(inner, FDepth + 1, FBracesHoldText) + suffix));
    else
        WriteBase(Group(prefix + QStringLiteral("\\ldots") + suffix));
}

bool TChemistryTranslator::TryArrow() {
    // The first match wins, so "<->" must stand before its own prefix "<-"; otherwise it would be
    // read as "<-" followed by a stray ">".
    static const struct {
        const char16_t* Arrow;
        const char* TeX;
        // The same arrow with labels: above as its argument, below in brackets before it.
        const char* Labelled;
    } Arrows[] = {{u"<=>", "\\rightleftharpoons", "\\xrightleftharpoons"},
                  {u"<->", "\\leftrightarrow", "\\xleftrightarrow"},
                  {u"->", "\\rightarrow", "\\xrightarrow"},
                  {u"<-", "\\leftarrow", "\\xleftarrow"}};
    const QStringView rest = QStringView(FSource).mid(FIndex);
    for (const auto& arrow : Arrows) {
        const QStringView text(arrow.Arrow);
        if (!rest.startsWith(text))
            continue;
        FIndex += text.size();
        // Brackets right after the arrow hold what stands above it and then below it.
        const QString above = ArrowLabel();
        // Empty brackets are consumed yet give an empty label, so "->[][A]" puts A below the arrow
        // and leaves the required argument above as "{}". With both labels empty, the plain arrow
        // is written.
        const QString below = ArrowLabel();
        if (above.isEmpty() && below.isEmpty()) {
            Write(QLatin1String(arrow.TeX));
            return true;
        }
        QString labelled = QLatin1String(arrow.Labelled);
        // Braced, so that a bracket in the label does not end the one below.
        if (!below.isEmpty())
            AppendToText(labelled, QStringLiteral("[{") + below + QStringLiteral("}]"));
        Write(labelled + Group(above));
        return true;
    }
    return false;
}

QString TChemistryTranslator::ArrowLabel() {
    if (FIndex >= FSource.size() || FSource[FIndex] != u'[')
        return {};
    const QString label = ReadBalanced(u'[', u']');
    if (label.isEmpty())
        return {};
    return FDepth < MaxDepth ? Lower(label, FDepth + 1, true) : QStringLiteral("\\ldots");
}

// A "v" or "^" standing alone after a blank is the sign of a precipitate or a gas.
bool TChemistryTranslator::TryStateSign() {
    const QChar c = FSource[FIndex];
    if ((c != u'v' && c != u'^') || FIndex == 0 || !FSource[FIndex - 1].isSpace())
        return false;
    if (FIndex + 1 < FSource.size() && !FSource[FIndex + 1].isSpace())
        return false;
    Write(c == u'v' ? QStringLiteral("\\downarrow") : QStringLiteral("\\uparrow"));
    ++FIndex;
    return true;
}

// A small letter standing alone before a species is its stoichiometric number, as in "x H2O": a variable,
// set apart from the species as a number is.
bool TChemistryTranslator::TryLetterCoefficient() {
    const qsizetype length = FSource.size();
    // After something that can carry a script, the letter is not a number: the "n" in "(OH)n H2O"
    // stays an ordinary letter.
    if (FCanAttachScript || !FSource[FIndex].isLower() || FIndex + 1 >= length || !FSource[FIndex + 1].isSpace())
        return false;
    qsizetype next = FIndex + 1;
    while (next < length && FSource[next].isSpace())
        ++next;
    if (!SpeciesStartsAt(next))
        return false;
    Write(QStringLiteral("\\mathit") + Group(FSource[FIndex]) + QStringLiteral("\\,"));
    FIndex = next;
    return true;
}

// Reads digits with an optional decimal part, such as "2" or "0.5". A point is taken only when a
// digit follows it, and blanks after the number are dropped, so "2H2" and "2 H2" both get the same
// thin space before the species.
void TChemistryTranslator::Coefficient() {
    const qsizetype length = FSource.size();
    const qsizetype start = FIndex;
    while (FIndex < length && FSource[FIndex].isDigit())
        ++FIndex;
    if (FIndex + 1 < length && FSource[FIndex] == u'.' && FSource[FIndex + 1].isDigit()) {
        ++FIndex;
        while (FIndex < length && FSource[FIndex].isDigit())
            ++FIndex;
    }
    Write(FSource.mid(start, FIndex - start));
    while (FIndex < length && FSource[FIndex].isSpace())
        ++FIndex;
    if (FIndex < length && IsSpeciesCharacter(FSource[FIndex]))
        FOutput += QStringLiteral("\\,");
}

// A capital takes the small letters after it, so "Co" is one symbol and "CO" is two. A small
// letter is written by itself.
void TChemistryTranslator::Letters() {
    const qsizetype start = FIndex++;
    if (FSource[start].isUpper()) {
        while (FIndex < FSource.size() && FSource[FIndex].isLower())
            ++FIndex;
    }
    WriteBase(Roman(FSource.mid(start, FIndex - start)));
}

void TChemistryTranslator::OpenParenthesis() {
    // Tested before ReadBalanced moves FIndex off the parenthesis. A state is written with Write,
    // so nothing attaches to it, while any other group becomes a base for a following count or
    // charge.
    const bool state = IsStateAt(FSource, FIndex);
    const QString contents = ReadBalanced(u'(', u')');
    if (state)
        Write(QStringLiteral("\\,") + TextForm(QLatin1Char('(') + contents.trimmed() + QLatin1Char(')')));
    else
        WriteNested(contents, QStringLiteral("("), QStringLiteral(")"));
}

// Copies a command untranslated: a name with an optional star, or a single non-letter. One brace
// group directly after a name is copied too, since it is the command's argument and not a formula.
void TChemistryTranslator::Backslash() {
    const qsizetype length = FSource.size();
    const qsizetype start = FIndex;
    qsizetype end = start + 1;
    while (end < length && FSource[end].isLetter())
        ++end;
    const bool letters = end > start + 1;
    if (!letters && end < length)
        ++end;
    else if (letters && end < length && FSource[end] == u'*')
        ++end;
    QString command = FSource.mid(start, end - start);
    FIndex = end;
    // ReadBalanced strips the braces and Group puts them back, which also closes a group left open
    // at the end of the text.
    if (letters && FIndex < length && FSource[FIndex] == u'{')
        command += Group(ReadBalanced(u'{', u'}'));
    Write(command);
}

QString TChemistryTranslator::ScriptArgument() {
    const qsizetype length = FSource.size();
    if (FIndex < length && FSource[FIndex] == u'{')
        return ReadBalanced(u'{', u'}');
    const qsizetype start = FIndex;
    while (FIndex < length) {
        const QChar c = FSource[FIndex];
        // The minus of an arrow must not be taken as a charge. In "SO4^2-->" the argument is "2-",
        // because the first minus is followed by another minus and the second by ">", which leaves
        // "->" for TryArrow.
        const bool arrow = c == u'-' && FIndex + 1 < length && FSource[FIndex + 1] == u'>';
        if (arrow || !(c.isDigit() || c == u'.' || c == u'+' || c == u'-'))
            break;
        ++FIndex;
    }
    // Without braces, a letter is accepted only as the whole argument and only one of them, as in
    // "_n".
    if (FIndex == start && FIndex < length && FSource[FIndex].isLetter())
        ++FIndex;
    return FSource.mid(start, FIndex - start);
}

void TChemistryTranslator::Script() {
    const QChar mark = FSource[FIndex++];
    const QString argument = ScriptArgument();
    // A mark without an argument is dropped, as ScriptArgument has nothing to consume.
    if (argument.isEmpty())
        return;
    // The empty base keeps a leading script off whatever was written before. In "^{227}_{90}Th"
    // only the first script needs it, because WriteBase then lets the second share that base.
    if (!FCanAttachScript)
        FOutput += QStringLiteral("{}");
    WriteBase(mark + Group(RomanLetters(argument)));
}

void TChemistryTranslator::Step() {
    // These run before the single-character branches, which would otherwise take the "-" of "->"
    // as a charge or a lone "^" as a script. The state sign comes before the letter coefficient so
    // that the "v" in "A v B" is a precipitate sign and not a number for B.
    if (TryArrow() || TryStateSign() || TryLetterCoefficient())
        return;
    const QChar c = FSource[FIndex];
    if (c.isSpace()) {
        while (FIndex < FSource.size() && FSource[FIndex].isSpace())
            ++FIndex;
        // A blank writes nothing but ends the species, which is why the "+" in "H2 + O2" is an
        // operator and the one in "Na+" a charge.
        FCanAttachScript = false;
    } else if (c.isDigit()) {
        if (!FCanAttachScript) {
            Coefficient();
            return;
        }
        const qsizetype start = FIndex;
        while (FIndex < FSource.size() && FSource[FIndex].isDigit())
            ++FIndex;
        // Added without Write, so the flag stays set and the charge in "SO4^2-" attaches to the
        // same base as the 4.
        FOutput += QLatin1Char('_') + Group(FSource.mid(start, FIndex - start));
    } else if (c.isLetter()) {
        Letters();
    } else if (c == u'#') {
        Write(QStringLiteral("\u2261"));
        ++FIndex;
    } else if (c == u'(') {
        OpenParenthesis();
    } else if (c == u'*' || c == u'.') {
        // In "CuSO4.5H2O" the point becomes a centred dot. Write clears the flag, so the 5 is then
        // read as the coefficient of H2O and not as a subscript.
        const bool digitFollows = FIndex + 1 < FSource.size() && FSource[FIndex + 1].isDigit();
        Write(c == u'*' || digitFollows ? QStringLiteral("\\cdot") : QStringLiteral("."));
        ++FIndex;
    } else if (c == u'+') {
        ++FIndex;
        Write(FCanAttachScript && !SpeciesStartsAt(FIndex) ? QStringLiteral("^{+}") : QStringLiteral("+"));
    } else if (c == u'-') {
        ++FIndex;
        // Between species the minus is a bond, as in "CH3-CH3", set as text to avoid the spacing
        // of an operator. Otherwise it is a charge after a base, as in "Cl-", or a plain minus.
        if (SpeciesStartsAt(FIndex))
            Write(TextForm(QStringLiteral("-")));
        else
            Write(FCanAttachScript ? QStringLiteral("^{-}") : QStringLiteral("-"));
    } else if (c == u'=') {
        ++FIndex;
        Write(SpeciesStartsAt(FIndex) ? TextForm(QStringLiteral("=")) : QStringLiteral("="));
    } else if (c == u'[') {
        const QString contents = ReadBalanced(u'[', u']');
        WriteNested(contents, QStringLiteral("["), QStringLiteral("]"));
    } else if (c == u'\\') {
        Backslash();
    } else if (c == u'^' || c == u'_') {
        Script();
    } else if (c == u'{') {
        const QString contents = ReadBalanced(u'{', u'}');
        // Inside an arrow label the contents are copied as text, unparsed; elsewhere braces only
        // group, and their contents are translated as a formula.
        if (FBracesHoldText)
            Write(TextForm(contents));
        else
            WriteNested(contents, QString(), QString());
    } else {
        Write(QString(c));
        ++FIndex;
    }
}

} // namespace Lumora
