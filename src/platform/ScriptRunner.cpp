/*
 * Builds the texts a runner script may contain, finds and creates the exchange folder, and starts
 * the runner. Script texts are filtered character by character, while folder names that would need
 * escaping are refused rather than changed. StartScriptRunner checks the runner file before
 * calling the injected starter or a detached QProcess.
 */
#include "platform/ScriptRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace qelt
{

std::string FormatRgbCall(std::int32_t c)
{
    // Example: 0x00FF8040 gives "RGB(64,128,255)"; masking keeps each part in 0..255 even for
    // negative input.
    return "RGB(" + std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," +
           std::to_string((c >> 16) & 0xFF) + ")";
}

std::string ScriptStringText(const QString &caption)
{
    QString out;
    for (QChar c : caption) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            continue;
        out += c;
        // A quote is doubled, so a"b becomes a""b.
        if (c == QLatin1Char('"'))
            out += c;
    }
    return out.toStdString();
}

bool SurferFolderUsable(const QString &folder)
{
    for (QChar c : folder)
        if (c == QLatin1Char('"') || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    return true;
}

QString ExchangeFolder()
{
    QSettings settings;
    QString folder = settings.value(QStringLiteral("Fence3D/ExchangeFolder")).toString();
    if (folder.isEmpty()) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        // Falls back to a folder under home when Qt reports no writable data location.
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.local/share/QeltTEM2D");
        folder = base + QStringLiteral("/exchange");
    }
    folder = QDir::cleanPath(folder);
    // Permissions are set only when this call created the folder; an existing folder keeps its
    // own.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder + QLatin1Char('/');
}

RunnerStart StartScriptRunner(const QString &runner, const QString &script, const ProgramStarter &starter)
{
    const QFileInfo info(runner);
    if (runner.isEmpty() || !info.isFile() || !info.isExecutable())
        return RunnerStart::NoRunner;
    // An argument list, never a shell line: the script's path needs no quoting.
    const QStringList args{QStringLiteral("-x"), script};
    const bool started = starter ? starter(runner, args)
                                 : QProcess::startDetached(runner, args, QFileInfo(script).absolutePath());
    return started ? RunnerStart::Started : RunnerStart::Failed;
}

} // namespace qelt
