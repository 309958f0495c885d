#pragma once

// The two tables of CONVENTIONS.md that the layering tests read: the layers (which folder may include which,
// and which Qt modules and libraries its files may open) and the libraries (where each one's headers are,
// and what it is built on), and what a header file outside the tree belongs to. Both layering tests use
// them: the one that reads each #include, and the one that reads the headers the compiler opened.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Lumora::Layering {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

inline std::vector<std::string> BacktickedWords(const std::string& cell) {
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

// The cells of a row "| a | b |" ("", " a ", " b " split, the first dropped), each given to row; reading stops
// at the first line after the table. A row that row refuses is told in problems.
inline void ReadTableRows(const std::string& markdown, const std::string& header,
                          const std::function<bool(const std::vector<std::string>&)>& row,
                          std::vector<std::string>& problems) {
    std::istringstream lines(markdown);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (!inTable) {
            inTable = line.rfind(header, 0) == 0;
            continue;
        }
        if (line.rfind("|---", 0) == 0)
            continue;
        if (line.empty() || line[0] != '|')
            break;
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream stream(line);
        while (std::getline(stream, cell, '|'))
            cells.push_back(cell);
        if (!cells.empty())
            cells.erase(cells.begin());
        if (!row(cells))
            problems.push_back("\"" + line + "\" is not a row of the table \"" + header + "\"");
    }
}

struct TLayerRow {
    std::string Folder;
    std::vector<std::string> Targets; // the CMake targets that compile the folder's sources
    std::vector<std::string> Uses;    // folders (or folder prefixes) this one may include
    std::vector<std::string> Modules; // Qt modules ("QtCore") and libraries ("libcurl", "QScintilla")
};

struct TLayerTable {
    std::vector<TLayerRow> Rows;
    std::vector<std::string> Problems; // rows that could not be read

    const TLayerRow* Find(const std::string& folder) const {
        for (const TLayerRow& row : Rows)
            if (row.Folder == folder)
                return &row;
        return nullptr;
    }

    // A file belongs to the row of its own folder; a subfolder without a row of its own has none.
    const TLayerRow* RowOf(const std::string& path) const {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? nullptr : Find(path.substr(0, slash));
    }

    // The row of the longest folder that holds path, however deep: where a file the build generates belongs.
    const TLayerRow* RowHolding(const std::string& path) const {
        const TLayerRow* best = nullptr;
        for (const TLayerRow& row : Rows)
            if (path.rfind(row.Folder + "/", 0) == 0 && (!best || row.Folder.size() > best->Folder.size()))
                best = &row;
        return best;
    }
};

// Reads the table whose header starts with "| Folder | Target | May include |".
inline TLayerTable ParseLayerTable(const std::string& markdown) {
    TLayerTable table;
    ReadTableRows(
        markdown, "| Folder | Target | May include |",
        [&](const std::vector<std::string>& cells) {
            const std::vector<std::string> folder =
                cells.size() >= 4 ? BacktickedWords(cells[0]) : std::vector<std::string>();
            if (folder.size() != 1 || BacktickedWords(cells[1]).empty())
                return false;
            table.Rows.push_back(
                {folder[0], BacktickedWords(cells[1]), BacktickedWords(cells[2]), BacktickedWords(cells[3])});
            return true;
        },
        table.Problems);
    return table;
}

// Where the headers of a library lie, as folders below an include folder ("curl" for <curl/curl.h>), and the
// libraries its headers include in turn. The library "system" (the C and C++ libraries, the compiler's and
// the kernel's headers) has "." for the files directly in an include folder; every folder may use it.
struct TLibrary {
    std::string Name;
    std::vector<std::string> Folders;
    std::vector<std::string> BuiltOn;
};

struct TLibraryTable {
    std::vector<TLibrary> Libraries;
    std::vector<std::string> Problems;

    const TLibrary* Find(const std::string& name) const {
        for (const TLibrary& library : Libraries)
            if (library.Name == name)
                return &library;
        return nullptr;
    }

    // The library one of whose folders is folder ("." for a file directly in an include folder).
    const TLibrary* OfFolder(const std::string& folder) const {
        for (const TLibrary& library : Libraries)
            if (std::find(library.Folders.begin(), library.Folders.end(), folder) != library.Folders.end())
                return &library;
        return nullptr;
    }
};

inline constexpr const char* SystemLibrary = "system";

// Reads the table whose header starts with "| Library | Header folders | Built on |".
inline TLibraryTable ParseLibraryTable(const std::string& markdown) {
    TLibraryTable table;
    ReadTableRows(
        markdown, "| Library | Header folders | Built on |",
        [&](const std::vector<std::string>& cells) {
            const std::vector<std::string> name =
                cells.size() >= 3 ? BacktickedWords(cells[0]) : std::vector<std::string>();
            if (name.size() != 1 || BacktickedWords(cells[1]).empty())
                return false;
            table.Libraries.push_back({name[0], BacktickedWords(cells[1]), BacktickedWords(cells[2])});
            return true;
        },
        table.Problems);
    return table;
}

struct TAllowed {
    std::set<std::string> Folders;
    std::set<std::string> Modules;
};

// What a row may include: itself, the folders it names and, through them, what those may include; and the
// libraries its own row names with those they are built on (a folder that may use widgets may use images
// and strings). Throws on a cycle or on a name that matches no row or library.
inline TAllowed AllowedFor(const TLayerTable& table, const TLibraryTable& libraries, const TLayerRow& start) {
    TAllowed allowed;
    std::set<std::string> done;
    std::set<std::string> active;
    std::function<void(const TLayerRow&)> visit = [&](const TLayerRow& row) {
        if (done.count(row.Folder))
            return;
        if (active.count(row.Folder))
            throw std::runtime_error("the layer table has a cycle through " + row.Folder);
        active.insert(row.Folder);
        allowed.Folders.insert(row.Folder);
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
    std::vector<std::string> pending = start.Modules;
    pending.push_back(SystemLibrary);
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (!allowed.Modules.insert(name).second)
            continue;
        const TLibrary* library = libraries.Find(name);
        if (!library)
            throw std::runtime_error(start.Folder + " may use " + name + ", which is no library of the table");
        pending.insert(pending.end(), library->BuiltOn.begin(), library->BuiltOn.end());
    }
    return allowed;
}

