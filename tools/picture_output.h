#pragma once

// How the picture commands write their pictures.
#include <QImage>
#include <QString>
#include <functional>

namespace LumoraTool {

// Writes the picture draw makes as PNG to the target through the exports' one output path (WriteOutputFile):
// a target that is the file the command read (sourceFileName; empty for standard input) is refused with the
// viewer's message before anything is drawn.
void WritePictureOutput(const QString& sourceFileName, const QString& targetFileName,
                        const std::function<QImage()>& draw);

} // namespace LumoraTool
