// Recent files, the news reader, the update check and the feedback message.
#include "app/FeedbackDialog.h"
#include "app/MainWindow.h"
#include "app/NetServices.h"
#include "app/RecentFiles.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimeZone>

namespace qelt
{

namespace
{
// Settings-file section names: News holds the start-up toggle, the last fetch day and the last
// shown news number; Messaging holds the feedback channel and the dialog's saved entries.
const QString News = QStringLiteral("news");
const QString Messaging = QStringLiteral("messaging");
// Both paths are appended to ServerAddress: one for the news text, one for the archive whose date
// the update check compares.
const QString NewsPath = QStringLiteral("/qelttem2d-news.txt");
const QString ArchivePath = QStringLiteral("/qelttem2d.zip");

// Only the running program's file name, without its folder; news parsing and feedback messages
// receive it.
QString ExecutableName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}
} // namespace

void TForm1::BuildNetworkItems(QMenu *recent, QMenu *help)
{
    net_ = new QNetworkAccessManager(this);
    // The executable's modification date stands for the installed version's date when
    // CheckForUpdates compares archive dates.
    ExecutableDate = QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date();
    FileMenuOpens1 = new TFileMenuOpens(settingsPath_, recent, this);
    FileMenuOpens1->OnAction = [this](const QString &f) { FileMenuOpens1Action(f); };
    // The recent-file list is kept in the settings file; choosing an entry comes back through
    // FileMenuOpens1Action.
    FileMenuOpens1->RebuildMenu();

    QAction *showNews = help->addAction(QStringLiteral("Show news"), this, [this] {
        // Each click flips the start-up news flag and stores it at once in the settings file.
        ShowNewsAtStart = !ShowNewsAtStart;
        SettingsFile(settingsPath_).WriteBool(News, QStringLiteral("show"), ShowNewsAtStart);
    });
    showNews->setCheckable(true);
    // The check mark is reset from ShowNewsAtStart each time the Help menu opens, so it matches
    // the flag however it was last set.
    connect(help, &QMenu::aboutToShow, this, [this, showNews] { showNews->setChecked(ShowNewsAtStart); });
    help->addAction(QStringLiteral("Check for updates"), this, [this] {
        // Without a server address no request is made and the user is told which setting is
        // missing.
        if (ServerAddress.isEmpty())
            Ask().Tell(
                QStringLiteral("No server address is set ([common] \"server\" in the settings file)."));
        else
            CheckForUpdates(ServerAddress + ArchivePath);
    });
    sendMessage_ =
        help->addAction(QStringLiteral("Send message to us"), this, [this] { Sendmessagetous1Click(); });
}

void TForm1::FileMenuOpens1Action(const QString &fileName)
{
    if (!QFileInfo::exists(fileName)) {
        // A vanished file is dropped from the recent list before the user is told.
        FileMenuOpens1->RemoveFile(fileName);
        Ask().Tell(QStringLiteral("File not found - ") + fileName);
        return;
    }
    // As File > "Open file": unsaved work first, then the chosen file becomes the file in hand.
    if (MayReplaceLine())
        OpenChosenFile(fileName);
}

