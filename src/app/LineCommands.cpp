#include "app/LineCommands.h"

#include "modelsection/ModelSectionView.h"

#include <QDir>
#include <QFileInfo>

namespace qelt
{

bool RefusedWhileInverting(const LineDocument &doc, Prompts &ask)
{
    if (!doc.InversionRunning())
        return false;
    ask.Tell(QStringLiteral("Not available while the inversion runs: stop it first."));
    return true;
}

namespace
{
// A reason as the end of one sentence.
QString asClause(const std::string &why)
{
    QString reason = QString::fromStdString(why).simplified();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    // A capitalised first word (not an abbreviation, not a reader's "Line n:") goes lower case
    // inside the sentence.
    if (reason.size() > 1 && reason[0].isUpper() && reason[1].isLower() &&
        !reason.startsWith(QLatin1String("Line ")))
        reason[0] = reason[0].toLower();
    return reason;
}
} // namespace

void ReportFileFailure(Prompts &ask, const QString &fileName, const std::string &why)
{
    ask.Tell(QStringLiteral("The file %1 could not be used: %2.")
                 .arg(QDir::toNativeSeparators(fileName), asClause(why)));
}

void ReportSaveFailure(Prompts &ask, const QString &fileName, const std::string &why)
{
    ask.Tell(QStringLiteral("The file %1 was not saved: %2.")
                 .arg(QDir::toNativeSeparators(fileName), asClause(why)));
}

QString DialogFolder(const LineDocument &doc)
{
    return doc.FileInHand().isEmpty() ? QString() : QFileInfo(doc.FileInHand()).absolutePath();
}

void RedrawSectionModel(ModelSectionView &section)
{
    section.Redraw();
    section.update();
}

double DepthAxisOffset(ModelSectionView &section)
{
    return section.chart().leftAxis().scale.DisplayOffset;
}

} // namespace qelt
