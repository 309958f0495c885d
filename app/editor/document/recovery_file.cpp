#include "app/editor/document/recovery_file.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace Vesk {

namespace {

constexpr int Base64LineLength = 76;

// Compact JSON with every character outside printable ASCII escaped.
class TRecoveryJsonWriter {
public:
    void Key(const char* key) {
        FText += FText.isEmpty() ? '{' : ',';
        String(QString::fromLatin1(key));
        FText += ':';
    }
    void String(QStringView value) {
        FText += '"';
        for (const QChar c : value) {
            const char16_t u = c.unicode();
            switch (u) {
            case u'"':
                FText += "\\\"";
                break;
            case u'\\':
                FText += "\\\\";
                break;
            case u'\b':
                FText += "\\b";
                break;
            case u'\t':
                FText += "\\t";
                break;
            case u'\n':
                FText += "\\n";
                break;
            case u'\f':
                FText += "\\f";
                break;
            case u'\r':
                FText += "\\r";
                break;
            default:
                if (u < 0x20 || u > 0x7F)
                    FText += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0').toUpper();
                else
                    FText += char(u);
            }
        }
        FText += '"';
    }
    void Number(int value) { FText += QByteArray::number(value); }
    QByteArray Finish() { return FText + '}'; }

private:
    QByteArray FText;
};

QString Base64Lines(const QByteArray& bytes) {
    const QByteArray base64 = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < base64.size(); i += Base64LineLength) {
        if (i > 0)
            out += "\r\n";
        out += base64.mid(i, Base64LineLength);
    }
    return QString::fromLatin1(out);
}

bool ReadInteger(const QJsonValue& value, int& result) {
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return false;
    result = int(number);
    return true;
}

} // namespace

QByteArray WriteRecoveryJson(const TVeskRecoveryData& data) {
    TRecoveryJsonWriter writer;
    writer.Key("version");
    writer.Number(1);
    writer.Key("file");
    writer.String(data.FileName);
    writer.Key("text");
    writer.String(data.Text);
    writer.Key("encoding");
    writer.Number(int(data.Format.Encoding));
    writer.Key("lineEnding");
    writer.Number(int(data.Format.LineEnding));
    writer.Key("disk");
    writer.String(Base64Lines(data.DiskBytes));
    writer.Key("line");
    writer.Number(data.Line);
    writer.Key("column");
    writer.Number(data.Column);
    return writer.Finish();
}

bool ReadRecoveryJson(const QByteArray& bytes, TVeskRecoveryData& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    const QJsonValue text = object.value(QLatin1String("text"));
    const QJsonValue file = object.value(QLatin1String("file"));
    const QJsonValue disk = object.value(QLatin1String("disk"));
    int encoding = 0, lineEnding = 0;
    if (!text.isString() || !file.isString() || !ReadInteger(object.value(QLatin1String("encoding")), encoding) ||
        !ReadInteger(object.value(QLatin1String("lineEnding")), lineEnding) || encoding < 0 || encoding > 4 ||
        lineEnding < 0 || lineEnding > 2 || !disk.isString())
        return false;
    TVeskRecoveryData read;
    // Line breaks and anything else outside the Base64 alphabet are skipped.
    read.DiskBytes = QByteArray::fromBase64(disk.toString().toLatin1());
    read.FileName = file.toString();
    read.Format = Lumora::TMarkdownTextFormat::Create(Lumora::TMarkdownTextEncoding(encoding),
                                                      Lumora::TMarkdownLineEnding(lineEnding));
    read.Text = text.toString();
    if (!ReadInteger(object.value(QLatin1String("line")), read.Line))
        read.Line = 1;
    if (!ReadInteger(object.value(QLatin1String("column")), read.Column))
        read.Column = 1;
    data = read;
    return true;
}

QString BufferTextOfControlBytes(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace Vesk
