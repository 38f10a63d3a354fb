/*
 * Runs the network side of the help menu: recent files, the news shown at start, update checks
 * against the server's archive, and feedback messages. Every HTTP request goes through the one
 * owned network manager and is answered asynchronously. Settings are read from and written to the
 * settings file at settingsPath_ on each use. Feedback messages are queued and sent one after
 * another, and sendNextFeedback keeps exactly one request in flight while the queue is not empty.
 */
#include "app/NetCommands.h"
#include "app/FeedbackDialog.h"
#include "app/NetServices.h"
#include "app/RecentFiles.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QTimeZone>

namespace qelt
{

namespace
{
const QString News = QStringLiteral("news");
const QString Messaging = QStringLiteral("messaging");
const QString NewsPath = QStringLiteral("/qelttem2d-news.txt");
const QString ArchivePath = QStringLiteral("/qelttem2d.zip");

QString ExecutableName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}
} // namespace

void MonthlyUpdateCheck(SettingsFile &settings, const QDate &today, const std::function<void()> &check)
{
    const QString common = QString::fromLatin1(settingskeys::Common);
    const QString key = QString::fromLatin1(settingskeys::CheckUpdate);
    // A missing entry counts as armed. For example, a launch on the 1st arms the check, the first
    // launch on the 2nd runs it and disarms it, later launches that day do nothing, and the 3rd
    // re-arms it.
    const int latch = settings.ReadInteger(common, key, settingskeys::CheckUpdateArmed);
    if (today.day() == 2) {
        if (latch == settingskeys::CheckUpdateArmed) {
            if (check)
                check();
            settings.WriteInteger(common, key, 0);
        }
    } else {
        settings.WriteInteger(common, key, settingskeys::CheckUpdateArmed);
    }
}

NetCommands::NetCommands(Prompts &ask, QWidget *parent, QString settingsPath, std::function<QString()> server,
                         std::function<void(const QString &)> openFile,
                         std::function<void(const QString &, int)> showStatus)
    : ask_(ask), parent_(parent), settingsPath_(std::move(settingsPath)), server_(std::move(server)),
      openFile_(std::move(openFile)), showStatus_(std::move(showStatus)),
      net_(std::make_unique<QNetworkAccessManager>())
{
    // The executable's modification date is the local version date that UpdateAnswered compares
    // with the archive.
    ExecutableDate = QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date();
}

NetCommands::~NetCommands()
{
    feedbackQueue_.clear();
}

void NetCommands::AddMenuItems(QMenu *recent, QMenu *help)
{
    RecentFileList = new RecentFiles(settingsPath_, recent, recent);
    RecentFileList->OnAction = [this](const QString &f) { OpenRecentFile(f); };
    // The recent-files menu is owned by the recent menu and reopens files through OpenRecentFile.
    RecentFileList->RebuildMenu();

    QAction *showNews = help->addAction(QStringLiteral("Show news"), help, [this] {
        ShowNewsAtStart = !ShowNewsAtStart;
        SettingsFile(settingsPath_).WriteBool(News, QStringLiteral("show"), ShowNewsAtStart);
    });
    showNews->setCheckable(true);
    // The check mark is refreshed each time the menu opens, because StartUpChecks can change the
    // flag after the action was made.
    QObject::connect(help, &QMenu::aboutToShow, showNews,
                     [this, showNews] { showNews->setChecked(ShowNewsAtStart); });
    help->addAction(QStringLiteral("Check for updates"), help, [this] {
        const QString server = server_();
        if (server.isEmpty())
            ask_.Tell(QStringLiteral("No server address is set ([common] \"server\" in the settings file)."));
        else
            CheckForUpdates(server + ArchivePath);
    });
    sendMessage_ =
        help->addAction(QStringLiteral("Send message to us"), help, [this] { ShowFeedbackForm(); });
}

void NetCommands::StartUpChecks(SettingsFile &settings, const QDate &today)
{
    MonthlyUpdateCheck(settings, today, [this] { CheckForUpdates(server_() + ArchivePath); });
    ShowNewsAtStart = settings.ReadBool(News, QStringLiteral("show"), ShowNewsAtStart);
    if (ShowNewsAtStart)
        CheckNews();
}

void NetCommands::OpenRecentFile(const QString &fileName)
{
    if (!QFileInfo::exists(fileName)) {
        // A file that has gone is taken out of the recent list so it is not offered again.
        RecentFileList->RemoveFile(fileName);
        ask_.Tell(QStringLiteral("File not found - ") + fileName);
        return;
    }
    // As File > "Open file": unsaved work first, then the chosen file becomes the file in hand.
    openFile_(fileName);
}

