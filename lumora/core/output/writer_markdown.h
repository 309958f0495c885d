#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/base/defines.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Lumora {

// Raised for a tree the writer cannot express: a document below the root or a kind outside the 24.
class EMarkdownNotSupported : public EMarkdownError {
public:
    using EMarkdownError::EMarkdownError;
};

// Turns a document tree back into Markdown that parses to the same tree. Safety over prettiness: ASCII
// punctuation in text is escaped, fences and backtick strings outgrow every run inside, adjacent lists
// alternate their markers. One writer per call; the tree is walked with an explicit work stack.
//
// The contract: for the tree of any input parsed in its dialect, the written text, read back as a file is read
// (a byte order mark at its start taken for the file's) and parsed in the same dialect, gives the same tree,
// renders the same HTML and is written the same way again. The only trees excepted are those listed, each with
// its reason and an example, in tests/core/data/roundtrip_exceptions.txt, which the round-trip tests and the
// round-trip fuzz target both read.
//
// The block half walks the blocks here, with their prefixes, separators and markers. The inline half
// (writer_inline.h) writes each paragraph's, heading's and cell's inlines: it lowers them to one list of pieces,
// decides every delimiter, escape and reference on that list, then emits it.
class TMarkdownWriter {
public:
    enum class TWritePhase : uint8_t { Enter, Leave };

    struct TWriteTask {
        IMarkdownNodePtr Node;
        IMarkdownNodePtr Parent;
        int Index = 0;
        TWritePhase Phase = TWritePhase::Enter;
        bool WasTight = false;
    };

    static QString WriteDocument(const IMarkdownDocumentPtr& document);

    // Backslashes before ASCII punctuation; TAB, LF and CR as character references.
    static QString EscapeMarkdownLiteral(const QString& text);

private:
    TMarkdownWriter() = default;

    QString FOutput;
    // Where the line being written starts, as far as the output has been searched for it.
    mutable qsizetype FLineStart = 0;
    mutable qsizetype FLineSearchEnd = 0;
    std::vector<TWriteTask> FTasks;
    QStringList FPrefixes;
    QString FPrefix;
    bool FAtLineStart = true;
    bool FPendingSpace = false;
    bool FTight = false;
    bool FInTable = false;
    // Per list being written: its marker, the blanks that start an HTML block right after it, whether a blank
    // line between its items or their blocks has shown it loose, and whether it follows a paragraph directly.
    struct TListWriting {
        QChar Marker;
        int NextBlockIndent = 0;
        bool ShowsLoose = false;
        bool AfterParagraph = false;
        // Of the item written last: the columns from its marker's indent to its content, where its marker ends
        // in the output, and whether it may start with an empty line instead of the blank after its marker.
        int Content = 4;
        int Blanks = 1;
        qsizetype MarkerEnd = -1;
        bool MayStartBelow = false;
        // The item written last, whether it is the list's last, and whether it ends with a definition.
        const IMarkdownNode* Item = nullptr;
        bool ItemIsLast = false;
        bool DefinitionAfter = false;
        bool Tight = false;
    };
    std::vector<TListWriting> FLists;
    // Per parent, the index and marker of the last list written among its children.
    std::unordered_map<const IMarkdownNode*, std::pair<int, QChar>> FLastListMarkers;

    void WriteFragment(const QString& text);
    void NewLine();
    void EndLine();
    int CurrentColumn() const;
    qsizetype OutputLineStart() const;
    void WriteLines(const QString& text);
    void BlockSeparator(const TWriteTask& task);
    void GuardFirstLine(const IMarkdownNodePtr& node, bool carriesOn);
    void ShiftTabbedLine(const QString& line);
    void PushChildren(const TWriteTask& task);
    void PushPrefix(const QString& text);
    void PopPrefix();

    void Enter(const TWriteTask& task);
    void Leave(const TWriteTask& task);
    void WriteParagraph(const TWriteTask& task);
    void WriteHeading(const TWriteTask& task);
    void EnterBlockQuote(const TWriteTask& task);
    void LeaveBlockQuote(const TWriteTask& task);
    void EnterList(const TWriteTask& task);
    void EnterListItem(const TWriteTask& task);
    struct TMarkerSpacing {
        int Indent = 0;
        int Blanks = 1;
    };
    TMarkerSpacing MarkerSpacing(const TWriteTask& task, const TListWriting& list, int markerSize, int blanks,
                                 bool startsBelow);
    void WriteHtmlBlock(const TWriteTask& task);
    void WriteTableCell(const TWriteTask& task);
    // The inlines of a paragraph, heading or cell (or one inline standing where a block should), written from
    // where the output stands.
    void WriteInlines(const std::vector<IMarkdownNodePtr>& roots, bool oneLine, bool stripsEnds);
    QChar ListMarkerFor(const TWriteTask& task);
    void WriteCodeBlock(const TWriteTask& task);
    void WriteMathBlock(const TWriteTask& task);
    void WriteDelimiterRow(const IMarkdownNodePtr& headerRow);
};

} // namespace Lumora
