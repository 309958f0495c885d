#include "lumora/core/parser/staging_block.h"

namespace Lumora {

// Staging trees can be as deep as the input is long; free them with an explicit stack.
TStagingBlock::~TStagingBlock() {
    std::vector<std::unique_ptr<TStagingBlock>> stack;
    for (auto it = Children.rbegin(); it != Children.rend(); ++it)
        stack.push_back(std::move(*it));
    Children.clear();
    while (!stack.empty()) {
        std::unique_ptr<TStagingBlock> block = std::move(stack.back());
        stack.pop_back();
        for (auto it = block->Children.rbegin(); it != block->Children.rend(); ++it)
            stack.push_back(std::move(*it));
        block->Children.clear();
    }
}

} // namespace Lumora
