/*
 * Handles the model buffer slots held by the document. A click on an empty slot stores the
 * section's model at once, while a click on a filled one asks whether to store or to restore.
 * Storing edits the slot under BuffersChanged. Restoring is refused while an inversion runs;
 * otherwise it copies the slot into the line, then announces a mesh and model change and rebuilds
 * the section.
 */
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
    // k must fit both the fixed slot count and the document's actual buffer list, so a document
    // with fewer slots ignores the higher ones.
    if (k < 0 || k >= ModelBufferCount || k >= int(doc_.Buffers().size()))
        return;
    if (!doc_.Buffers()[size_t(k)].Filled()) {
        StoreModelInBuffer(k);
        return;
    }
    enum { ToBuffer, FromBuffer, Cancel };
    // Cancel is also the escape answer, and any answer other than the first two falls through to
    // the default and does nothing.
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
    // Without mesh nodes the section has no model, so nothing is stored and no name is asked.
    if (section_.XNodes.empty())
        return;
    QString name = QString::fromStdString(doc_.Buffers().at(size_t(k)).Name);
    // A dismissed prompt keeps the slot's current name, but the model is still stored.
    if (const std::optional<QString> answer = ask_.Text(QString(), QString(), name))
        name = *answer;
    doc_.Edit(BuffersChanged, [&](LineContents &c) {
        buffrec &slot = c.Buffers.at(size_t(k));
        slot.Name = name.toStdString();
        qelt::StoreModelInBuffer(section_, slot);
    });
}

void BufferCommands::RestoreModelFromBuffer(int k)
{
    if (RefusedWhileInverting(doc_, ask_))
        return;
    bool restored = false;
    doc_.Edit(Unannounced, [&](LineContents &c) {
        restored = qelt::RestoreModelFromBuffer(c.Buffers.at(size_t(k)), c.Line);
    });
    // A failed restore has already run inside an unannounced edit, and it returns here before any
    // change is announced.
    if (!restored) {
        // A slot whose cells do not match its nodes (from a damaged project) changes nothing.
        ask_.Tell(QStringLiteral("The model buffer \"%1\" was not restored: its cells do not fit its mesh.")
                      .arg(QString::fromStdString(doc_.Buffers().at(size_t(k)).Name)));
        return;
    }
    doc_.Edit(MeshChanged | ModelChanged, [&](LineContents &c) {
        // The calculated data belonged to the model that was replaced, so it is dropped before the
        // section is rebuilt.
        ForgetCalculatedData(c.Line);
        host_.RefreshModelSection(false);
    });
}

} // namespace qelt
