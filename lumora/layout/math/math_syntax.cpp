/*
 * Turns TeX-like math source into a tree of nodes for layout. A parse call sets up a tree parser
 * whose scanner hands out tokens with one token of look-ahead; mutually recursive functions read
 * rows, items, scripts and arguments from it and look command names up in static tables. A row
 * stops at a terminator without consuming it, so the function that opened a construct decides what
 * closes it. Malformed input becomes error nodes, empty rows or dropped tokens, and a depth
 * counter carried through the recursion bounds the nesting.
 */
#include "lumora/layout/math/math_syntax.h"

#include "lumora/core/base/format.h"
#include "lumora/layout/math/math_chemistry.h"
#include "lumora/layout/theme/color_names.h"

#include <QHash>
#include <stdexcept>

namespace Lumora {

namespace {

using C = TMathAtomClass;
using V = TMathFontVariant;

// Characters passed over by scans on this thread: a measure of work, not of source length.
// ReadRawGroup and ReadRemainder discard a peeked token and pass over its characters again, which
// counts them twice.
thread_local int64_t ScannedCharacterCount = 0;

// Gives 0 for empty text, which is neither a digit nor a letter to the callers. A surrogate
// without its partner comes back as its own unit value.
uint32_t FirstCodePoint(const QString& text) {
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

TMathNodePtr NewNode(TMathNodeKind kind) {
    return std::make_shared<TMathNode>(kind);
}

TMathNodePtr NewSymbol(const QString& text, TMathAtomClass atomClass, TMathFontVariant variant) {
    TMathNodePtr node = NewNode(TMathNodeKind::Symbol);
    node->FText = text;
    node->FAtomClass = atomClass;
    node->FVariant = variant;
    return node;
}

// The width is in the unit of the table in TryFindSpace, where "\\quad" is 1; a negative width
// pulls the neighbours together.
TMathNodePtr NewSpace(float width) {
    TMathNodePtr node = NewNode(TMathNodeKind::Space);
    node->FSpaceWidth = width;
    return node;
}

// An error is an ordinary upright symbol with a flag, so code that handles symbols can handle it
// too, and the offending source text stays visible in the tree.
TMathNodePtr ErrorNode(const QString& text) {
    TMathNodePtr node = NewSymbol(text, C::Ordinary, V::Upright);
    node->FIsError = true;
    return node;
}

// Checks the kind as well as the text: the command "\\]" and the character "]" carry the same
// text, and a bracket argument must end at the second but not at the first.
bool IsCommand(const TMathToken& token, const char* name) {
    return token.Kind == TMathTokenKind::Command && token.Text == QLatin1String(name);
}

bool IsCharacter(const TMathToken& token, char16_t c) {
    return token.Kind == TMathTokenKind::Character && token.Text.size() == 1 && token.Text[0] == c;
}

// The scanner drops the leading backslash of a command, so the two backslashes of a line break
// arrive as a command whose text is a single backslash.
bool IsLineBreak(const TMathToken& token) {
    return IsCommand(token, "\\");
}

// Raises the parser's depth for the life of a primary.
class TDepthStep {
public:
    // Works on the caller's counter by reference and undoes the step in the destructor, so each
    // return path of ParsePrimary restores the depth without code of its own.
    explicit TDepthStep(int& depth) : FDepth(depth) { ++FDepth; }
    ~TDepthStep() { --FDepth; }
    // A copy would lower the depth a second time when it is destroyed, and the limit in
    // ParsePrimary would then come too late.
    TDepthStep(const TDepthStep&) = delete;
    TDepthStep& operator=(const TDepthStep&) = delete;

private:
    int& FDepth;
};

// Builds the symbol list in groups that share a class, a variant and the two flags. The atom class
// is what tells apart glyphs that look alike, so a new symbol belongs in the group with the right
// class, not the one with the nearest shape.
std::vector<TMathSymbolEntry> BuildSymbolEntries() {
    std::vector<TMathSymbolEntry> entries;
    // Reserving only avoids reallocation; the list may grow past this number without harm.
    entries.reserve(236);
    auto add = [&entries](const char* name, const QString& text, TMathAtomClass atomClass,
                          TMathFontVariant variant = V::Upright, bool limits = false, bool large = false) {
        entries.push_back({QString::fromLatin1(name), text, atomClass, variant, limits, large});
    };
    auto code = [](char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); };
    struct TPair {
        const char* Name;
        char32_t CodePoint;
    };
    auto addAll = [&](std::initializer_list<TPair> pairs, TMathAtomClass atomClass,
                      TMathFontVariant variant = V::Upright, bool limits = false, bool large = false) {
        for (const TPair& pair : pairs)
            add(pair.Name, code(pair.CodePoint), atomClass, variant, limits, large);
    };

    // "\\epsilon" and "\\phi" take the symbol code points 0x3F5 and 0x3D5, and their "var" forms
    // take the plain Greek letters 0x3B5 and 0x3C6. For "\\theta" it is the other way round: the
    // plain name has the plain letter 0x3B8. Making these consistent would swap the shapes that
    // TeX users expect.
    addAll({{"alpha", 0x3B1},      {"beta", 0x3B2},    {"gamma", 0x3B3},    {"delta", 0x3B4}, {"epsilon", 0x3F5},
            {"varepsilon", 0x3B5}, {"zeta", 0x3B6},    {"eta", 0x3B7},      {"theta", 0x3B8}, {"vartheta", 0x3D1},
            {"iota", 0x3B9},       {"kappa", 0x3BA},   {"lambda", 0x3BB},   {"mu", 0x3BC},    {"nu", 0x3BD},
            {"xi", 0x3BE},         {"omicron", 0x3BF}, {"pi", 0x3C0},       {"varpi", 0x3D6}, {"rho", 0x3C1},
            {"varrho", 0x3F1},     {"sigma", 0x3C3},   {"varsigma", 0x3C2}, {"tau", 0x3C4},   {"upsilon", 0x3C5},
            {"phi", 0x3D5},        {"varphi", 0x3C6},  {"chi", 0x3C7},      {"psi", 0x3C8},   {"omega", 0x3C9}},
           C::Ordinary, V::Italic);
    // Capital Greek is upright by default while the lower-case letters above are italic, as in
    // TeX.
    addAll({{"Gamma", 0x393},
            {"Delta", 0x394},
            {"Theta", 0x398},
            {"Lambda", 0x39B},
            {"Xi", 0x39E},
            {"Pi", 0x3A0},
            {"Sigma", 0x3A3},
            {"Upsilon", 0x3A5},
            {"Phi", 0x3A6},
            {"Psi", 0x3A8},
            {"Omega", 0x3A9}},
           C::Ordinary);
    addAll({{"pm", 0xB1},      {"mp", 0x2213},       {"times", 0xD7},    {"div", 0xF7},      {"cdot", 0x22C5},
            {"ast", 0x2217},   {"star", 0x22C6},     {"circ", 0x2218},   {"bullet", 0x2219}, {"cup", 0x222A},
            {"cap", 0x2229},   {"setminus", 0x2216}, {"wedge", 0x2227},  {"vee", 0x2228},    {"land", 0x2227},
            {"lor", 0x2228},   {"oplus", 0x2295},    {"ominus", 0x2296}, {"otimes", 0x2297}, {"odot", 0x2299},
            {"amalg", 0x2A3F}, {"sqcup", 0x2294},    {"sqcap", 0x2293},  {"dagger", 0x2020}, {"ddagger", 0x2021},
            {"wr", 0x2240},    {"diamond", 0x22C4}},
           C::Binary);
    // The two flags at the end are limits and large: scripts of these operators may go above and
    // below, and the sign itself may grow.
    addAll({{"sum", 0x2211},
            {"prod", 0x220F},
            {"coprod", 0x2210},
            {"bigcup", 0x22C3},
            {"bigcap", 0x22C2},
            {"bigvee", 0x22C1},
            {"bigwedge", 0x22C0},
            {"bigoplus", 0x2A01},
            {"bigotimes", 0x2A02}},
           C::Operator, V::Upright, true, true);
    // Integrals are large but take their scripts at the side. "\\int\\limits" reverses that for
    // one symbol, through ParseScripts.
    addAll({{"int", 0x222B}, {"iint", 0x222C}, {"iiint", 0x222D}, {"oint", 0x222E}}, C::Operator, V::Upright, false,
           true);
    addAll({{"leq", 0x2264},     {"le", 0x2264},       {"geq", 0x2265},      {"ge", 0x2265},     {"neq", 0x2260},
            {"ne", 0x2260},      {"equiv", 0x2261},    {"approx", 0x2248},   {"sim", 0x223C},    {"simeq", 0x2243},
            {"cong", 0x2245},    {"propto", 0x221D},   {"ll", 0x226A},       {"gg", 0x226B},     {"subset", 0x2282},
            {"supset", 0x2283},  {"subseteq", 0x2286}, {"supseteq", 0x2287}, {"in", 0x2208},     {"notin", 0x2209},
            {"ni", 0x220B},      {"perp", 0x22A5},     {"parallel", 0x2225}, {"mid", 0x2223},    {"models", 0x22A8},
            {"vdash", 0x22A2},   {"dashv", 0x22A3},    {"prec", 0x227A},     {"succ", 0x227B},   {"preceq", 0x2AAF},
            {"succeq", 0x2AB0},  {"doteq", 0x2250},    {"asymp", 0x224D},    {"bowtie", 0x22C8}, {"triangleq", 0x225C},
            {"coloneqq", 0x2254}},
           C::Relation);
    addAll({{"to", 0x2192},
            {"rightarrow", 0x2192},
            {"leftarrow", 0x2190},
            {"gets", 0x2190},
            {"leftrightarrow", 0x2194},
            {"Rightarrow", 0x21D2},
            {"Leftarrow", 0x21D0},
            {"Leftrightarrow", 0x21D4},
            {"implies", 0x27F9},
            {"iff", 0x27FA},
            {"mapsto", 0x21A6},
            {"longrightarrow", 0x27F6},
            {"longleftarrow", 0x27F5},
            {"Longrightarrow", 0x27F9},
            {"uparrow", 0x2191},
            {"downarrow", 0x2193},
            {"updownarrow", 0x2195},
            {"Uparrow", 0x21D1},
            {"Downarrow", 0x21D3},
            {"nearrow", 0x2197},
            {"searrow", 0x2198},
            {"swarrow", 0x2199},
            {"nwarrow", 0x2196},
            {"hookrightarrow", 0x21AA},
            {"hookleftarrow", 0x21A9},
            {"rightleftharpoons", 0x21CC}},
           C::Relation);
    addAll({{"infty", 0x221E}, {"partial", 0x2202}}, C::Ordinary);
    // Relies on "partial" being the last pair of the list just above; a pair added after it would
    // become italic in its place.
    entries.back().Variant = V::Italic; // partial
    addAll({{"nabla", 0x2207},
            {"forall", 0x2200},
            {"exists", 0x2203},
            {"nexists", 0x2204},
            {"emptyset", 0x2205},
            {"varnothing", 0x2205},
            {"neg", 0xAC},
            {"lnot", 0xAC},
            {"angle", 0x2220},
            {"triangle", 0x25B3},
            {"prime", 0x2032},
            {"hbar", 0x210F}},
           C::Ordinary);
    addAll({{"ell", 0x2113}}, C::Ordinary, V::Italic);
    addAll({{"Re", 0x211C}, {"Im", 0x2111}, {"aleph", 0x2135}, {"wp", 0x2118}}, C::Ordinary);
    addAll({{"imath", 0x131}, {"jmath", 0x237}}, C::Ordinary, V::Italic);
    addAll({{"top", 0x22A4},
            {"bot", 0x22A5},
            {"flat", 0x266D},
            {"natural", 0x266E},
            {"sharp", 0x266F},
            {"clubsuit", 0x2663},
            {"diamondsuit", 0x2662},
            {"heartsuit", 0x2661},
            {"spadesuit", 0x2660},
            {"checkmark", 0x2713},
            {"degree", 0xB0},
            {"cdots", 0x22EF},
            {"ldots", 0x2026},
            {"dots", 0x2026},
            {"vdots", 0x22EE},
            {"ddots", 0x22F1}},
           C::Ordinary);
    // "\\colon" is punctuation, while a typed ":" becomes a relation in ParseCharacter; the glyph
    // is the same and the class differs.
    addAll({{"colon", 0x3A}}, C::Punctuation);
    // These names come from escapes: the scanner turns "\\%" into a command with the text "%", so
    // it is looked up here, and a bare "%" goes through ParseCharacter instead.
    addAll({{"%", '%'}, {"&", '&'}, {"#", '#'}, {"$", '$'}, {"_", '_'}, {"|", 0x2016}, {"backslash", 0x5C}},
           C::Ordinary);
    // Function names are upright words with operator class, and their scripts stay at the side:
    // the limits flag keeps its default of false.
    for (const char* name : {"sin",  "cos",  "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh", "cosh",
                             "tanh", "coth", "exp", "log", "ln",  "lg",  "arg",    "deg",    "dim",    "hom",  "ker"})
        add(name, QString::fromLatin1(name), C::Operator);
    // Unlike the names above, these take limits, so the "x" of "\\lim_x" may go under the word.
    for (const char* name : {"det", "gcd", "lim", "liminf", "limsup", "max", "min", "sup", "inf", "Pr"}) {
        QString text = QString::fromLatin1(name);
        // Only the displayed text gets the gap between the words; the entry is still found under
        // the unbroken command name.
        if (text == QLatin1String("liminf"))
            text = QStringLiteral("lim inf");
        else if (text == QLatin1String("limsup"))
            text = QStringLiteral("lim sup");
        add(name, text, C::Operator, V::Upright, true);
    }
    // The escaped brace "\\{" is a symbol of opening class. The bare "{" has a token kind of its
    // own and opens a group, so the two do not collide.
    addAll({{"{", '{'},
            {"lbrace", '{'},
            {"langle", 0x27E8},
            {"lfloor", 0x230A},
            {"lceil", 0x2308},
            {"lvert", '|'},
            {"lVert", 0x2016}},
           C::Opening);
    addAll({{"}", '}'},
            {"rbrace", '}'},
            {"rangle", 0x27E9},
            {"rfloor", 0x230B},
            {"rceil", 0x2309},
            {"rvert", '|'},
            {"rVert", 0x2016}},
           C::Closing);
    // The plain bars can stand on either side of an expression, so they get no opening or closing
    // class; "\\lvert" and "\\rvert" above state the side.
    addAll({{"vert", '|'}, {"Vert", 0x2016}}, C::Ordinary);
    return entries;
}

// Indexes the entries by name on first use and keeps the table for the life of the program. If two
// entries shared a name, the later one would win, since inserting into a QHash replaces the value.
const QHash<QString, TMathSymbolInfo>& SymbolDictionary() {
    static const QHash<QString, TMathSymbolInfo> dictionary = [] {
        QHash<QString, TMathSymbolInfo> table;
        for (const TMathSymbolEntry& entry : TMathSymbolTable::Entries())
            table.insert(entry.Name,
                         TMathSymbolInfo{entry.Text, entry.AtomClass, entry.Variant, entry.TakesLimits, entry.IsLarge});
        return table;
    }();
    return dictionary;
}

// How one environment name is laid out. NewEnvironment copies the delimiters and the alignment
// into the matrix node.
struct TEnvironment {
    const char* Name;
    const char16_t* Left;
    const char16_t* Right;
    TMathColumnAlignment Alignment;
};

// The match is exact and case-sensitive, which keeps "bmatrix" with its square brackets apart from
// "Bmatrix" with its braces. The result points into a static table and stays valid; null means an
// unknown name.
const TEnvironment* FindEnvironment(const QString& name) {
    using A = TMathColumnAlignment;
    static const TEnvironment Environments[] = {
        {"matrix", u"", u"", A::Centre},
        {"array", u"", u"", A::Centre},
        {"gathered", u"", u"", A::Centre},
        {"gather", u"", u"", A::Centre},
        {"gather*", u"", u"", A::Centre},
        {"aligned", u"", u"", A::Alternate},
        {"align", u"", u"", A::Alternate},
        {"align*", u"", u"", A::Alternate},
        {"pmatrix", u"(", u")", A::Centre},
        {"bmatrix", u"[", u"]", A::Centre},
        {"Bmatrix", u"{", u"}", A::Centre},
        {"vmatrix", u"|", u"|", A::Centre},
        {"Vmatrix", u"\u2016", u"\u2016", A::Centre},
        {"cases", u"{", u"", A::Left},
    };
    for (const TEnvironment& environment : Environments)
        if (name == QLatin1String(environment.Name))
            return &environment;
    return nullptr;
}

// The kind decides who reads the argument: ParseLeafCommand takes the argument of a Text command
// as raw characters, while a Styled command has its argument parsed as math by ParseWrapped.
struct TTextCommand {
    const char* Name;
    TMathNodeKind Kind; // Text or Styled
    TMathFontVariant Variant;
};

const TTextCommand* FindTextCommand(const QString& name) {
    static const TTextCommand Commands[] = {
        {"text", TMathNodeKind::Text, V::Upright},
        {"textrm", TMathNodeKind::Text, V::Upright},
        {"mbox", TMathNodeKind::Text, V::Upright},
        {"textit", TMathNodeKind::Text, V::Italic},
        {"textbf", TMathNodeKind::Text, V::Bold},
        {"mathrm", TMathNodeKind::Styled, V::Upright},
        {"mathbf", TMathNodeKind::Styled, V::Bold},
        {"boldsymbol", TMathNodeKind::Styled, V::Bold},
        {"bm", TMathNodeKind::Styled, V::Bold},
        {"mathit", TMathNodeKind::Styled, V::Italic},
        {"mathbb", TMathNodeKind::Styled, V::DoubleStruck},
        {"mathcal", TMathNodeKind::Styled, V::Script},
        {"mathscr", TMathNodeKind::Styled, V::Script},
        {"mathfrak", TMathNodeKind::Styled, V::Fraktur},
        {"mathsf", TMathNodeKind::Styled, V::SansSerif},
        {"mathtt", TMathNodeKind::Styled, V::Monospace},
    };
    for (const TTextCommand& command : Commands)
        if (name == QLatin1String(command.Name))
            return &command;
    return nullptr;
}

// The accent character of a command; wide accents span their whole argument.
const char16_t* FindAccent(const QString& name, bool& wide) {
    // The narrow and wide forms share an accent character and differ only in the flag. The wide
    // output is written on a match alone, so the caller sets it beforehand.
    static const struct {
        const char* Name;
        const char16_t* Accent;
        bool Wide;
    } Accents[] = {{"hat", u"\u02C6", false},      {"widehat", u"\u02C6", true}, {"tilde", u"\u02DC", false},
                   {"widetilde", u"\u02DC", true}, {"bar", u"\u00AF", false},    {"dot", u"\u02D9", false},
                   {"ddot", u"\u00A8", false},     {"vec", u"\u2192", false},    {"check", u"\u02C7", false},
                   {"breve", u"\u02D8", false},    {"acute", u"\u00B4", false},  {"grave", u"\u0060", false},
                   {"overline", u"", false}};
    for (const auto& entry : Accents)
        if (name == QLatin1String(entry.Name)) {
            wide = entry.Wide;
            return entry.Accent;
        }
    return nullptr;
}

// The arrows that take labels above and below them ("\\xrightarrow[below]{above}").
const char16_t* FindLabelledArrow(const QString& name) {
    // A null result lets ParseCommand go on to its last resort, the error node for an unknown
    // command.
    static const struct {
        const char* Name;
        const char16_t* Arrow;
    } Arrows[] = {{"xrightarrow", u"\u2192"},
                  {"xleftarrow", u"\u2190"},
                  {"xleftrightarrow", u"\u2194"},
                  {"xrightleftharpoons", u"\u21CC"}};
    for (const auto& entry : Arrows)
        if (name == QLatin1String(entry.Name))
            return entry.Arrow;
    return nullptr;
}

// Widths are fractions of a "\\quad": "\\," is 1/6 or 3/18, "\\:" is 2/9 or 4/18, "\\;" is 5/18,
// and "\\!" takes back exactly what "\\," adds. The width is left untouched when the name is not a
// space.
bool TryFindSpace(const QString& name, float& width) {
    static const struct {
        const char* Name;
        float Width;
    } Spaces[] = {{",", 1.0f / 6}, {":", 2.0f / 9}, {";", 5.0f / 18}, {"!", -1.0f / 6},
                  {" ", 0.333f},   {"quad", 1},     {"qquad", 2},     {"space", 0.333f}};
    for (const auto& entry : Spaces)
        if (name == QLatin1String(entry.Name)) {
            width = entry.Width;
            return true;
        }
    return false;
}

// Helpers of the recursive parse functions, kept out of line so that their locals do not add to the stack
// frame of every nesting level.

[[gnu::noinline]] TMathNodePtr NewScript(IMathNodePtr base) {
    // Fixes the child order that the callers index by: 0 is the base, 1 the superscript, 2 the
    // subscript. Empty rows hold the script places from the start, so SetChild finds a valid index
    // even when just one script is given.
    TMathNodePtr script = NewNode(TMathNodeKind::Script);
    // The script takes the class of its base, so "+_1" still counts as a binary operator. The
    // class must be read before the base is moved away on the next line.
    script->FAtomClass = base->GetAtomClass();
    script->AddChild(std::move(base));
    script->AddChild(NewNode(TMathNodeKind::Row));
    script->AddChild(NewNode(TMathNodeKind::Row));
    return script;
}

[[gnu::noinline]] IMathNodePtr NewPrime() {
    return NewSymbol(QStringLiteral("\u2032"), C::Ordinary, V::Upright);
}

// A binomial is a fraction without its rule inside round delimiters. The fraction goes into a row
// first, so the delimited node has a row as its body, as it does when ParseLeft builds one.
[[gnu::noinline]] TMathNodePtr NewBinomial(TMathNodePtr fraction) {
    fraction->FHasRule = false;
    TMathNodePtr body = NewNode(TMathNodeKind::Row);
    body->AddChild(std::move(fraction));
    TMathNodePtr delimited = NewNode(TMathNodeKind::Delimited);
    delimited->FAtomClass = C::Inner;
    delimited->FLeftDelimiter = QStringLiteral("(");
    delimited->FRightDelimiter = QStringLiteral(")");
    delimited->AddChild(std::move(body));
    return delimited;
}

// The matrix of a known environment, or the error node of an unknown one.
[[gnu::noinline]] TMathNodePtr NewEnvironment(const QString& name) {
    // ParseEnvironment tells the two results apart by the kind of the node: a matrix for a known
    // name, a symbol for the error.
    const TEnvironment* environment = FindEnvironment(name);
    if (!environment)
        return ErrorNode(FormatText(QStringLiteral("\\begin{%s}"), {name}));
    TMathNodePtr matrix = NewNode(TMathNodeKind::Matrix);
    matrix->FAtomClass = C::Inner;
    matrix->FLeftDelimiter = QString::fromUtf16(environment->Left);
    matrix->FRightDelimiter = QString::fromUtf16(environment->Right);
    matrix->FAlignment = environment->Alignment;
    // The matrix starts with one row because ParseEnvironment takes the first child as the row to
    // fill.
    matrix->AddChild(NewNode(TMathNodeKind::Row));
    return matrix;
}

// The l, c and r of the group after an array's name, one per column; rules, other letters and the contents
// of groups ("p{2cm}", "@{:}") make no column.
QString ColumnLetters(const QString& columns) {
    QString letters;
    // Traced on "|l|p{2cm}r": the rules and the "p" are passed over, the "c" of "2cm" is at depth
    // 1 and does not count, and the result is "lr". The depth is held at 0 on a stray "}", or the
    // letters after it would be lost.
    int depth = 0;
    for (const QChar c : columns) {
        if (c == u'{')
            ++depth;
        else if (c == u'}')
            depth = std::max(depth - 1, 0);
        else if (depth == 0 && (c == u'l' || c == u'c' || c == u'r'))
            letters += c;
    }
    return letters;
}

// As in TeX, a punctuation mark alone in braces is an ordinary character: the comma of "1{,}000" separates
// digits and takes no space after it.
[[gnu::noinline]] void MakeBracedPunctuationOrdinary(TMathNode& group) {
    // A group with more than one child keeps its classes, so the comma of "{a,b}" is still
    // punctuation.
    if (group.FChildren.size() != 1)
        return;
    // The node is changed in place, which works because the row and this pointer share it.
    const auto symbol = std::dynamic_pointer_cast<TMathNode>(group.FChildren.front());
    if (symbol && symbol->FKind == TMathNodeKind::Symbol && symbol->FAtomClass == C::Punctuation)
        symbol->FAtomClass = C::Ordinary;
}

// Colour must not change spacing, so the node passes on the class of its body, read before the
// body is moved. The body must not be null.
[[gnu::noinline]] TMathNodePtr NewColored(uint32_t color, IMathNodePtr body) {
    TMathNodePtr colored = NewNode(TMathNodeKind::Colored);
    colored->FColor = color;
    colored->FAtomClass = body->GetAtomClass();
    colored->AddChild(std::move(body));
    return colored;
}

// Puts the error in front of the body instead of replacing it: with a misspelt colour name the
// formula itself can still be read.
[[gnu::noinline]] TMathNodePtr NewColorError(const QString& command, const QString& colorName, IMathNodePtr body) {
    TMathNodePtr row = NewNode(TMathNodeKind::Row);
    row->AddChild(ErrorNode(FormatText(QStringLiteral("\\%s{%s}"), {command, colorName})));
    row->AddChild(std::move(body));
    return row;
}

} // namespace

// ---- Nodes ----

IMathNodePtr TMathNode::GetChild(int index) const {
    // The negative test matters because of the cast below: -1 as size_t would be a huge index.
    if (index < 0 || index >= GetChildCount())
        throw std::out_of_range("Math node child index out of range");
    return FChildren[static_cast<size_t>(index)];
}

// Replaces an existing child and cannot add one; NewScript fills its places in advance for this
// reason.
void TMathNode::SetChild(int index, IMathNodePtr child) {
    if (index < 0 || index >= GetChildCount())
        throw std::out_of_range("Math node child index out of range");
    FChildren[static_cast<size_t>(index)] = std::move(child);
}

IMathNodePtr MakeMathErrorNode(const QString& text) {
    return ErrorNode(text);
}

// ---- Scanner ----

int64_t TMathScanner::CharactersScanned() {
    return ScannedCharacterCount;
}

// Gives 2 for a complete surrogate pair and 1 for anything else, including half a pair at the end
// of the source, so a caller that advances by it does not split a character or run past the end.
qsizetype TMathScanner::CodePointLength(qsizetype i) const {
    if (i + 1 < FSource.size() && FSource[i].isHighSurrogate() && FSource[i + 1].isLowSurrogate())
        return 2;
    return 1;
}

void TMathScanner::SkipWhiteSpace() {
    const qsizetype start = FPosition;
    while (FPosition < FSource.size() && FSource[FPosition].isSpace())
        ++FPosition;
    ScannedCharacterCount += FPosition - start;
}

// Reads one token and moves past it. White space before a token is dropped, so "x ^ 2" scans like
// "x^2"; text that needs its spaces has to be read with ReadRawGroup. At the end of the source it
// returns a default token and stays where it is.
TMathToken TMathScanner::Scan() {
    SkipWhiteSpace();
    const qsizetype length = FSource.size();
    if (FPosition >= length)
        return {};
    const qsizetype start = FPosition;
    TMathToken token;
    const QChar c = FSource[FPosition];
    // The one-character kinds break out of the switch and share the step forward at the bottom.
    // Commands and plain characters may be longer, so they move the position and return by
    // themselves.
    switch (c.unicode()) {
    case u'&':
        token.Kind = TMathTokenKind::Ampersand;
        break;
    case u'\'':
        token.Kind = TMathTokenKind::Prime;
        break;
    case u'^':
        token.Kind = TMathTokenKind::Superscript;
        break;
    case u'_':
        token.Kind = TMathTokenKind::Subscript;
        break;
    case u'{':
        token.Kind = TMathTokenKind::OpenBrace;
        break;
    case u'}':
        token.Kind = TMathTokenKind::CloseBrace;
        break;
    case u'\\': {
        token.Kind = TMathTokenKind::Command;
        // A run of letters forms a name: "\\alpha2" gives "alpha" and leaves the "2". Without a
        // letter, the name is the one character that follows, as in "\\,".
        qsizetype end = FPosition + 1;
        while (end < length && IsAsciiLetter(FSource[end]))
            ++end;
        if (end > FPosition + 1) {
            token.Text = FSource.mid(FPosition + 1, end - FPosition - 1);
            // Only this command takes a star into its name: "\cdot*" is "\cdot" and then "*".
            if (end < length && FSource[end] == u'*' && token.Text == QLatin1String("operatorname")) {
                token.Text += u'*';
                ++end;
            }
        } else if (end < length) {
            // Takes a whole code point, so a character outside the basic plane is not cut in half.
            // A backslash at the very end gets here with nothing to take: its text stays empty,
            // and the position still moves past it.
            end += CodePointLength(end);
            token.Text = FSource.mid(FPosition + 1, end - FPosition - 1);
        }
        FPosition = end;
        ScannedCharacterCount += FPosition - start;
        return token;
    }
    default: {
        const qsizetype size = CodePointLength(FPosition);
        token.Kind = TMathTokenKind::Character;
        token.Text = FSource.mid(FPosition, size);
        FPosition += size;
        ScannedCharacterCount += size;
        return token;
    }
    }
    ++FPosition;
    ++ScannedCharacterCount;
    return token;
}

// Scans ahead once and then puts the position back, so that the raw readers can start at the
// peeked token itself. The returned reference is to the cached token, which the next fresh scan
// overwrites: take what is needed from it before skipping and peeking again.
const TMathToken& TMathScanner::Peek() {
    if (!FPeeked) {
        const qsizetype position = FPosition;
        FPeekedToken = Scan();
        FPeekedPosition = FPosition;
        FPosition = position;
        FPeeked = true;
    }
    return FPeekedToken;
}

// Peeks first so that the end of the token is known even if nobody has looked at it yet; after an
// earlier peek, this costs no second scan.
void TMathScanner::Skip() {
    Peek();
    FPeeked = false;
    FPosition = FPeekedPosition;
}

// Returns a copy, not a reference, so the text of a command stays valid while the function that
// receives it goes on scanning.
TMathToken TMathScanner::Next() {
    if (FPeeked) {
        FPeeked = false;
        FPosition = FPeekedPosition;
        return FPeekedToken;
    }
    return Scan();
}

// Reads an argument as plain characters, spaces and commands included, and returns it without its
// outer braces. A peeked token is thrown away first; as peeking left the position before it, an
// opening brace that the caller has just peeked is read here again.
QString TMathScanner::ReadRawGroup() {
    FPeeked = false;
    SkipWhiteSpace();
    const qsizetype length = FSource.size();
    if (FPosition >= length)
        return {};
    const qsizetype start = FPosition;
    // Without a brace the argument is one code point, so "\\text ab" takes the "a" and leaves the
    // "b".
    if (FSource[FPosition] != u'{') {
        FPosition += CodePointLength(FPosition);
        ScannedCharacterCount += FPosition - start;
        return FSource.mid(start, FPosition - start);
    }
    int depth = 0;
    qsizetype i = FPosition;
    while (i < length) {
        const QChar c = FSource[i];
        // Jumps over the character after a backslash, so an escaped brace does not count. In
        // "{a\\}b}" the depth falls to 0 at the last brace and the result is "a\\}b".
        if (c == u'\\') {
            i += 2;
            continue;
        }
        if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            FPosition = i + 1;
            ScannedCharacterCount += FPosition - start;
            return FSource.mid(start + 1, i - start - 1);
        }
        ++i;
    }
    // The group was not closed: everything after its opening brace is the argument, and the
    // scanner is at the end.
    FPosition = length;
    ScannedCharacterCount += FPosition - start;
    return FSource.mid(start + 1);
}

