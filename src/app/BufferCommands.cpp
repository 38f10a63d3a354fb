#include "app/BufferCommands.h"
#include "linefiles/SectionRefresh.h"

#include "linefiles/ModelBuffers.h"
#include "modelsection/ModelSectionView.h"

namespace qelt
{

BufferCommands::BufferCommands(const LineCommandContext &context)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), host_(context.Host)
{
}

void BufferCommands::ModelBufferClick(int k)
{
    if (k < 0 || k >= ModelBufferCount || k >= int(doc_.Buffers.size()))
        return;
    if (!doc_.Buffers[size_t(k)].Filled()) {
        StoreModelInBuffer(k);
        return;
    }
    enum { ToBuffer, FromBuffer, Cancel };
    switch (ask_.Message(
        MessageKind::Question, QString(), QStringLiteral("Working with buffer"),
        {QStringLiteral("To buffer"), QStringLiteral("From buffer"), QStringLiteral("Cancel")}, -1, Cancel)) {
    case ToBuffer:
        StoreModelInBuffer(k);
        break;
    case FromBuffer:
        RestoreModelFromBuffer(k);
        break;
    default:
        break;
    }
}

void BufferCommands::StoreModelInBuffer(int k)
{
    buffrec &slot = doc_.Buffers.at(size_t(k));
    if (section_.XNodes.empty())
        return;
    QString name = QString::fromStdString(slot.Name);
    if (const std::optional<QString> answer = ask_.Text(QString(), QString(), name))
        name = *answer;
    slot.Name = name.toStdString();
    qelt::StoreModelInBuffer(section_, slot);
    doc_.Changed(BuffersChanged);
}

void BufferCommands::RestoreModelFromBuffer(int k)
{
    if (RefusedWhileInverting(doc_, ask_))
        return;
    if (!qelt::RestoreModelFromBuffer(doc_.Buffers.at(size_t(k)), doc_.Line))
        return;
    ForgetCalculatedData(doc_.Line);
    host_.RefreshModelSection(false);
    doc_.Changed(MeshChanged | ModelChanged);
}

} // namespace qelt
