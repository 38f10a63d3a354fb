// A driver for the kill test of the program's saves (fuzz/saves/kill_saves.sh), no user tool:
//   qelt-save-driver write <format> <folder> [--once]   saves version A, B, A, ... of a
//                                                        document until killed (once: A only)
//   qelt-save-driver write <format> <folder> --kill-inside <save>:<step>
//                                                        the same, killing itself with SIGKILL
//                                                        inside its save number <save> (from 1)
//                                                        at the file step <step> (from 1)
//   qelt-save-driver check <format> <folder>            0 when the files are exactly version
//                                                        A or B, 1 (and why) when not, 3 when
//                                                        a pair is of two saves (mixed)
// Every format is saved through the program's own writer, as the commands save it. The file
// steps of a save are the writer's system calls, which this program's link wraps (the
// --wrap options in fuzz/CMakeLists.txt): each write of a file's bytes (killed after half of
// them are written), each flush of a file to the disk and each rename into place (killed before
// them). A save with fewer steps than asked is killed at the step asked for counted round its
// own steps, in the save after it; a save without any (one that did not go through the
// program's writer) ends the driver with status 3.
#include "app/BackgroundCommands.h"
#include "app/BoundaryFile.h"
#include "app/ExportCommands.h"
#include "app/LineDocument.h"
#include "app/TitleTable.h"
#include "chart/Series.h"
#include "common/DecliningPrompts.h"
#include "contour/LevelTable.h"
#include "contour/PseudoSection2d.h"
#include "fence3d/MultiSectionProject.h"
#include "geology/GeologicalEditor.h"
#include "geology/PolygonChart.h"
#include "linefiles/Mod1dFile.h"
#include "linefiles/Mod2dFile.h"
#include "linefiles/ProjectFile.h"
#include "linefiles/TextFile.h"
#include "modelsection/ModelSectionView.h"
#include "platform/SectionFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace qelt;

