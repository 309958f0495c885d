#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/plugins/extensions_interfaces.h"
#include "lumora/core/plugins/pipeline_configuration.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

namespace Lumora {

// HTML as it is written. A rendering makes a great many short appends (tags, entities, runs of text), so an
// append copies into room reserved ahead and calls into QString only when the room runs out.
class THtmlOutputBuffer {
public:
    THtmlOutputBuffer() = default;
    // It points into its own text.
    THtmlOutputBuffer(const THtmlOutputBuffer&) = delete;
    THtmlOutputBuffer& operator=(const THtmlOutputBuffer&) = delete;

    void Append(QStringView text) {
        const qsizetype n = text.size();
        if (FRoom - FSize < n)
            Grow(n);
        // A null view has no data to copy from.
        if (n > 0)
            std::memcpy(FData + FSize, text.utf16(), size_t(n) * sizeof(char16_t));
        FSize += n;
    }
    // A string literal, whose length is known when compiling; QStringView would look for its end.
    template <size_t N> void Append(const char16_t (&literal)[N]) { Append(QStringView(literal, qsizetype(N - 1))); }
    void Append(char16_t unit) {
        if (FRoom == FSize)
            Grow(1);
        FData[FSize++] = unit;
    }
    // Room for units more at the end, written in place and then taken in by Commit.
    char16_t* Room(qsizetype units) {
        if (FRoom - FSize < units)
            Grow(units);
        return FData + FSize;
    }
    // Takes in the first units written at Room.
    void Commit(qsizetype units) { FSize += units; }
    bool IsEmpty() const { return FSize == 0; }
    qsizetype Size() const { return FSize; }
    // The last unit written; the buffer must not be empty.
    char16_t Last() const { return FData[FSize - 1]; }
    // What has been written; valid until the next append.
    QStringView View() const { return QStringView(FData, FSize); }
    // Room for units in all without growing.
    void Reserve(qsizetype units);
    void RemoveFirst(qsizetype count);
    // Hands out what has been written and leaves the buffer empty.
    QString Take();

private:
    // Its size is the room; the first FSize units are the HTML.
    QString FText;
    char16_t* FData = nullptr;
    qsizetype FSize = 0;
    qsizetype FRoom = 0;

    void Grow(qsizetype more);
};

// The writer handed to renderer hooks; appends to the renderer's output, which it does not own.
class TRendererHtmlWriter : public IMarkdownHtmlWriter {
public:
    explicit TRendererHtmlWriter(THtmlOutputBuffer& output) : FOutput(output) {}

    void WriteRaw(const QString& html) override;
    void WriteEscaped(const QString& text) override;
    QString EscapeAttribute(const QString& value) const override;
    void WriteAttribute(const QString& name, const QString& value) override;

private:
    THtmlOutputBuffer& FOutput;
};

// Turns a document tree into HTML. One renderer per rendering; the tree is walked with an explicit work
// stack, so any nesting depth renders.
class TMarkdownHtmlRenderer {
public:
    enum class TRenderPhase : uint8_t { Enter, Leave };

    // Tasks point at the node pointers the tree itself holds, so that walking it costs no reference
    // counting; nodes of other implementations are held by the renderer for the rendering.
    struct TRenderTask {
        const IMarkdownNodePtr* Node = nullptr;
        TRenderPhase Phase = TRenderPhase::Enter;
        // The tight-list state to restore when a list or block quote is left.
        bool WasTightList = false;
    };

    // Raw HTML and unsafe links allowed, no hooks.
    static QString RenderDocument(const IMarkdownDocumentPtr& document);
    // What takes the place of raw HTML that the options leave out, given its literal and whether it is an
    // HTML block. Whoever supplies it answers for the safety of what it returns.
    using TRawHtmlReplacement = std::function<QString(const QString& literal, bool isBlock)>;
    // A formula as a replacement of its HTML sees it.
    struct TMath {
        QString Literal;
        bool IsDisplay = false;
        bool IsBlock = false; // a block of its own, not inside a paragraph, heading or cell
        int HeadingLevel = 0; // of the heading it stands in; 0 outside headings
    };
    // What takes the place of the HTML of a formula. Whoever supplies it answers for the safety of what it
    // returns.
    using TMathReplacement = std::function<QString(const TMath& math)>;

