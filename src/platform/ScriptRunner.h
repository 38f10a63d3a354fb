#pragma once
// The outside mapping program's script runner: the texts that may stand in a script (quoted
// captions, colour calls, folder names), the exchange folder, and the runner's start with an
// argument list (never a shell line).
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

namespace qelt
{

// "RGB(r,g,b)" of a Windows colour integer (red in the low byte).
std::string FormatRgbCall(std::int32_t color);
// A caption as a script string's content: quotes doubled, control characters dropped.
std::string ScriptStringText(const QString &caption);
// False for a folder holding a quote or a line break: a script string cannot name it.
bool SurferFolderUsable(const QString &folder);

// The exchange folder of the 3D viewer's export, ending with "/": the setting
// "Fence3D/ExchangeFolder", by default a private per-user folder (never the program's folder).
// Created (owner only) when missing.
QString ExchangeFolder();

// Starts a program without waiting; true when it started.
using ProgramStarter = std::function<bool(const QString &program, const QStringList &arguments)>;

enum class RunnerStart { Started, NoRunner, Failed };
// Starts the script runner with "-x" and the script, working in the script's folder. NoRunner
// when runner is empty or names no executable file. An empty starter starts a detached process.
RunnerStart StartScriptRunner(const QString &runner, const QString &script,
                              const ProgramStarter &starter = {});

} // namespace qelt
