#pragma once

#include <QString>

namespace Vesk {

// The open Markdown file as a window shows it: its name, and the text last read from it, against which the
// file is checked for a change on disk.
class TVeskOpenDocument {
public:
    // The absolute path of a file that can be opened; raises with the message to show for a folder, a missing
    // file, a FIFO, device or socket (opening or reading one can wait forever or never end), and a file past
    // Lumora::MaxDocumentBytes.
    static QString CheckedPath(const QString& fileName);
    // The text of a Markdown file with LF line breaks, whatever its encoding.
    static QString ReadText(const QString& fileName);
    static QString FileNotFoundMessage(const QString& path);

    // The file is now shown with text as read.
    void Loaded(const QString& fileName, const QString& text);
    // Reads the file again: True, with its text, when that differs from the text shown.
    bool ReadChanged(QString& text) const;
    // The text read again is shown now.
    void Reloaded(const QString& text);

    const QString& FileName() const { return FFileName; }
    const QString& Text() const { return FText; }
    bool IsOpen() const { return !FFileName.isEmpty(); }

private:
    QString FFileName;
    QString FText;
};

} // namespace Vesk