void TForm1::CheckNews(const QDate &today)
{
    if (ServerAddress.isEmpty())
        return;
    SettingsFile settings(settingsPath_);
    const int d = NewsDayNumber(today);
    // News is fetched only when more than two day numbers have passed since the last fetch: with
    // 100 stored, day 102 is skipped and day 103 fetches.
    if (d - settings.ReadInteger(News, QStringLiteral("date1"), 0) <= 2)
        return;
    // The day is stored before the request, so a failed fetch also waits out the next interval.
    settings.WriteInteger(News, QStringLiteral("date1"), d);
    HttpGetAsync(
        *net_, QUrl(ServerAddress + NewsPath), HttpLimits{8000, 64 * 1024}, [this](const HttpAnswer &a) {
            if (!a.ok) {
                // Status 0 with an error text marks a request that got no HTTP reply; the
                // status-bar warning appears at most once while connectionProblemShown_ stays set.
                if (!connectionProblemShown_ && a.status == 0 && !a.error.isEmpty()) {
                    connectionProblemShown_ = true;
                    statusBar()->showMessage(QStringLiteral("Problem with connection to server"), 10000);
                }
            } else {
                SettingsFile s(settingsPath_);
                const NewsItem n =
                    ParseNews(a.body, ExecutableName(), s.ReadInteger(News, QStringLiteral("number"), 0));
                if (n.show) {
                    // The shown item's number is stored and handed to ParseNews on the next fetch.
                    s.WriteInteger(News, QStringLiteral("number"), n.number);
                    // Plain text: the news is never read as markup.
                    QMessageBox box(QMessageBox::Information, QStringLiteral("QeltTEM2D"), n.text,
                                    QMessageBox::Ok, this);
                    box.setTextFormat(Qt::PlainText);
                    Ask().RunDialog(box);
                }
            }
            // OnNewsHandled runs after both failed and successful fetches, whether or not news was
            // shown.
            if (OnNewsHandled)
                OnNewsHandled();
        });
}

bool TForm1::CheckForUpdates(const QString &address)
{
    const QUrl url(address);
    // The request blocks until it is answered; only the answer's last-modified date is used.
    const HttpAnswer a = HttpGetBlocking(url, HttpLimits{8000, 16 * 1024 * 1024});
    // Only the date matters; a failed or dateless answer says nothing.
    if (!a.lastModified.isValid())
        return false;
    const QDate archive = a.lastModified.toLocalTime().date();
    // An archive that is not newer only gets its date reported as year, month and day.
    if (!ArchiveIsNewer(ExecutableDate, archive)) {
        Ask().Tell(QStringLiteral("Last version : %1 %2 %3")
                       .arg(archive.year())
                       .arg(archive.month())
                       .arg(archive.day()));
        return false;
    }
    if (Ask().YesNo(QStringLiteral("QeltTEM2D"),
                    QStringLiteral("Would you like to download lastest version?")) &&
        BrowsableUrl(url))
        Ask().OpenUrl(url);
    // True means a newer archive exists, whether or not the user chose to open the download.
    return true;
}

void TForm1::Sendmessagetous1Click()
{
    SettingsFile settings(settingsPath_);
    const QString api = settings.ReadString(Messaging, QStringLiteral("api"));
    const QString token = settings.ReadString(Messaging, QStringLiteral("token"));
    const QString chat = settings.ReadString(Messaging, QStringLiteral("chatid"));
    // A URL built with an empty message tests whether api, token and chat id form a usable channel
    // before the dialog opens.
    if (!FeedbackUrl(api, token, chat, QString()).isValid()) {
        Ask().Tell(
            QStringLiteral("Feedback is not configured: the settings file names no feedback channel."));
        return;
    }
    Tmsjfrm form(this);
    form.Edit1->setText(settings.ReadString(Messaging, QStringLiteral("ed1")));
    form.Edit2->setText(settings.ReadString(Messaging, QStringLiteral("ed2")));
    form.Edit3->setText(settings.ReadString(Messaging, QStringLiteral("ed3"), QStringLiteral("@")));
    const int result = Ask().RunDialog(form);
    // The three entries are saved whichever button closed the dialog, so they are filled in next
    // time.
    settings.WriteString(Messaging, QStringLiteral("ed1"), form.Edit1->text());
    settings.WriteString(Messaging, QStringLiteral("ed2"), form.Edit2->text());
    settings.WriteString(Messaging, QStringLiteral("ed3"), form.Edit3->text());
    if (result != QDialog::Accepted)
        return; // only "Send" sends
    const QStringList messages = FeedbackMessages(ExecutableName(), form.Edit1->text(), form.Edit2->text(),
                                                  form.Edit3->text(), form.Memo1->toPlainText());
    // An empty message list is reported to the user as a missing email address.
    if (messages.isEmpty()) {
        Ask().Tell(QStringLiteral("No email!"));
        return;
    }
    for (const QString &m : messages)
        HttpGetBlocking(FeedbackUrl(api, token, chat, m), HttpLimits{8000, 64 * 1024});
}

} // namespace qelt