// The position is still before a peeked token, so the text returned includes that token.
QString TMathScanner::ReadRemainder() {
    FPeeked = false;
    const QString rest = FSource.mid(FPosition);
    ScannedCharacterCount += FSource.size() - FPosition;
    FPosition = FSource.size();
    return rest;
}

// ---- Parser ----

TMathTreeParser::TMathTreeParser(const QString& source, int chemistryDepth, int depth)
    : FScanner(source), FDepth(depth), FChemistryDepth(chemistryDepth) {}

// Names the tokens that belong to an enclosing construct. ParseRowItems stops before them and
// ParseArgument refuses them, so "\\right" or "\\end" reaches the function that waits for it.
bool TMathTreeParser::IsRowTerminator(const TMathToken& token) const {
    switch (token.Kind) {
    case TMathTokenKind::EndOfInput:
    case TMathTokenKind::CloseBrace:
    case TMathTokenKind::Ampersand:
        return true;
    case TMathTokenKind::Command:
        return token.Text == QLatin1String("right") || token.Text == QLatin1String("end") ||
               token.Text == QLatin1String("\\");
    default:
        return false;
    }
}

// Reads the source to its end, whatever terminators stand in it. ParseRowItems may return without
// consuming anything, so the token taken after it is what guarantees progress.
IMathNodePtr TMathTreeParser::Parse() {
    std::vector<TMathNodePtr> lines{NewNode(TMathNodeKind::Row)};
    while (!FScanner.AtEnd()) {
        ParseRowItems(*lines.back());
        const TMathToken token = FScanner.Next();
        if (IsLineBreak(token)) {
            lines.push_back(NewNode(TMathNodeKind::Row));
        } else if (IsCommand(token, "right")) {
            // No "\\left" is open at this level, so the delimiter is shown as a plain symbol.
            lines.back()->AddChild(NewSymbol(ReadDelimiter(), C::Ordinary, V::Upright));
        } else if (IsCommand(token, "end")) {
            FScanner.ReadRawGroup();
        }
        // A stray "}" or "&" is dropped.
    }
    // A single line is returned as a bare row. From two lines on they become a matrix with one
    // cell per row, in the same shape that ParseEnvironment builds. A line break at the very end
    // also counts: "a\\\\" gives a second, empty line.
    if (lines.size() == 1)
        return lines.front();
    TMathNodePtr matrix = NewNode(TMathNodeKind::Matrix);
    matrix->FAtomClass = C::Inner;
    for (TMathNodePtr& line : lines) {
        TMathNodePtr row = NewNode(TMathNodeKind::Row);
        row->AddChild(std::move(line));
        matrix->AddChild(std::move(row));
    }
    return matrix;
}

