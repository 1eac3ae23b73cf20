#pragma once
// The painting stage (scene 5): the child rubs the brush over the bare house, and the
// unpainted layer "House1" fades a little on every move until the painted house shows.
// The painting progress lives only in that layer's alpha.
#include "stages/stage.h"

namespace tb {

class Paint final : public Stage {
public:
    static constexpr const char* kTypeName = "Paint";

    void start() override;
    void BrushD();
    void PaintB();
    void NextBtn();
    // A brush stroke's swish while the brush rubs, one at a time.
    void swish();

private:
    double lastSwish_ = -1;
};

}  // namespace tb
