// The headers the compiler really opened for each object of the library, the programs and the developer
// tool, as Ninja recorded them from the compiler's dependency lists, against the layer table of
// CONVENTIONS.md: a header of the tree must lie in a folder the object's row may include, any other header in
// a library the row may use. Reading the #include lines (include_layering_test.cpp) names the line of a
// fault; this sees what that reading cannot: a computed #include MACRO, an include of a header that is found
// in a folder the reading does not search, whatever the preprocessor made of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "layer_table.h"

namespace Lumora::Layering {
namespace {

// One object as "ninja -t deps" lists it: its path, whether the record still describes the file on disk, and
// the files its compile opened, the source first.
struct TObjectRecord {
    std::string Object;
    bool Valid = false;
    std::vector<std::string> Files;
};

std::vector<TObjectRecord> ParseNinjaDeps(const std::string& text) {
    std::vector<TObjectRecord> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        if (line[0] != ' ') {
            const size_t colon = line.find(": #deps ");
            if (colon == std::string::npos)
                continue;
            records.push_back({line.substr(0, colon), line.find("(VALID)") != std::string::npos, {}});
        } else if (!records.empty()) {
            records.back().Files.push_back(line.substr(line.find_first_not_of(' ')));
        }
    }
    return records;
}

// A file as the table sees it: its path from the root of the source tree, or, for a file the build
// generated, from the build folder, which mirrors the source tree.
struct TTreeFile {
    std::string Path;
    bool Generated = false;
};

class TObjectChecker {
public:
    TObjectChecker(const TLayerTable& table, const THeaderLibraries& headers, const fs::path& sourceRoot,
                   const fs::path& buildDir)
        : FTable(table), FHeaders(headers), FSourceRoot(sourceRoot.lexically_normal()),
          FBuildDir(buildDir.lexically_normal()) {}

    // One finding per object and per folder or library it may not open, naming the first such header.
    // Objects of other folders (tests/, bench/), records older than their object and records of sources
    // that are gone are passed over.
    std::vector<std::string> Check(const std::vector<TObjectRecord>& records,
                                   const std::function<bool(const fs::path&)>& exists, int& checked) {
        std::vector<std::string> findings;
        checked = 0;
        for (const TObjectRecord& record : records) {
            // The compiler lists its own inputs (a sanitizer's ignore list) first, then the target's precompiled
            // headers with the headers they read, then the source and what it opened.
            const auto sourceAt = std::find_if(record.Files.begin(), record.Files.end(), [](const std::string& file) {
                return IsSourceFile(file) && !IsPrecompiledHeaderFile(file);
            });
            if (!record.Valid || sourceAt == record.Files.end())
                continue;
            const auto precompiledAt = std::find_if(record.Files.begin(), sourceAt, IsPrecompiledHeaderFile);
            const size_t sourceIndex = size_t(sourceAt - record.Files.begin());
            const size_t firstOpened =
                size_t((precompiledAt == sourceAt ? sourceAt + 1 : precompiledAt) - record.Files.begin());
            const fs::path sourceFile = Absolute(*sourceAt);
            const std::optional<TTreeFile> source = InTree(sourceFile);
            if (!source || !IsProductPath(source->Path) || !exists(sourceFile))
                continue;
            ++checked;
            const TLayerRow* row = RowOf(*source);
            if (!row) {
                findings.push_back(source->Path + ": the folder has no row in the layer table");
                continue;
            }
            const TAllowed& allowed = Allowed(*row);
            struct TRefused {
                std::string Message;
                std::string First;
                int Count = 0;
            };
            std::vector<TRefused> refused; // in the order the compiler opened them
            for (size_t i = firstOpened; i < record.Files.size(); ++i) {
                if (i == sourceIndex || IsPrecompiledHeaderFile(record.Files[i]))
                    continue;
                const std::optional<std::string>& message = CachedRefusal(*row, allowed, record.Files[i]);
                if (!message)
                    continue;
                auto same = std::find_if(refused.begin(), refused.end(),
                                         [&](const TRefused& known) { return known.Message == *message; });
                if (same == refused.end())
                    same = refused.insert(refused.end(), {*message, record.Files[i], 0});
                ++same->Count;
            }
            for (const TRefused& each : refused)
                findings.push_back(
                    source->Path + ": opened " + Shown(each.First) + each.Message +
                    (each.Count > 1 ? " (and " + std::to_string(each.Count - 1) + " more of its headers)" : ""));
        }
        return findings;
    }

private:
    static bool IsSourceFile(const std::string& file) {
        const std::string extension = fs::path(file).extension().string();
        return extension == ".cpp" || extension == ".cxx" || extension == ".cc" || extension == ".c";
    }

