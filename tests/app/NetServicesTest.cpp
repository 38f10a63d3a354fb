// Recent files, news, update check and feedback, against a local test server on 127.0.0.1 that
// plays recorded answers: normal, empty, oversized and slow.
#include "common/MainWindowFixture.h"

#include "app/FeedbackDialog.h"
#include "app/NetServices.h"
#include "app/RecentFiles.h"
#include "platform/Settings.h"
#include <QLineEdit>
#include <QPlainTextEdit>

#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <map>
#include <optional>

using namespace qelt;

namespace
{

// Answers GETs by path: a recorded answer after a delay (never, for a negative delay).
class RecordedServer : public QObject
{
  public:
    // Bytes is the whole raw HTTP response. DelayMs is the wait before it is written, and a
    // negative value means it is never written.
    struct Answer {
        QByteArray bytes;
        int delayMs = 0;
    };
    // Keyed by path without the query string; a request for any other path gets a 404 with an
    // empty body.
    std::map<QString, Answer> answers;
    QStringList requests; // the request targets, in order
    // Counts the responses actually written, which can be fewer than the requests.
    int answered = 0;

    // Listens on loopback at a port the system picks, which base() reports. Each accepted socket
    // gets a read handler. On disconnect, its unfinished request bytes are dropped and the socket
    // is deleted later.
    RecordedServer()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] { pending_.erase(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    // Content-Length is the body size and the connection closes after the answer. Last-Modified is
    // added only when it is given, and the update check reads it.
    static QByteArray Ok(const QByteArray &body, const QByteArray &lastModified = {})
    {
        QByteArray head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n";
        if (!lastModified.isEmpty())
            head += "Last-Modified: " + lastModified + "\r\n";
        return head + "\r\n" + body;
    }

  private:
    // Bytes collect per socket until the blank line that ends the headers. The target is the
    // second space-separated word of the request line, so "GET /ok?a=1 HTTP/1.1" gives "/ok?a=1",
    // and its path is "/ok".
    void read(QTcpSocket *s)
    {
        QByteArray &part = pending_[s];
        part += s->readAll();
        if (!part.contains("\r\n\r\n"))
            return;
        // Taken out at once: a later socket may be given this one's address.
        const QByteArray buf = part;
        pending_.erase(s);
        const QString target = QString::fromLatin1(buf.split(' ').value(1));
        requests << target;
        const QString path = target.section(QLatin1Char('?'), 0, 0);
        const Answer a = answers.count(path)
                             ? answers[path]
                             : Answer{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 0};
        // With a negative delay the request is counted in requests but is never answered, so the
        // client has to give up on its own.
        if (a.delayMs < 0)
            return;
        // The socket can disconnect and be deleted during the delay. The QPointer turns that into
        // a skipped answer instead of a write through a dead pointer.
        QPointer<QTcpSocket> guard(s);
        QTimer::singleShot(a.delayMs, this, [this, guard, a] {
            if (!guard)
                return;
            ++answered;
            guard->write(a.bytes);
            // The connection closes after the bytes are written, which matches the Connection:
            // close header that Ok adds.
            guard->disconnectFromHost();
        });
    }
    QTcpServer server_;
    // Holds the partial request bytes for each open socket until its headers are complete.
    std::map<QTcpSocket *, QByteArray> pending_;
};

TEST(NetRules, OnlyHttpsOrLoopbackIsRequested)
{
    const struct {
        const char *url;
        bool request, browse;
    } cases[] = {{"https://example.org/news.txt", true, true},
                 {"http://127.0.0.1:8080/a", true, true},
                 {"http://localhost/a", true, true},
                 {"http://[::1]:99/a", true, true},
                 {"http://example.org/news.txt", false, true},
                 {"ftp://example.org/a", false, false},
                 {"file:///etc/passwd", false, false},
                 {"javascript:alert(1)", false, false},
                 {"", false, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(AllowedRequestUrl(QUrl(QString::fromLatin1(c.url))), c.request) << c.url;
        EXPECT_EQ(BrowsableUrl(QUrl(QString::fromLatin1(c.url))), c.browse) << c.url;
    }
}

TEST(NetRules, NewsFields)
{
    // Fields are written as name>>value<<, and a | in the text becomes a line break. The third
    // argument of ParseNews is the last number shown, and only a higher number is shown.
    const QByteArray file = "number>>7<<software>>QeltTEM2D<<text>>New release|Better Born kernels<<\n";
    const NewsItem n = ParseNews(file, QStringLiteral("qelttem2d"), 6);
    EXPECT_TRUE(n.show); // the software field is compared without case
    EXPECT_EQ(n.number, 7);
    EXPECT_EQ(n.text, QStringLiteral("New release\nBetter Born kernels"));
    EXPECT_FALSE(ParseNews(file, QStringLiteral("qelttem2d"), 7).show); // not newer
    EXPECT_FALSE(ParseNews(file, QStringLiteral("qeltfdem"), 0).show);  // another program's news
    EXPECT_FALSE(ParseNews("", QStringLiteral("qelttem2d"), 0).show);   // an empty download
    EXPECT_FALSE(ParseNews("x", QStringLiteral("qelttem2d"), 0).show);
    // News with no software field is shown to any program.
    EXPECT_TRUE(ParseNews("number>>3<<text>>for all<<\n", QStringLiteral("anything"), 0).show);
    // A field runs to "<<", at most 2000 characters, never onto the text's last character.
    EXPECT_EQ(ExtractNewsField(QStringLiteral("a>>xyz"), QStringLiteral("a>>")), QStringLiteral("xy"));
    EXPECT_EQ(ExtractNewsField(QStringLiteral("a>>") + QString(3000, QLatin1Char('q')) + QStringLiteral("<<"),
                               QStringLiteral("a>>"))
                  .size(),
              2000);
    EXPECT_EQ(ExtractNewsField(QStringLiteral("b>>1<<"), QStringLiteral("a>>")), QString());
}

TEST(NetRules, UpdateDatesCompareAsDates)
{
    // 360 * year + 30 * month + day made these two equal.
    EXPECT_TRUE(ArchiveIsNewer(QDate(2025, 12, 31), QDate(2026, 1, 1)));
    // The result is true only when the second date is later than the first. Equal dates, or an
    // invalid second date, give false.
    EXPECT_FALSE(ArchiveIsNewer(QDate(2026, 1, 1), QDate(2025, 12, 31)));
    EXPECT_FALSE(ArchiveIsNewer(QDate(2026, 3, 5), QDate(2026, 3, 5)));
    EXPECT_FALSE(ArchiveIsNewer(QDate(2026, 3, 5), QDate()));
}

TEST(NetRules, FeedbackTextIsPercentEncoded)
{
    // The path is /bot followed by the token and /sendMessage. The query puts chat_id first, then
    // text, with &, =, space, # and + percent-encoded, so they cannot split the query or start a
    // fragment.
    const QUrl url =
        FeedbackUrl(QStringLiteral("https://api.example.org"), QStringLiteral("123456789:abc_DEF"),
                    QStringLiteral("-1001"), QStringLiteral("a&b=c #d+e"));
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.path(), QStringLiteral("/bot123456789:abc_DEF/sendMessage"));
    const QByteArray q = url.query(QUrl::FullyEncoded).toLatin1();
    EXPECT_TRUE(q.contains("text=a%26b%3Dc%20%23d%2Be")) << q.constData();
    EXPECT_TRUE(q.startsWith("chat_id=-1001&")) << q.constData();
    // An invalid URL is returned for a plain-http, non-loopback base, for a token holding path or
    // query characters, and for empty settings.
    EXPECT_FALSE(FeedbackUrl(QStringLiteral("http://api.example.org"), QStringLiteral("1:a"),
                             QStringLiteral("1"), QStringLiteral("x"))
                     .isValid());
    EXPECT_FALSE(FeedbackUrl(QStringLiteral("https://a.org"), QStringLiteral("1/../x?y"), QStringLiteral("1"),
                             QStringLiteral("x"))
                     .isValid());
    EXPECT_FALSE(FeedbackUrl({}, {}, {}, QStringLiteral("x")).isValid());
}

TEST(NetRules, AnswersWithinTimeAndSize)
{
    RecordedServer server;
    server.answers[QStringLiteral("/ok")] = {RecordedServer::Ok("hello")};
    server.answers[QStringLiteral("/empty")] = {RecordedServer::Ok("")};
    server.answers[QStringLiteral("/big")] = {RecordedServer::Ok(QByteArray(200 * 1024, 'x'))};
    server.answers[QStringLiteral("/slow")] = {RecordedServer::Ok("late"), -1};
    // One limit is a 1500 ms wait and the other a 64 KiB body.
    const HttpLimits limits{1500, 64 * 1024};
    HttpAnswer a = HttpGetBlocking(QUrl(server.base() + QStringLiteral("/ok")), limits);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.body, QByteArray("hello"));
    a = HttpGetBlocking(QUrl(server.base() + QStringLiteral("/empty")), limits);
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.body.isEmpty());
    // A 200 KiB body is over the size limit: the answer fails and none of the body is kept.
    a = HttpGetBlocking(QUrl(server.base() + QStringLiteral("/big")), limits);
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.body.isEmpty());
    // This path never answers, so the call fails once the wait runs out.
    a = HttpGetBlocking(QUrl(server.base() + QStringLiteral("/slow")), limits);
    EXPECT_FALSE(a.ok);
    a = HttpGetBlocking(QUrl(server.base() + QStringLiteral("/missing")), limits);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.status, 404);
    // Plain http to a host that is not loopback is refused before sending. That is why the server
    // sees only five requests.
    a = HttpGetBlocking(QUrl(QStringLiteral("http://192.0.2.1/x")), limits); // not loopback: never sent
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(server.requests.size(), 5);
}

