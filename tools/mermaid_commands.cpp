// Commands over the diagram extension: mermaid.
#include "tools/core/tool_support.h"

#include "lumora/core/base/format.h"
#include "lumora/graphics/chart/chart_extension.h"
#include "lumora/graphics/chart/chart_model.h"
#include "lumora/graphics/mermaid/mermaid_extension.h"
#include "lumora/layout/display/display_list_dump.h"

using namespace Lumora;
using namespace LumoraTool;

namespace {

// The name of an enumeration value, or its ordinal in parentheses when it lies outside the names.
template <class T, size_t N> QString EnumName(T value, const char* const (&names)[N]) {
    // The value is used as an index, so each table must list its names in the order the
    // enumeration declares them. With three names, 1 gives the second name and 7 gives "(7)", so a
    // value added without a name still prints instead of reading past the table.
    const auto ordinal = static_cast<size_t>(value);
    return ordinal < N ? QString::fromLatin1(names[ordinal])
                       : Lumora::FormatText(QStringLiteral("(%d)"), {int64_t(ordinal)});
}

QString KindName(TMermaidDiagramKind kind) {
    static const char* const names[] = {"Flowchart", "Sequence", "Pie"};
    return EnumName(kind, names);
}

// TB and TD are separate values and print as such, so the output shows which one the model holds.
QString DirectionName(TMermaidDirection direction) {
    static const char* const names[] = {"TB", "TD", "LR", "BT", "RL"};
    return EnumName(direction, names);
}

QString ShapeName(TMermaidNodeShape shape) {
    static const char* const names[] = {"Rectangle", "Rounded", "Stadium", "Circle", "Diamond"};
    return EnumName(shape, names);
}

QString StrokeName(TMermaidEdgeStroke stroke) {
    static const char* const names[] = {"Solid", "Dashed", "Thick"};
    return EnumName(stroke, names);
}

QString LineName(TMermaidMessageLine line) {
    static const char* const names[] = {"Solid", "Dashed"};
    return EnumName(line, names);
}

QString HeadName(TMermaidMessageHead head) {
    static const char* const names[] = {"Arrow", "Open", "Cross"};
    return EnumName(head, names);
}

QString PlacementName(TMermaidNotePlacement placement) {
    static const char* const names[] = {"LeftOf", "RightOf", "Over"};
    return EnumName(placement, names);
}

// Nodes are printed with their index because the edges below name their ends by index alone: "edge
// 0 -> 2" joins the first and the third node listed.
void PrintGraph(const IMermaidModel& model) {
    Out() << "  direction " << DirectionName(model.GetDirection()) << '\n';
    for (int i = 0; i < model.GetNodeCount(); ++i) {
        const IMermaidNodePtr node = model.GetNode(i);
        Out() << "  node " << i << ' ' << node->GetId() << ' ' << ShapeName(node->GetShape()) << ' '
              << LayoutQuotedText(node->GetCaption()) << '\n';
    }
    for (int i = 0; i < model.GetEdgeCount(); ++i) {
        const IMermaidEdgePtr edge = model.GetEdge(i);
        // The arrow head is independent of the stroke, so a thick edge without a head prints as
        // "Thick line".
        Out() << "  edge " << edge->GetSourceIndex() << " -> " << edge->GetTargetIndex() << ' '
              << StrokeName(edge->GetStroke()) << (edge->GetHasArrowHead() ? " arrow " : " line ")
              << LayoutQuotedText(edge->GetCaption()) << '\n';
    }
}

// Prints participants, then messages, then notes, each group in model order. The output therefore
// does not show where a note stood between the messages.
void PrintSequence(const IMermaidModel& model) {
    for (int i = 0; i < model.GetParticipantCount(); ++i) {
        const IMermaidParticipantPtr participant = model.GetParticipant(i);
        // The index printed here is what messages and notes refer to; actors and participants
        // share one numbering.
        Out() << "  " << (participant->GetIsActor() ? "actor " : "participant ") << i << ' ' << participant->GetId()
              << ' ' << LayoutQuotedText(participant->GetCaption()) << '\n';
    }
    for (int i = 0; i < model.GetMessageCount(); ++i) {
        const IMermaidMessagePtr message = model.GetMessage(i);
        // The marks for activating and deactivating are added only when set, and a message may
        // carry both: the line and head names are then followed by " + -" before the caption.
        Out() << "  message " << message->GetSourceIndex() << " -> " << message->GetTargetIndex() << ' '
              << LineName(message->GetLine()) << ' ' << HeadName(message->GetHead())
              << (message->GetActivate() ? " +" : "") << (message->GetDeactivate() ? " -" : "") << ' '
              << LayoutQuotedText(message->GetCaption()) << '\n';
    }
    for (int i = 0; i < model.GetNoteCount(); ++i) {
        // The span is printed as first and last participant index, so a note over participants 0
        // to 2 reads "Over 0..2".
        const IMermaidNotePtr note = model.GetNote(i);
        Out() << "  note " << PlacementName(note->GetPlacement()) << ' ' << note->GetFromIndex() << ".."
              << note->GetToIndex() << ' ' << LayoutQuotedText(note->GetText()) << '\n';
    }
}

// Slices carry no index, as nothing else in the output refers to them. The value goes through the
// number formatting of the charts.
void PrintPie(const IMermaidModel& model) {
    for (int i = 0; i < model.GetSliceCount(); ++i) {
        const IMermaidSlicePtr slice = model.GetSlice(i);
        Out() << "  slice " << LayoutQuotedText(slice->GetCaption()) << ' ' << ChartNumberText(slice->GetValue())
              << '\n';
    }
}

// Accepts the common source options but refuses a dialect other than GFM, rather than parsing as
// GFM in silence what was asked for as something else.
int Mermaid(const QStringList& args) {
    TSourceOptions options;
    if (!ParseSourceOptions(args, false, options) || options.Dialect != TMarkdownDialect::Gfm)
        return Usage();
    // Kept beside the document because code blocks know only their offset, and SourceLineOf needs
    // the text to turn that into a line.
    const QString source = ReadSource(options);
    const IMarkdownDocumentPtr document = TMarkdown::Parse(source, TMarkdownDialect::Gfm);
    // Attaches the models that TryGetModel looks up below; without this step the visit would find
    // none.
    TMermaidExtension::Process(document);
    // Counts diagrams, not code blocks: with a C++ block followed by two diagrams, the diagrams
    // are numbered 1 and 2.
    int count = 0;
    VisitFencedCodeBlocks(document, [&](const TNodePtr<IMarkdownCodeBlock>& code) {
        IMermaidModelPtr model;
        // Fenced blocks without a model are passed over without a message, so a document with no
        // diagrams prints nothing and still exits with 0.
        if (!TMermaidExtension::TryGetModel(code, model))
            return;
        Out() << "diagram " << ++count << " line " << SourceLineOf(source, code->GetSegment().StartOffset) << '\n';
        Out() << "  kind " << KindName(model->GetDiagramKind()) << " title " << LayoutQuotedText(model->GetTitle())
              << '\n';
        switch (model->GetDiagramKind()) {
        case TMermaidDiagramKind::Sequence:
            PrintSequence(*model);
            break;
        case TMermaidDiagramKind::Pie:
            PrintPie(*model);
            break;
        // Flowcharts come here, and so would a kind without a case of its own: its ordinal is
        // printed as the kind and the model is listed as a graph.
        default:
            PrintGraph(*model);
            break;
        }
    });
    return 0;
}

// Only models are printed and no text is measured, so the command runs without a GUI application.
const TToolCommandRegistration MermaidCommand{
    {"mermaid",
     "  mermaid [FILE|-] print the diagram models of a Markdown file (GFM): kind, title, direction,\n"
     "                   nodes with shapes and captions, edges with strokes and labels,\n"
     "                   participants, messages, notes and slices\n",
     nullptr, Mermaid}};

} // namespace
