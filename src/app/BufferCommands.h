#pragma once
// The five model buffers of the "Buffer" menu: a slot stores the section's model (after its
// name is asked); a filled slot asks whether to store again or to bring its model back.
#include "app/LineCommands.h"

namespace qelt
{

class BufferCommands
{
  public:
    explicit BufferCommands(const LineCommandContext &context);

    // "Model 1" .. "Model 5": k = 0..4.
    void ModelBufferClick(int k);
    void StoreModelInBuffer(int k);
    // The stored mesh and model become the line's, and the section is built from them.
    void RestoreModelFromBuffer(int k);

  private:
    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    ModelSectionHost &host_;
};

} // namespace qelt
