#pragma once

#include "lumora/layout/math/math_layout.h"
#include "lumora/layout/math/math_syntax.h"

#include <QString>

namespace Lumora {

// An indented picture of a formula tree, one node a line: its kind, text and the fields that kind uses.
QString DumpMathTree(const IMathNodePtr& root);

// An indented picture of a formula's boxes: kind, width, ascent, descent and the offset of each child.
QString DumpMathBoxes(const TMathBox& root);

QString MathAtomClassName(TMathAtomClass atomClass);
QString MathFontVariantName(TMathFontVariant variant);

} // namespace Lumora
