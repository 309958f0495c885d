#pragma once

#include "lumora/viewer/input/auto_scroll.h"

#include <QCursor>

class QWidget;

namespace Lumora {

// One cursor per direction, made on first use and kept for the life of the process.
QCursor AutoScrollCursor(TMarkdownAutoScrollDirection direction);
void SetAutoScrollCursor(QWidget* widget, TMarkdownAutoScrollDirection direction);

} // namespace Lumora
