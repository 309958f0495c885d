/*
 * Declares the SQL line scanner, which supplies the comment, string and keyword rules, and the
 * highlighter built from it through the TScannerHighlighter template.
 */
#pragma once

#include "lumora/layout/highlight/highlighter_line_scanner.h"

namespace Lumora {

// States: 0 nothing open, 1 inside a "/*" comment.
class TSqlLineScanner : public TSyntaxLineScanner {
public:
    using TSyntaxLineScanner::TSyntaxLineScanner;

protected:
    void ResumeState() override;
    void ScanToken() override;
    bool IsKeyword(QStringView word) const override;
};

class TSqlSyntaxHighlighter : public TScannerHighlighter<TSqlLineScanner> {};

} // namespace Lumora