// Fills the row until a terminator, which stays in the scanner for the caller. With the bracket
// flag, a "]" ends it too.
void TMathTreeParser::ParseRowItems(TMathNode& row, bool untilBracket) {
    for (;;) {
        const TMathToken& token = FScanner.Peek();
        if (IsRowTerminator(token) || (untilBracket && IsCharacter(token, u']')))
            return;
        // A null item comes from a command that leaves no node, such as "\\displaystyle"; its
        // token is already consumed, so the loop still moves on.
        if (IMathNodePtr item = ParseScriptedItem())
            row.AddChild(std::move(item));
    }
}

// The recursive paths run through these functions once per nesting level, so they keep few locals: the rest
// of the work is in helpers that return before the next level starts.
IMathNodePtr TMathTreeParser::ParseScriptedItem() {
    // A script with nothing in front, as in "^2x", gets an empty row as its base.
    const TMathTokenKind first = FScanner.Peek().Kind;
    if (first == TMathTokenKind::Superscript || first == TMathTokenKind::Subscript || first == TMathTokenKind::Prime)
        return ParseScripts(NewNode(TMathNodeKind::Row));
    return ParseScripts(ParsePrimary());
}

// Attaches the scripts that follow an item. In "x_1^2" both land on one node, with the 1 as child
// 2 and the 2 as child 1, whichever comes first. Returns the base itself when no script follows,
// which may be null.
IMathNodePtr TMathTreeParser::ParseScripts(IMathNodePtr base) {
    if (base) {
        // These modifiers stand between the operator and its scripts and change the base itself.
        // Of several in a row, the last one decides.
        for (;;) {
            const TMathToken& token = FScanner.Peek();
            const bool limits = IsCommand(token, "limits");
            if (!limits && !IsCommand(token, "nolimits"))
                break;
            FScanner.Skip();
            if (auto node = std::dynamic_pointer_cast<TMathNode>(base))
                node->FTakesLimits = limits;
        }
    }
    TMathNodePtr script;
    bool hasSuperscript = false;
    bool hasSubscript = false;
    int nested = 0;
    for (;;) {
        const TMathTokenKind kind = FScanner.Peek().Kind;
        const bool superscript = kind == TMathTokenKind::Superscript || kind == TMathTokenKind::Prime;
        if (!superscript && kind != TMathTokenKind::Subscript)
            break;
        // In "x^a^b" the second "^" finds the superscript taken, so the node for "x^a" becomes the
        // base of a new one that holds the "b"; "f''" nests in the same way.
        if (script && (superscript ? hasSuperscript : hasSubscript)) {
            // A second script of one kind goes on the scripted item as a whole; stacked scripts count as depth.
            if (FDepth > MaxDepth)
                break;
            // Primes are added in this loop without passing through ParsePrimary, so its depth
            // check would not see them. Unless they are counted here, a long run of primes would
            // build a tree as deep as the run is long.
            ++FDepth;
            ++nested;
            script = NewScript(std::move(script));
            hasSuperscript = false;
            hasSubscript = false;
        }
        // Steps over the script mark. The kind was copied beforehand, since the cached token
        // changes as the argument is read.
        FScanner.Skip();
        // The base is moved just once, for the first script; later scripts work on the node that
        // owns it.
        if (!script)
            script = NewScript(base ? std::move(base) : IMathNodePtr(NewNode(TMathNodeKind::Row)));
        script->SetChild(superscript ? 1 : 2, kind == TMathTokenKind::Prime ? NewPrime() : ParseArgument());
        (superscript ? hasSuperscript : hasSubscript) = true;
    }
    // Gives back the levels that stacked scripts added, so the next item in the row starts from
    // the depth this one had.
    FDepth -= nested;
    if (script)
        return script;
    return base;
}