namespace
{

// The kill inside a save: armed for the save asked for, counting its file steps.
struct KillInside {
    bool armed = false;
    int step = 0; // the step to kill at
    int seen = 0; // the steps of the armed save so far
    // True when the step now taken is the one to kill at.
    bool now() { return armed && ++seen == step; }
} killInside;

[[noreturn]] void killNow()
{
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

} // namespace

// The writer's system calls, wrapped by the link (--wrap=write,--wrap=fsync,--wrap=rename).
extern "C" {
ssize_t __real_write(int fd, const void *bytes, size_t count);
int __real_fsync(int fd);
int __real_rename(const char *from, const char *to);

ssize_t __wrap_write(int fd, const void *bytes, size_t count)
{
    if (killInside.now()) {
        __real_write(fd, bytes, count / 2);
        killNow();
    }
    return __real_write(fd, bytes, count);
}

int __wrap_fsync(int fd)
{
    // The writer flushes the folder after a rename too: not a step of the file.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && killInside.now())
        killNow();
    return __real_fsync(fd);
}

int __wrap_rename(const char *from, const char *to)
{
    if (killInside.now())
        killNow();
    return __real_rename(from, to);
}
}

namespace
{

// Answers nothing and writes every notice to standard error: a failed save shows there.
DecliningPrompts StderrPrompts()
{
    DecliningPrompts p;
    p.onMessage = [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    return p;
}

// A section of the given size in cells with a few contrasts; version B is larger so its saves
// take longer.
void model(ModelSection &m, bool b)
{
    arofdoubleM x, z;
    const int columns = b ? 400 : 40, rows = b ? 60 : 12;
    for (int i = 0; i <= columns; ++i)
        x.push_back(10.0 * i);
    for (int k = 0; k <= rows; ++k)
        z.push_back(2.0 * k + 0.05 * k * k);
    m.CreateModel(x, z, 100.0, {{0, 0}, {10.0 * columns / 2, 12}, {10.0 * columns, 3}});
    for (int i = 0; i < columns; ++i)
        for (int k = 0; k < rows; ++k)
            m.Values[0][size_t(i)][size_t(k)] = 10.0 + (i * 7 + k * 13) % 500;
}

using Saver = std::function<bool(const QString &path)>;

struct NoHost final : ModelSectionHost {
    void RefreshModelSection(bool) override {}
    void ShowSectionPane() override {}
};

// The main window's export commands over a section and a data chart of their own.
struct Exporter {
    DecliningPrompts prompts = StderrPrompts();
    LineDocument doc;
    ModelSectionView section;
    PseudoSection2d chart;
    NoHost host;
    ExportCommands exports{LineCommandContext{doc, prompts, section, host, nullptr}, chart, {}};
};

// The Save dialog's "Worksheet" (the data chart over the section) or "Model" picture as PNG,
// through the export command.
Saver pictureExport(bool b, bool modelOnly)
{
    auto e = std::make_shared<Exporter>();
    model(e->section, b);
    e->section.resize(b ? QSize(1600, 700) : QSize(400, 300));
    e->chart.resize(b ? QSize(1600, 400) : QSize(400, 200));
    return [e, modelOnly](const QString &path) { return e->exports.ExportChartPicture(path, modelOnly); };
}

// The Save dialog's "Section file": the section's cell picture at the model's corners, through
// the export command (the grey question answered no).
Saver sectionExport(bool b)
{
    auto e = std::make_shared<Exporter>();
    // The grey question is no notice: answered no, it is not printed.
    e->prompts.onMessage = [](const QString &text) {
        if (!text.endsWith(QLatin1Char('?')))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    };
    model(e->section, b);
    e->section.resize(b ? QSize(1600, 900) : QSize(300, 200));
    e->section.ResizeImage();
    return [e](const QString &path) { return e->exports.ExportSectionFile(path); };
}

// "Save background": the picture under the section at its two corners, through the command.
Saver backgroundSave(bool b)
{
    struct Saving {
        DecliningPrompts prompts = StderrPrompts();
        LineDocument doc;
        ModelSectionView section;
        NoHost host;
        BackgroundCommands background{LineCommandContext{doc, prompts, section, host, nullptr}};
    };
    auto e = std::make_shared<Saving>();
    QImage picture(b ? QSize(1600, 900) : QSize(300, 200), QImage::Format_RGB32);
    picture.fill(b ? Qt::darkCyan : Qt::yellow);
    e->section.BackgroundSeries->addXY(0, 0);
    e->section.BackgroundSeries->addXY(b ? 1500 : 1000, b ? 300 : 100);
    e->section.BackgroundTool->series = e->section.BackgroundSeries;
    e->section.BackgroundTool->setImage(picture);
    return [e](const QString &path) { return e->background.SaveBackground(path); };
}

struct Format {
    const char *file;                  // the file the save names
    std::vector<const char *> written; // every file it writes (the .sec also its picture)
    // The save of version A or B, its document made once so the loop is mostly writing.
    std::function<Saver(bool b)> prepare;
};

const std::map<std::string, Format> &formats()
{
    static const std::map<std::string, Format> table = {
        {"project",
         {"line.t2d",
          {"line.t2d"},
          [](bool b) -> Saver {
              ModelSectionView view;
              model(view, b);
              auto p = std::make_shared<ProjectData>();
              p->Line.NodesX = view.XNodes;
              p->Line.NodesZ = view.ZNodes;
              p->Line.ModelValues = view.Values[0];
              p->PaletteText = view.Palette.PaletteToText();
              p->SectionSettingsText = view.SettingsToText();
              return [p](const QString &path) { return SaveProjectFile(path, *p); };
          }}},
        {"mod2d",
         {"model.mod2d",
          {"model.mod2d"},
          [](bool b) -> Saver {
              auto m = std::make_shared<ModelSection>();
              model(*m, b);
              return [m](const QString &path) { return WriteMod2dFile(path, *m, 0.0); };
          }}},
        {"mod1d",
         {"models.mod1d",
          {"models.mod1d"},
          [](bool b) -> Saver {
              ModelSection m;
              model(m, b);
              arofdoubleM positions;
              for (int i = 0; i < (b ? 300 : 3); ++i)
                  positions.push_back(5.0 + 10.0 * i);
              const std::string text = Mod1dText(m, positions, {}, "qelttem2d");
              return [text](const QString &path) { return WriteMod1dFile(path, text); };
          }}},
        {"sec",
         {"section.sec",
          {"section.sec", "section.bmp"},
          [](bool b) -> Saver {
              // The editor's own save, as File > "Save polygons" runs it.
              struct Editor {
                  DecliningPrompts prompts = StderrPrompts();
                  geology::PolygonChart chart;
                  geology::GeologicalEditor window{chart, &prompts};
              };
              auto e = std::make_shared<Editor>();
              geology::SectionSnapshot s;
              s.XMax = b ? 1500 : 1000;
              s.picture = QImage(b ? QSize(1600, 900) : QSize(300, 200), QImage::Format_RGB32);
              s.picture.fill(b ? Qt::darkCyan : Qt::yellow);
              e->window.PrepareFromModel(s);
              return [e](const QString &path) { return e->window.SavePolygons(path, 1); };
          }}},
        {"secexport", {"cells.sec", {"cells.sec", "cells.bmp"}, sectionExport}},
        {"background", {"background.sec", {"background.sec", "background.bmp"}, backgroundSave}},
        {"plg",
         {"bodies.plg",
          {"bodies.plg"},
          [](bool b) -> Saver {
              auto m = std::make_shared<geology::PolygonModel>();
              arofcomplexM relief;
              for (int i = 0; i <= (b ? 3000 : 10); ++i)
                  relief.push_back({i * 1000.0 / (b ? 3000 : 10), 5.0 * (i % 3)});
              m->InitModelBox(relief, true, 0, 1000, 0, b ? 300 : 100);
              return [m](const QString &path) { return m->SavePolyModel(path, 0); };
          }}},
        {"prj",
         {"fence.prj",
          {"fence.prj"},
          [](bool b) -> Saver {
              auto lines = std::make_shared<FenceLineList>(b ? 400 : 3);
              for (std::size_t k = 0; k < lines->size(); ++k) {
                  (*lines)[k].FileName = QStringLiteral("/data/line%1.mod2d").arg(k);
                  (*lines)[k].PlanLine = {{0, 100.0 * k}, {1000, 100.0 * k + 7}};
                  (*lines)[k].Visible = true;
              }
              return [lines](const QString &path) {
                  return WriteMultiSectionProject(path, *lines, 0, FenceViewAngles{});
              };
          }}},
        {"tbl",
         {"title.tbl",
          {"title.tbl"},
          [](bool b) -> Saver {
              auto t = std::make_shared<TitleTable>();
              t->Columns = b ? 20 : 2;
              t->Rows = b ? 400 : 4;
              t->ColumnWidths.assign(size_t(t->Columns), 120);
              t->Cells.assign(size_t(t->Columns * t->Rows), QString());
              for (int r = 0; r < t->Rows; ++r)
                  for (int c = 0; c < t->Columns; ++c)
                      t->setCell(c, r, QStringLiteral("cell %1 %2").arg(c).arg(r));
              return [t](const QString &path) { return WriteTableFile(path, *t); };
          }}},
        {"boundaries",
         {"layers.bnd",
          {"layers.bnd"},
          [](bool b) -> Saver {
              auto records = std::make_shared<std::vector<BoundaryRecord>>(b ? 200 : 2);
              for (std::size_t k = 0; k < records->size(); ++k)
                  for (int i = 0; i <= (b ? 200 : 5); ++i)
                      (*records)[k].Points.push_back({10.0 * i, 5.0 * double(k) + (i % 4)});
              return [records](const QString &path) { return WriteBoundaryFile(path, *records); };
          }}},
        {"png", {"sheet.png", {"sheet.png"}, [](bool b) { return pictureExport(b, false); }}},
        {"modelpng", {"model.png", {"model.png"}, [](bool b) { return pictureExport(b, true); }}},
        {"levels",
         {"levels.lvl",
          {"levels.lvl"},
          [](bool b) -> Saver {
              auto t = std::make_shared<LevelTable>();
              for (int i = 0; i < (b ? 5000 : 4); ++i)
                  t->EditLevels.push_back(1.0 + i);
              return [t](const QString &path) { return t->SaveLevelFile(path); };
          }}},
    };
    return table;
}

QByteArray bytesOf(const QString &path)
{
    QByteArray bytes;
    TextFile::ReadBytes(path, bytes);
    return bytes;
}

// A section file names its picture by its full path: the folders differ, the rest must not.
QByteArray comparable(const QByteArray &bytes, const char *file)
{
    return QByteArray(file).endsWith(".sec") ? bytes.mid(bytes.indexOf('\n')) : bytes;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto found = args.size() >= 4 ? formats().find(args[2].toStdString()) : formats().end();
    if (found == formats().end() || (args[1] != "write" && args[1] != "check")) {
        std::fprintf(stderr, "usage: qelt-save-driver write|check <format> <folder> [--once]\n");
        return 2;
    }
    const Format &format = found->second;
    const QString path = QDir(args[3]).filePath(QString::fromLatin1(format.file));
    if (args[1] == "write") {
        const Saver a = format.prepare(false);
        if (args.contains(QStringLiteral("--once")))
            return a(path) ? 0 : 1;
        int killSave = 0;
        if (const qsizetype at = args.indexOf(QStringLiteral("--kill-inside")); at > 0) {
            const QStringList place = args.value(at + 1).split(QLatin1Char(':'));
            killSave = place.value(0).toInt();
            killInside.step = place.value(1).toInt();
            if (place.size() != 2 || killSave < 1 || killInside.step < 1) {
                std::fprintf(stderr, "--kill-inside wants <save>:<step>, both from 1\n");
                return 2;
            }
        }
        const Saver b = format.prepare(true);
        // Said once the documents are made, so the killer's clock starts with the saves.
        std::printf("saving\n");
        std::fflush(stdout);
        bool second = false;
        for (int save = 1;; ++save, second = !second) {
            killInside.armed = killSave > 0 && save >= killSave;
            killInside.seen = 0;
            if (!(second ? b : a)(path)) {
                std::fprintf(stderr, "the save failed\n");
                return 1;
            }
            if (killInside.armed) {
                if (killInside.seen == 0) {
                    std::fprintf(stderr, "a save without a file step: not written by the program's writer\n");
                    return 3;
                }
                killInside.step = (killInside.step - 1) % killInside.seen + 1;
            }
        }
    }
    // The two versions made afresh in a folder of their own.
    QTemporaryDir scratch;
    std::vector<std::vector<QByteArray>> versions;
    for (const bool b : {false, true}) {
        if (!format.prepare(b)(QDir(scratch.path()).filePath(QString::fromLatin1(format.file))))
            return 2;
        std::vector<QByteArray> files;
        for (const char *name : format.written)
            files.push_back(
                comparable(bytesOf(QDir(scratch.path()).filePath(QString::fromLatin1(name))), name));
        versions.push_back(files);
    }
    // The picture of a section file is the one its readers take (a save killed after the section
    // file was replaced leaves the new picture beside the old one).
    SectionFileCorners corners;
    const bool pair = path.endsWith(QStringLiteral(".sec")) && ReadSectionFile(path, corners);
    std::vector<int> version;
    for (std::size_t k = 0; k < format.written.size(); ++k) {
        const char *name = format.written[k];
        const QString file = pair && k > 0 ? FindSectionPicture(corners, path)
                                           : QDir(args[3]).filePath(QString::fromLatin1(name));
        const QByteArray now = comparable(bytesOf(file), name);
        if (now != versions[0][k] && now != versions[1][k]) {
            std::printf("damaged: %s (%lld bytes)\n", name, static_cast<long long>(now.size()));
            return 1;
        }
        version.push_back(now == versions[0][k] ? 0 : 1);
    }
    // Files saved together are of one version. A section file and a picture of two saves are a
    // mixed pair (status 3): the user has neither the old pair nor the new one, whether the reader
    // refuses it by the picture's mark or, without a mark, places one save's picture at the other
    // save's corners.
    if (std::adjacent_find(version.begin(), version.end(), std::not_equal_to<>()) != version.end()) {
        if (pair) {
            std::printf(SectionPictureBelongs(corners, FindSectionPicture(corners, path))
                            ? "mixed pair, which the reader takes as one\n"
                            : "mixed pair, refused by the reader\n");
            return 3;
        }
        std::printf("damaged: the files are of different saves\n");
        return 1;
    }
    std::printf("intact\n");
    return 0;
}