    // hooks may be null; they are borrowed for the call.
    static QString RenderDocument(const IMarkdownDocumentPtr& document, const TMarkdownRendererOptions& options,
                                  const TMarkdownRendererHookMap* hooks);
    static QString RenderDocument(const IMarkdownDocumentPtr& document, const TMarkdownRendererOptions& options,
                                  const TMarkdownRendererHookMap* hooks, TRawHtmlReplacement replacement,
                                  TMathReplacement mathReplacement = nullptr);

    // Receives the HTML piece by piece as it is rendered. A piece never ends inside a surrogate pair, so each
    // can be encoded on its own.
    using TOutputSink = std::function<void(QStringView html)>;
    // About how many UTF-16 units the renderer gathers before it hands them to a sink.
    static constexpr qsizetype SinkPieceUnits = 32 * 1024;
    // The same HTML as RenderDocument, handed to sink in pieces of about SinkPieceUnits, so that the whole
    // output is never held.
    static void RenderDocumentTo(const IMarkdownDocumentPtr& document, const TMarkdownRendererOptions& options,
                                 const TMarkdownRendererHookMap* hooks, const TOutputSink& sink);
    // Calls its argument with each piece of a document in turn: documents of the next top-level blocks.
    using TDocumentPieces = std::function<void(const std::function<void(IMarkdownDocumentPtr piece)>& render)>;
    // The HTML of the document whose pieces pieces gives, handed to sink as RenderDocumentTo hands that of
    // the whole; each piece may be let go once rendered.
    static void RenderPiecesTo(const TDocumentPieces& pieces, const TMarkdownRendererOptions& options,
                               const TMarkdownRendererHookMap* hooks, const TOutputSink& sink);

    // Replaces & < > " (and ' when forAttribute) by their entity references.
    static QString EscapeHtml(QStringView text, bool forAttribute = false);
    static void AppendEscaped(QString& output, QStringView text, bool forAttribute = false);
    static void AppendEscaped(THtmlOutputBuffer& output, QStringView text, bool forAttribute = false);

    TMarkdownHtmlRenderer(const TMarkdownRendererOptions& options, const TMarkdownRendererHookMap* hooks);
    TMarkdownHtmlRenderer(const TMarkdownHtmlRenderer&) = delete;
    TMarkdownHtmlRenderer& operator=(const TMarkdownHtmlRenderer&) = delete;

    void Render(const IMarkdownDocumentPtr& document);
    // What has been rendered and not handed to a sink; valid until the next rendering.
    QStringView Output() const { return FOutput.View(); }

private:
    THtmlOutputBuffer FOutput;
    // With a sink, FOutput holds only what has not been handed on yet; FHandedOnLast is the last unit handed
    // on, when FHandedOn.
    const TOutputSink* FSink = nullptr;
    bool FHandedOn = false;
    char16_t FHandedOnLast = 0;
    std::vector<TRenderTask> FTasks;
    IMarkdownNodePtr FRoot;
    std::deque<IMarkdownNodePtr> FHeldNodes;
    bool FTightList = false;
    int FInlineDepth = 0;
    bool FTableInHeader = false;
    bool FTableInBody = false;
    TMarkdownRendererOptions FOptions;
    const TMarkdownRendererHookMap* FHooks;
    TRendererHtmlWriter FWriter;
    TRawHtmlReplacement FRawHtmlReplacement;
    TMathReplacement FMathReplacement;
    int FHeadingLevel = 0;

    void PushChildren(const IMarkdownNodePtr& node);
    void EnterNode(const IMarkdownNodePtr& node);
    void LeaveNode(const TRenderTask& task);
    void EnsureNewLine();
    void HandOnOutput(bool final);
    void AppendNumber(int value);
    void Append(QStringView text) { FOutput.Append(text); }
    template <size_t N> void Append(const char16_t (&literal)[N]) { FOutput.Append(literal); }
    void AppendText(QStringView text) { AppendEscaped(FOutput, text); }
    void AppendLiteral(const IMarkdownNodePtr& node);
    void AppendLink(const IMarkdownNodePtr& node);
    void AppendImage(const IMarkdownNodePtr& node);
    void AppendAltText(const IMarkdownNodePtr& image);
    void AppendMath(const IMarkdownNodePtr& node);
    QString RawHtmlText(const QString& literal, bool isBlock) const;
    QString ApplyTagFilter(const QString& literal) const;
    QString FilterUrl(const QString& url, const QString& fallback) const;
    IMarkdownRendererHookPtr FindHook(const IMarkdownNodePtr& node) const;
};

} // namespace Lumora