// Reads one item without its scripts. Null with nothing consumed means that the token cannot start
// an item; ParseRowItems and ParseScriptedItem filter such tokens out first, because a loop over
// this function would otherwise stand still.
IMathNodePtr TMathTreeParser::ParsePrimary() {
    // Past the limit, all the remaining source goes into one error node. The enclosing levels then
    // find the end of the input and return one after another, so the recursion stops here.
    if (FDepth > MaxDepth)
        return ErrorNode(FScanner.ReadRemainder());
    const TDepthStep step(FDepth);
    switch (FScanner.Peek().Kind) {
    case TMathTokenKind::Command:
        return ParseCommand(FScanner.Next().Text);
    case TMathTokenKind::Character:
        return ParseCharacter(FScanner.Next().Text);
    case TMathTokenKind::OpenBrace:
        return ParseGroup();
    default:
        return nullptr;
    }
}

// Expects the opening brace to be the current token. The closing one is optional: a group cut
// short by the end of the input or by "&" keeps what it has and leaves that token to the caller.
IMathNodePtr TMathTreeParser::ParseGroup() {
    FScanner.Skip();
    TMathNodePtr row = NewNode(TMathNodeKind::Row);
    ParseRowItems(*row);
    if (FScanner.Peek().Kind == TMathTokenKind::CloseBrace)
        FScanner.Skip();
    MakeBracedPunctuationOrdinary(*row);
    return row;
}

