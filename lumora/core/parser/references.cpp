#include "lumora/core/parser/references.h"

#include <utility>

#include "lumora/core/text/text_unescape.h"

#include <QVarLengthArray>

#include <algorithm>

namespace Lumora {

QString TLinkReferenceMap::NormalizeLabel(const QString& rawLabel) {
    // Written in place in one pass: every reference definition and every reference link comes through here.
    // ASCII letters are upper-cased as they are copied, which is all the folding most labels need; the
    // others are folded afterwards, where lowering first lets the capital sharp s fold too, and lowering
    // an ASCII letter already upper-cased gives the letter it was.
    const qsizetype length = rawLabel.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(rawLabel.constData());
    QString collapsed(length, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(collapsed.data());
    qsizetype size = 0;
    bool pendingSpace = false;
    char16_t above = 0;
    for (qsizetype i = 0; i < length; ++i) {
        char16_t u = in[i];
        if (u <= u' ' && (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r')) {
            pendingSpace = size > 0;
            continue;
        }
        if (pendingSpace) {
            out[size++] = u' ';
            pendingSpace = false;
        }
        above |= u & 0xFF80;
        if (u >= u'a' && u <= u'z')
            u = static_cast<char16_t>(u - 32);
        out[size++] = u;
    }
    collapsed.truncate(size);
    if (above == 0)
        return collapsed;
    QString folded = collapsed.toLower();
    folded.replace(QChar(0x00DF), QStringLiteral("ss"));
    return folded.toUpper();
}

template <typename TMap> QVarLengthArray<TMap*, 4> TLinkReferenceMap::ChainOf(TMap& map) {
    // Each map on the chain once, even when the chain loops back. Chains are a few maps long, so a linear
    // membership test is enough.
    QVarLengthArray<TMap*, 4> chain;
    chain.push_back(&map);
    for (TMap* target = map.FCaptureTarget;
         target != nullptr && std::find(chain.begin(), chain.end(), target) == chain.end();
         target = target->FCaptureTarget)
        chain.push_back(target);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

void TLinkReferenceMap::AddIfAbsent(const QString& rawLabel, const TLinkReference& reference) {
    AddNormalizedIfAbsent(NormalizeLabel(rawLabel), reference);
}

void TLinkReferenceMap::AddNormalizedIfAbsent(const QString& normalizedLabel, const TLinkReference& reference) {
    for (TLinkReferenceMap* map : ChainOf(*this))
        if (!map->FEntries.contains(normalizedLabel))
            map->FEntries.insert(normalizedLabel, reference);
}

bool TLinkReferenceMap::IsAbsentAnywhere(const QString& normalizedLabel) const {
    for (const TLinkReferenceMap* map : ChainOf(*this))
        if (!map->FEntries.contains(normalizedLabel))
            return true;
    return false;
}

bool TLinkReferenceMap::TryGet(const QString& rawLabel, TLinkReference& reference) {
    const QString label = NormalizeLabel(rawLabel);
    const auto it = FEntries.constFind(label);
    if (it != FEntries.constEnd()) {
        reference = it.value();
        return true;
    }
    reference = {};
    if (FRecordsMisses && !FMissedLabels.contains(label)) {
        FMissedLabels.insert(label);
        FMissedOrder.append(label);
    }
    return false;
}

void TLinkReferenceMap::Clear() {
    FEntries.clear();
    ClearMissedLabels();
}

void TLinkReferenceMap::CopyTo(TLinkReferenceMap& target) const {
    if (&target == this)
        return;
    for (auto it = FEntries.constBegin(); it != FEntries.constEnd(); ++it) {
        if (!target.FEntries.contains(it.key()))
            target.FEntries.insert(it.key(), it.value());
    }
}

bool TLinkReferenceMap::ContainsNormalizedLabel(const QString& normalizedLabel) const {
    return FEntries.contains(normalizedLabel);
}

bool TLinkReferenceMap::ContainsAllEntriesOf(const TLinkReferenceMap& other) const {
    for (auto it = other.FEntries.constBegin(); it != other.FEntries.constEnd(); ++it) {
        const auto mine = FEntries.constFind(it.key());
        if (mine == FEntries.constEnd() || !(mine.value() == it.value()))
            return false;
    }
    return true;
}

void TLinkReferenceMap::ClearMissedLabels() {
    FMissedLabels.clear();
    FMissedOrder.clear();
}

bool TLinkReferenceParser::TryConsumeReference(const QString& content, TLinkReferenceMap& map, int& consumed) {
    return TryConsumeReference(content, 1, map, consumed);
}

bool TLinkReferenceParser::TryConsumeReference(const QString& content, int startPosition, TLinkReferenceMap& map,
                                               int& consumed) {
    consumed = 0;
    TLinkSyntaxScanner& scanner = FScanner;
    scanner.Reset(content, startPosition);
    if (scanner.Position() != startPosition)
        return false; // outside the content

    QString label;
    int labelLength = 0;
    if (!scanner.TryParseLabel(label, labelLength) || scanner.PeekChar() != u':')
        return false;
    const QString normalizedLabel = TLinkReferenceMap::NormalizeLabel(label);
    if (normalizedLabel.isEmpty())
        return false;
    scanner.Advance(1);
    scanner.SkipSpacesWithOneNewline();

    QString destination;
    if (!scanner.TryParseDestination(destination))
        return false;
    const int afterDestination = scanner.Position();
    scanner.SkipSpacesWithOneNewline();
    // A title needs whitespace before it; "<a>'b'" has none.
    QString title;
    const bool hasTitle = scanner.Position() != afterDestination && scanner.TryParseTitle(title);
    if (!hasTitle)
        scanner.MoveTo(afterDestination);
    if (!scanner.ConsumeSpacesToLineEnd()) {
        // Text after the title on its line: the definition ends with the destination's line, if that is blank
        // after it, and the title's line stays paragraph text.
        if (!hasTitle)
            return false;
        title.clear();
        scanner.MoveTo(afterDestination);
        if (!scanner.ConsumeSpacesToLineEnd())
            return false;
    }

    // The first definition of a label wins: a later one is read only to be left out of the paragraph.
    if (map.IsAbsentAnywhere(normalizedLabel))
        map.AddNormalizedIfAbsent(normalizedLabel,
                                  {TMarkdownUnescape::NormalizeUri(TMarkdownUnescape::Unescape(destination)),
                                   TMarkdownUnescape::Unescape(title)});
    consumed = scanner.Position() - startPosition;
    return true;
}

} // namespace Lumora
