/*
 * Keeps the program's ini settings as a list of sections, each a list of key/value entries in file
 * order. The list is rebuilt from disk by load on every read and written back whole by save on
 * every write, so nothing but the path is kept between calls. Readers go through find; writers
 * edit the loaded list and save it. Comment lines, blank lines and lines without a key are dropped
 * by load, so the first write removes them from the file.
 */
#include "platform/Settings.h"
#include "linefiles/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qelt
{

QString SettingsFile::DefaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder + QStringLiteral("/QeltTEM2D/qelttem2d.in");
}

SettingsFile::SettingsFile(QString path) : path_(std::move(path)) {}

std::vector<SettingsFile::Section> SettingsFile::load() const
{
    std::vector<Section> sections;
    QStringList lines;
    if (!TextFile::ReadLines(path_, lines))
        return sections;
    // The nameless first section holds the key lines above any header; save writes it without a
    // header, so those keys stay at the top.
    sections.push_back(Section{}); // keys before the first header
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.push_back(Section{line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq of -1 is a line without '='; eq of 0 is a line that starts with '=' and has no key.
        // Both are dropped.
        if (eq <= 0)
            continue;
        sections.back().entries.push_back(Entry{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return sections;
}

bool SettingsFile::save(const std::vector<Section> &sections) const
{
    // The folder of the default path may not exist before the first write.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QString text;
    for (const Section &s : sections) {
        // A nameless leading section with no keys is skipped, so the file does not open with a
        // blank line.
        if (s.name.isEmpty() && s.entries.empty())
            continue;
        if (!s.name.isEmpty())
            text += QLatin1Char('[') + s.name + QStringLiteral("]\n");
        for (const Entry &e : s.entries)
            text += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return TextFile::WriteText(path_, text);
}

const QString *SettingsFile::find(const std::vector<Section> &sections, const QString &section,
                                  const QString &key)
{
    // Every section of that name is searched in file order, so a key in a later duplicate section
    // is still found when the first one lacks it.
    for (const Section &s : sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            for (const Entry &e : s.entries)
                if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                    return &e.value;
    return nullptr;
}

QString SettingsFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const std::vector<Section> sections = load();
    const QString *v = find(sections, section, key);
    return v ? *v : def;
}

int SettingsFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    // ReadString's empty default fails toInt, so a missing key gives def, and so does text that is
    // not a whole number, such as "1.5".
    const int v = ReadString(section, key).toInt(&ok);
    return ok ? v : def;
}

bool SettingsFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    // Any nonzero whole number reads as true; an unreadable value gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool SettingsFile::HasKey(const QString &section, const QString &key) const
{
    return find(load(), section, key) != nullptr;
}

bool SettingsFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A value is one line of the file.
    QString clean = value;
    // Without this, a value "a\nb" would be written as two lines, and "b" would then be dropped on
    // the next load because it has no '='.
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::vector<Section> sections = load();
    Section *target = nullptr;
    // Only the first named section of that name is written to. A later duplicate keeps its own
    // keys, which find still reads when the first section lacks the key.
    for (Section &s : sections)
        if (!s.name.isEmpty() && s.name.compare(section, Qt::CaseInsensitive) == 0) {
            target = &s;
            break;
        }
    // A new section goes at the end of the file.
    if (!target) {
        sections.push_back(Section{section, {}});
        target = &sections.back();
    }
    for (Entry &e : target->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = clean;
            return save(sections);
        }
    target->entries.push_back(Entry{key, clean});
    return save(sections);
}

bool SettingsFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool SettingsFile::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteInteger(section, key, value ? 1 : 0);
}

bool SettingsFile::EraseKey(const QString &section, const QString &key)
{
    // Removes the key from every section of that name; the file is rewritten even when nothing
    // matched.
    std::vector<Section> sections = load();
    for (Section &s : sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            std::erase_if(s.entries,
                          [&key](const Entry &e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
    return save(sections);
}

} // namespace qelt
