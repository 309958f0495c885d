// Every #include of the library, the programs and the developer tool is checked against the layer table of
// CONVENTIONS.md: a file may include its own folder, the folders its row names (and what those may include),
// and the Qt modules and libraries of its row and of the folders it may include.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TLayerRow {
    std::string Folder;
    std::string Target;
    std::vector<std::string> Uses;    // folders (or folder prefixes) this one may include
    std::vector<std::string> Modules; // Qt modules ("QtCore") and libraries ("libcurl", "QScintilla")
};

struct TLayerTable {
    std::vector<TLayerRow> Rows;

    const TLayerRow* Find(const std::string& folder) const {
        for (const TLayerRow& row : Rows)
            if (row.Folder == folder)
                return &row;
        return nullptr;
    }

    // The row a file belongs to: the longest row folder that holds it.
    const TLayerRow* RowOf(const std::string& path) const {
        const TLayerRow* best = nullptr;
        for (const TLayerRow& row : Rows)
            if (path.rfind(row.Folder + "/", 0) == 0 && (!best || row.Folder.size() > best->Folder.size()))
                best = &row;
        return best;
    }
};

std::vector<std::string> BacktickedWords(const std::string& cell) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = cell.find('`', at)) != std::string::npos) {
        const size_t end = cell.find('`', at + 1);
        if (end == std::string::npos)
            break;
        words.push_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return words;
}

std::vector<std::string> SplitCells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream stream(line);
    while (std::getline(stream, cell, '|'))
        cells.push_back(cell);
    // A row "| a | b |" splits into "", " a ", " b ".
    if (!cells.empty())
        cells.erase(cells.begin());
    return cells;
}

// Reads the table whose header starts with "| Folder | Target | May include |".
TLayerTable ParseLayerTable(const std::string& markdown) {
    TLayerTable table;
    std::istringstream lines(markdown);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (!inTable) {
            inTable = line.rfind("| Folder | Target | May include |", 0) == 0;
            continue;
        }
        if (line.rfind("|---", 0) == 0)
            continue;
        if (line.empty() || line[0] != '|')
            break;
        const std::vector<std::string> cells = SplitCells(line);
        if (cells.size() < 4)
            continue;
        TLayerRow row;
        const std::vector<std::string> folder = BacktickedWords(cells[0]);
        const std::vector<std::string> target = BacktickedWords(cells[1]);
        if (folder.size() != 1 || target.size() != 1)
            continue;
        row.Folder = folder[0];
        row.Target = target[0];
        row.Uses = BacktickedWords(cells[2]);
        row.Modules = BacktickedWords(cells[3]);
        table.Rows.push_back(row);
    }
    return table;
}

struct TAllowed {
    std::vector<std::string> Folders; // prefixes
    std::set<std::string> Modules;
};

// A Qt module brings the modules it is built on: a folder that may use widgets may use images and strings.
void AddModule(std::set<std::string>& modules, const std::string& module) {
    static const std::map<std::string, std::string> below = {
        {"QtGui", "QtCore"},     {"QtWidgets", "QtGui"}, {"QtPrintSupport", "QtWidgets"},
        {"QtNetwork", "QtCore"}, {"QtTest", "QtCore"},   {"QScintilla", "QtWidgets"}};
    for (std::string name = module; modules.insert(name).second;) {
        const auto next = below.find(name);
        if (next == below.end())
            break;
        name = next->second;
    }
}

// What a row may include: itself, the folders it names and, through them, what those may include. Throws on
// a cycle or on a name that matches no row.
TAllowed AllowedFor(const TLayerTable& table, const TLayerRow& start) {
    TAllowed allowed;
    std::set<std::string> done;
    std::set<std::string> active;
    std::function<void(const TLayerRow&)> visit = [&](const TLayerRow& row) {
        if (done.count(row.Folder))
            return;
        if (active.count(row.Folder))
            throw std::runtime_error("the layer table has a cycle through " + row.Folder);
        active.insert(row.Folder);
        allowed.Folders.push_back(row.Folder);
        for (const std::string& module : row.Modules)
            AddModule(allowed.Modules, module);
        for (const std::string& use : row.Uses) {
            bool matched = false;
            for (const TLayerRow& other : table.Rows)
                if (other.Folder == use || other.Folder.rfind(use + "/", 0) == 0) {
                    matched = true;
                    visit(other);
                }
            if (!matched)
                throw std::runtime_error(row.Folder + " names " + use + ", which is no folder of the table");
        }
        active.erase(row.Folder);
        done.insert(row.Folder);
    };
    visit(start);
    return allowed;
}

