#pragma once

#include "lumora/core/parser/link_syntax.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

namespace Lumora {

// A link reference definition's target: the destination unescaped and URI-normalised, the title unescaped.
struct TLinkReference {
    QString Destination;
    QString Title;
    bool operator==(const TLinkReference&) const = default;
};

// Link reference definitions by normalised label. The first definition of a label wins; labels looked up in
// vain are recorded so that an incremental parser can tell which later definitions would change the result.
class TLinkReferenceMap {
public:
    // Whitespace runs (space, tab, LF, CR) become one space and are dropped at both ends; then case folding:
    // lower case, "ß" as "ss", upper case.
    static QString NormalizeLabel(const QString& rawLabel);

    // Passes the definition down the capture chain, then adds it unless the label is already present.
    void AddIfAbsent(const QString& rawLabel, const TLinkReference& reference);
    // The same for a label NormalizeLabel gave.
    void AddNormalizedIfAbsent(const QString& normalizedLabel, const TLinkReference& reference);
    // Whether AddNormalizedIfAbsent would add to any map of the capture chain: a definition of a label that
    // every map already has need not be read further.
    bool IsAbsentAnywhere(const QString& normalizedLabel) const;
    // A miss records the normalised label in MissedLabels(), where the map records misses, and clears
    // reference.
    bool TryGet(const QString& rawLabel, TLinkReference& reference);
    // Whether TryGet records its misses (from the start it does). A map that does not is only read by
    // TryGet, so that several threads may look labels up in it at once.
    void SetRecordsMisses(bool records) { FRecordsMisses = records; }
    // Entries and missed labels; the capture target stays.
    void Clear();
    // Adds to target every entry whose label it lacks, directly (not down target's capture chain).
    void CopyTo(TLinkReferenceMap& target) const;
    bool ContainsNormalizedLabel(const QString& normalizedLabel) const;
    // Every entry of other is here with an equal destination and title.
    bool ContainsAllEntriesOf(const TLinkReferenceMap& other) const;
    int Count() const { return static_cast<int>(FEntries.size()); }

    // Every definition added here is also added to target (and on down its own chain); nullptr stops it.
    // Not owned. A chain that leads back to a map already on it ends there.
    void SetCaptureTarget(TLinkReferenceMap* target) { FCaptureTarget = target; }
    // Normalised labels in the order they were first missed.
    QStringList MissedLabels() const { return FMissedOrder; }
    void ClearMissedLabels();

private:
    // map and the ones down its capture chain, each once, farthest first.
    template <typename TMap> static QVarLengthArray<TMap*, 4> ChainOf(TMap& map);

    QHash<QString, TLinkReference> FEntries;
    QSet<QString> FMissedLabels;
    QStringList FMissedOrder;
    TLinkReferenceMap* FCaptureTarget = nullptr;
    bool FRecordsMisses = true;
};

// Reads link reference definitions at the start of a paragraph's content.
class TLinkReferenceParser {
public:
    // One definition starting at the first character of content; see the overload.
    bool TryConsumeReference(const QString& content, TLinkReferenceMap& map, int& consumed);
    // One definition starting at the 1-based startPosition (a "["). On success adds it to map and sets
    // consumed to its length, through the line end after it. On failure consumed is 0 and map is unchanged.
    // Passing the same content with advancing positions reads a run of definitions without copying the rest.
    bool TryConsumeReference(const QString& content, int startPosition, TLinkReferenceMap& map, int& consumed);

private:
    TLinkSyntaxScanner FScanner;
};

} // namespace Lumora
