/*
 * Builds the completion proposals for the caret and narrows them to the typed text.
 * BuildCompletionList examines the caret line up to the caret, chooses between fence languages,
 * link targets and formatting items, and records where the replaced text starts. After further
 * typing, SetTypedInput renews the input and MatchingProposals filters the existing items by it.
 * Input and display texts must be in the same form for this, which is why typed paths are decoded
 * first. The buffer is only read here.
 */
#include "app/editor/commands/completion.h"

#include "app/common/settings/language.h"
#include "app/editor/commands/insertions.h"
#include "lumora/core/base/char_classes.h"
#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/text/text_file_format.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace Vesk {

namespace {

// At most this many files and folders are offered for a link target.
constexpr int MaxPathProposals = 200;

void AddFormattingItems(std::vector<TCompletionProposal>& items) {
    // Display is looked up by Key in the language texts and is what typing is matched against;
    // Insert is the same in every language. Insert must stay ASCII because it is read as Latin-1,
    // whereas Display is read as UTF-8.
    struct TItem {
        const char* Key;
        const char* Display;
        const char* Insert;
    };
    static const TItem formatting[] = {
        {"BoldCompletion", "Fetter Text", "**Text**"},
        {"ItalicCompletion", "Kursiver Text", "*Text*"},
        {"StrikeCompletion", "Durchgestrichener Text", "~~Text~~"},
        {"CodeCompletion", "Inline-Code", "`Code`"},
        {"LinkCompletion", "Link", "[Text](https://)"},
        {"TaskCompletion", "Aufgabe", "- [ ] "},
    };
    for (const TItem& item : formatting)
        items.push_back(
            {LanguageText(QStringLiteral("Editor.UI"), QString::fromLatin1(item.Key), QString::fromUtf8(item.Display)),
             QString::fromLatin1(item.Insert)});
}

// A typed link target as a path: "+" survives as itself, "%XX" is decoded.
QString DecodeTarget(const QString& target) {
    QString text = target;
    // The plus is escaped first and comes back with the decoding: "a+b%20c" becomes "a%2Bb%20c"
    // and then "a+b c".
    text.replace(u'+', QLatin1String("%2B"));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

void AddPathItems(const QString& decodedTarget, const QString& documentFileName,
                  std::vector<TCompletionProposal>& items) {
    const QDir base = QFileInfo(documentFileName).absoluteDir();
    // Only the part up to the last slash selects the folder: "img/lo" lists "img/", and a target
    // without a slash lists the document's own folder. The remaining "lo" is not filtered here but
    // in MatchingProposals.
    const qsizetype slash = decodedTarget.lastIndexOf(u'/');
    const QString folderPart = slash >= 0 ? decodedTarget.left(slash + 1) : QString();
    const QDir folder(QDir::cleanPath(base.absoluteFilePath(folderPart)));
    if (!folder.exists())
        return;
    QStringList entries;
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Relative to the document rather than to the listed folder, so that "img/logo.png" begins
        // with the typed "img/lo" and is a complete link target.
        const QString relative = base.relativeFilePath(entry.absoluteFilePath());
        // The closing slash marks a folder, and a target ending in it lists that folder's contents
        // when the list is built again.
        entries.append(entry.isDir() ? relative + u'/' : relative);
    }
    // Sorting comes before the cut at MaxPathProposals, so the entries kept are the first in this
    // order. Names differing only in case keep the order of the folder listing.
    std::stable_sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    for (qsizetype i = 0; i < entries.size() && i < MaxPathProposals; ++i)
        items.push_back({entries[i], UrlEncodePath(entries[i])});
}

} // namespace

// The list is built on the first call and kept, so the returned reference stays valid.
const QStringList& FenceLanguages() {
    static const QStringList languages = {
        QStringLiteral("delphi"), QStringLiteral("pascal"), QStringLiteral("json"), QStringLiteral("xml"),
        QStringLiteral("sql"),    QStringLiteral("html"),   QStringLiteral("css"),  QStringLiteral("javascript"),
        QStringLiteral("python"), QStringLiteral("bash"),   QStringLiteral("text"), QStringLiteral("mermaid"),
    };
    return languages;
}