// As in TeX, an argument is one token: a number gives it its first digit only, so "x^2 3" raises only the 2
// and "\frac12" is one half.
IMathNodePtr TMathTreeParser::ParseArgument() {
    // Does not return null: when the next token cannot be an argument, as after "\\frac1" at the
    // end of the source, an empty row takes the place. Scripts are not part of an argument, so in
    // "\\sqrt x^2" the 2 goes on the whole radical.
    const TMathToken& token = FScanner.Peek();
    // Digits are handled here because ParsePrimary would gather the whole run into one number
    // through ParseCharacter.
    if (token.Kind == TMathTokenKind::Character && QChar::isDigit(FirstCodePoint(token.Text)))
        return NewSymbol(FScanner.Next().Text, C::Ordinary, V::Upright);
    const bool opens = token.Kind == TMathTokenKind::Command || token.Kind == TMathTokenKind::Character ||
                       token.Kind == TMathTokenKind::OpenBrace;
    // "\\right", "\\end" and a line break are commands as well, so the kind alone would let them
    // be taken as arguments and their constructs would lose their ends.
    if (opens && !IsRowTerminator(token)) {
        if (IMathNodePtr primary = ParsePrimary())
            return primary;
    }
    return NewNode(TMathNodeKind::Row);
}

// Gives one character its class and variant. A run of digits becomes one symbol, even across
// spaces, since the scanner drops them: "1 000" gives "1000". A point is not a digit, so "3.14"
// makes three symbols.
IMathNodePtr TMathTreeParser::ParseCharacter(const QString& text) {
    const uint32_t codePoint = FirstCodePoint(text);
    if (QChar::isDigit(codePoint)) {
        QString digits = text;
        for (;;) {
            const TMathToken& next = FScanner.Peek();
            if (next.Kind != TMathTokenKind::Character || !QChar::isDigit(FirstCodePoint(next.Text)))
                break;
            digits += next.Text;
            FScanner.Skip();
        }
        return NewSymbol(digits, C::Ordinary, V::Upright);
    }
    // Each letter is a symbol of its own in italic, so "ab" is two variables and not a word.
    if (QChar::isLetter(codePoint))
        return NewSymbol(text, C::Ordinary, V::Italic);
    switch (codePoint) {
    case '+':
        return NewSymbol(text, C::Binary, V::Upright);
    // The typed hyphen and asterisk are replaced by the mathematical minus and asterisk operator,
    // as their keyboard forms have other shapes.
    case '-':
        return NewSymbol(QStringLiteral("\u2212"), C::Binary, V::Upright);
    case '*':
        return NewSymbol(QStringLiteral("\u2217"), C::Binary, V::Upright);
    case ':':
    case '<':
    case '=':
    case '>':
        return NewSymbol(text, C::Relation, V::Upright);
    case ',':
    case ';':
        return NewSymbol(text, C::Punctuation, V::Upright);
    case '(':
    case '[':
        return NewSymbol(text, C::Opening, V::Upright);
    case ')':
    case ']':
    case '!':
        return NewSymbol(text, C::Closing, V::Upright);
    case '~':
        return NewSpace(0.333f);
    default:
        return NewSymbol(text, C::Ordinary, V::Upright);
    }
}

