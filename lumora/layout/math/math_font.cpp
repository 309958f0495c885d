/*
 * Keeps one process-wide record of the formula font: a family name and an installer that can
 * supply it. Asking for the resolved family runs the installer on demand, and a name still empty
 * after that gives the fallback.
 */
#include "lumora/layout/math/math_font.h"

namespace Lumora {

namespace {

struct TMathFontState {
    TMarkdownMathFontInstaller Installer;
    QString Family;
    bool Tried = false;
};

TMathFontState& State() {
    static TMathFontState state;
    return state;
}

} // namespace

void TMarkdownMathFont::RegisterInstaller(TMarkdownMathFontInstaller installer) {
    State().Installer = std::move(installer);
    State().Tried = false;
}

void TMarkdownMathFont::EnsureInstalled() {
    TMathFontState& state = State();
    if (!state.Family.isEmpty() || !state.Installer || state.Tried)
        return;
    // Set before the call, so that an installer asking for the family while it runs does not start
    // itself again.
    state.Tried = true;
    // A copy: the installer may register another one while it runs.
    const TMarkdownMathFontInstaller installer = state.Installer;
    state.Family = installer();
}

void TMarkdownMathFont::RegisterFamily(const QString& familyName) {
    State().Family = familyName;
}

bool TMarkdownMathFont::IsRegistered() {
    return !State().Family.isEmpty();
}

QString TMarkdownMathFont::ResolvedFamily() {
    EnsureInstalled();
    return IsRegistered() ? State().Family : FallbackFamily;
}

void TMarkdownMathFont::Clear() {
    State() = TMathFontState{};
}

} // namespace Lumora
