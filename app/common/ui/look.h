#pragma once

#include <QIcon>
#include <QList>
#include <QPalette>

class QAction;

namespace Vesk {

// The palette of the dark look: the dark source's background and text, and what menus, bars, buttons and
// dialogs need around them.
QPalette DarkLookPalette();

// A glyph for the look: in the dark look a glyph drawn in dark colours is drawn in light ones of the same
// hues, which the dark ground shows; other glyphs, and every glyph in the light look, stay as they are.
QIcon GlyphForLook(const QIcon& glyph, bool dark);

// Gives the whole program the dark look or the light one (the desktop's own palette): every window, menu,
// bar and dialog draws its captions in it, and these actions their glyphs (each keeps its own for the light
// look).
void ApplyLook(bool dark, const QList<QAction*>& actions);

} // namespace Vesk
