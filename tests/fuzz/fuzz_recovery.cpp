// Recovery files: anything is read without harm; what is accepted reads as the JSON reader reads it and
// writes back as plain ASCII that reads back to the same data. Any bytes of the source control, also where
// the pieces they are escaped in end, are written as the file of their text.
// fuzz-links: vesk_editor
// fuzz-max-len: 16384
#include "app/editor/document/recovery_file.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>

using namespace Vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The pieces are about 16 KB: the input comes where the first one ends.
    const QByteArray control = QByteArray(16 * 1024 - 8, 'a') + bytes;
    TVeskRecoveryData fields;
    fields.DiskBytes = bytes;
    TVeskRecoveryData withText = fields;
    withText.Text = BufferTextOfControlBytes(control);
    if (WriteRecoveryJsonOfControlBytes(fields, control) != WriteRecoveryJson(withText))
        abort();
    TVeskRecoveryData read;
    if (!ReadRecoveryJson(bytes, read))
        return 0;
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    if (json.isObject() && (json.object().value(QLatin1String("text")).toString() != read.Text ||
                            json.object().value(QLatin1String("file")).toString() != read.FileName))
        abort();
    if (int(read.Format.Encoding) > 4 || int(read.Format.LineEnding) > 2)
        abort();
    const QByteArray written = WriteRecoveryJson(read);
    for (const char c : written)
        if (c < 32 || c > 127)
            abort();
    TVeskRecoveryData again;
    if (!ReadRecoveryJson(written, again))
        abort();
    if (again.FileName != read.FileName || again.Text != read.Text || again.Format != read.Format ||
        again.DiskBytes != read.DiskBytes || again.Line != read.Line || again.Column != read.Column)
        abort();
    return 0;
}