std::vector<TCompletionProposal> HeadingAnchorProposals(const QString& text) {
    using namespace Lumora;
    std::vector<TCompletionProposal> items;
    const std::shared_ptr<IMarkdownToc> toc =
        TMarkdownToc::FromDocument(TMarkdown::Parse(NormalizeLineEndings(text), TMarkdownDialect::Gfm));
    // Depth first with an explicit stack: the entries still to visit, the next one last.
    std::vector<IMarkdownTocEntryPtr> pending;
    // Pushed in reverse, as the last entry is taken first. For A with children A1 and A2, followed
    // by B, the stack holds B, A; taking A adds A2, A1, which yields A, A1, A2, B.
    for (int i = toc->GetEntryCount() - 1; i >= 0; --i)
        pending.push_back(toc->GetEntry(i));
    while (!pending.empty()) {
        const IMarkdownTocEntryPtr entry = pending.back();
        pending.pop_back();
        const QString anchor = u'#' + entry->GetAnchor();
        items.push_back({anchor, anchor});
        for (int i = entry->GetChildCount() - 1; i >= 0; --i)
            pending.push_back(entry->GetChild(i));
    }
    return items;
}

std::vector<TCompletionProposal> MatchingProposals(const TCompletionList& list) {
    std::vector<TCompletionProposal> matching;
    // An entry that is what was typed is the best match, which Enter takes.
    ptrdiff_t exact = 0;
    for (const TCompletionProposal& item : list.Items) {
        if (!item.Display.startsWith(list.CurrentInput, Qt::CaseInsensitive))
            continue;
        // After the prefix test, equal length means equal apart from case. Counting with exact
        // keeps several such matches in their own order: for "#a", the items "#a-1", "#a" become
        // "#a", "#a-1". An empty input keeps all items.
        if (item.Display.size() == list.CurrentInput.size())
            matching.insert(matching.begin() + exact++, item);
        else
            matching.push_back(item);
    }
    return matching;
}

void SetTypedInput(TCompletionList& list, const QString& typed) {
    list.CurrentInput = list.PathInput ? DecodeTarget(typed) : typed;
}

TCompletionList BuildCompletionList(const IEditBuffer& buffer, const QString& documentFileName) {
    // The line up to the caret must consist of the fence and a language name alone: "```py"
    // captures "py", and bare backticks capture an empty input that offers every language.
    static const QRegularExpression fence(QStringLiteral("^ {0,3}`{3,}([a-zA-Z0-9_-]*)$"));
    // No closing parenthesis may stand between the opening one and the caret, so "[a](b) [c](im"
    // captures "im" of the second link.
    static const QRegularExpression linkTarget(QStringLiteral("!?(?:\\[[^\\]]*\\])\\(([^)]*)$"));
    TCompletionList list;
    const TBufferCoord caret = buffer.CaretXY();
    const QString prefix = buffer.Line(caret.Line).left(caret.Char - 1);
    if (const QRegularExpressionMatch match = fence.match(prefix); match.hasMatch()) {
        list.CurrentInput = match.captured(1);
        // For "```py" the caret is at 6 and the input has 2 characters, so replacement starts at
        // 4, the "p".
        list.CompletionStart = caret.Char - int(list.CurrentInput.size());
        for (const QString& language : FenceLanguages())
            list.Items.push_back({language, language});
    } else if (const QRegularExpressionMatch link = linkTarget.match(prefix); link.hasMatch()) {
        const QString target = link.captured(1);
        list.CurrentInput = target;
        // Measured on the raw target, since that is what stands in the line: "my%20f" takes 6
        // characters there but only 4 once decoded.
        list.CompletionStart = caret.Char - int(target.size());
        if (target.startsWith(u'#')) {
            list.Items = HeadingAnchorProposals(buffer.Text());
        } else if (!documentFileName.isEmpty() && !target.contains(QLatin1String("://"))) {
            // PathInput must be set before SetTypedInput, which decodes only when it is true;
            // AddPathItems in turn needs the decoded input.
            list.PathInput = true;
            SetTypedInput(list, target);
            AddPathItems(list.CurrentInput, documentFileName, list.Items);
        }
    } else {
        // The item takes the place of the word being completed only, never of the text before it.
        qsizetype start = prefix.size();
        // Walks back over the word before the caret: "see fet" gives start 4 and input "fet", and
        // the 1-based completion start is 5. After a space the input is empty and nothing is
        // replaced.
        while (start > 0 && Lumora::IsWordCharacter(prefix[start - 1]))
            --start;
        list.CurrentInput = prefix.mid(start);
        list.CompletionStart = int(start) + 1;
        AddFormattingItems(list.Items);
    }
    return list;
}

} // namespace Vesk
