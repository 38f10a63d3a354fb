/*
 * Keeps recent file paths in the settings file under the numbered keys "1" to Numbers of Section,
 * with "1" the newest, and mirrors them as menu actions. Nothing is cached: every call rereads the
 * keys through Files(). AddFile and RemoveFile each rewrite all the keys and then rebuild the
 * menu, and choosing a menu entry hands its path to OnAction.
 */
#include "app/RecentFiles.h"

#include "platform/Settings.h"

#include <QFileInfo>
#include <QMenu>

namespace qelt
{

RecentFiles::RecentFiles(QString settingsPath, QMenu *menu, QObject *parent)
    : QObject(parent), settingsPath_(std::move(settingsPath)), menu_(menu)
{
}

QStringList RecentFiles::Files() const
{
    SettingsFile s(settingsPath_);
    QStringList out;
    for (int k = 1; k <= Numbers; ++k)
        out << s.ReadString(Section, QString::number(k));
    return out;
}

void RecentFiles::AddFile(const QString &fileName)
{
    // A path that does not exist is never recorded.
    if (!QFileInfo::exists(fileName))
        return;
    QStringList files = Files();
    if (files.contains(fileName))
        return;
    SettingsFile s(settingsPath_);
    // Shifts every entry down one key and lets the last drop off: with five slots holding
    // a,b,c,d,e, key 5 gets d, key 2 gets a, and e is lost.
    for (int k = Numbers; k >= 2; --k)
        s.WriteString(Section, QString::number(k), files.value(k - 2));
    s.WriteString(Section, QStringLiteral("1"), fileName);
    RebuildMenu();
}

void RecentFiles::RemoveFile(const QString &fileName)
{
    QStringList files = Files();
    files.removeAll(fileName);
    SettingsFile s(settingsPath_);
    // value() gives an empty string past the list's end, so the freed last key is cleared:
    // removing b from a,b,c,"","" leaves a,c,"","","".
    for (int k = 1; k <= Numbers; ++k)
        s.WriteString(Section, QString::number(k), files.value(k - 1));
    RebuildMenu();
}

void RecentFiles::RebuildMenu()
{
    if (!menu_)
        return;
    menu_->clear();
    for (const QString &f : Files()) {
        if (f.isEmpty() || !QFileInfo::exists(f))
            continue; // a file that no longer exists is not offered
        menu_->addAction(f, this, [this, f] {
            if (OnAction)
                OnAction(f);
        });
    }
    // An empty menu, one whose files are all missing or unset, is disabled rather than shown
    // blank.
    menu_->setEnabled(!menu_->isEmpty());
}

} // namespace qelt