// Tries the commands without a parsed argument first and then those that recurse. An unknown name
// becomes an error node that shows it with its backslash.
IMathNodePtr TMathTreeParser::ParseCommand(const QString& name) {
    bool handled = false;
    // The flag is tested and not the pointer, because a style switch is handled and still yields
    // null.
    if (IMathNodePtr leaf = ParseLeafCommand(name, handled); handled)
        return leaf;
    if (name == QLatin1String("ce"))
        return ParseChemistry();
    if (name == QLatin1String("frac") || name == QLatin1String("dfrac") || name == QLatin1String("tfrac"))
        return ParseFraction(false);
    if (name == QLatin1String("binom"))
        return ParseFraction(true);
    if (name == QLatin1String("sqrt"))
        return ParseRadical();
    if (name == QLatin1String("left"))
        return ParseLeft();
    // The Text commands of this table were already taken by ParseLeafCommand, so what is left here
    // is Styled.
    if (const TTextCommand* command = FindTextCommand(name))
        return ParseWrapped(TMathNodeKind::Styled, command->Variant, nullptr);
    bool wide = false;
    // The italic variant is a filler: ParseWrapped ignores it when there is an accent.
    if (const char16_t* accent = FindAccent(name, wide))
        return ParseWrapped(TMathNodeKind::Accent, V::Italic, accent, wide);
    if (name == QLatin1String("begin"))
        return ParseEnvironment();
    if (name == QLatin1String("textcolor") || name == QLatin1String("color"))
        return ParseColor(name);
    if (const char16_t* arrow = FindLabelledArrow(name))
        return ParseLabelledArrow(arrow);
    return ErrorNode(u'\\' + name);
}