    // The header and the unit the build writes for a target's precompiled headers: what they read counts as
    // opened by each object of the target.
    static bool IsPrecompiledHeaderFile(const std::string& file) {
        return fs::path(file).filename().string().rfind("cmake_pch.", 0) == 0;
    }

    static bool IsProductPath(const std::string& path) {
        for (const char* top : {"lumora/", "app/", "tools/"})
            if (path.rfind(top, 0) == 0)
                return true;
        return false;
    }

    fs::path Absolute(const std::string& file) const {
        const fs::path path(file);
        return (path.is_absolute() ? path : FBuildDir / path).lexically_normal();
    }

    // The build folder first: it may lie inside the source tree.
    std::optional<TTreeFile> InTree(const fs::path& file) const {
        for (const auto& [root, generated] : {std::pair(FBuildDir, true), std::pair(FSourceRoot, false)}) {
            const fs::path relative = file.lexically_relative(root);
            if (!relative.empty() && *relative.begin() != "..")
                return TTreeFile{relative.generic_string(), generated};
        }
        return std::nullopt;
    }

    std::string Shown(const std::string& file) const {
        const std::optional<TTreeFile> inTree = InTree(Absolute(file));
        return inTree ? (inTree->Generated ? "the generated " : "") + inTree->Path : Absolute(file).string();
    }

    const TLayerRow* RowOf(const TTreeFile& file) const {
        return file.Generated ? FTable.RowHolding(file.Path) : FTable.RowOf(file.Path);
    }

    const TAllowed& Allowed(const TLayerRow& row) {
        auto known = FAllowed.find(row.Folder);
        if (known == FAllowed.end())
            known = FAllowed.emplace(row.Folder, AllowedFor(FTable, FHeaders.Libraries(), row)).first;
        return known->second;
    }

    // Most headers are opened by many objects of a row.
    const std::optional<std::string>& CachedRefusal(const TLayerRow& row, const TAllowed& allowed,
                                                    const std::string& file) {
        const std::string key = row.Folder + '\n' + file;
        auto known = FRefusals.find(key);
        if (known == FRefusals.end())
            known = FRefusals.emplace(key, Refusal(row, allowed, Absolute(file))).first;
        return known->second;
    }

    // Why row may not open file (", in FOLDER, which ROW may not include"), or nothing.
    std::optional<std::string> Refusal(const TLayerRow& row, const TAllowed& allowed, const fs::path& file) const {
        if (const std::optional<TTreeFile> inTree = InTree(file)) {
            const TLayerRow* fileRow = RowOf(*inTree);
            if (!fileRow)
                return ", whose folder has no row in the layer table";
            if (!allowed.Folders.count(fileRow->Folder))
                return ", in " + fileRow->Folder + ", which " + row.Folder + " may not include";
            return std::nullopt;
        }
        const std::optional<THeaderOwner> owner = FHeaders.OwnerOfFile(file.string());
        if (!owner)
            return ", which lies in no include folder of the compiler's or Qt's";
        if (!allowed.Modules.count(owner->Library))
            return ", of " + owner->Describe() + ", which " + row.Folder + " may not use";
        return std::nullopt;
    }

