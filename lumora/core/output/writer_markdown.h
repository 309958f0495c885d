#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/output/writer_emphasis.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>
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
class TMarkdownWriter {
public:
    enum class TWritePhase : uint8_t { Enter, Leave };

    struct TWriteTask {
        IMarkdownNodePtr Node;
        IMarkdownNodePtr Parent;
        int Index = 0;
        TWritePhase Phase = TWritePhase::Enter;
        bool WasTight = false;
        QString Delimiter;
    };

    static QString WriteDocument(const IMarkdownDocumentPtr& document);

    // Backslashes before ASCII punctuation; TAB, LF and CR as character references.
    static QString EscapeMarkdownLiteral(const QString& text);

private:
    TMarkdownWriter() = default;

    QString FOutput;
    std::vector<TWriteTask> FTasks;
    QStringList FPrefixes;
    QString FPrefix;
    bool FAtLineStart = true;
    bool FPendingSpace = false;
    bool FTight = false;
    bool FInTable = false;
    TEmphasisSpelling FEmphasis;
    // Per list being written: its marker, the blanks that start an HTML block right after it, whether a blank
    // line between its items or their blocks has shown it loose, and whether it follows a paragraph directly.
    struct TListWriting {
        QChar Marker;
        int NextBlockIndent = 0;
        bool ShowsLoose = false;
        bool AfterParagraph = false;
    };
    std::vector<TListWriting> FLists;
    // Per parent, the index and marker of the last list written among its children.
    std::unordered_map<const IMarkdownNode*, std::pair<int, QChar>> FLastListMarkers;
    // Line breaks inside an ATX heading are written as blanks: such a heading is one line.
    int FAtxHeadingDepth = 0;
    // The last text written whole right after a bare link, its blanks not yet reached.
    const IMarkdownNode* FUnbrokenAfterBareLink = nullptr;
    // The last emphasis or strikethrough opened right after a bare link.
    const IMarkdownNode* FOpenedAfterBareLink = nullptr;
    // Where the last autolink starts in the output, and its length.
    std::pair<qsizetype, qsizetype> FBareLink{0, 0};
    // The texts and indexes of the "[" that go out unescaped; the texts after a bare link whose "]" does.
    std::set<std::pair<const IMarkdownNode*, qsizetype>> FRawBrackets;
    std::unordered_set<const IMarkdownNode*> FRawBracketEnds;

    void WriteFragment(const QString& text);
    void NewLine();
    void EndLine();
    void WriteLines(const QString& text);
    void WriteContinued(const QString& text);
    void BlockSeparator(const TWriteTask& task);
    void GuardFirstLine(const IMarkdownNodePtr& node, bool carriesOn);
    void PushChildren(const TWriteTask& task, const QString& delimiter);
    void PushPrefix(const QString& text);
    void PopPrefix();
    QString InTable(const QString& text) const;

    void Enter(const TWriteTask& task);
    void Leave(const TWriteTask& task);
    QChar ListMarkerFor(const TWriteTask& task);
    void WriteCodeBlock(const TWriteTask& task);
    bool FollowsBareLinkUnbroken(const TWriteTask& task) const;
    bool PrecedesBareLink(const TWriteTask& task) const;
    qsizetype WriteAfterBareLink(const QString& literal, bool rawBracket, bool& ended);
    void MarkRawBrackets(const IMarkdownNodePtr& root);
    void WriteText(const TWriteTask& task);
    void WriteCodeSpan(const QString& literal);
    void WriteMath(const TWriteTask& task);
    void WriteDestination(const IMarkdownNodePtr& node);
    void WriteDelimiterRow(const IMarkdownNodePtr& headerRow);
};

} // namespace Lumora
