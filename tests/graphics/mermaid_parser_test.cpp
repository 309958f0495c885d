/*
 * Checks which texts are read as Mermaid diagrams and what model each gives. The parser tests go
 * through ExpectCases, which has Describe flatten the model from MermaidOf into one line and
 * compares it with a written string. A refused text has no model and comes out as the empty
 * string, so accepted and refused inputs share the same tables. The extension tests start from
 * Markdown instead: processing a document attaches models to its code blocks, and TryGetModel
 * reads them back.
 */
#include "mermaid_test_support.h"

#include "lumora/core/facade/markdown.h"
#include "lumora/core/facade/pipeline.h"
#include "lumora/graphics/mermaid/mermaid_extension.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

// These tables are indexed with the numeric value of an enumerator, so their order has to be that
// of the enums. An enumerator added past the end of a table would make Describe read beyond the
// array.
const char* const ShapeNames[] = {"Rectangle", "Rounded", "Stadium", "Circle", "Diamond"};
const char* const StrokeNames[] = {"Solid", "Dashed", "Thick"};
// "TB" and "TD" are separate values in the model, so the direction is described as it was written.
const char* const DirectionNames[] = {"TB", "TD", "LR", "BT", "RL"};
const char* const LineNames[] = {"Solid", "Dashed"};
const char* const HeadNames[] = {"Arrow", "Open", "Cross"};
const char* const PlacementNames[] = {"LeftOf", "RightOf", "Over"};

// A model in one line: the flowchart "LR | A:Rectangle:Start | 0>1:Solid:head:yes", the sequence diagram
// "[Alice,Bob*] | 0>1:Solid:Arrow:+:Hi | Over:0..1:x" (* marks actors, captions after "=" when they differ
// from the id), the pie "\"Pets\" | Dogs=386". Empty when the text is no diagram.
QString Describe(const QString& text) {
    const IMermaidModelPtr model = MermaidOf(text);
    // A null QString equals "" in a comparison, which is how a refused text matches an empty
    // Expected. Each of the three cases below adds at least one part, so an accepted diagram
    // without content still differs: "[]" for a sequence, two quotes for a pie.
    if (!model)
        return QString();
    QStringList parts;
    switch (model->GetDiagramKind()) {
    case TMermaidDiagramKind::Flowchart:
        parts << DirectionNames[int(model->GetDirection())];
        for (int i = 0; i < model->GetNodeCount(); ++i) {
            const IMermaidNodePtr node = model->GetNode(i);
            parts << node->GetId() + ":" + ShapeNames[int(node->GetShape())] + ":" + node->GetCaption();
        }
        for (int i = 0; i < model->GetEdgeCount(); ++i) {
            const IMermaidEdgePtr edge = model->GetEdge(i);
            // Edges name their ends by position in the node list, so "A --> B" gives
            // "0>1:Solid:head:" with nothing after the last colon when there is no caption. The
            // caption is filled in last, so a "%1" inside it stays plain text.
            parts << QStringLiteral("%1>%2:%3:%4:%5")
                         .arg(edge->GetSourceIndex())
                         .arg(edge->GetTargetIndex())
                         .arg(StrokeNames[int(edge->GetStroke())], edge->GetHasArrowHead() ? "head" : "line",
                              edge->GetCaption());
        }
        break;
    case TMermaidDiagramKind::Sequence: {
        QStringList participants;
        for (int i = 0; i < model->GetParticipantCount(); ++i) {
            const IMermaidParticipantPtr participant = model->GetParticipant(i);
            QString entry = participant->GetId();
            // An explicit caption equal to the id reads the same here as no caption at all.
            if (participant->GetCaption() != participant->GetId())
                entry += "=" + participant->GetCaption();
            participants << entry + (participant->GetIsActor() ? "*" : "");
        }
        parts << "[" + participants.join(',') + "]";
        for (int i = 0; i < model->GetMessageCount(); ++i) {
            const IMermaidMessagePtr message = model->GetMessage(i);
            // Activation is asked first, so a message with both flags would show only "+". The
            // parser is expected to refuse "A->>+-B", so the two should not meet.
            parts << QStringLiteral("%1>%2:%3:%4:%5:%6")
                         .arg(message->GetSourceIndex())
                         .arg(message->GetTargetIndex())
                         .arg(LineNames[int(message->GetLine())], HeadNames[int(message->GetHead())],
                              message->GetActivate()     ? "+"
                              : message->GetDeactivate() ? "-"
                                                         : "",
                              message->GetCaption());
        }
        // Notes are listed after the messages wherever they stood in the text, so these strings do
        // not check how notes and messages interleave.
        for (int i = 0; i < model->GetNoteCount(); ++i) {
            const IMermaidNotePtr note = model->GetNote(i);
            parts << QStringLiteral("%1:%2..%3:%4")
                         .arg(PlacementNames[int(note->GetPlacement())])
                         .arg(note->GetFromIndex())
                         .arg(note->GetToIndex())
                         .arg(note->GetText());
        }
        break;
    }
    case TMermaidDiagramKind::Pie:
        parts << "\"" + model->GetTitle() + "\"";
        // QString::number keeps six significant digits and ignores the locale: 1e3 prints as 1000
        // and 85.5 as 85.5. Expected values with more digits would come out rounded.
        for (int i = 0; i < model->GetSliceCount(); ++i)
            parts << model->GetSlice(i)->GetCaption() + "=" + QString::number(model->GetSlice(i)->GetValue());
        break;
    }
    return parts.join(" | ");
}

