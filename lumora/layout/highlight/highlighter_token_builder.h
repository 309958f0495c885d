#pragma once

#include "lumora/layout/highlight/syntax_token.h"

#include <cstddef>
#include <vector>

namespace Lumora {

// Collects the tokens of one line; touching plain-text pieces become one token.
class TSyntaxTokenBuilder {
public:
    // Nothing for a length below 1; plain text right after plain text lengthens that token.
    void Add(TSyntaxTokenKind kind, int32_t startIndex, int32_t tokenLength);
    TSyntaxLine ToLine(int32_t nextState) const& { return TSyntaxLine::Create(FTokens, nextState); }
    // The tokens handed over rather than copied, for a builder that is done.
    TSyntaxLine ToLine(int32_t nextState) && { return TSyntaxLine::Create(std::move(FTokens), nextState); }

    // What has been added so far, to undo a step that went wrong.
    struct TMark {
        size_t Count = 0;
        int32_t LastLength = 0;
    };
    TMark Mark() const { return {FTokens.size(), FTokens.empty() ? 0 : FTokens.back().Length}; }
    void Rewind(const TMark& mark);

private:
    std::vector<TSyntaxToken> FTokens;
};

} // namespace Lumora
