/*
 * Turns the text of a diagram block into a model, or returns false if a single line cannot be
 * read. TryBuild cuts the text into trimmed, non-empty lines, takes the kind from the first and
 * gives the others to the matching Build method, which passes them one by one to a statement
 * function. Those functions write into the model as they go, so a line that fails halfway can
 * leave entries behind; for that reason TryBuild hands the model out only after complete success.
 * Lines and cursors are views into the literal, which has to stay alive and unchanged until
 * TryBuild returns.
 */
#include "lumora/graphics/mermaid/mermaid_parser.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/graphics/chart/chart_parser.h"

#include <cstddef>
#include <iterator>

namespace Lumora {

namespace {

// Only ASCII letters and the underscore count, so a name cannot start with an accented letter.
bool IsIdentifierStart(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

// Digits may follow but not lead: A1 is an identifier, 1A is not.
bool IsIdentifierPart(QChar c) {
    return IsIdentifierStart(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

// A position in one statement.
struct TCursor {
    // Not owned; the text behind the view must outlive the cursor.
    QStringView Text;
    // Runs from 0 to Text.size(); a position past the end would break the precondition of sliced
    // in TryTake.
    qsizetype Pos = 0;

    bool AtEnd() const { return Pos >= Text.size(); }
    // The null character at the end equals none of the characters callers look for, so they need
    // not test AtEnd first.
    QChar Peek() const { return AtEnd() ? QChar() : Text[Pos]; }
    void SkipBlanks() {
        while (!AtEnd() && IsSpaceOrTab(Text[Pos]))
            ++Pos;
    }
    // Moves only on a full match, so after a failure the next alternative can be tried from the
    // same place.
    bool TryTake(QStringView literal) {
        if (!Text.sliced(Pos).startsWith(literal))
            return false;
        Pos += literal.size();
        return true;
    }
    bool TryTake(QChar c) {
        if (AtEnd() || Text[Pos] != c)
            return false;
        ++Pos;
        return true;
    }
    // Takes the longest run of identifier characters. On failure both id and position stay as they
    // were.
    bool TryIdentifier(QString& id) {
        if (AtEnd() || !IsIdentifierStart(Text[Pos]))
            return false;
        const qsizetype start = Pos;
        while (!AtEnd() && IsIdentifierPart(Text[Pos]))
            ++Pos;
        id = Text.sliced(start, Pos - start).toString();
        return true;
    }
    // The clamp yields an empty view when nothing is left.
    QStringView Rest() const { return Text.sliced(std::min(Pos, Text.size())); }
};

// Both strings must be null-terminated, because QStringView finds their length from the pointer.
struct TShapeSyntax {
    const char16_t* Opening;
    const char16_t* Closing;
    TMermaidNodeShape Shape;
};

// The two-character openings come before "(".
constexpr TShapeSyntax ShapeSyntaxes[] = {
    {u"([", u"])", TMermaidNodeShape::Stadium}, {u"((", u"))", TMermaidNodeShape::Circle},
    {u"(", u")", TMermaidNodeShape::Rounded},   {u"[", u"]", TMermaidNodeShape::Rectangle},
    {u"{", u"}", TMermaidNodeShape::Diamond},
};

struct TFlowArrow {
    const char16_t* Text;
    TMermaidEdgeStroke Stroke;
    bool HasArrowHead;
};

// Tried in this order: longer arrows before their prefixes.
constexpr TFlowArrow FlowArrows[] = {
    {u"-.->", TMermaidEdgeStroke::Dashed, true}, {u"-.-", TMermaidEdgeStroke::Dashed, false},
    {u"==>", TMermaidEdgeStroke::Thick, true},   {u"===", TMermaidEdgeStroke::Thick, false},
    {u"-->", TMermaidEdgeStroke::Solid, true},   {u"---", TMermaidEdgeStroke::Solid, false},
};

struct TMessageArrow {
    const char16_t* Text;
    TMermaidMessageLine Line;
    TMermaidMessageHead Head;
};

// Order matters here too: were "->" tried before "->>", it would match the longer arrow and leave
// a ">" where the target is expected.
constexpr TMessageArrow MessageArrows[] = {
    {u"-->>", TMermaidMessageLine::Dashed, TMermaidMessageHead::Arrow},
    {u"-->", TMermaidMessageLine::Dashed, TMermaidMessageHead::Open},
    {u"--x", TMermaidMessageLine::Dashed, TMermaidMessageHead::Cross},
    {u"->>", TMermaidMessageLine::Solid, TMermaidMessageHead::Arrow},
    {u"->", TMermaidMessageLine::Solid, TMermaidMessageHead::Open},
    {u"-x", TMermaidMessageLine::Solid, TMermaidMessageHead::Cross},
};

// The first arrow of the table, in its order, that the cursor stands on, taken; null when none is.
template <typename TArrow, size_t Count> const TArrow* TryTakeArrow(TCursor& cursor, const TArrow (&arrows)[Count]) {
    // The result points into the table itself, not to a copy, so it remains valid after the call.
    for (const TArrow& arrow : arrows)
        if (cursor.TryTake(QStringView(arrow.Text)))
            return &arrow;
    return nullptr;
}

struct TNotePrefix {
    const char16_t* Text;
    TMermaidNotePlacement Placement;
};

// The blank at the end belongs to the prefix and the case has to match, so "overA" and "Over A"
// are both refused.
constexpr TNotePrefix NotePrefixes[] = {
    {u"left of ", TMermaidNotePlacement::LeftOf},
    {u"right of ", TMermaidNotePlacement::RightOf},
    {u"over ", TMermaidNotePlacement::Over},
};

// An identifier with an optional shape written directly after it; ensured in the model.
bool TryNodeReference(TMermaidModel& model, TCursor& cursor, int& index) {
    QString id;
    if (!cursor.TryIdentifier(id))
        return false;
    for (const TShapeSyntax& syntax : ShapeSyntaxes) {
        // The bracket must touch the identifier: in "A [x]" the node A is taken without a shape
        // and the "[" then fails as an arrow.
        if (!cursor.TryTake(QStringView(syntax.Opening)))
            continue;
        const qsizetype closing = cursor.Text.indexOf(QStringView(syntax.Closing), cursor.Pos);
        // Once an opening has matched, a missing closing rejects the statement; no other shape is
        // tried.
        if (closing < 0)
            return false;
        QStringView caption = cursor.Text.sliced(cursor.Pos, closing - cursor.Pos);
        cursor.Pos = closing + QStringView(syntax.Closing).size();
        // The size test keeps a lone quote, which both starts and ends with one, from being sliced
        // to length -1. A["Hi"] gets the caption Hi.
        if (caption.size() > 1 && caption.startsWith(u'"') && caption.endsWith(u'"'))
            caption = caption.sliced(1, caption.size() - 2);
        // Passing true lets a later shape replace an earlier one, so A --> B followed by B[End]
        // captions B as End.
        return model.TryEnsureNode(id, syntax.Shape, caption.isEmpty() ? id : caption.toString(), true, index);
    }
    // A bare mention creates the node if need be but does not touch a known one: after A[Start], a
    // line A --> C keeps the caption Start.
    return model.TryEnsureNode(id, TMermaidNodeShape::Rectangle, id, false, index);
}

// A node reference followed by links: A --> B -->|label| C makes two edges.
bool TryFlowStatement(TMermaidModel& model, QStringView line) {
    TCursor cursor{line};
    cursor.SkipBlanks();
    if (cursor.AtEnd())
        return true;
    int previous = 0;
    if (!TryNodeReference(model, cursor, previous))
        return false;
    // After a node only the end of the line or another arrow may follow.
    for (;;) {
        cursor.SkipBlanks();
        if (cursor.AtEnd())
            return true;
        const TFlowArrow* arrow = TryTakeArrow(cursor, FlowArrows);
        if (!arrow)
            return false;
        QString label;
        // A label has to follow the arrow directly, as blanks are skipped only after it.
        if (cursor.Peek() == u'|') {
            // Without its closing bar the "|" stays and the node reference below fails on it.
            const qsizetype closing = cursor.Text.indexOf(u'|', cursor.Pos + 1);
            if (closing >= 0) {
                // Blanks inside the bars are kept. With bars at 5 and 9, this takes the 9 - 5 - 1
                // = 3 characters from 6 on.
                label = cursor.Text.sliced(cursor.Pos + 1, closing - cursor.Pos - 1).toString();
                cursor.Pos = closing + 1;
            }
        }
        cursor.SkipBlanks();
        int next = 0;
        if (!TryNodeReference(model, cursor, next))
            return false;
        model.AddEdge(previous, next, label, arrow->Stroke, arrow->HasArrowHead);
        // The target becomes the source of the next link, which is how a chain yields one edge per
        // arrow.
        previous = next;
    }
}

bool TryDeclaration(TMermaidModel& model, QStringView declaration, bool isActor) {
    declaration = TrimmedText(declaration);
    QStringView id = declaration;
    QStringView caption = declaration;
    // The first " as " splits: "API as Web as Service" has the id API and the caption "Web as
    // Service". Without one, the id is its own caption.
    const qsizetype as = declaration.indexOf(u" as ");
    if (as >= 0) {
        id = TrimmedText(declaration.first(as));
        caption = TrimmedText(declaration.sliced(as + 4));
    }
    // This also turns away an unfinished "A as": trimming has removed the blank after it, so the
    // whole text counts as the id and contains a space.
    if (id.isEmpty() || id.contains(u' '))
        return false;
    model.EnsureParticipant(id.toString(), caption.toString(), isActor);
    return true;
}

bool TryNote(TMermaidModel& model, QStringView note) {
    note = TrimmedText(note);
    for (const TNotePrefix& prefix : NotePrefixes) {
        if (!note.startsWith(QStringView(prefix.Text)))
            continue;
        const QStringView remainder = note.sliced(QStringView(prefix.Text).size());
        // The first colon ends the names, so the note text itself may contain colons.
        const qsizetype colon = remainder.indexOf(u':');
        if (colon < 0)
            return false;
        const QStringView names = remainder.first(colon);
        // The first and the last of the comma-separated names; those between are ignored.
        const qsizetype comma = names.indexOf(u',');
        const QStringView first = TrimmedText(comma < 0 ? names : names.first(comma));
        // Without a comma lastIndexOf gives -1 and the slice starts at 0, so the single name is
        // both first and last. For "A,B,C" the result is C.
        const QStringView last = TrimmedText(names.sliced(names.lastIndexOf(u',') + 1));
        if (first.isEmpty() || last.isEmpty())
            return false;
        // A note may be the first to mention a participant, which then takes the next position in
        // the diagram.
        const int from = model.EnsureParticipant(first.toString(), first.toString(), false);
        const int to = model.EnsureParticipant(last.toString(), last.toString(), false);
        model.AddNote(prefix.Placement, TrimmedText(remainder.sliced(colon + 1)).toString(), from, to);
        return true;
    }
    return false;
}

bool TryMessage(TMermaidModel& model, QStringView line) {
    TCursor cursor{line};
    cursor.SkipBlanks();
    QString source;
    if (!cursor.TryIdentifier(source))
        return false;
    cursor.SkipBlanks();
    const TMessageArrow* arrow = TryTakeArrow(cursor, MessageArrows);
    if (!arrow)
        return false;
    // At most one of the two, and only directly after the arrow.
    const bool activate = cursor.TryTake(u'+');
    // After a "+" the "-" is not tried, so "+-" leaves the "-" standing where the target should be
    // and the line fails.
    const bool deactivate = !activate && cursor.TryTake(u'-');
    cursor.SkipBlanks();
    QString target;
    if (!cursor.TryIdentifier(target))
        return false;
    cursor.SkipBlanks();
    QString text;
    if (!cursor.AtEnd()) {
        // Behind the target only a colon with the text is accepted; without either, the message
        // has an empty caption.
        if (!cursor.TryTake(u':'))
            return false;
        text = TrimmedText(cursor.Rest()).toString();
    }
    // Done only after the whole line has been read, so a faulty message adds no participant. The
    // source goes first: in an empty model "Bob->>Alice" puts Bob at 0 and Alice at 1.
    const int from = model.EnsureParticipant(source, source, false);
    const int to = model.EnsureParticipant(target, target, false);
    model.AddMessage(from, to, text, arrow->Line, arrow->Head, activate, deactivate);
    return true;
}

bool TrySlice(TMermaidModel& model, QStringView line) {
    if (!line.startsWith(u'"'))
        return false;
    // The search starts at 1 to step over the opening quote.
    const qsizetype closing = line.indexOf(u'"', 1);
    if (closing < 0)
        return false;
    // Starts the cursor right behind the closing quote.
    TCursor cursor{line, closing + 1};
    cursor.SkipBlanks();
    if (!cursor.TryTake(u':'))
        return false;
    double value = 0;
    if (!TryParseDecimal(TrimmedText(cursor.Rest()), value))
        return false;
    // In "Cats" : 40 the closing quote is at 5, so 5 - 1 = 4 characters are taken from 1 on. An
    // empty caption is accepted.
    model.AddSlice(line.sliced(1, closing - 1).toString(), value);
    return true;
}

} // namespace

bool TMermaidParser::TryBuild(const QString& literal, IMermaidModelPtr& model) {
    // Cleared first, so a caller never finds an earlier model after a failure.
    model.reset();
    std::vector<QStringView> lines;
    for (QStringView line : QStringView(literal).split(u'\n')) {
        // Splitting at line feeds leaves the carriage return of a CRLF ending on the line; it goes
        // before the trimming.
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = TrimmedText(line);
        if (!line.isEmpty())
            lines.push_back(line);
    }
    if (lines.empty())
        return false;
    const QStringView header = lines.front();
    // Copies views, not text.
    const std::vector<QStringView> body(std::next(lines.begin()), lines.end());
    // Only a space ends the keyword. "pie title Pets" splits into "pie" and "title Pets".
    const qsizetype space = header.indexOf(u' ');
    const QStringView keyword = space < 0 ? header : header.first(space);
    const QString rest = space < 0 ? QString() : TrimmedText(header.sliced(space + 1)).toString();

    const auto built = std::make_shared<TMermaidModel>();
    // Stays false for a keyword none of the branches knows; the comparison is case-sensitive.
    bool ok = false;
    if (keyword == u"flowchart" || keyword == u"graph")
        ok = BuildFlowchart(*built, rest, body);
    else if (keyword == u"sequenceDiagram")
        ok = BuildSequence(*built, body);
    else if (keyword == u"pie")
        ok = BuildPie(*built, rest, body);
    if (ok)
        model = built;
    return ok;
}

bool TMermaidParser::BuildFlowchart(TMermaidModel& model, const QString& rest, const std::vector<QStringView>& body) {
    model.FDiagramKind = TMermaidDiagramKind::Flowchart;
    static const struct {
        const char16_t* Name;
        TMermaidDirection Direction;
    } directions[] = {{u"TB", TMermaidDirection::TB},
                      {u"TD", TMermaidDirection::TD},
                      {u"LR", TMermaidDirection::LR},
                      {u"BT", TMermaidDirection::BT},
                      {u"RL", TMermaidDirection::RL}};
    if (!rest.isEmpty()) {
        // Unlike the keyword, the direction may be written in either case: "graph lr" works.
        const QString upper = rest.toUpper();
        bool known = false;
        for (const auto& direction : directions)
            if (upper == QStringView(direction.Name)) {
                model.FDirection = direction.Direction;
                known = true;
            }
        if (!known)
            return false;
    }
    // A line that needs a node beyond MermaidMaxNodes fails like a malformed one, so such a
    // flowchart is rejected as a whole instead of being cut short.
    for (const QStringView line : body)
        if (!TryFlowStatement(model, line))
            return false;
    return true;
}

bool TMermaidParser::BuildSequence(TMermaidModel& model, const std::vector<QStringView>& body) {
    model.FDiagramKind = TMermaidDiagramKind::Sequence;
    for (const QStringView line : body) {
        bool ok;
        // The blank is part of each prefix, so "actor->>B" is read as a message from a participant
        // called actor. The slices of 12, 6 and 5 are the prefix lengths, blank included.
        if (line.startsWith(u"participant "))
            ok = TryDeclaration(model, line.sliced(12), false);
        else if (line.startsWith(u"actor "))
            ok = TryDeclaration(model, line.sliced(6), true);
        else if (line.startsWith(u"Note "))
            ok = TryNote(model, line.sliced(5));
        else
            ok = TryMessage(model, line);
        if (!ok)
            return false;
    }
    return true;
}

bool TMermaidParser::BuildPie(TMermaidModel& model, const QString& rest, const std::vector<QStringView>& body) {
    model.FDiagramKind = TMermaidDiagramKind::Pie;
    // A bare "title" is accepted and leaves the title empty; any other text after the keyword
    // rejects the pie.
    if (rest.startsWith(u"title "))
        model.FTitle = TrimmedText(QStringView(rest).sliced(6)).toString();
    else if (!rest.isEmpty() && rest != u"title")
        return false;
    // A pie without slice lines is accepted with no slices, so drawing code has to cope with a
    // count of 0.
    for (const QStringView line : body)
        if (!TrySlice(model, line))
            return false;
    return true;
}

} // namespace Lumora