void NetCommands::CheckNews(const QDate &today)
{
    const QString server = server_();
    if (server.isEmpty())
        return;
    SettingsFile settings(settingsPath_);
    const int d = NewsDayNumber(today);
    // News is fetched only when more than two day numbers have passed since the last fetch. With
    // 100 stored, day 102 is skipped and day 103 fetches and stores 103.
    if (d - settings.ReadInteger(News, QStringLiteral("date1"), 0) <= 2)
        return;
    // The day is stored before the answer arrives, so a failed request also waits out the
    // interval.
    settings.WriteInteger(News, QStringLiteral("date1"), d);
    HttpGetAsync(*net_, QUrl(server + NewsPath), HttpLimits{8000, 64 * 1024}, [this](const HttpAnswer &a) {
        if (!a.ok) {
            // A status of 0 with an error means no HTTP answer came. The status-bar notice is
            // shown once for this object's lifetime.
            if (!connectionProblemShown_ && a.status == 0 && !a.error.isEmpty()) {
                connectionProblemShown_ = true;
                showStatus_(QStringLiteral("Problem with connection to server"), 10000);
            }
        } else {
            SettingsFile s(settingsPath_);
            // The stored number is passed to ParseNews and replaced only when an item is shown.
            const NewsItem n =
                ParseNews(a.body, ExecutableName(), s.ReadInteger(News, QStringLiteral("number"), 0));
            if (n.show) {
                s.WriteInteger(News, QStringLiteral("number"), n.number);
                // Messages are plain text: the news is never read as markup.
                ask_.Tell(MessageKind::Information, QStringLiteral("QeltTEM2D"), n.text);
            }
        }
        // OnNewsHandled is called after every answer, failed or not.
        if (OnNewsHandled)
            OnNewsHandled();
    });
}

void NetCommands::CheckForUpdates(const QString &address, std::function<void(bool)> done)
{
    const QUrl url(address);
    HttpGetAsync(*net_, url, HttpLimits{8000, 16 * 1024 * 1024}, [this, url, done](const HttpAnswer &a) {
        // done receives true only when the archive is newer than the executable.
        const bool newer = UpdateAnswered(url, a.lastModified);
        if (done)
            done(newer);
    });
}

bool NetCommands::UpdateAnswered(const QUrl &url, const QDateTime &lastModified)
{
    // Only the date matters; a failed or dateless answer says nothing.
    if (!lastModified.isValid())
        return false;
    // Both dates are compared as local calendar dates, so times within a day do not count.
    const QDate archive = lastModified.toLocalTime().date();
    if (!ArchiveIsNewer(ExecutableDate, archive)) {
        ask_.Tell(QStringLiteral("Last version : %1 %2 %3")
                      .arg(archive.year())
                      .arg(archive.month())
                      .arg(archive.day()));
        return false;
    }
    if (ask_.YesNo(QStringLiteral("QeltTEM2D"),
                   QStringLiteral("Would you like to download lastest version?")) &&
        BrowsableUrl(url))
        ask_.OpenUrl(url);
    // Returns true for a newer archive whether or not the user chose to download it.
    return true;
}

void NetCommands::ShowFeedbackForm()
{
    SettingsFile settings(settingsPath_);
    const QString api = settings.ReadString(Messaging, QStringLiteral("api"));
    const QString token = settings.ReadString(Messaging, QStringLiteral("token"));
    const QString chat = settings.ReadString(Messaging, QStringLiteral("chatid"));
    // A feedback URL that cannot be built from the three settings means no channel is configured,
    // and the form is not shown.
    if (!FeedbackUrl(api, token, chat, QString()).isValid()) {
        ask_.Tell(QStringLiteral("Feedback is not configured: the settings file names no feedback channel."));
        return;
    }
    FeedbackDialog form(parent_);
    form.NameEdit->setText(settings.ReadString(Messaging, QStringLiteral("ed1")));
    form.CompanyEdit->setText(settings.ReadString(Messaging, QStringLiteral("ed2")));
    form.EmailEdit->setText(settings.ReadString(Messaging, QStringLiteral("ed3"), QStringLiteral("@")));
    const int result = ask_.RunDialog(form);
    // Name, company and email are kept for the next form even when the form is cancelled.
    settings.WriteString(Messaging, QStringLiteral("ed1"), form.NameEdit->text());
    settings.WriteString(Messaging, QStringLiteral("ed2"), form.CompanyEdit->text());
    settings.WriteString(Messaging, QStringLiteral("ed3"), form.EmailEdit->text());
    if (result != QDialog::Accepted)
        return; // only "Send" sends
    const QStringList messages =
        FeedbackMessages(ExecutableName(), form.NameEdit->text(), form.CompanyEdit->text(),
                         form.EmailEdit->text(), form.MessageEdit->toPlainText());
    // An empty list from FeedbackMessages is reported as a missing email.
    if (messages.isEmpty()) {
        ask_.Tell(QStringLiteral("No email!"));
        return;
    }
    for (const QString &m : messages)
        feedbackQueue_.push_back(FeedbackUrl(api, token, chat, m));
    // When a send is already running, the new messages simply join the queue and go out after the
    // earlier ones.
    if (!feedbackSending_)
        sendNextFeedback();
}

void NetCommands::sendNextFeedback()
{
    // The flag drops to false only once the queue is empty, which lets ShowFeedbackForm start a
    // new chain.
    feedbackSending_ = !feedbackQueue_.empty();
    if (!feedbackSending_)
        return;
    const QUrl url = feedbackQueue_.front();
    feedbackQueue_.pop_front();
    // In order, each when the one before has ended; a message that cannot be sent is dropped.
    HttpGetAsync(*net_, url, HttpLimits{8000, 64 * 1024}, [this](const HttpAnswer &) { sendNextFeedback(); });
}

} // namespace qelt
