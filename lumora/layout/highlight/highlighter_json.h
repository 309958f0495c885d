#pragma once

#include "lumora/layout/highlight/highlighter_line_scanner.h"

namespace Lumora {

// No state: every line stands alone, and a string left open ends with its line.
class TJsonLineScanner : public TSyntaxLineScanner {
public:
    using TSyntaxLineScanner::TSyntaxLineScanner;

protected:
    void ScanToken() override;

private:
    // Length of the escape sequence whose backslash is at index, cut at the end of the line.
    int32_t EscapeLength(int32_t index) const;
    // A string is a key when it closes on this line and a ":" follows it after blanks and tabs.
    bool IsKeyString() const;
    void ScanString();
    void ScanJsonNumber();
};

class TJsonSyntaxHighlighter : public TScannerHighlighter<TJsonLineScanner> {};

} // namespace Lumora
