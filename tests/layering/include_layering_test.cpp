// Every #include of the library, the programs and the developer tool is checked against the layer table of
// CONVENTIONS.md: a file may include its own folder, the folders its row names (and what those may include),
// and the Qt modules and libraries of its row with those they are built on. An include is resolved as
// the compiler does (the including folder first for quotes, then the root), so that a spelling that compiles
// cannot pass unchecked; the table's Target column is compared with the CMake targets that compile each file.
// The test reads its input by hand rather than with <regex>, which made it the slowest compile of the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "layer_table.h"

namespace Lumora::Layering {
namespace {

struct TInclude {
    int Line = 0;
    std::string Name;
    bool Angle = false;
};

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// The header a line "#include <name>" or "#include "name"" names, blanks allowed around the '#'; nothing for
// other lines (#include_next and computed includes too).
std::optional<TInclude> IncludeOf(std::string_view line) {
    line = SkipBlanks(line);
    if (line.empty() || line.front() != '#')
        return std::nullopt;
    line = SkipBlanks(line.substr(1));
    constexpr std::string_view directive = "include";
    if (line.substr(0, directive.size()) != directive)
        return std::nullopt;
    line = SkipBlanks(line.substr(directive.size()));
    if (line.empty() || (line.front() != '<' && line.front() != '"'))
        return std::nullopt;
    const bool angle = line.front() == '<';
    const size_t end = line.find(angle ? '>' : '"', 1);
    if (end == std::string_view::npos || end == 1)
        return std::nullopt;
    return TInclude{0, std::string(line.substr(1, end - 1)), angle};
}

std::vector<TInclude> ReadIncludes(const std::string& text) {
    std::vector<TInclude> result;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (std::optional<TInclude> include = IncludeOf(line)) {
            include->Line = number;
            result.push_back(*include);
        }
    }
    return result;
}

// The file of the source tree an include names, as the compiler finds it: a quoted name beside the including
// file first, then any name from the root; the path normalised ("a/../b" is "b").
std::optional<std::string> ProjectFileOf(const std::string& file, const TInclude& include,
                                         const std::function<bool(const std::string&)>& isProjectFile) {
    std::vector<fs::path> candidates;
    if (!include.Angle)
        candidates.push_back(fs::path(file).parent_path() / include.Name);
    candidates.push_back(fs::path(include.Name));
    for (const fs::path& candidate : candidates) {
        const std::string normal = candidate.lexically_normal().generic_string();
        if (normal.rfind("../", 0) == 0 || normal == ".." || fs::path(normal).is_absolute())
            continue;
        if (isProjectFile(normal))
            return normal;
    }
    return std::nullopt;
}

// One finding per include that the table does not allow, as "file:line: message".
std::vector<std::string> CheckFile(const TLayerTable& table, const THeaderLibraries& headers, const std::string& path,
                                   const std::string& text,
                                   const std::function<bool(const std::string&)>& isProjectFile) {
    std::vector<std::string> findings;
    const TLayerRow* row = table.RowOf(path);
    if (!row) {
        findings.push_back(path + ": the folder has no row in the layer table");
        return findings;
    }
    const TAllowed allowed = AllowedFor(table, headers.Libraries(), *row);
    for (const TInclude& include : ReadIncludes(text)) {
        const std::string where = path + ":" + std::to_string(include.Line) + ": ";
        const std::string spelled = include.Angle ? "<" + include.Name + ">" : "\"" + include.Name + "\"";
        if (const std::optional<std::string> target = ProjectFileOf(path, include, isProjectFile)) {
            const TLayerRow* targetRow = table.RowOf(*target);
            if (!targetRow)
                findings.push_back(where + spelled + " is " + *target + ", whose folder has no row in the table");
            else if (!allowed.Folders.count(targetRow->Folder))
                findings.push_back(where + spelled + " is in " + targetRow->Folder + ", which " + row->Folder +
                                   " may not include");
            continue;
        }
        const std::optional<THeaderOwner> owner = headers.OwnerOfInclude(include.Name);
        if (owner && !allowed.Modules.count(owner->Library))
            findings.push_back(where + spelled + " is " + owner->Describe() + ", which " + row->Folder +
                               " may not use");
    }
    return findings;
}

// The CMake targets that compile each source file, from the list the build writes (tests/CMakeLists.txt):
// lines "target NAME" and "source PATH NAME", tab-separated, paths from the root.
struct TCMakeTargets {
    std::set<std::string> Names;
    std::map<std::string, std::set<std::string>> OfSource;
};

TCMakeTargets ParseCMakeTargets(const std::string& text) {
    TCMakeTargets targets;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 2 && fields[0] == "target")
            targets.Names.insert(fields[1]);
        else if (fields.size() == 3 && fields[0] == "source")
            targets.OfSource[fields[1]].insert(fields[2]);
    }
    return targets;
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The Target column against the build: every source of a row's folder is compiled by targets the row names,
// and each target a row names exists and compiles a source of the folder.
std::vector<std::string> CheckTargets(const TLayerTable& table, const TCMakeTargets& cmake,
                                      const std::vector<std::string>& files) {
    std::vector<std::string> findings;
    std::map<std::string, std::set<std::string>> compiledInFolder; // row folder -> targets compiling its sources
    for (const std::string& file : files) {
        const TLayerRow* row = table.RowOf(file);
        if (!row || fs::path(file).extension() != ".cpp")
            continue;
        const auto built = cmake.OfSource.find(file);
        if (built == cmake.OfSource.end()) {
            findings.push_back(file + " is compiled by no CMake target");
            continue;
        }
        for (const std::string& target : built->second) {
            compiledInFolder[row->Folder].insert(target);
            if (!Contains(row->Targets, target))
                findings.push_back(file + " is compiled by " + target + ", which the row of " + row->Folder +
                                   " does not name");
        }
    }
    for (const TLayerRow& row : table.Rows)
        for (const std::string& target : row.Targets) {
            if (!cmake.Names.count(target))
                findings.push_back(row.Folder + " names " + target + ", which is no CMake target");
            else if (compiledInFolder.count(row.Folder) && !compiledInFolder[row.Folder].count(target))
                findings.push_back(row.Folder + " names " + target + ", which compiles none of its sources");
        }
    return findings;
}

