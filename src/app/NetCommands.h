#pragma once
// Recent files, the news reader, the update check and the feedback message.
#include "platform/Prompts.h"

#include <QDate>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QNetworkAccessManager;
class QWidget;

namespace qelt
{

class SettingsFile;
class RecentFiles;

// The monthly update check: on the 2nd of a month with the latch armed (5) the check runs and
// the latch is set to 0; on every other day the latch is re-armed.
void MonthlyUpdateCheck(SettingsFile &settings, const QDate &today, const std::function<void()> &check);

class NetCommands
{
  public:
    // parent: the parent of the dialogs; settingsPath: the recent list, the news and the
    // feedback keys; server: the server address (empty: none); openFile: a recent file opened
    // as after the open dialog; showStatus: a status-bar text for the given milliseconds.
    NetCommands(Prompts &ask, QWidget *parent, QString settingsPath, std::function<QString()> server,
                std::function<void(const QString &)> openFile,
                std::function<void(const QString &, int)> showStatus);
    ~NetCommands();

    // The recent files in recent; "Show news", "Check for updates" and "Send message to us" in help.
    void AddMenuItems(QMenu *recent, QMenu *help);
    // At start-up: the monthly update check and the news (when shown at start); neither holds
    // up start-up, both answer later from the event loop.
    void StartUpChecks(SettingsFile &settings, const QDate &today = QDate::currentDate());
    QAction *SendMessageAction() const { return sendMessage_; }

    RecentFiles *RecentFileList = nullptr;
    void OpenRecentFile(const QString &fileName);
    bool ShowNewsAtStart = true;
    // Starts the news download (at most every three days); the answer is shown when it comes.
    void CheckNews(const QDate &today = QDate::currentDate());
    // Asks the archive's date; when the answer comes (from the event loop: the window never
    // waits for the network) compares it with the executable's and offers the download. done,
    // if given, then hears whether the archive is newer.
    void CheckForUpdates(const QString &address, std::function<void(bool newer)> done = {});
    // The feedback form; "Send" queues the messages, which go out one after the other while the
    // window goes on (the window never waits for the network).
    void ShowFeedbackForm();
    // The executable's date for the update check (its file date by default).
    QDate ExecutableDate;
    // Called when an answer of the news download was handled (tests).
    std::function<void()> OnNewsHandled;

  private:
    bool UpdateAnswered(const QUrl &url, const QDateTime &lastModified);
    Prompts &ask_;
    QWidget *parent_;
    QString settingsPath_;
    std::function<QString()> server_;
    std::function<void(const QString &)> openFile_;
    std::function<void(const QString &, int)> showStatus_;
    // Feedback messages still to send, one after the other (kept before net_: an answer that
    // comes while net_ goes may still look here).
    std::deque<QUrl> feedbackQueue_;
    bool feedbackSending_ = false;
    void sendNextFeedback();
    // Owned here so that a pending answer goes with the commands it would call.
    std::unique_ptr<QNetworkAccessManager> net_;
    QAction *sendMessage_ = nullptr;
    bool connectionProblemShown_ = false;
};

} // namespace qelt
