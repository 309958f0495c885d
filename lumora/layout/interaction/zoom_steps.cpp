/*
 * Moves a zoom percentage along the step table and translates keys into zoom commands. Values
 * between steps go to the neighbouring step, so 105 becomes 110 or 100.
 */
#include "lumora/layout/interaction/zoom_steps.h"

#include <QtCore/qnamespace.h>

#include <algorithm>

namespace Lumora {

int NextZoomStep(int percent) {
    for (int step : ZoomSteps)
        if (step > percent)
            return step;
    // Also reached from above the table, where 600 comes down to 500.
    return MaxZoomPercent;
}

int PreviousZoomStep(int percent) {
    for (auto it = ZoomSteps.rbegin(); it != ZoomSteps.rend(); ++it)
        if (*it < percent)
            return *it;
    return MinZoomPercent;
}

int ClampZoom(int percent) {
    return std::clamp(percent, MinZoomPercent, MaxZoomPercent);
}

TMarkdownZoomCommand ZoomCommandForKey(int key) {
    switch (key) {
    case Qt::Key_0:
        return TMarkdownZoomCommand::Reset;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return TMarkdownZoomCommand::ZoomIn;
    case Qt::Key_Minus:
        return TMarkdownZoomCommand::ZoomOut;
    default:
        return TMarkdownZoomCommand::None;
    }
}

} // namespace Lumora