struct TCase {
    QString Text;
    QString Expected; // empty: not a diagram
};

// The checks do not stop at a failure, and the rows of a table share one source line, so the text
// is printed to tell which row failed.
void ExpectCases(const std::vector<TCase>& cases) {
    for (const TCase& c : cases)
        EXPECT_EQ(Describe(c.Text), c.Expected) << c.Text.toStdString();
}

// The diagram models of a Markdown text after the document processor ran, in document order.
std::vector<IMermaidModelPtr> DiagramsIn(const QString& markdown) {
    return ModelsIn<IMermaidModelPtr>(markdown, TMermaidExtension::Process, TMermaidExtension::TryGetModel);
}

} // namespace

// Keywords are case-sensitive but directions are not: "graph td" is read while "Graph TD" is
// refused. A missing direction means TB. Blank lines and CRLF endings do not matter, and a pie
// title loses its outer spaces but keeps the inner ones.
TEST(MermaidParserTest, Headers) {
    ExpectCases({
        {"graph LR\nA", "LR | A:Rectangle:A"},
        {"flowchart", "TB"},
        {"graph td", "TD"},
        {"\n  \t\n   graph BT  \r\n\r\n  A\r\n", "BT | A:Rectangle:A"},
        {"flowchart RL", "RL"},
        {"graph TD;", ""},
        {"graph XY", ""},
        {"Graph TD", ""},
        {"classDiagram\nA", ""},
        {"flowchart-v2 TD", ""},
        {"", ""},
        {"  \n\t\n", ""},
        {"sequenceDiagram", "[]"},
        {"sequencediagram", ""},
        {"pie", "\"\""},
        {"pie title", "\"\""},
        {"pie title Pets", "\"Pets\""},
        {"pie title   Big  Pets  ", "\"Big  Pets\""},
        {"pie showData", ""},
        {"pie titled", ""},
    });
}

