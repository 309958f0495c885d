/*
 * Keeps the process-wide list of highlighters and answers lookups by language name. Registry()
 * owns the list together with its mutex, and the registry operations lock that mutex for as long
 * as they touch the list. Highlighters leave it as copied shared pointers, so one that is in use
 * survives being replaced or cleared by another thread.
 */
#include "lumora/layout/highlight/highlighter_interfaces.h"

#include <mutex>

namespace Lumora {

namespace {

struct TRegistryData {
    std::mutex Lock;
    std::vector<TRegisteredHighlighter> Entries;
};

// The local static is created on the first call, and the language makes that safe between threads,
// so registration also works during static initialisation.
TRegistryData& Registry() {
    static TRegistryData data;
    return data;
}

// Called with the lock held.
TRegisteredHighlighter* Find(std::vector<TRegisteredHighlighter>& entries, QStringView language) {
    // The pointer handed back aims into the vector: it goes stale when an entry is added, and must
    // not be used after the lock is released.
    for (TRegisteredHighlighter& entry : entries) {
        if (SameTextAsciiCase(entry.Language, language))
            return &entry;
    }
    return nullptr;
}

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

// The sizes are compared first, so the loop can index both texts by the length of one.
bool SameTextAsciiCase(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

void THighlighterRegistry::Register(const QString& language, IMarkdownSyntaxHighlighterPtr highlighter) {
    TRegistryData& registry = Registry();
    IMarkdownSyntaxHighlighterPtr replaced; // released after the lock, should its destructor take time
    const std::lock_guard<std::mutex> guard(registry.Lock);
    if (TRegisteredHighlighter* entry = Find(registry.Entries, language)) {
        replaced = std::exchange(entry->Highlighter, std::move(highlighter));
        return;
    }
    registry.Entries.push_back(TRegisteredHighlighter::Create(language, std::move(highlighter)));
}

bool THighlighterRegistry::RegisterIfAbsent(const QString& language, IMarkdownSyntaxHighlighterPtr highlighter) {
    TRegistryData& registry = Registry();
    const std::lock_guard<std::mutex> guard(registry.Lock);
    TRegisteredHighlighter* entry = Find(registry.Entries, language);
    // An entry can exist with a null highlighter. It counts as absent and is filled in place,
    // keeping its position and spelling.
    if (entry && entry->Highlighter)
        return false;
    if (entry)
        entry->Highlighter = std::move(highlighter);
    else
        registry.Entries.push_back(TRegisteredHighlighter::Create(language, std::move(highlighter)));
    return true;
}

bool THighlighterRegistry::TryGet(QStringView language, IMarkdownSyntaxHighlighterPtr& highlighter) {
    highlighter = nullptr;
    TRegistryData& registry = Registry();
    const std::lock_guard<std::mutex> guard(registry.Lock);
    if (const TRegisteredHighlighter* entry = Find(registry.Entries, language))
        highlighter = entry->Highlighter;
    return highlighter != nullptr;
}

void THighlighterRegistry::Clear() {
    TRegistryData& registry = Registry();
    // Declared before the guard and so destroyed after it: the highlighters are released with the
    // mutex already unlocked, and a destructor that calls the registry cannot deadlock.
    std::vector<TRegisteredHighlighter> removed;
    const std::lock_guard<std::mutex> guard(registry.Lock);
    removed.swap(registry.Entries);
}

TSyntaxLine THighlighterRegistry::TokenizeLine(QStringView language, QStringView line, int32_t state) {
    // This copy keeps the highlighter alive during the call, which runs after TryGet has released
    // the lock.
    IMarkdownSyntaxHighlighterPtr highlighter;
    if (TryGet(language, highlighter))
        return highlighter->TokenizeLine(line, state);
    TSyntaxLine plain;
    plain.NextState = state;
    if (!line.isEmpty())
        plain.Tokens.push_back(TSyntaxToken::Create(TSyntaxTokenKind::PlainText, 1, int32_t(line.size())));
    return plain;
}

std::vector<TRegisteredHighlighter> THighlighterRegistry::Entries() {
    TRegistryData& registry = Registry();
    const std::lock_guard<std::mutex> guard(registry.Lock);
    return registry.Entries;
}

} // namespace Lumora
