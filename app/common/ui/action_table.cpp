/*
 * Turns a table of rows into QActions and serves menus, tool bars, translation and enabling from
 * it. The constructor makes one action per row and hands it to the owner widget; FRows and
 * FActions stay parallel, so an index into one is valid for the other. Placed picks and orders the
 * actions of one container, and FillMenu and FillToolBar add its groups with separators. Captions
 * are set only by Localize, which therefore has to run before texts show and again after a change
 * of language.
 */
#include "app/common/ui/action_table.h"

#include "app/common/settings/language.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace Vesk {

namespace {

// An action's glyph, as QIcon::fromTheme with the style's picture as fallback gives it, looked up when it is
// first drawn or measured: most actions show only in menus that are not open yet, and each lookup searches
// the icon theme's folders and decodes the style's pictures from their files.
class TActionIconEngine final : public QIconEngine {
public:
    TActionIconEngine(QString name, QStyle::StandardPixmap fallback, QWidget* owner)
        : FName(std::move(name)), FFallback(fallback), FOwner(owner) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("TActionIconEngine"); }
    // The copy takes FResolved and FIcon along, so cloning a resolved engine causes no second
    // lookup.
    QIconEngine* clone() const override { return new TActionIconEngine(*this); }

private:
    // Every drawing and measuring method comes through here, so whichever is called first triggers
    // the lookup.
    const QIcon& Icon() {
        if (!FResolved) {
            // A separate flag, not FIcon.isNull(), marks the lookup as done; an icon found nowhere
            // would otherwise be searched for again at each paint.
            FResolved = true;
            // As QIcon::fromTheme with a fallback chooses, without making the fallback where the theme has one.
            FIcon = QIcon::fromTheme(FName);
            // A theme icon can be non-null and still offer no sizes, so both are tested. FOwner is
            // a QPointer and turns null once the widget is destroyed; the application's style then
            // stands in.
            if (FIcon.isNull() || FIcon.availableSizes().isEmpty())
                FIcon = (FOwner ? FOwner->style() : QApplication::style())->standardIcon(FFallback);
        }
        return FIcon;
    }

    QString FName;
    QStyle::StandardPixmap FFallback;
    QPointer<QWidget> FOwner;
    bool FResolved = false;
    QIcon FIcon;
};

} // namespace

TActionTable::TActionTable(QWidget* owner, std::vector<TActionRow> rows, QString captionSection, QString hintSection)
    : FOwner(owner), FRows(std::move(rows)), FCaptionSection(std::move(captionSection)),
      FHintSection(std::move(hintSection)) {
    for (const TActionRow& row : FRows) {
        auto* action = new QAction(FOwner);
        action->setObjectName(QLatin1String(row.Name));
        if (!row.Shortcut.isEmpty())
            action->setShortcut(row.Shortcut);
        if (row.Icon)
            action->setIcon(QIcon(new TActionIconEngine(QLatin1String(row.Icon), row.IconFallback, FOwner)));
        // Checkable comes first because Qt ignores setChecked on an action that is not checkable.
        action->setCheckable((row.Flags & ActionCheckable) != 0);
        action->setChecked((row.Flags & ActionChecked) != 0);
        action->setVisible((row.Flags & ActionHidden) == 0);
        if (row.Execute)
            QObject::connect(action, &QAction::triggered, FOwner, [execute = row.Execute, action] { execute(action); });
        // Shortcuts of actions outside the tool bar work only when the window holds them.
        FOwner->addAction(action);
        if (row.Field)
            *row.Field = action;
        // Exactly one append per row, in row order, keeps FActions parallel to FRows.
        FActions << action;
    }
}

QAction* TActionTable::FindAction(const QString& name) const {
    for (QAction* action : FActions)
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// Filters by container, sorts by group and then position, and starts a new list wherever the group
// number changes. For example, A at group 1 position 0, B at group 0 position 5 and C at group 0
// position 2 give {C, B}, {A}. Gaps in the group numbers produce no empty lists, and a container
// that no row names gives an empty result.
QList<QList<QAction*>> TActionTable::Placed(int container) const {
    struct TPlaced {
        TActionPlace Place;
        QAction* Action;
    };
    std::vector<TPlaced> placed;
    for (size_t i = 0; i < FRows.size(); ++i)
        for (const TActionPlace& place : FRows[i].Places)
            if (place.Container == container)
                placed.push_back({place, FActions[qsizetype(i)]});
    // Equal places keep table order.
    std::stable_sort(placed.begin(), placed.end(), [](const TPlaced& a, const TPlaced& b) {
        return a.Place.Group != b.Place.Group ? a.Place.Group < b.Place.Group : a.Place.Position < b.Place.Position;
    });
    QList<QList<QAction*>> groups;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (i == 0 || placed[i].Place.Group != placed[i - 1].Place.Group)
            groups.append(QList<QAction*>());
        groups.last().append(placed[i].Action);
    }
    return groups;
}

void TActionTable::FillMenu(QMenu* menu, int container) const {
    for (const QList<QAction*>& group : Placed(container)) {
        // Asking the menu itself also separates the first group from entries that were there
        // before this call; FillToolBar only separates the groups it adds.
        if (!menu->isEmpty())
            menu->addSeparator();
        menu->addActions(group);
    }
}

void TActionTable::FillToolBar(QToolBar* bar, int container) const {
    bool first = true;
    for (const QList<QAction*>& group : Placed(container)) {
        if (!first)
            bar->addSeparator();
        first = false;
        bar->addActions(group);
    }
}

void TActionTable::Localize() const {
    for (size_t i = 0; i < FRows.size(); ++i) {
        const TActionRow& row = FRows[i];
        // Rows without a key keep the text they have.
        if (!row.Key)
            continue;
        QAction* action = FActions[qsizetype(i)];
        const QString key = QLatin1String(row.Key);
        action->setText(LanguageText(FCaptionSection, key, QString::fromUtf8(row.Caption)));
        QString hint;
        // Without a hint section the caption serves as hint, minus its mnemonic marks: "&Open"
        // gives "Open". The removal works on a copy, so the action's own text keeps the mark.
        if (FHintSection.isEmpty())
            hint = QString(action->text()).remove(QLatin1Char('&'));
        else if (row.Hint)
            hint = LanguageText(FHintSection, key, QString::fromUtf8(row.Hint));
        // With a hint section but no hint in the row, the tool tip falls back to the caption while
        // the status tip is cleared.
        action->setToolTip(hint.isEmpty() ? action->text() : hint);
        action->setStatusTip(hint);
    }
}

void TActionTable::UpdateEnabled(const std::function<bool(const TActionRow& row)>& enabled) const {
    for (size_t i = 0; i < FRows.size(); ++i)
        FActions[qsizetype(i)]->setEnabled(enabled(FRows[i]));
}

} // namespace Vesk