IMathNodePtr TMathTreeParser::ParseLeafCommand(const QString& name, bool& handled) {
    // Set in advance so that each return below counts as handled; only the end of the function
    // takes it back.
    handled = true;
    TMathSymbolInfo info;
    if (TMathSymbolTable::TryFind(name, info)) {
        TMathNodePtr symbol = NewSymbol(info.Text, info.AtomClass, info.Variant);
        symbol->FTakesLimits = info.TakesLimits;
        symbol->FIsLarge = info.IsLarge;
        return symbol;
    }
    if (const TTextCommand* command = FindTextCommand(name); command && command->Kind == TMathNodeKind::Text) {
        TMathNodePtr node = NewNode(TMathNodeKind::Text);
        node->FVariant = command->Variant;
        // Read raw, so the spaces of "\\text{if x}" survive and commands inside are not carried
        // out.
        node->FText = FScanner.ReadRawGroup();
        return node;
    }
    if (name == QLatin1String("operatorname") || name == QLatin1String("operatorname*")) {
        TMathNodePtr symbol = NewSymbol(FScanner.ReadRawGroup(), C::Operator, V::Upright);
        // The scanner keeps the star in this one name, and it asks for limits:
        // "\\operatorname*{argmax}_x" may put the x below.
        symbol->FTakesLimits = name.endsWith(u'*');
        return symbol;
    }
    // Style switches are accepted and leave no node, so they neither show as errors nor change the
    // tree.
    if (name == QLatin1String("displaystyle") || name == QLatin1String("textstyle") ||
        name == QLatin1String("scriptstyle") || name == QLatin1String("scriptscriptstyle"))
        return nullptr;
    float width = 0;
    if (TryFindSpace(name, width))
        return NewSpace(width);
    handled = false;
    return nullptr;
}

// Child 0 is the numerator and child 1 the denominator. They are read in separate statements
// because both calls advance the same scanner, and C++ does not fix the order of arguments within
// one call.
IMathNodePtr TMathTreeParser::ParseFraction(bool binomial) {
    TMathNodePtr fraction = NewNode(TMathNodeKind::Fraction);
    fraction->FAtomClass = C::Inner;
    fraction->AddChild(ParseArgument());
    fraction->AddChild(ParseArgument());
    if (!binomial)
        return fraction;
    return NewBinomial(std::move(fraction));
}

// A styled argument, or an accent over one.
IMathNodePtr TMathTreeParser::ParseWrapped(TMathNodeKind kind, TMathFontVariant variant, const char16_t* accent,
                                           bool wide) {
    // An accent is stored as the text of the node and a style as its variant, so just one of the
    // two is set. The large flag marks an accent that spans its argument.
    TMathNodePtr node = NewNode(kind);
    node->FIsLarge = wide;
    if (accent)
        node->FText = QString::fromUtf16(accent);
    else
        node->FVariant = variant;
    node->AddChild(ParseArgument());
    return node;
}

// Translates the raw argument to TeX and parses that with a second parser. The argument is
// consumed before the limits are checked, so a refused formula leaves one error node and the
// source after it parses as usual.
IMathNodePtr TMathTreeParser::ParseChemistry() {
    const QString argument = FScanner.ReadRawGroup();
    if (FChemistryDepth >= MaxChemistryDepth || argument.size() > MaxChemistryLength)
        return ErrorNode(QStringLiteral("\\ce"));
    // The inner parser starts at the current depth, not at 0, so nesting inside and outside the
    // formula draws on the same limit. The chemistry depth grows separately and stops formulas
    // within formulas.
    TMathTreeParser inner(TMathChemistry::ToTeX(argument), FChemistryDepth + 1, FDepth);
    const IMathNodePtr root = inner.Parse();
    // The children move into a fresh row, and the root they came from is dropped.
    TMathNodePtr row = NewNode(TMathNodeKind::Row);
    if (auto node = std::dynamic_pointer_cast<TMathNode>(root))
        row->FChildren = node->TakeChildren();
    return row;
}

