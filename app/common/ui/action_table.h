#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStyle>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

namespace Vesk {

// Where an action shows: a menu or bar of the window (numbered by the window itself), a group in it (a
// separator stands between two groups) and the action's position in that group.
struct TActionPlace {
    int Container = 0;
    int Group = 0;
    int Position = 0;
};

// Flags of a row.
enum TActionFlag : unsigned {
    ActionCheckable = 1,
    ActionChecked = 2, // checked at the start
    ActionHidden = 4,
};

// One action of a window, described once: everything its creation, texts, menus, bars and enabling need.
struct TActionRow {
    // The window's field that receives the action; may be null.
    QAction** Field = nullptr;
    // The object name ("acOpen"), by which FindAction finds it.
    const char* Name = "";
    QKeySequence Shortcut{};
    // A glyph of the desktop's icon theme, else the style's nearest standard picture; no name: no glyph.
    const char* Icon = nullptr;
    QStyle::StandardPixmap IconFallback = QStyle::SP_CustomBase;
    // The key of the caption and of the hint in the table's two language sections; no key: the window sets
    // the texts itself.
    const char* Key = nullptr;
    // German defaults (UTF-8); no hint: the tool tip is the caption and the status tip empty.
    const char* Caption = nullptr;
    const char* Hint = nullptr;
    // The enabling group or category, in the window's own numbering; see UpdateEnabled.
    int Group = 0;
    unsigned Flags = 0;
    std::vector<TActionPlace> Places{};
    // Runs when the action is triggered, with the action; may be empty.
    std::function<void(QAction*)> Execute{};
};

// The actions of one window, made from its table of rows. Menus, bars, captions and enabled states are built
// from the rows, so that each action is described once.
class TActionTable {
public:
    // The language sections of the captions and of the hints ("Actions" and "Hints" in the viewer). Without a
    // hint section every row's hint is its caption without the "&" marks (the editor's rule).
    TActionTable(QWidget* owner, std::vector<TActionRow> rows, QString captionSection, QString hintSection);
    TActionTable(const TActionTable&) = delete;
    TActionTable& operator=(const TActionTable&) = delete;

    // Every action in table order; each is a child of the owner and added to it, so that its shortcut works
    // wherever the focus is in the window.
    const QList<QAction*>& Actions() const { return FActions; }
    const std::vector<TActionRow>& Rows() const { return FRows; }
    // The action of that object name; nullptr when there is none.
    QAction* FindAction(const QString& name) const;

    // The actions placed in Container, by group and position, each group but the first after a separator.
    QList<QList<QAction*>> Placed(int container) const;
    void FillMenu(QMenu* menu, int container) const;
    void FillToolBar(QToolBar* bar, int container) const;

    // Captions and hints of every row with a key, from the language service.
    void Localize() const;
    // Enables each action by what Enabled answers for its row.
    void UpdateEnabled(const std::function<bool(const TActionRow& row)>& enabled) const;

private:
    QWidget* FOwner;
    std::vector<TActionRow> FRows;
    QList<QAction*> FActions;
    QString FCaptionSection;
    QString FHintSection;
};

} // namespace Vesk