// A line that cannot be read refuses the whole text; it is not skipped, which is why comments,
// subgraphs and styles give no diagram. A chain makes one edge per arrow: in the first row A, B
// and C become nodes 0, 1 and 2, joined by 0>1 and 1>2. An edge caption has to touch its arrow and
// keeps its spaces.
TEST(MermaidParserTest, FlowchartStatements) {
    ExpectCases({
        {"graph LR\nA[Start] --> B{OK?} -->|yes| C((End))",
         "LR | A:Rectangle:Start | B:Diamond:OK? | C:Circle:End | 0>1:Solid:head: | 1>2:Solid:head:yes"},
        // The arrows, each tried before its prefixes.
        {"graph\nA -.-> B\nA -.- B\nA ==> B\nA === B\nA --> B\nA --- B",
         "TB | A:Rectangle:A | B:Rectangle:B | 0>1:Dashed:head: | 0>1:Dashed:line: | 0>1:Thick:head: | "
         "0>1:Thick:line: | 0>1:Solid:head: | 0>1:Solid:line:"},
        {"graph\nA-->B", "TB | A:Rectangle:A | B:Rectangle:B | 0>1:Solid:head:"},
        {"graph\nA ---> B", ""},
        {"graph\nA ==>|x| B", "TB | A:Rectangle:A | B:Rectangle:B | 0>1:Thick:head:x"},
        {"graph\nA -->|| B", "TB | A:Rectangle:A | B:Rectangle:B | 0>1:Solid:head:"},
        {"graph\nA -->| two words |B", "TB | A:Rectangle:A | B:Rectangle:B | 0>1:Solid:head: two words "},
        {"graph\nA --> |yes| B", ""},
        {"graph\nA -->|yes B", ""},
        {"graph\nA --> B --> C",
         "TB | A:Rectangle:A | B:Rectangle:B | C:Rectangle:C | 0>1:Solid:head: | 1>2:Solid:head:"},
        {"graph\nA --> A", "TB | A:Rectangle:A | 0>0:Solid:head:"},
        {"graph\nA -->", ""},
        {"graph\nA --> B;", ""},
        {"graph\nA & B --> C", ""},
        {"graph\nA -- text --> B", ""},
        {"graph\n%% a comment", ""},
        {"graph\nsubgraph one", ""},
        {"graph\nclassDef red fill:#f00", ""},
        {"graph\nstyle A fill:#f00", ""},
        {"graph\nA[x] B", ""},
        {"graph\n  \t  \nA", "TB | A:Rectangle:A"},
    });
}

// Ids are case-sensitive and cannot start with a digit. Quotes do not protect a closing bracket:
// in the "Say [hi]" row the caption ends at the first "]" and the rest makes the line invalid. An
// empty caption, quoted or not, falls back to the id, and a lone quote is kept as text.
TEST(MermaidParserTest, NodeReferences) {
    ExpectCases({
        {"graph\nA(x)\nB([x])\nC((x))\nD{x}\nE[x]",
         "TB | A:Rounded:x | B:Stadium:x | C:Circle:x | D:Diamond:x | E:Rectangle:x"},
        {"graph\n_a1 --> b_2", "TB | _a1:Rectangle:_a1 | b_2:Rectangle:b_2 | 0>1:Solid:head:"},
        {"graph\n1 --> 2", ""},
        {"graph\nA-b", ""},
        {"graph\nA[open", ""},
        {"graph\nA((x)", ""},
        {"graph\nA([x)", ""},
        // The first closing text ends the caption.
        {"graph\nA[a]b]", ""},
        {"graph\nA(a(b)", "TB | A:Rounded:a(b"},
        // Caption quotes: both go when there are two of them.
        {"graph\nA[\"Say [hi]\"]", ""},
        {"graph\nA[\"Say hi\"]", "TB | A:Rectangle:Say hi"},
        {"graph\nA[\"]", "TB | A:Rectangle:\""},
        {"graph\nA[\"\"]", "TB | A:Rectangle:A"},
        {"graph\nA[]", "TB | A:Rectangle:A"},
        // Explicit references replace caption and shape in place; bare ones keep them.
        {"graph\nA[One]\nB\nA{Two}\nA", "TB | A:Diamond:Two | B:Rectangle:B"},
        {"graph\nA{D}\nB --> A", "TB | A:Diamond:D | B:Rectangle:B | 1>0:Solid:head:"},
        {"graph\na --> A", "TB | a:Rectangle:a | A:Rectangle:A | 0>1:Solid:head:"},
    });
}