// What a header file outside the tree belongs to: a library of the table (the system too), or the folder of
// a library the table does not list.
struct THeaderOwner {
    std::string Library; // empty when unlisted
    std::string Unlisted;

    std::string Describe() const { return Library.empty() ? Unlisted + " (no library of the table)" : Library; }
};

// Include folders: the compiler's own (CMake's implicit include directories) and Qt's, whose module folders
// hold the headers spelled without a folder (<QString>).
class THeaderLibraries {
public:
    THeaderLibraries(TLibraryTable libraries, const std::string& qtRoot, const std::vector<std::string>& compilerDirs)
        : FLibraries(std::move(libraries)), FQtRoot(fs::path(qtRoot).lexically_normal()) {
        for (const std::string& dir : compilerDirs)
            FRoots.push_back(fs::path(dir).lexically_normal());
        FRoots.push_back(FQtRoot);
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(FQtRoot, error))
            if (entry.is_directory())
                FQtFolders.push_back(entry.path().filename().string());
        // Lower modules first: a header some module forwards belongs to the module that defines it.
        static const std::vector<std::string> order = {"QtCore",    "QtGui",        "QtWidgets", "QtPrintSupport",
                                                       "QtNetwork", "QtConcurrent", "QtXml",     "QtTest"};
        std::stable_sort(FQtFolders.begin(), FQtFolders.end(), [](const std::string& a, const std::string& b) {
            const auto rank = [](const std::string& name) { return std::find(order.begin(), order.end(), name); };
            return rank(a) < rank(b);
        });
    }

    const TLibraryTable& Libraries() const { return FLibraries; }

    // The owner of a header file by its absolute path: the library (the system too) one of whose folders it
    // lies in below some include folder, else the unlisted folder it lies in below the nearest include
    // folder. Nothing for a file below no include folder.
    std::optional<THeaderOwner> OwnerOfFile(const std::string& file) const {
        const fs::path path = fs::path(file).lexically_normal();
        std::optional<fs::path> nearest;
        for (const fs::path& root : FRoots) {
            const std::optional<fs::path> below = Below(path, root);
            if (!below)
                continue;
            if (const TLibrary* library = FLibraries.OfFolder(FirstFolder(*below)))
                return THeaderOwner{library->Name, {}};
            if (!nearest ||
                std::distance(below->begin(), below->end()) < std::distance(nearest->begin(), nearest->end()))
                nearest = *below;
        }
        if (!nearest)
            return std::nullopt;
        const std::string first = FirstFolder(*nearest);
        return THeaderOwner{{}, first};
    }

    // The owner of an included name as the compiler would find it: Qt's module folders first, then Qt's and
    // the compiler's include folders. Nothing where no folder holds it; a name that looks like a Qt header
    // but is in none is an unknown Qt module.
    std::optional<THeaderOwner> OwnerOfInclude(const std::string& header) const {
        const auto known = FCache.find(header);
        if (known != FCache.end())
            return known->second;
        return FCache[header] = Resolve(header);
    }

private:
    static std::optional<fs::path> Below(const fs::path& path, const fs::path& root) {
        const fs::path relative = path.lexically_relative(root);
        if (relative.empty() || *relative.begin() == "..")
            return std::nullopt;
        return relative;
    }

    static std::string FirstFolder(const fs::path& relative) {
        return std::distance(relative.begin(), relative.end()) < 2 ? "." : relative.begin()->string();
    }

    std::optional<THeaderOwner> Resolve(const std::string& header) const {
        for (const std::string& folder : FQtFolders)
            if (fs::is_regular_file(FQtRoot / folder / header))
                return OwnerOfFile((FQtRoot / folder / header).string());
        for (const fs::path& root : FRoots)
            if (fs::is_regular_file(root / header))
                return OwnerOfFile((root / header).string());
        if (!header.empty() && header[0] == 'Q')
            return THeaderOwner{{}, "an unknown Qt module"};
        return std::nullopt;
    }

    TLibraryTable FLibraries;
    fs::path FQtRoot;
    std::vector<fs::path> FRoots;
    std::vector<std::string> FQtFolders;
    mutable std::map<std::string, std::optional<THeaderOwner>> FCache;
};

// The compiler's include folders as the build passes them, separated by ":".
inline std::vector<std::string> SplitFolders(const std::string& list) {
    std::vector<std::string> folders;
    std::istringstream stream(list);
    for (std::string folder; std::getline(stream, folder, ':');)
        if (!folder.empty())
            folders.push_back(folder);
    return folders;
}

// The project's own tree and tables, and its include folders as the build found them.
inline const fs::path SourceRoot = LUMORA_SOURCE_DIR;

inline TLayerTable ProjectTable() {
    return ParseLayerTable(ReadFile(SourceRoot / "CONVENTIONS.md"));
}

inline TLibraryTable ProjectLibraries() {
    return ParseLibraryTable(ReadFile(SourceRoot / "CONVENTIONS.md"));
}

inline THeaderLibraries ProjectHeaders() {
    return THeaderLibraries(ProjectLibraries(), LUMORA_QT_INCLUDE_ROOT, SplitFolders(LUMORA_CXX_INCLUDE_DIRS));
}

} // namespace Lumora::Layering
