#pragma once
// File > "Recent": the recently opened files, the newest first, kept in the settings file.
#include <QObject>
#include <QString>

#include <functional>

class QMenu;

namespace qelt
{

class RecentFiles : public QObject
{
    Q_OBJECT
  public:
    RecentFiles(QString settingsPath, QMenu *menu, QObject *parent = nullptr);

    int Numbers = 5;
    QString Section = QStringLiteral("FileOpen");
    std::function<void(const QString &)> OnAction;

    // Puts an existing file at the top ("1"); a file already listed changes nothing.
    void AddFile(const QString &fileName);
    // Drops a file from the list (a file that went missing).
    void RemoveFile(const QString &fileName);
    QStringList Files() const; // the keys "1" .. Numbers, empty ones included
    void RebuildMenu();

  private:
    QString settingsPath_;
    QMenu *menu_;
};

} // namespace qelt