TEST(MermaidParserTest, AFlowchartHoldsAtMost500Nodes) {
    QString text = "graph\n";
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("n%1\n").arg(i);
    // Known ids, explicit or bare, are no new nodes.
    text += "n0[again] --> n499\n";
    // The text holds exactly 500 distinct ids, n0 to n499, and ends with a newline, so whatever
    // the last two checks append is a statement of its own. They add the 501st node once as a bare
    // reference and once as an arrow's target; both refuse the whole diagram instead of cutting it
    // short.
    const IMermaidModelPtr model = MermaidOf(text);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetNodeCount(), 500);
    EXPECT_EQ(model->GetNode(0)->GetCaption(), "again");
    EXPECT_FALSE(MermaidOf(text + "n500"));
    EXPECT_FALSE(MermaidOf(text + "n0 --> n500"));
}

// Participants are numbered by first mention, so "B-->>-A" lists B before A. Spaces may surround
// the arrow, but "+" or "-" must follow it directly. The colon may be missing, which leaves the
// caption empty; text without a colon is refused.
TEST(MermaidParserTest, SequenceLines) {
    ExpectCases({
        {"sequenceDiagram\nAlice->>+Bob: Hi", "[Alice,Bob] | 0>1:Solid:Arrow:+:Hi"},
        // The arrows, each tried before its prefixes.
        {"sequenceDiagram\nA-->>B\nA-->B\nA--xB\nA->>B\nA->B\nA-xB",
         "[A,B] | 0>1:Dashed:Arrow:: | 0>1:Dashed:Open:: | 0>1:Dashed:Cross:: | 0>1:Solid:Arrow:: | 0>1:Solid:Open:: "
         "| 0>1:Solid:Cross::"},
        {"sequenceDiagram\nB-->>-A: done", "[B,A] | 0>1:Dashed:Arrow:-:done"},
        {"sequenceDiagram\n  A ->> B :  spaced text  ", "[A,B] | 0>1:Solid:Arrow::spaced text"},
        {"sequenceDiagram\nA->>B:", "[A,B] | 0>1:Solid:Arrow::"},
        {"sequenceDiagram\nA->>A: self", "[A] | 0>0:Solid:Arrow::self"},
        {"sequenceDiagram\nA->>+-B", ""},
        {"sequenceDiagram\nAlice->> +Bob: Hi", ""},
        {"sequenceDiagram\nA->>B text", ""},
        {"sequenceDiagram\nA=>B", ""},
        {"sequenceDiagram\n1->>B", ""},
        {"sequenceDiagram\nA->>", ""},
        {"sequenceDiagram\nautonumber", ""},
        {"sequenceDiagram\nloop every minute", ""},
        {"sequenceDiagram\nA->>B: x\nend", ""},
    });
}

// Unlike flowchart nodes, participants are not changed by a later declaration. A note over several
// names keeps only the first and the last: "A, B, C" gives the range 0..1 over [A,C], and B is not
// registered. Names may hold spaces, the first colon ends them, and a note without a colon is
// refused. Only the first "as" separates id from caption.
TEST(MermaidParserTest, ParticipantsAndNotes) {
    ExpectCases({
        {"sequenceDiagram\nparticipant A as Alice\nactor U\nA->>U: Hi", "[A=Alice,U*] | 0>1:Solid:Arrow::Hi"},
        {"sequenceDiagram\nparticipant   A   as   Big Al  ", "[A=Big Al]"},
        {"sequenceDiagram\nactor Ann as Ann as B", "[Ann=Ann as B*]"},
        // A participant keeps its first caption and kind, declared or mentioned.
        {"sequenceDiagram\nA->>B: x\nparticipant A as Alice\nactor B", "[A,B] | 0>1:Solid:Arrow::x"},
        {"sequenceDiagram\nparticipant A as Alice\nparticipant A as Other", "[A=Alice]"},
        {"sequenceDiagram\nparticipant A B", ""},
        {"sequenceDiagram\nparticipant  as X", ""},
        {"sequenceDiagram\nparticipant", ""},
        {"sequenceDiagram\nParticipant A", ""},
        {"sequenceDiagram\nNote over A, B, C: x", "[A,C] | Over:0..1:x"},
        {"sequenceDiagram\nNote left of Alice Bob: x", "[Alice Bob] | LeftOf:0..0:x"},
        {"sequenceDiagram\nNote right of A: a: b", "[A] | RightOf:0..0:a: b"},
        {"sequenceDiagram\nNote over B,A:", "[B,A] | Over:0..1:"},
        {"sequenceDiagram\nNote over A", ""},
        {"sequenceDiagram\nNote above A: x", ""},
        {"sequenceDiagram\nNote over , : x", ""},
        {"sequenceDiagram\nNote over A, : x", ""},
        {"sequenceDiagram\nnote over A: x", ""},
    });
}