// The sources of a tree's checked folders, as paths from its root.
std::vector<std::string> SourceFilesOf(const fs::path& root) {
    std::vector<std::string> files;
    for (const char* top : {"lumora", "app", "tools"}) {
        if (!fs::exists(root / top))
            continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
                files.push_back(fs::relative(entry.path(), root).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every include of every source of the tree at root, against the table of its CONVENTIONS.md.
std::vector<std::string> CheckTree(const fs::path& root, const THeaderLibraries& headers) {
    const TLayerTable table = ParseLayerTable(ReadFile(root / "CONVENTIONS.md"));
    const auto isProjectFile = [&](const std::string& path) { return fs::is_regular_file(root / path); };
    std::vector<std::string> findings;
    for (const std::string& file : SourceFilesOf(root)) {
        const std::vector<std::string> found = CheckFile(table, headers, file, ReadFile(root / file), isProjectFile);
        findings.insert(findings.end(), found.begin(), found.end());
    }
    return findings;
}

TEST(IncludeLayeringTest, TheTableNamesEveryFolderOnceAndHasNoCycle) {
    const TLayerTable table = ProjectTable();
    ASSERT_FALSE(table.Rows.empty()) << "no layer table found in CONVENTIONS.md";
    EXPECT_TRUE(table.Problems.empty()) << Joined(table.Problems);
    std::set<std::string> folders;
    for (const TLayerRow& row : table.Rows) {
        EXPECT_TRUE(folders.insert(row.Folder).second) << row.Folder << " has two rows";
        EXPECT_TRUE(fs::is_directory(SourceRoot / row.Folder)) << row.Folder << " does not exist";
        EXPECT_NO_THROW(AllowedFor(table, ProjectLibraries(), row));
    }
    const TLibraryTable libraries = ProjectLibraries();
    EXPECT_TRUE(libraries.Problems.empty()) << Joined(libraries.Problems);
    EXPECT_TRUE(libraries.Find(SystemLibrary)) << "the library table has no row for the system's headers";
    for (const std::string& file : SourceFilesOf(SourceRoot)) {
        const std::string folder = file.substr(0, file.rfind('/'));
        EXPECT_TRUE(table.Find(folder)) << folder << " (holding " << file << ") has no row of its own";
    }
}

TEST(IncludeLayeringTest, EveryIncludeKeepsToTheTable) {
    ASSERT_FALSE(ProjectTable().Rows.empty());
    const std::vector<std::string> findings = CheckTree(SourceRoot, ProjectHeaders());
    EXPECT_TRUE(findings.empty()) << Joined(findings);
}

TEST(IncludeLayeringTest, TheTargetColumnIsWhatCMakeBuilds) {
    const std::string listed = ReadFile(LUMORA_CMAKE_TARGETS_FILE);
    const TCMakeTargets cmake = ParseCMakeTargets(listed);
    ASSERT_FALSE(cmake.OfSource.empty()) << "no sources in " << LUMORA_CMAKE_TARGETS_FILE;
    const std::vector<std::string> findings = CheckTargets(ProjectTable(), cmake, SourceFilesOf(SourceRoot));
    EXPECT_TRUE(findings.empty()) << Joined(findings);
}

// The checker itself, on a small table: a lower layer including a higher one, a folder beside it, or a Qt
// module above its own is found; what the table allows, directly or through another row, is not.
TEST(IncludeLayeringTest, TheCheckerFindsWrongIncludes) {
    const TLayerTable table = ParseLayerTable("| Folder | Target | May include | Qt modules and libraries |\n"
                                              "|---|---|---|---|\n"
                                              "| `lib/low` | `lib` | — | `QtCore` |\n"
                                              "| `lib/side` | `lib` | — | `QtCore` |\n"
                                              "| `lib/high` | `lib` | `lib/low` | `QtGui` |\n"
                                              "| `app` | `app` | `lib/high` | `QtWidgets`, `libcurl` |\n");
    ASSERT_EQ(table.Rows.size(), 4u);
    const THeaderLibraries headers = ProjectHeaders();
    const auto exists = [](const std::string& path) {
        return path == "lib/low/a.h" || path == "lib/high/b.h" || path == "lib/side/c.h" || path == "app/d.h";
    };
    const auto check = [&](const std::string& path, const std::string& text) {
        return CheckFile(table, headers, path, text, exists).size();
    };
    EXPECT_EQ(check("lib/high/b.cpp", "#include \"lib/low/a.h\"\n#include <QImage>\n#include <vector>\n"), 0u);
    EXPECT_EQ(check("app/d.cpp", "#include \"lib/low/a.h\"\n#include <QString>\n#include <curl/curl.h>\n"), 0u)
        << "what a named folder may include is allowed too";
    EXPECT_EQ(check("lib/high/b.cpp", "#include \"b.h\"\n#include \"../low/a.h\"\n"), 0u) << "neighbours";
    EXPECT_EQ(check("lib/low/a.cpp", "#include \"lib/high/b.h\"\n"), 1u) << "a higher layer";
    EXPECT_EQ(check("lib/high/b.cpp", "#include \"lib/side/c.h\"\n"), 1u) << "a folder the row does not name";
    EXPECT_EQ(check("lib/low/a.cpp", "#include <QImage>\n"), 1u) << "a Qt module above the row's own";
    EXPECT_EQ(check("lib/low/a.cpp", "#include \"QtGui/qimage.h\"\n#include <QtGui>\n"), 2u) << "other spellings";
    EXPECT_EQ(check("lib/high/b.cpp", "#include <QWidget>\n#include <curl/curl.h>\n"), 2u);
    EXPECT_EQ(check("lib/low/a.cpp", "#include <gtest/gtest.h>\n#include <cstdio>\n#include <sys/stat.h>\n"), 1u)
        << "a library the library table does not list";
    EXPECT_EQ(check("app/d.cpp", "#include <QImage>\n#include <QWidget>\n"), 0u) << "widgets bring images";
    EXPECT_EQ(check("lib/high/b.cpp", "  #  include \"app/d.h\"\n"), 1u) << "spaced directives count";
    EXPECT_EQ(check("lib/high/b.cpp", "// #include \"app/d.h\"\n#include_next <QWidget>\n"), 0u);
    EXPECT_EQ(check("other/e.cpp", ""), 1u) << "a folder without a row";
    EXPECT_EQ(check("lib/low/sub/e.cpp", ""), 1u) << "a subfolder without a row of its own";

    const TLayerTable cyclic = ParseLayerTable("| Folder | Target | May include | Qt modules and libraries |\n"
                                               "| `a` | `t` | `b` | `QtCore` |\n"
                                               "| `b` | `t` | `a` | `QtCore` |\n");
    EXPECT_THROW(AllowedFor(cyclic, ProjectLibraries(), cyclic.Rows[0]), std::runtime_error);
    EXPECT_THROW(AllowedFor(table, TLibraryTable(), table.Rows[0]), std::runtime_error) << "QtCore is unknown";
    EXPECT_EQ(ParseLayerTable("| Folder | Target | May include | Qt modules and libraries |\n"
                              "| a | `t` | — | `QtCore` |\n")
                  .Problems.size(),
              1u)
        << "a row whose folder is not in backticks is not silently left out";
}

// Spellings that compile and once passed the check, planted in a tree of their own beside a clean file each.
TEST(IncludeLayeringTest, PlantedSpellingsThatCompileAreReported) {
    const fs::path root = fs::temp_directory_path() / ("lumora_layering_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const auto plant = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path, std::ios::binary) << text;
    };
    plant("CONVENTIONS.md", "| Folder | Target | May include | Qt modules and libraries |\n"
                            "|---|---|---|---|\n"
                            "| `lumora/low` | `low` | — | `QtCore` |\n"
                            "| `lumora/high` | `high` | `lumora/low` | `QtCore` |\n"
                            "| `app` | `app` | `lumora/high` | `QtWidgets` |\n");
    plant("lumora/low/low.h", "#include <QString>\n");
    plant("lumora/high/high.h", "#include \"lumora/low/low.h\"\n#include \"../low/low.h\"\n");
    plant("app/clean.cpp", "#include \"lumora/high/high.h\"\n#include <qwidget.h>\n");
    plant("tests/helper.h", "");
    const struct {
        const char* File;
        const char* Text;
    } planted[] = {
        {"lumora/low/angle.h", "#include <vector>\n#include <lumora/high/high.h>\n"},
        {"lumora/low/dotted.h", "#include <vector>\n#include \"../high/high.h\"\n"},
        {"lumora/low/lower_case_qt.h", "#include <vector>\n#include <qwidget.h>\n"},
        {"app/uses_tests.cpp", "#include <vector>\n#include \"tests/helper.h\"\n"},
    };
    for (const auto& plantedFile : planted)
        plant(plantedFile.File, plantedFile.Text);

    const std::vector<std::string> findings = CheckTree(root, ProjectHeaders());
    fs::remove_all(root);
    for (const auto& plantedFile : planted) {
        const std::string where = std::string(plantedFile.File) + ":2: ";
        EXPECT_TRUE(std::any_of(findings.begin(), findings.end(),
                                [&](const std::string& finding) { return finding.rfind(where, 0) == 0; }))
            << plantedFile.File << " is not reported; findings:\n"
            << Joined(findings);
    }
    EXPECT_EQ(findings.size(), std::size(planted)) << Joined(findings);
}

// The Target column's comparison, on a small table and a build that disagrees with it in each way.
TEST(IncludeLayeringTest, TheTargetCheckFindsRowsThatDisagreeWithTheBuild) {
    const TLayerTable table = ParseLayerTable("| Folder | Target | May include | Qt modules and libraries |\n"
                                              "| `lib` | `lib` | — | `QtCore` |\n"
                                              "| `prog` | `prog_lib`, `prog` | `lib` | `QtCore` |\n");
    const std::vector<std::string> files = {"lib/a.cpp", "lib/a.h", "prog/main.cpp", "prog/window.cpp"};
    const std::string agreeing = "target\tlib\ntarget\tprog_lib\ntarget\tprog\n"
                                 "source\tlib/a.cpp\tlib\nsource\tprog/window.cpp\tprog_lib\n"
                                 "source\tprog/main.cpp\tprog\n";
    EXPECT_EQ(Joined(CheckTargets(table, ParseCMakeTargets(agreeing), files)), "");

    const struct {
        const char* Build;
        const char* Finding;
    } cases[] = {
        {"target\tlib\ntarget\tprog_lib\ntarget\tprog\ntarget\tother\nsource\tlib/a.cpp\tother\n"
         "source\tprog/window.cpp\tprog_lib\nsource\tprog/main.cpp\tprog\n",
         "lib/a.cpp is compiled by other, which the row of lib does not name\n"
         "lib names lib, which compiles none of its sources\n"},
        {"target\tlib\ntarget\tprog_lib\nsource\tlib/a.cpp\tlib\nsource\tprog/window.cpp\tprog_lib\n"
         "source\tprog/main.cpp\tprog_lib\n",
         "prog names prog, which is no CMake target\n"},
        {"target\tlib\ntarget\tprog_lib\ntarget\tprog\nsource\tlib/a.cpp\tlib\nsource\tprog/window.cpp\tprog_lib\n",
         "prog/main.cpp is compiled by no CMake target\nprog names prog, which compiles none of its sources\n"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Joined(CheckTargets(table, ParseCMakeTargets(testCase.Build), files)), testCase.Finding);
}

} // namespace
} // namespace Lumora::Layering