struct TInclude {
    int Line = 0;
    std::string Name;
    bool Angle = false;
};

std::vector<TInclude> ReadIncludes(const std::string& text) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<TInclude> result;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::smatch match;
        if (std::regex_search(line, match, include))
            result.push_back({number, match[2].str(), match[1].str() == "<"});
    }
    return result;
}

// Answers which module or library an angle-bracket include belongs to, or nothing for the standard library
// and the system.
class TModuleResolver {
public:
    explicit TModuleResolver(fs::path qtRoot) : FQtRoot(std::move(qtRoot)) {}

    std::optional<std::string> ModuleOf(const std::string& header) const {
        const size_t slash = header.find('/');
        const std::string first = header.substr(0, slash);
        if (first == "curl")
            return "libcurl";
        if (first == "xcb")
            return "libxcb";
        if (first == "Qsci")
            return "QScintilla";
        if (slash != std::string::npos && first.rfind("Qt", 0) == 0)
            return first;
        if (header.empty() || header[0] != 'Q')
            return std::nullopt;
        // Lower modules first: a header some module forwards belongs to the module that defines it.
        static const std::vector<std::string> order = {"QtCore",    "QtGui",        "QtWidgets", "QtPrintSupport",
                                                       "QtNetwork", "QtConcurrent", "QtXml",     "QtTest"};
        for (const std::string& module : order)
            if (fs::exists(FQtRoot / module / header))
                return module;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(FQtRoot, error))
            if (fs::exists(entry.path() / header))
                return entry.path().filename().string();
        return "an unknown Qt module";
    }

private:
    fs::path FQtRoot;
};

