#pragma once
// Prompts for tests: answers from a script, in order per kind of question, and records every
// question asked. Where the script has no answer left, a handler answers if set, else the user
// cancels: no file name, no text, no number, no choice, no colour, no font, the escape button. Dialogs run
// modally unless onDialog answers them.
#include "platform/Prompts.h"

#include <QDialog>
#include <QUrl>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace qelt
{

class FakePrompts final : public Prompts
{
  public:
    enum class Kind { OpenFile, SaveFile, Text, Number, Choice, Color, Font, Notice, Question, Dialog, Url };
    struct Asked {
        Kind kind;
        QString caption;
        QString text;      // the start path, label, message, initial colour (#rrggbb) or font
        QStringList items; // filters, items or buttons
    };
    std::vector<Asked> asked;
    // The texts of the notices (messages with one button), in order.
    std::vector<QString> said;
    std::vector<QUrl> urls;

    // The script.
    std::deque<QString> files; // open and save dialogs
    std::deque<int> filters;   // the save dialog's chosen filter, from 1 (kept when empty)
    QStringList texts;         // a null QString() cancels
    std::deque<std::optional<double>> numbers;
    std::deque<int> choices;
    std::deque<std::optional<QColor>> colors;
    std::deque<std::optional<QFont>> fonts;
    std::deque<QString> buttons; // questions: the caption of the button pressed
    bool urlsOpen = true;

    // Answers where the script has none left.
    std::function<QString(const QString &caption, const QString &start)> onFile;
    std::function<std::optional<QString>(const QString &caption, const QString &label, const QString &value)>
        onText;
    std::function<QString(const QString &text, const QStringList &buttons)> onQuestion;
    std::function<int(QDialog &)> onDialog;

    int Count(Kind kind) const
    {
        int n = 0;
        for (const Asked &a : asked)
            n += a.kind == kind;
        return n;
    }
    // The texts of the questions asked (messages with more than one button).
    QStringList Questions() const
    {
        QStringList q;
        for (const Asked &a : asked)
            if (a.kind == Kind::Question)
                q << a.text;
        return q;
    }

    QString OpenFileName(const QString &caption, const QString &start, const QString &filters_) override
    {
        asked.push_back({Kind::OpenFile, caption, start, filters_.split(QStringLiteral(";;"))});
        return NextFile(caption, start);
    }
    QString SaveFileName(const QString &caption, const QString &proposed, const QString &filters_,
                         int *filterIndex) override
    {
        asked.push_back({Kind::SaveFile, caption, proposed, filters_.split(QStringLiteral(";;"))});
        if (filterIndex && !filters.empty()) {
            *filterIndex = filters.front();
            filters.pop_front();
        }
        return NextFile(caption, proposed);
    }
    std::optional<QString> Text(const QString &caption, const QString &label, const QString &value) override
    {
        asked.push_back({Kind::Text, caption, label, {value}});
        if (!texts.isEmpty()) {
            const QString v = texts.takeFirst();
            if (v.isNull())
                return std::nullopt;
            return v;
        }
        if (onText)
            return onText(caption, label, value);
        return std::nullopt;
    }
    bool Number(const QString &caption, const QString &label, const QString &prompt, int, double &value,
                double, double) override
    {
        asked.push_back({Kind::Number, caption, label, {prompt}});
        const std::optional<double> v = Next(numbers, std::optional<double>());
        if (!v || *v == value)
            return false;
        value = *v;
        return true;
    }
    int Choice(const QString &caption, const QString &label, const QStringList &items, int) override
    {
        asked.push_back({Kind::Choice, caption, label, items});
        return Next(choices, -1);
    }
    std::optional<QColor> Color(const QString &caption, const QColor &initial) override
    {
        asked.push_back({Kind::Color, caption, initial.name(), {}});
        return Next(colors, std::optional<QColor>());
    }
    std::optional<QFont> Font(const QString &caption, const QFont &initial) override
    {
        asked.push_back({Kind::Font, caption, initial.toString(), {}});
        return Next(fonts, std::optional<QFont>());
    }
    int Message(MessageKind, const QString &caption, const QString &text, const QStringList &buttons_, int,
                int escapeButton) override
    {
        if (buttons_.size() <= 1) {
            asked.push_back({Kind::Notice, caption, text, buttons_});
            said.push_back(text);
            return 0;
        }
        asked.push_back({Kind::Question, caption, text, buttons_});
        const QString pressed =
            buttons.empty() && onQuestion ? onQuestion(text, buttons_) : Next(buttons, QString());
        if (pressed.isEmpty())
            return escapeButton;
        const int at = int(buttons_.indexOf(pressed));
        EXPECT_GE(at, 0) << "no button " << pressed.toStdString() << " in " << text.toStdString();
        return at < 0 ? escapeButton : at;
    }
    int RunDialog(QDialog &dialog) override
    {
        asked.push_back({Kind::Dialog, dialog.windowTitle(), dialog.metaObject()->className(), {}});
        return onDialog ? onDialog(dialog) : dialog.exec();
    }
    bool OpenUrl(const QUrl &url) override
    {
        asked.push_back({Kind::Url, QString(), url.toString(), {}});
        urls.push_back(url);
        return urlsOpen;
    }

  private:
    template <class T> static T Next(std::deque<T> &queue, T none)
    {
        if (queue.empty())
            return none;
        T v = queue.front();
        queue.pop_front();
        return v;
    }
    QString NextFile(const QString &caption, const QString &start)
    {
        if (files.empty() && onFile)
            return onFile(caption, start);
        return Next(files, QString());
    }
};

} // namespace qelt
