// The real-world input of the benchmarks: the Markdown files of /usr/share/doc/nodejs/api concatenated in
// name order, or the file named by LUMORA_COMPARE_INPUT.
#pragma once

#include "lumora/core/text/text_file_format.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace Lumora::Bench {

inline constexpr const char* kDefaultInputDir = "/usr/share/doc/nodejs/api";
inline constexpr const char* kInputEnv = "LUMORA_COMPARE_INPUT";

struct TBenchInput {
    std::string Description; // empty when there was nothing to read
    QByteArray Bytes;
    QString Text; // decoded, with LF line endings
};

// Appends to out, which is how several files become one input. A file that cannot be opened leaves
// out unchanged.
inline bool ReadFileInto(const std::filesystem::path& path, QByteArray& out) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    out.append(content.data(), static_cast<qsizetype>(content.size()));
    return true;
}

// An empty Description tells the caller that there is no input.
inline TBenchInput LoadBenchInput() {
    TBenchInput input;
    // A variable that is set but empty counts as unset. A bad path ends with empty input rather
    // than falling back to the default folder, so a mistyped name cannot silently measure other
    // data.
    if (const char* override = std::getenv(kInputEnv); override != nullptr && *override != '\0') {
        if (!std::filesystem::is_regular_file(override) || !ReadFileInto(override, input.Bytes)) {
            std::fprintf(stderr, "%s=%s: not a readable file\n", kInputEnv, override);
            return {};
        }
        input.Description = override;
    } else {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        // With the error code passed in, a missing folder gives an empty range instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator(kDefaultInputDir, error))
            if (entry.is_regular_file() && entry.path().extension() == ".md")
                files.push_back(entry.path());
        if (files.empty())
            return {};
        // Directory order is unspecified; sorting gives the same byte sequence on every run.
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            if (!ReadFileInto(file, input.Bytes))
                std::fprintf(stderr, "warning: cannot read %s, skipped\n", file.c_str());
        input.Description = std::string(kDefaultInputDir) + "/*.md (" + std::to_string(files.size()) + " files)";
    }
    TMarkdownTextEncoding encoding;
    // Bytes stays as read, so byte-based and text-based measurements work on the same content.
    input.Text = NormalizeLineEndings(DecodeMarkdownText(input.Bytes, encoding));
    return input;
}

} // namespace Lumora::Bench
