#pragma once

namespace Vesk {

// Page orientation and margin of export and printing.
struct TVeskPageSettings {
    bool Landscape = false;
    double MarginMM = 20;

    // Portrait, 20 mm.
    static TVeskPageSettings Default() { return {}; }
};

} // namespace Vesk