    const TLayerTable& FTable;
    const THeaderLibraries& FHeaders;
    fs::path FSourceRoot;
    fs::path FBuildDir;
    std::map<std::string, TAllowed> FAllowed;
    std::unordered_map<std::string, std::optional<std::string>> FRefusals;
};

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The output of a command and whether it ended with 0.
bool RunCommand(const std::string& command, std::string& output) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[65536];
    for (size_t read; (read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, read);
    return ::pclose(pipe) == 0;
}

// The checker on a small table and a recorded build of its own: each way an object can open what its row
// does not allow, beside objects that keep to it and records that are passed over.
TEST(CompiledHeadersTest, TheCheckerFindsHeadersTheTableDoesNotAllow) {
    const TLayerTable table = ParseLayerTable("| Folder | Target | May include | Qt modules and libraries |\n"
                                              "|---|---|---|---|\n"
                                              "| `lumora/low` | `lumora` | — | `QtCore` |\n"
                                              "| `lumora/high` | `lumora` | `lumora/low` | `QtGui` |\n"
                                              "| `app` | `app` | `lumora/high` | `QtWidgets` |\n");
    const THeaderLibraries headers(ParseLibraryTable("| Library | Header folders | Built on |\n"
                                                     "| `system` | `.`, `bits` | — |\n"
                                                     "| `QtCore` | `QtCore` | — |\n"
                                                     "| `QtGui` | `QtGui` | `QtCore` |\n"
                                                     "| `QtWidgets` | `QtWidgets` | `QtGui` |\n"
                                                     "| `libcurl` | `curl` | — |\n"),
                                   "/inc/qt", {"/inc/c++/12", "/inc"});
    const std::string deps = "lumora/CMakeFiles/lumora.dir/low/clean.cpp.o: #deps 6, deps mtime 1 (VALID)\n"
                             "    ../lumora/low/clean.cpp\n"
                             "    ../lumora/low/clean.h\n"
                             "    /inc/c++/12/vector\n"
                             "    /inc/c++/12/bits/stl_vector.h\n"
                             "    /inc/stdio.h\n"
                             "    /inc/qt/QtCore/qstring.h\n"
                             "\n"
                             "lumora/CMakeFiles/lumora.dir/low/test_framework.cpp.o: #deps 3, deps mtime 1 (VALID)\n"
                             "    ../lumora/low/test_framework.cpp\n"
                             "    /inc/gtest/gtest.h\n"
                             "    /inc/gtest/internal/gtest-port.h\n"
                             "\n"
                             // Built with a sanitizer: its ignore list comes before the source.
                             "lumora/CMakeFiles/lumora.dir/low/macro.cpp.o: #deps 4, deps mtime 1 (VALID)\n"
                             "    /usr/lib/clang/14/share/asan_ignorelist.txt\n"
                             "    ../lumora/low/macro.cpp\n"
                             "    ../lumora/low/../high/high.h\n"
                             "    /inc/qt/QtGui/qimage.h\n"
                             "\n"
                             "app/CMakeFiles/app.dir/main.cpp.o: #deps 6, deps mtime 1 (VALID)\n"
                             "    /src/app/main.cpp\n"
                             "    /src/lumora/low/clean.h\n"
                             "    /inc/qt/QtWidgets/qwidget.h\n"
                             "    /inc/curl/curl.h\n"
                             "    ../tests/support/helper.h\n"
                             "    /opt/elsewhere/extra.h\n"
                             "\n"
                             "lumora/CMakeFiles/lumora.dir/.rcc/qrc_high.cpp.o: #deps 2, deps mtime 1 (VALID)\n"
                             "    lumora/high/.rcc/qrc_high.cpp\n"
                             "    lumora/high/generated.h\n"
                             "\n"
                             "tests/CMakeFiles/tests.dir/low_test.cpp.o: #deps 2, deps mtime 1 (VALID)\n"
                             "    ../tests/low_test.cpp\n"
                             "    /inc/gtest/gtest.h\n"
                             "\n"
                             "lumora/CMakeFiles/lumora.dir/low/old.cpp.o: #deps 2, deps mtime 1 (STALE)\n"
                             "    ../lumora/low/old.cpp\n"
                             "    /inc/gtest/gtest.h\n"
                             "\n"
                             "lumora/CMakeFiles/lumora.dir/low/removed.cpp.o: #deps 2, deps mtime 1 (VALID)\n"
                             "    ../lumora/low/removed.cpp\n"
                             "    /inc/gtest/gtest.h\n"
                             "\n"
                             // With precompiled headers: what they read comes before the source.
                             "lumora/CMakeFiles/lumora.dir/low/quick.cpp.o: #deps 7, deps mtime 1 (VALID)\n"
                             "    /usr/lib/clang/14/share/asan_ignorelist.txt\n"
                             "    /src/build/lumora/CMakeFiles/lumora.dir/cmake_pch.hxx\n"
                             "    /src/build/lumora/CMakeFiles/lumora.dir/cmake_pch.hxx.cxx\n"
                             "    /inc/c++/12/vector\n"
                             "    /inc/qt/QtWidgets/qwidget.h\n"
                             "    ../lumora/low/quick.cpp\n"
                             "    ../lumora/low/clean.h\n"
                             "\n"
                             "lumora/CMakeFiles/lumora.dir/cmake_pch.hxx.pch: #deps 3, deps mtime 1 (VALID)\n"
                             "    /src/build/lumora/CMakeFiles/lumora.dir/cmake_pch.hxx.cxx\n"
                             "    /src/build/lumora/CMakeFiles/lumora.dir/cmake_pch.hxx\n"
                             "    /inc/qt/QtWidgets/qwidget.h\n";
    const std::vector<TObjectRecord> records = ParseNinjaDeps(deps);
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records[0].Files.size(), 6u);
    TObjectChecker checker(table, headers, "/src", "/src/build");
    int checked = 0;
    const std::vector<std::string> findings = checker.Check(
        records, [](const fs::path& file) { return file.filename() != "removed.cpp"; }, checked);
    EXPECT_EQ(Joined(findings),
              "lumora/low/test_framework.cpp: opened /inc/gtest/gtest.h, of gtest (no library of the table), which "
              "lumora/low may not use (and 1 more of its headers)\n"
              "lumora/low/macro.cpp: opened lumora/high/high.h, in lumora/high, which lumora/low may not include\n"
              "lumora/low/macro.cpp: opened /inc/qt/QtGui/qimage.h, of QtGui, which lumora/low may not use\n"
              "app/main.cpp: opened /inc/curl/curl.h, of libcurl, which app may not use\n"
              "app/main.cpp: opened tests/support/helper.h, whose folder has no row in the layer table\n"
              "app/main.cpp: opened /opt/elsewhere/extra.h, which lies in no include folder of the compiler's or "
              "Qt's\n"
              "lumora/low/quick.cpp: opened /inc/qt/QtWidgets/qwidget.h, of QtWidgets, which lumora/low may not use\n");
    EXPECT_EQ(checked, 6) << "the test's object, the stale record, the removed source and the precompiled headers' "
                             "own unit are passed over";
}

