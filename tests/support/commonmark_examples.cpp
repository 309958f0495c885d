/*
 * Loads the CommonMark examples from the first source that yields any. LoadExamples tries
 * ExamplesFromNpmInstall, which checks the package version before it hands spec.txt to
 * ExamplesFromSpecText, and turns to ExamplesFromJson when that comes back empty. An empty vector
 * is the only failure signal between these steps.
 */
#include "tests/support/commonmark_examples.h"

#include "tests/support/test_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace Lumora::Testing {

const QString SpecTextPath = QStringLiteral(LUMORA_REFERENCE_DIR "/node_modules/commonmark-spec/spec.txt");
const QString SpecPackagePath = QStringLiteral(LUMORA_REFERENCE_DIR "/node_modules/commonmark-spec/package.json");
const QString JsonCopyPath =
    QStringLiteral(LUMORA_ANCHORS_DIR "/commonmark-%1-examples.json").arg(QLatin1String(CommonMarkVersion));

std::vector<TExample> ExamplesFromSpecText(const QString& text) {
    static const QString fence(32, u'`');
    // The lazy group leaves trailing blanks to the end of the pattern, so "## Tabs  " gives the
    // section "Tabs".
    static const QRegularExpression heading(QStringLiteral("^#{1,6} +(.*?) *$"));
    std::vector<TExample> examples;
    QString section;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QStringLiteral("<!-- END TESTS")))
            break;
        if (const QRegularExpressionMatch match = heading.match(line); match.hasMatch()) {
            section = match.captured(1);
            continue;
        }
        if (!line.startsWith(fence + QStringLiteral(" example")))
            continue;
        // Numbers come from the position in the text, starting at 1, so skipping an example would
        // shift all later ones.
        TExample example{static_cast<int>(examples.size()) + 1, section, {}, {}};
        QString* part = &example.Markdown;
        // Advancing the outer index keeps "#" lines inside an example from being taken for
        // headings. It stops on the closing fence, which the outer loop then steps over; without
        // one, the example runs to the end of the text.
        for (++i; i < lines.size() && lines[i] != fence; ++i) {
            // Only the first "." line separates the parts; a later one belongs to the HTML.
            if (lines[i] == u"." && part == &example.Markdown)
                part = &example.Html;
            else
                *part += lines[i] + u'\n';
        }
        example.Markdown.replace(QChar(0x2192), u'\t');
        example.Html.replace(QChar(0x2192), u'\t');
        examples.push_back(example);
    }
    return examples;
}

std::vector<TExample> ExamplesFromJson(const QByteArray& bytes) {
    std::vector<TExample> examples;
    // Bytes that do not parse as a JSON array give no examples, and a missing member becomes 0 or
    // an empty string.
    for (const QJsonValue value : QJsonDocument::fromJson(bytes).array()) {
        const QJsonObject object = value.toObject();
        examples.push_back(TExample{object["number"].toInt(), object["section"].toString(),
                                    object["markdown"].toString(), object["html"].toString()});
    }
    return examples;
}

std::vector<TExample> ExamplesFromNpmInstall(QString& note) {
    const QByteArray package = ReadFile(SpecPackagePath);
    // A missing install is the ordinary fallback case, so it leaves the note untouched.
    if (package.isEmpty())
        return {};
    const QString version = QJsonDocument::fromJson(package).object()["version"].toString();
    if (version != QLatin1String(CommonMarkVersion)) {
        note = QStringLiteral("ignored %1: version %2, not %3\n")
                   .arg(SpecPackagePath, version, QLatin1String(CommonMarkVersion));
        return {};
    }
    return ExamplesFromSpecText(QString::fromUtf8(ReadFile(SpecTextPath)));
}

std::vector<TExample> LoadExamples(QString& origin) {
    QString note;
    std::vector<TExample> examples = ExamplesFromNpmInstall(note);
    // The note goes ahead of the path, so origin can tell both why the install was ignored and
    // what was used instead. When nothing is found, the note is cleared too.
    origin = note;
    if (!examples.empty()) {
        origin += SpecTextPath;
        return examples;
    }
    examples = ExamplesFromJson(ReadFile(JsonCopyPath));
    if (!examples.empty())
        origin += JsonCopyPath;
    else
        origin.clear();
    return examples;
}

} // namespace Lumora::Testing
