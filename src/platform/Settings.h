#pragma once
// The program's settings file: an ini file with [section] headers and key=value lines in the
// per-user configuration folder. Like the settings file it stands in for, it is opened, read
// or written, and closed at the moment a value is needed. Section and key names compare
// without regard to case; a missing file reads as defaults and is created by the first write.
#include <QString>

#include <vector>

namespace qelt
{

class SettingsFile
{
  public:
    // The per-user settings file of the program (its folder is created when written).
    static QString DefaultPath();

    explicit SettingsFile(QString path = DefaultPath());

    const QString &path() const { return path_; }

    QString ReadString(const QString &section, const QString &key, const QString &def = {}) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    bool HasKey(const QString &section, const QString &key) const;

    // Each write rewrites the whole file through a temporary file; false when that fails.
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);
    bool WriteBool(const QString &section, const QString &key, bool value);
    bool EraseKey(const QString &section, const QString &key);

  private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    std::vector<Section> load() const;
    bool save(const std::vector<Section> &sections) const;
    static const QString *find(const std::vector<Section> &sections, const QString &section,
                               const QString &key);

    QString path_;
};

// Sections and keys of the settings file used by the main window.
namespace settingskeys
{
inline constexpr char Common[] = "common";
inline constexpr char Server[] = "server";        // base address of the news and update files
inline constexpr char ScripterPath[] = "spath";   // the outside scripting program
inline constexpr char CheckUpdate[] = "checkupd"; // update-check latch: 5 armed, 0 done this month
inline constexpr int CheckUpdateArmed = 5;
} // namespace settingskeys

} // namespace qelt