// The real build: every object of lumora/, app/ and tools/ that Ninja recorded.
TEST(CompiledHeadersTest, EveryHeaderTheCompilerOpenedKeepsToTheTable) {
    if (!LUMORA_NINJA_BUILD)
        GTEST_SKIP() << "the compiler's header lists are read from Ninja's record; this build is not Ninja's";
    std::string deps;
    ASSERT_TRUE(RunCommand(Quoted(LUMORA_NINJA) + " -C " + Quoted(LUMORA_BUILD_DIR) + " -t deps", deps))
        << "ninja -t deps failed:\n"
        << deps;
    const THeaderLibraries headers = ProjectHeaders();
    const TLayerTable table = ProjectTable();
    TObjectChecker checker(table, headers, SourceRoot, LUMORA_BUILD_DIR);
    int checked = 0;
    const std::vector<std::string> findings = checker.Check(
        ParseNinjaDeps(deps), [](const fs::path& file) { return fs::is_regular_file(file); }, checked);
    ASSERT_GT(checked, 0) << "Ninja has recorded no object of lumora/, app/ or tools/";
    constexpr size_t Shown = 40;
    const std::vector<std::string> first(findings.begin(), findings.begin() + std::min(findings.size(), Shown));
    EXPECT_TRUE(findings.empty()) << findings.size() << " findings in " << checked << " objects:\n"
                                  << Joined(first) << (findings.size() > Shown ? "...\n" : "");
}

} // namespace
} // namespace Lumora::Layering