// A relation with limits: its labels go above and below it in every style, the arrow as long as they need.
IMathNodePtr TMathTreeParser::ParseLabelledArrow(const char16_t* arrow) {
    // The bracket comes first in the source but is the last child. "\\xrightarrow[T]{p}" reads T
    // into the row for below, then puts p at 1 as the superscript and T at 2 as the subscript.
    TMathNodePtr below = ParseOptionalArgument();
    TMathNodePtr symbol = NewSymbol(QString::fromUtf16(arrow), C::Relation, V::Upright);
    symbol->FTakesLimits = true;
    TMathNodePtr script = NewScript(std::move(symbol));
    script->SetChild(1, ParseArgument());
    script->SetChild(2, std::move(below));
    return script;
}

// Gives an empty row when no bracket follows, so callers need no null check. A missing "]" is
// tolerated: the row then ends at the next terminator.
TMathNodePtr TMathTreeParser::ParseOptionalArgument() {
    TMathNodePtr row = NewNode(TMathNodeKind::Row);
    if (IsCharacter(FScanner.Peek(), u'[')) {
        FScanner.Skip();
        ParseRowItems(*row, true);
        if (IsCharacter(FScanner.Peek(), u']'))
            FScanner.Skip();
    }
    return row;
}

IMathNodePtr TMathTreeParser::ParseRadical() {
    // The index must be read first because it precedes the radicand, yet it is stored second:
    // "\\sqrt[3]{x}" has x as child 0 and 3 as child 1.
    TMathNodePtr index = ParseOptionalArgument();
    TMathNodePtr radical = NewNode(TMathNodeKind::Radical);
    radical->AddChild(ParseArgument());
    radical->AddChild(std::move(index));
    return radical;
}

// The body ends at the first terminator. A nested "\\left" has consumed its own "\\right" by then,
// so the one found here belongs to this level. With another terminator the right delimiter stays
// unset and the token is left to the caller.
IMathNodePtr TMathTreeParser::ParseLeft() {
    TMathNodePtr delimited = NewNode(TMathNodeKind::Delimited);
    delimited->FAtomClass = C::Inner;
    delimited->FLeftDelimiter = ReadDelimiter();
    TMathNodePtr body = NewNode(TMathNodeKind::Row);
    ParseRowItems(*body);
    if (IsCommand(FScanner.Peek(), "right")) {
        FScanner.Skip();
        delimited->FRightDelimiter = ReadDelimiter();
    }
    delimited->AddChild(std::move(body));
    return delimited;
}

IMathNodePtr TMathTreeParser::ParseEnvironment() {
    const QString name = FScanner.ReadRawGroup().trimmed();
    const TMathNodePtr matrix = NewEnvironment(name);
    // For an unknown name only the error node is returned; the contents that follow are then read
    // as ordinary items of the surrounding row.
    if (matrix->FKind != TMathNodeKind::Matrix)
        return matrix;
    // The column letters are taken only if a group follows, so an array without one starts
    // directly with its first cell.
    if (name == QLatin1String("array") && FScanner.Peek().Kind == TMathTokenKind::OpenBrace)
        matrix->FText = ColumnLetters(FScanner.ReadRawGroup());
    // The pointer shares ownership with the matrix, so cells added through it appear there. After
    // a line break it moves on to the new row.
    TMathNodePtr row = std::static_pointer_cast<TMathNode>(matrix->FChildren.front());
    for (;;) {
        TMathNodePtr cell = NewNode(TMathNodeKind::Row);
        ParseRowItems(*cell);
        row->AddChild(std::move(cell));
        const TMathToken& token = FScanner.Peek();
        if (token.Kind == TMathTokenKind::Ampersand) {
            FScanner.Skip();
        } else if (IsLineBreak(token)) {
            FScanner.Skip();
            row = NewNode(TMathNodeKind::Row);
            matrix->AddChild(row);
        } else {
            // The group after "\\end" is consumed without comparing its name. A closing brace or
            // the end of the input ends the matrix too, and that token stays for the caller.
            if (IsCommand(token, "end")) {
                FScanner.Skip();
                FScanner.ReadRawGroup();
            }
            return matrix;
        }
    }
}

// "\\textcolor" colours one argument, while "\\color" colours the rest of its row: in
// "{\\color{red} a b} c" the closing brace ends it, and c keeps its colour. Without a group for
// the colour name, just the command becomes an error.
IMathNodePtr TMathTreeParser::ParseColor(const QString& name) {
    if (FScanner.Peek().Kind != TMathTokenKind::OpenBrace)
        return ErrorNode(u'\\' + name);
    const QString colorName = FScanner.ReadRawGroup();
    IMathNodePtr body;
    if (name == QLatin1String("textcolor")) {
        body = ParseArgument();
    } else {
        TMathNodePtr row = NewNode(TMathNodeKind::Row);
        ParseRowItems(*row);
        body = std::move(row);
    }
    // The body is already parsed at this point, so it is kept whether or not the colour name is
    // known.
    uint32_t color = 0;
    if (TMarkdownColorNames::TryParse(colorName, color))
        return NewColored(color, std::move(body));
    return NewColorError(name, colorName, std::move(body));
}

// Takes exactly one token as a delimiter. The point that TeX uses for an invisible delimiter, an
// unknown command and the remaining token kinds all give an empty string; "\\{" gets its brace
// from the symbol table, and a bare "{" gives the same text.
QString TMathTreeParser::ReadDelimiter() {
    const TMathToken token = FScanner.Next();
    switch (token.Kind) {
    case TMathTokenKind::Command: {
        TMathSymbolInfo info;
        return TMathSymbolTable::TryFind(token.Text, info) ? info.Text : QString();
    }
    case TMathTokenKind::Character:
        return token.Text == QLatin1String(".") ? QString() : token.Text;
    case TMathTokenKind::OpenBrace:
        return QStringLiteral("{");
    case TMathTokenKind::CloseBrace:
        return QStringLiteral("}");
    default:
        return {};
    }
}

// Starts a new parser with both depths at 0, so calls share no parser state. The result is a row,
// or a matrix if the source has line breaks at its top level.
IMathNodePtr TMathParser::Parse(const QString& source) {
    TMathTreeParser parser(source, 0, 0);
    return parser.Parse();
}

// ---- Symbols ----

const std::vector<TMathSymbolEntry>& TMathSymbolTable::Entries() {
    // Built once, on first use; C++ makes the initialisation of a local static safe across
    // threads, and the reference stays valid for the life of the program.
    static const std::vector<TMathSymbolEntry> entries = BuildSymbolEntries();
    return entries;
}

// Names are given without their backslash and are case-sensitive: "gamma" and "Gamma" are
// different letters. On failure the output is left as it was.
bool TMathSymbolTable::TryFind(const QString& name, TMathSymbolInfo& info) {
    const QHash<QString, TMathSymbolInfo>& dictionary = SymbolDictionary();
    auto found = dictionary.constFind(name);
    if (found == dictionary.constEnd())
        return false;
    info = *found;
    return true;
}

} // namespace Lumora
