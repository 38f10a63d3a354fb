/*
 * Makes the program's outgoing GET requests and holds the text and date rules used around them.
 * HttpGetAsync is the one request path: it checks the address with AllowedRequestUrl, caps the
 * body size and the total time, and hands exactly one HttpAnswer to done. HttpGetBlocking wraps it
 * in a local event loop. ParseNews reads the news file through ExtractNewsField, and FeedbackUrl
 * builds a request whose base must also pass AllowedRequestUrl.
 */
#include "app/NetServices.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace qelt
{

bool AllowedRequestUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

bool BrowsableUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

void HttpGetAsync(QNetworkAccessManager &net, const QUrl &url, const HttpLimits &limits,
                  std::function<void(const HttpAnswer &)> done)
{
    if (!AllowedRequestUrl(url)) {
        // A refused address still answers asynchronously through a zero timer owned by net, so
        // done runs after HttpGetAsync returns, just as for a real request.
        QTimer::singleShot(0, &net, [done] {
            HttpAnswer a;
            a.error = QStringLiteral("The address is not allowed.");
            done(a);
        });
        return;
    }
    QNetworkRequest request(url);
    // Redirects that lower safety, such as https to http, are not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(limits.timeoutMs);
    QNetworkReply *reply = net.get(request);
    auto body = std::make_shared<QByteArray>();
    auto tooBig = std::make_shared<bool>(false);
    // The whole request, not only each pause, ends within the time allowed.
    auto *timer = new QTimer(reply);
    // The timer is a child of reply, so it is deleted with the reply and cannot fire on a deleted
    // one.
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(limits.timeoutMs);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooBig, limits] {
        body->append(reply->readAll());
        // With the default cap of 65536 bytes, the first chunk that takes the body past it aborts
        // the reply, and the abort still leads to finished.
        if (body->size() > limits.maxBytes) {
            *tooBig = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, tooBig, limits, done] {
        HttpAnswer a;
        // After a size abort the rest is not read, so the body stays near the cap.
        if (!*tooBig)
            body->append(reply->readAll());
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.lastModified = reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
        // Size is tested first, so a cap abort reports "too large" rather than the abort's own
        // error text. Status and lastModified are filled even when the request fails.
        if (*tooBig || body->size() > limits.maxBytes)
            a.error = QStringLiteral("The answer is too large.");
        else if (reply->error() != QNetworkReply::NoError)
            a.error = reply->errorString();
        else if (a.status != 200)
            a.error = QStringLiteral("HTTP status %1").arg(a.status);
        else {
            a.ok = true;
            a.body = *body;
        }
        // deleteLater is used because this slot runs inside the reply's own finished signal.
        reply->deleteLater();
        done(a);
    });
}

HttpAnswer HttpGetBlocking(const QUrl &url, const HttpLimits &limits)
{
    QNetworkAccessManager net;
    QEventLoop loop;
    HttpAnswer answer;
    bool finished = false;
    HttpGetAsync(net, url, limits, [&](const HttpAnswer &a) {
        answer = a;
        finished = true;
        loop.quit();
    });
    // exec is skipped if done has already run, because a quit issued before exec would not end the
    // loop. User input is held back while waiting.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return answer;
}

QString ExtractNewsField(const QString &text, const QString &key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype from = at + key.size();
    qsizetype to = text.indexOf(QStringLiteral("<<"), from);
    if (to < 0)
        to = text.size();
    // Example: in "k>>abc" with key "k>>", from is 3 and no "<<" follows, so to is min(6, 2003, 5)
    // = 5 and the result is "ab". In "k>>abc<<x", to is 6 and the result is "abc".
    to = std::min<qsizetype>({to, from + 2000, text.size() - 1});
    return to > from ? text.mid(from, to - from) : QString();
}

NewsItem ParseNews(const QByteArray &download, const QString &executableName, int storedNumber)
{
    NewsItem n;
    // All bytes but the last, as the file ends with one byte that is no text; nothing of an
    // empty download.
    if (download.isEmpty())
        return n;
    const QString text = QString::fromUtf8(download.left(download.size() - 1));
    const QString software = ExtractNewsField(text, QStringLiteral("software>>")).toLower();
    // A software field naming qelt limits the news to executables whose name contains that field,
    // ignoring case. An empty or other field lets the news through.
    if (software.contains(QLatin1String("qelt")) && !executableName.toLower().contains(software.trimmed()))
        return n;
    bool ok = false;
    // The number is the first space-separated word of the field, so "12 extra" gives 12. It must
    // exceed storedNumber.
    const int number = ExtractNewsField(text, QStringLiteral("number>>"))
                           .trimmed()
                           .split(QLatin1Char(' '))
                           .value(0)
                           .toInt(&ok);
    if (!ok || number <= storedNumber)
        return n;
    n.show = true;
    n.number = number;
    n.text = ExtractNewsField(text, QStringLiteral("text>>")).replace(QLatin1Char('|'), QLatin1Char('\n'));
    return n;
}

int NewsDayNumber(const QDate &d)
{
    // Each year counts as 365 days and each month as 30, so month 3, day 5 adds 95 to 365 times
    // the year.
    return 365 * d.year() + 30 * d.month() + d.day();
}

bool ArchiveIsNewer(const QDate &executable, const QDate &archive)
{
    // An invalid date on either side gives false.
    return archive.isValid() && executable.isValid() && executable < archive;
}

QUrl FeedbackUrl(const QString &apiBase, const QString &token, const QString &chatId, const QString &text)
{
    // An empty base, token or chat id yields an empty, invalid QUrl.
    if (apiBase.isEmpty() || token.isEmpty() || chatId.isEmpty())
        return {};
    // The token is a path segment: it may hold no path or query characters of its own.
    for (QChar c : token)
        if (!(c.isLetterOrNumber() || c == QLatin1Char(':') || c == QLatin1Char('_') ||
              c == QLatin1Char('-')))
            return {};
    QUrl url(apiBase);
    if (!AllowedRequestUrl(url))
        return {};
    QString path = url.path();
    // A trailing slash is dropped so the joined path has no double slash: base path "/api/"
    // becomes "/api/bot<token>/sendMessage".
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/bot") + token + QStringLiteral("/sendMessage"));
    QUrlQuery q;
    // Values are percent-encoded first, so an '&' or '=' in the text cannot start a new query
    // item.
    q.addQueryItem(QStringLiteral("chat_id"), QString::fromLatin1(QUrl::toPercentEncoding(chatId)));
    q.addQueryItem(QStringLiteral("text"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
    url.setQuery(q);
    return url;
}

} // namespace qelt