// One finding per include that the table does not allow, as "file:line: message".
std::vector<std::string> CheckFile(const TLayerTable& table, const TModuleResolver& modules, const std::string& path,
                                   const std::string& text, const std::function<bool(const std::string&)>& exists) {
    std::vector<std::string> findings;
    const TLayerRow* row = table.RowOf(path);
    if (!row) {
        findings.push_back(path + ": the folder has no row in the layer table");
        return findings;
    }
    const TAllowed allowed = AllowedFor(table, *row);
    const std::string folder = path.substr(0, path.rfind('/'));
    for (const TInclude& include : ReadIncludes(text)) {
        const std::string where = path + ":" + std::to_string(include.Line) + ": ";
        if (include.Angle) {
            const std::optional<std::string> module = modules.ModuleOf(include.Name);
            if (module && !allowed.Modules.count(*module))
                findings.push_back(where + "<" + include.Name + "> is " + *module + ", which " + row->Folder +
                                   " may not use");
            continue;
        }
        // Project includes are written from the root; a bare name is a neighbour in the same folder.
        std::string target = include.Name;
        if (!exists(target) && exists(folder + "/" + target))
            target = folder + "/" + target;
        const TLayerRow* targetRow = table.RowOf(target);
        if (!targetRow)
            continue; // not a file of the checked folders (tests' helpers, generated files)
        const bool permitted = std::any_of(allowed.Folders.begin(), allowed.Folders.end(),
                                           [&](const std::string& prefix) { return targetRow->Folder == prefix; });
        if (!permitted)
            findings.push_back(where + "\"" + include.Name + "\" is in " + targetRow->Folder + ", which " +
                               row->Folder + " may not include");
    }
    return findings;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

const fs::path SourceRoot = LUMORA_SOURCE_DIR;

TLayerTable ProjectTable() {
    return ParseLayerTable(ReadFile(SourceRoot / "CONVENTIONS.md"));
}

std::vector<std::string> ProjectSourceFiles() {
    std::vector<std::string> files;
    for (const char* top : {"lumora", "app", "tools"}) {
        if (!fs::exists(SourceRoot / top))
            continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(SourceRoot / top)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
                files.push_back(fs::relative(entry.path(), SourceRoot).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(IncludeLayeringTest, TheTableNamesEveryFolderOnceAndHasNoCycle) {
    const TLayerTable table = ProjectTable();
    ASSERT_FALSE(table.Rows.empty()) << "no layer table found in CONVENTIONS.md";
    std::set<std::string> folders;
    for (const TLayerRow& row : table.Rows) {
        EXPECT_TRUE(folders.insert(row.Folder).second) << row.Folder << " has two rows";
        EXPECT_TRUE(fs::is_directory(SourceRoot / row.Folder)) << row.Folder << " does not exist";
        EXPECT_NO_THROW(AllowedFor(table, row));
    }
    for (const std::string& file : ProjectSourceFiles()) {
        const std::string folder = file.substr(0, file.rfind('/'));
        EXPECT_TRUE(table.Find(folder)) << folder << " (holding " << file << ") has no row of its own";
    }
}

TEST(IncludeLayeringTest, EveryIncludeKeepsToTheTable) {
    const TLayerTable table = ProjectTable();
    ASSERT_FALSE(table.Rows.empty());
    const TModuleResolver modules(LUMORA_QT_INCLUDE_ROOT);
    std::vector<std::string> findings;
    for (const std::string& file : ProjectSourceFiles()) {
        const std::vector<std::string> found =
            CheckFile(table, modules, file, ReadFile(SourceRoot / file),
                      [](const std::string& path) { return fs::exists(SourceRoot / path); });
        findings.insert(findings.end(), found.begin(), found.end());
    }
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
    const TModuleResolver modules(LUMORA_QT_INCLUDE_ROOT);
    const auto exists = [](const std::string& path) {
        return path == "lib/low/a.h" || path == "lib/high/b.h" || path == "lib/side/c.h" || path == "app/d.h";
    };
    const auto check = [&](const std::string& path, const std::string& text) {
        return CheckFile(table, modules, path, text, exists).size();
    };
    EXPECT_EQ(check("lib/high/b.cpp", "#include \"lib/low/a.h\"\n#include <QImage>\n#include <vector>\n"), 0u);
    EXPECT_EQ(check("app/d.cpp", "#include \"lib/low/a.h\"\n#include <QString>\n#include <curl/curl.h>\n"), 0u)
        << "what a named folder may include is allowed too";
    EXPECT_EQ(check("lib/low/a.cpp", "#include \"lib/high/b.h\"\n"), 1u) << "a higher layer";
    EXPECT_EQ(check("lib/high/b.cpp", "#include \"lib/side/c.h\"\n"), 1u) << "a folder the row does not name";
    EXPECT_EQ(check("lib/low/a.cpp", "#include <QImage>\n"), 1u) << "a Qt module above the row's own";
    EXPECT_EQ(check("lib/high/b.cpp", "#include <QWidget>\n#include <curl/curl.h>\n"), 2u);
    EXPECT_EQ(check("app/d.cpp", "#include <QImage>\n#include <QWidget>\n"), 0u) << "widgets bring images";
    EXPECT_EQ(check("lib/high/b.cpp", "  #  include \"app/d.h\"\n"), 1u) << "spaced directives count";
    EXPECT_EQ(check("other/e.cpp", ""), 1u) << "a folder without a row";

    const TLayerTable cyclic = ParseLayerTable("| Folder | Target | May include | Qt modules and libraries |\n"
                                               "| `a` | `t` | `b` | `QtCore` |\n"
                                               "| `b` | `t` | `a` | `QtCore` |\n");
    EXPECT_THROW(AllowedFor(cyclic, cyclic.Rows[0]), std::runtime_error);
}

} // namespace