TEST(MermaidParserTest, PieSlices) {
    // The number has to fill the rest of the line. A sign, a bare leading or trailing point and an
    // exponent are fine; hexadecimal, nan, inf and a value overflowing to infinity are not. The
    // rows are kept in a variable because they run twice.
    const std::vector<TCase> cases{
        {"pie title Pets\n\"Dogs\" : 386\n\"Cats\" : 85.5", "\"Pets\" | Dogs=386 | Cats=85.5"},
        {"pie\n\"a\":-3\n\"b\" \t: 0\n\"c\" : +2\n\"d\" : .5\n\"e\" : 1e3\n\"\" : 7.",
         "\"\" | a=-3 | b=0 | c=2 | d=0.5 | e=1000 | =7"},
        {"pie\n\"Dogs\" : 85,5", ""},
        {"pie\n\"Dogs\" 386", ""},
        {"pie\n\"Dogs\" : ", ""},
        {"pie\n\"Dogs : 3", ""},
        {"pie\nDogs : 3", ""},
        {"pie\n\"Dogs\" : 3 apples", ""},
        {"pie\n\"a\" : 1e999", ""},
        {"pie\n\"a\" : nan", ""},
        {"pie\n\"a\" : inf", ""},
        {"pie\n\"a\" : 0x10", ""},
        {"pie\n\"a\" : 1e", ""},
        {"pie\n\"a\" : .", ""},
        {"pie\n\"a\" : 1 000", ""},
        {"pie\ntitle Pets", ""},
    };
    ExpectCases(cases);
    // Values are read with "." whatever the locale.
    const QLocale saved;
    // In German the comma is the decimal separator, so a locale-aware reader would take "85,5" and
    // misread "85.5".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ExpectCases(cases);
    // The default locale belongs to the whole process and would leak into later tests. A failed
    // row does not leave the test, so this line is still reached.
    QLocale::setDefault(saved);
}

TEST(MermaidParserTest, IndexedGettersCheckTheirIndex) {
    const IMermaidModelPtr model = MermaidOf("graph\nA --> B");
    ASSERT_TRUE(model);
    // The two nodes have the indexes 0 and 1, so 2 is the first one past the end. A flowchart has
    // no participants or slices, so even 0 is out of range for those.
    EXPECT_THROW(model->GetNode(2), std::out_of_range);
    EXPECT_THROW(model->GetEdge(-1), std::out_of_range);
    EXPECT_THROW(model->GetParticipant(0), std::out_of_range);
    EXPECT_THROW(model->GetSlice(0), std::out_of_range);
    // Starts out non-null so that the last check shows a failed TryBuild clearing its output.
    IMermaidModelPtr none = model;
    EXPECT_FALSE(TMermaidParser::TryBuild("graph\nA;", none));
    EXPECT_FALSE(none);
}

