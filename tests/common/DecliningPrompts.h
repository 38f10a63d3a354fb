#pragma once
// Prompts that answer as a user who cancels every question (no file name, no text, no number, no
// choice, no colour, no font, the escape button, no dialog, no address opened), for drivers and
// benchmarks that run a window's commands without anybody at the screen. Every notice's text is
// kept in said and passed to onMessage when set.
#include "platform/Prompts.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QUrl>

#include <functional>
#include <optional>

namespace qelt
{

class DecliningPrompts final : public Prompts
{
  public:
    QString said;
    std::function<void(const QString &text)> onMessage;

    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, int *) override { return {}; }
    std::optional<QString> Text(const QString &, const QString &, const QString &) override { return {}; }
    bool Number(const QString &, const QString &, const QString &, int, double &, double, double) override
    {
        return false;
    }
    int Choice(const QString &, const QString &, const QStringList &, int) override { return -1; }
    std::optional<QColor> Color(const QString &, const QColor &) override { return {}; }
    std::optional<QFont> Font(const QString &, const QFont &) override { return {}; }
    int Message(MessageKind, const QString &, const QString &text, const QStringList &, int,
                int escape) override
    {
        said = text;
        if (onMessage)
            onMessage(text);
        return escape;
    }
    int RunDialog(QDialog &) override { return 0; }
    bool OpenUrl(const QUrl &) override { return false; }
};

} // namespace qelt
