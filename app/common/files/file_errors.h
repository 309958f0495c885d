#pragma once

#include "lumora/core/base/format.h"

#include <QFileDevice>
#include <QString>
#include <vector>

namespace Vesk {

// Where the texts of the file rules come from. The language table reads its own files through these rules,
// so it lies above them and hands them its LanguageText and LanguageFormat when it is first used
// (LanguageInstance). Before that no language file is loaded, and each text is its German default.
using TFileErrorText = QString (*)(const QString& section, const QString& key, const QString& defaultValue);
using TFileErrorFormat = QString (*)(const QString& section, const QString& key, const QString& defaultValue,
                                     const std::vector<Lumora::TFormatArg>& args);
void SetFileErrorTexts(TFileErrorText text, TFileErrorFormat format);

// A text and a formatted text of the file rules, in the interface's language once it is given.
QString FileErrorText(const QString& section, const QString& key, const QString& defaultValue);
QString FileErrorFormat(const QString& section, const QString& key, const QString& defaultValue,
                        const std::vector<Lumora::TFormatArg>& args);

// Why a file could not be opened, read or written, in the interface's language, from its error state; a
// new file that cannot be made gives the reason of its folder. A failed open keeps no mode: attempted says
// that it was for writing (a QSaveFile always is).
QString FileErrorReason(const QFileDevice& file, QIODevice::OpenMode attempted = {});
// Why a system call on a file failed (its errno), in the interface's language: the texts FileErrorReason
// gives where one fits, else the system's own text.
QString SystemErrorReason(int errorCode);
// Why the file system refuses to let fileName be written (made, or replaced through a new file beside it),
// in the interface's language; empty when nothing refuses it.
QString WriteRefusalReason(const QString& fileName);

} // namespace Vesk
