#pragma once

#include "lumora/layout/highlight/highlighter_line_scanner.h"

namespace Lumora {

// States: 0 nothing open, 1 inside a comment, 2 inside a CDATA section. A tag does not carry over: on the
// next line its rest is scanned as text outside a tag.
class TXmlLineScanner : public TSyntaxLineScanner {
public:
    using TSyntaxLineScanner::TSyntaxLineScanner;

protected:
    void ResumeState() override;
    void ScanToken() override;

private:
    void ScanOutsideTag();
    void ScanInsideTag();

    bool FInsideTag = false;
    bool FExpectTagName = false;
};

class TXmlSyntaxHighlighter : public TScannerHighlighter<TXmlLineScanner> {};

} // namespace Lumora