// The first word of the info string decides, whatever its case; words after it are ignored, while
// "mermaidjs" is another word. The content must parse as well. An unclosed fence does not affect a
// closed one before it, as the last row shows.
TEST(MermaidExtensionTest, WhichBlocksBecomeDiagrams) {
    // Ends with a newline so that a closing fence appended to it starts its own line. The quoted
    // row edits a copy, since replace changes the string in place.
    const QString body = "graph LR\nA --> B\n";
    const struct {
        QString Markdown;
        size_t Diagrams;
    } cases[] = {
        {"```Mermaid\n" + body + "```\n", 1},
        {"```MERMAID extra words\n" + body + "```\n\nafter", 1},
        {"~~~mermaid\n" + body + "~~~", 1},
        {"```mermaidjs\n" + body + "```\n", 0},
        {"```\n" + body + "```\n", 0},
        {"    " + body, 0},
        {"```mermaid\nclassDiagram\n```\n", 0},
        // Inside containers too.
        {"> ```mermaid\n> " + QString(body).replace("\n", "\n> ") + "```\n", 1},
        {"- item\n\n  ```mermaid\n  graph\n  A\n  ```\n- ```mermaid\n  pie\n  ```\n", 2},
        // A fence still open at the end of the document is a diagram being typed: it stays code until closed.
        {"```mermaid\n" + body, 0},
        {"```mermaid\ngraph LR\nA --> B", 0},
        {"```mermaid\n" + body + "\n\n", 0},
        {"- ```mermaid\n  graph LR\n  A --> B\n", 0},
        {"```mermaid\r\ngraph LR\r\nA --> B\r\n", 0},
        {"```mermaid\n" + body + "```", 1},
        {"```mermaid\r\ngraph LR\r\nA --> B\r\n```\r\n", 1},
        {"```mermaid\n" + body + "```\n```mermaid\n" + body, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiagramsIn(c.Markdown).size(), c.Diagrams) << c.Markdown.toStdString();
}

TEST(MermaidExtensionTest, ModelsAndMermaidBlocks) {
    // The children are, in order, a mermaid block that is no diagram, a valid pie and a block in
    // another language.
    const IMarkdownDocumentPtr document = TMarkdown::Parse(
        "```mermaid\nnot a diagram\n```\n\n```mermaid\npie\n```\n\n```js\nx\n```\n", TMarkdownDialect::Gfm);
    // Named by its info string, parsed or not.
    EXPECT_TRUE(TMermaidExtension::IsMermaidCodeBlock(document->GetChild(0)));
    EXPECT_FALSE(TMermaidExtension::IsMermaidCodeBlock(document->GetChild(2)));
    EXPECT_FALSE(TMermaidExtension::IsMermaidCodeBlock(nullptr));
    IMermaidModelPtr model;
    // Parsing alone attaches no model. This has to be checked before the processor runs, because
    // afterwards the same block carries one.
    EXPECT_FALSE(TMermaidExtension::TryGetModel(document->GetChild(1), model));
    TMermaidExtension::CreateDocumentProcessor()->Process(document);
    EXPECT_FALSE(TMermaidExtension::TryGetModel(document->GetChild(0), model));
    ASSERT_TRUE(TMermaidExtension::TryGetModel(document->GetChild(1), model));
    EXPECT_EQ(model->GetDiagramKind(), TMermaidDiagramKind::Pie);
    // Null nodes and a null document are accepted: the lookups answer false and Process does
    // nothing.
    EXPECT_FALSE(TMermaidExtension::TryGetModel(nullptr, model));
    EXPECT_FALSE(TMermaidExtension::TryParse(nullptr, model));
    TMermaidExtension::Process(nullptr);
    // Something else under the key is no model.
    document->GetChild(1)->SetExtensionData(MermaidModelDataKey(), std::make_shared<TMermaidSlice>("a", 1));
    EXPECT_FALSE(TMermaidExtension::TryGetModel(document->GetChild(1), model));
}

TEST(MermaidExtensionTest, APipelineCanCarryDiagrams) {
    auto builder = TMarkdownPipeline::Create();
    const IMarkdownPipelinePtr pipeline = builder->UseGfm().Use(std::make_shared<TMermaidExtension>()).Build();
    // No separate processing step here: the extension given to Use has to run as part of Parse.
    const IMarkdownDocumentPtr document = pipeline->Parse("```mermaid\ngraph\nA\n```\n");
    IMermaidModelPtr model;
    EXPECT_TRUE(TMermaidExtension::TryGetModel(document->GetChild(0), model));
}
