#pragma once
// The program's few network requests (news file, release date, feedback message): plain GETs
// with a timeout and a size cap, only to https addresses (or http on this machine's loopback),
// never blocking start-up; and the text rules of the news file and the update check.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace qelt
{

struct HttpAnswer {
    bool ok = false; // status 200 and the whole body within the cap and the time
    int status = 0;
    QByteArray body;
    QDateTime lastModified; // invalid when the answer has none
    QString error;
};

struct HttpLimits {
    int timeoutMs = 8000;
    qint64 maxBytes = 64 * 1024;
};

// https, or http to 127.0.0.1 / localhost / ::1 (local test servers).
bool AllowedRequestUrl(const QUrl &url);
// Addresses that may be opened in the browser: http and https only.
bool BrowsableUrl(const QUrl &url);

// Starts a GET; done runs once on the main thread when it ends. A refused address ends at once
// (done still runs, later, from the event loop).
void HttpGetAsync(QNetworkAccessManager &net, const QUrl &url, const HttpLimits &limits,
                  std::function<void(const HttpAnswer &)> done);
// The same GET, waiting in a local event loop (for commands the user asked for).
HttpAnswer HttpGetBlocking(const QUrl &url, const HttpLimits &limits);

// The news file's field after key, up to "<<", at most 2000 characters, not past the text's
// second-to-last character; empty when the key is missing.
QString ExtractNewsField(const QString &text, const QString &key);
struct NewsItem {
    bool show = false;
    int number = 0;
    QString text; // "|" turned into line breaks
};
// The news of a downloaded file for this program (executable name) when its number is greater
// than the stored one.
NewsItem ParseNews(const QByteArray &download, const QString &executableName, int storedNumber);
// Day number of the news reader's three-day rule.
int NewsDayNumber(const QDate &d);
// True when the release archive's date is later than the executable's.
bool ArchiveIsNewer(const QDate &executable, const QDate &archive);

// The feedback request: https base (or loopback) + "/bot" + token + "/sendMessage" with chat_id
// and the percent-encoded text; an invalid URL when the channel is not configured.
QUrl FeedbackUrl(const QString &apiBase, const QString &token, const QString &chatId, const QString &text);

} // namespace qelt