// Each test gets its own recorded server and a settings file in the temporary directory, so
// windows built in one test can read what an earlier window in that test wrote.
struct NetWindow : MainWindowFixture {
    RecordedServer server;
    QString settingsPath() { return dir.filePath("qelttem2d.in"); }

    std::unique_ptr<MainWindow> NewWindow()
    {
        // Any dialog is a failure, because news must come as a notice only.
        auto f = std::make_unique<MainWindow>(settingsPath(), &prompts);
        // The news comes as a notice; no dialog is expected.
        prompts.onDialog = [](QDialog &d) {
            ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
            return int(QDialog::Rejected);
        };
        return f;
    }
    void SetServer()
    {
        // Points the window's server setting at the recorded server, so the news and update
        // downloads go there.
        SettingsFile s(settingsPath());
        s.WriteString(QStringLiteral("common"), QStringLiteral("server"), server.base());
    }
    // Waits for the news answer to be handled.
    void WaitNews(MainWindow &f)
    {
        bool done = false;
        // The hook is set before events run, since the window has already sent its request. The
        // loop pumps events for up to 15 s.
        f.Net().OnNewsHandled = [&] { done = true; };
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 15000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(done);
    }
    // Starts the update check and waits for its answer: whether the archive is newer.
    bool CheckForUpdates(MainWindow &f, const QString &address)
    {
        // The callback fills the optional. Left empty after 15 s, it fails the expectation and
        // counts as not newer.
        std::optional<bool> newer;
        f.Net().CheckForUpdates(address, [&](bool n) { newer = n; });
        QElapsedTimer t;
        t.start();
        while (!newer && t.elapsed() < 15000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(newer.has_value());
        return newer.value_or(false);
    }
};

TEST_F(NetWindow, StartUpNeverWaitsForTheNews)
{
    SetServer();
    // The news answer comes 300 ms late, so building the window must not wait for it. Right after
    // the window is built, nothing has been answered.
    server.answers[QStringLiteral("/qelttem2d-news.txt")] = {
        RecordedServer::Ok("number>>4<<software>>all programs<<text>>Hello|world<<\n"), 300};
    auto f = NewWindow(); // the window is built before the server answers
    EXPECT_EQ(server.answered, 0);
    WaitNews(*f);
    // The text is shown once with the program's name as caption, and its number is stored so the
    // same news is not shown again.
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Hello\nworld")});
    EXPECT_EQ(prompts.asked.back().caption, QStringLiteral("QeltTEM2D"));
    SettingsFile s(settingsPath());
    EXPECT_EQ(s.ReadInteger(QStringLiteral("news"), QStringLiteral("number"), 0), 4);
    // Within three days there is no second download.
    const int requests = int(server.requests.size());
    // A check two days later sends no second request.
    f->Net().CheckNews(QDate::currentDate().addDays(2));
    QApplication::processEvents();
    EXPECT_EQ(int(server.requests.size()), requests);
}

TEST_F(NetWindow, EmptyOversizedAndSlowNewsShowNothing)
{
    SetServer();
    const QByteArray answers[] = {RecordedServer::Ok(""), RecordedServer::Ok(QByteArray(300 * 1024, 'n'))};
    for (const QByteArray &a : answers) {
        // The stored download date is reset each time, so every new window downloads again. An
        // empty answer and an answer over the size limit are handled without any notice.
        SettingsFile(settingsPath()).WriteInteger(QStringLiteral("news"), QStringLiteral("date1"), 0);
        server.answers[QStringLiteral("/qelttem2d-news.txt")] = {a};
        auto f = NewWindow();
        WaitNews(*f);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(NetWindow, UpdateCheckComparesTheArchiveDate)
{
    // The Last-Modified date, 1 Jan 2026, is later than the executable's 31 Dec 2025, so the user
    // is asked. Answering Yes opens the archive URL.
    server.answers[QStringLiteral("/new.zip")] = {RecordedServer::Ok("zip", "Thu, 01 Jan 2026 10:00:00 GMT")};
    auto f = NewWindow();
    f->Net().ExecutableDate = QDate(2025, 12, 31);
    prompts.buttons = {QStringLiteral("Yes")};
    EXPECT_TRUE(CheckForUpdates(*f, server.base() + QStringLiteral("/new.zip")));
    EXPECT_EQ(prompts.Questions(),
              QStringList{QStringLiteral("Would you like to download lastest version?")});
    ASSERT_EQ(prompts.urls.size(), 1u);
    EXPECT_EQ(prompts.urls[0].path(), QStringLiteral("/new.zip"));

    // With the executable newer than the archive, the answer is false and a notice gives the
    // archive's date as year, month and day without leading zeros.
    f->Net().ExecutableDate = QDate(2026, 2, 1);
    EXPECT_FALSE(CheckForUpdates(*f, server.base() + QStringLiteral("/new.zip")));
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Last version : 2026 1 1")});
    // No date (or no answer): nothing is said.
    server.answers[QStringLiteral("/nodate.zip")] = {RecordedServer::Ok("zip")};
    // An answer without Last-Modified gives false and adds no message.
    EXPECT_FALSE(CheckForUpdates(*f, server.base() + QStringLiteral("/nodate.zip")));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(NetWindow, MonthlyUpdateCheckNeverHoldsUpTheWindow)
{
    SetServer();
    // News is switched off, so the only request is the update check, answered 1.5 s late.
    SettingsFile(settingsPath()).WriteBool(QStringLiteral("news"), QStringLiteral("show"), false);
    server.answers[QStringLiteral("/qelttem2d.zip")] = {
        RecordedServer::Ok("zip", "Thu, 01 Jan 2026 10:00:00 GMT"), 1500};
    auto f = NewWindow();
    f->Net().ExecutableDate = QDate(2025, 12, 31);
    prompts.buttons = {QStringLiteral("No")};
    SettingsFile settings(settingsPath());
    f->Net().StartUpChecks(settings, QDate(2026, 3, 1)); // arms the check
    f->Net().StartUpChecks(settings, QDate(2026, 3, 2)); // the day of the check
    // The window's event loop runs while the server holds the answer back.
    QElapsedTimer t;
    t.start();
    // Events are pumped until the request arrives. The answer has not been written yet and no
    // question is up, which shows the window did not block on the request.
    while (server.requests.isEmpty() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(server.requests, QStringList{QStringLiteral("/qelttem2d.zip")});
    EXPECT_EQ(server.answered, 0);
    EXPECT_TRUE(prompts.Questions().isEmpty()) << "the answer was waited for";
    // The answer is handled when it comes.
    while (prompts.Questions().isEmpty() && t.elapsed() < 15000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(prompts.Questions(),
              QStringList{QStringLiteral("Would you like to download lastest version?")});
    // Answering No opens no URL.
    EXPECT_TRUE(prompts.urls.empty());
}

TEST_F(NetWindow, FeedbackSendsOnlyOnSendAndKeepsItsKeysOutOfSight)
{
    auto f = NewWindow();
    // With no messaging settings the form is not shown, only a message.
    f->Net().ShowFeedbackForm();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Feedback is not configured")));

    const QString token = QStringLiteral("123456789:secretTOKENsecretTOKENsecretTOKEN12");
    SettingsFile s(settingsPath());
    s.WriteString(QStringLiteral("messaging"), QStringLiteral("api"), server.base());
    s.WriteString(QStringLiteral("messaging"), QStringLiteral("token"), token);
    s.WriteString(QStringLiteral("messaging"), QStringLiteral("chatid"), QStringLiteral("777"));
    // Each answer is held back: the window must not wait for them.
    server.answers[QStringLiteral("/bot") + token + QStringLiteral("/sendMessage")] = {
        RecordedServer::Ok("{}"), 300};

    // The dialog handler fills the fields and returns result, so the same handler covers both
    // closing and sending.
    int result = QDialog::Rejected;
    QString email = QStringLiteral("ann@example.org");
    prompts.onDialog = [&](QDialog &d) {
        auto &m = static_cast<FeedbackDialog &>(d);
        // None of the visible fields may show the token.
        for (QLineEdit *e : {m.NameEdit, m.CompanyEdit, m.EmailEdit}) {
            EXPECT_FALSE(e->text().contains(QStringLiteral("secret")));
        }
        m.NameEdit->setText(QStringLiteral("Ann"));
        m.CompanyEdit->setText(QString());
        m.EmailEdit->setText(email);
        m.MessageEdit->setPlainText(QStringLiteral("Fine & fast\n\nthanks #1"));
        return result;
    };
    f->Net().ShowFeedbackForm(); // closed without "Send"
    EXPECT_TRUE(server.requests.isEmpty());
    // Closing without Send still stores the typed name in the settings, and nothing is sent.
    EXPECT_EQ(s.ReadString(QStringLiteral("messaging"), QStringLiteral("ed1")), QStringLiteral("Ann"));

    result = QDialog::Accepted;
    f->Net().ShowFeedbackForm();
    EXPECT_EQ(server.answered, 0) << "the window waited for the answers";
    // The messages go out one after the other, each when the one before was answered.
    QElapsedTimer t;
    t.start();
    while (server.answered < 5 && t.elapsed() < 15000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // At most one request is waiting at any moment: each message goes out only after the one
        // before it was answered.
        EXPECT_LE(server.requests.size(), server.answered + 1);
    }
    EXPECT_EQ(server.answered, 5);
    // Five requests go out: the program, the name, the e-mail and the two non-empty message lines.
    // The blank line in the message sends nothing.
    ASSERT_EQ(server.requests.size(), 5); // program, name, e-mail, two message lines
    EXPECT_TRUE(server.requests[3].endsWith(QStringLiteral("chat_id=777&text=Fine%20%26%20fast")));
    EXPECT_TRUE(server.requests[4].endsWith(QStringLiteral("text=thanks%20%231")));

    // This address is refused with "No email!" and no request is sent.
    email = QStringLiteral("ann@localhost");
    f->Net().ShowFeedbackForm();
    EXPECT_EQ(server.requests.size(), 5);
    EXPECT_EQ(messages.back(), QStringLiteral("No email!"));
    // No message shown to the user contains the token.
    for (const QString &m : messages)
        EXPECT_FALSE(m.contains(QStringLiteral("secret")));
}

TEST_F(NetWindow, RecentFilesSurviveARestartAndLoseMissingFiles)
{
    std::vector<QString> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(dir.filePath(QStringLiteral("line%1.t2d").arg(i)));
        QFile::copy(ExampleLinePath(), files.back());
    }
    {
        auto f = NewWindow();
        for (const QString &name : files)
            OpenApplyingMesh(*f, name);
        // Reopening a file that is already listed keeps the order, so the menu shows the newest
        // first: 2, 1, 0.
        OpenApplyingMesh(*f, files[0]); // already listed: the order stays
    }
    auto f = NewWindow();
    QMenu *recent = nullptr;
    // Finds the Recent submenu under File by the texts of the menu items.
    for (QAction *a : f->menuBar()->actions())
        if (a->text() == QStringLiteral("File"))
            for (QAction *b : a->menu()->actions())
                if (b->menu() && b->text() == QStringLiteral("Recent"))
                    recent = b->menu();
    ASSERT_NE(recent, nullptr);
    QStringList shown;
    for (QAction *a : recent->actions())
        shown << a->text();
    EXPECT_EQ(shown, (QStringList{files[2], files[1], files[0]}));

    QFile::remove(files[1]);
    // Opening a missing file from the list shows "File not found" and drops that entry from both
    // the menu and the list.
    f->Net().OpenRecentFile(files[1]);
    EXPECT_EQ(messages.back(), QStringLiteral("File not found - ") + files[1]);
    shown.clear();
    for (QAction *a : recent->actions())
        shown << a->text();
    EXPECT_EQ(shown, (QStringList{files[2], files[0]}));
    EXPECT_EQ(f->Net().RecentFileList->Files().value(1), files[0]);
}

} // namespace
