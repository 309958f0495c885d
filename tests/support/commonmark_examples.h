// The CommonMark 0.31.2 examples: from the build folder's npm install of commonmark-spec (spec.txt, see
// test.sh), else from the JSON copy in the anchors folder.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace Lumora::Testing {

inline constexpr const char* CommonMarkVersion = "0.31.2";

struct TExample {
    int Number = 0;
    QString Section;
    QString Markdown;
    QString Html;
};

extern const QString SpecTextPath;
extern const QString SpecPackagePath;
extern const QString JsonCopyPath;

// spec.txt writes each example as a fence of 32 backticks with the info "example", the Markdown, a line
// holding ".", the HTML and a closing fence; tabs are shown as U+2192. The section is the text of the last
// heading before the example.
std::vector<TExample> ExamplesFromSpecText(const QString& text);
std::vector<TExample> ExamplesFromJson(const QByteArray& bytes);
// The npm install counts only at CommonMarkVersion: example numbers move between versions. A note says
// why an install was ignored.
std::vector<TExample> ExamplesFromNpmInstall(QString& note);
// Fills origin with where the examples came from; empty when they were found nowhere.
std::vector<TExample> LoadExamples(QString& origin);

} // namespace Lumora::Testing
