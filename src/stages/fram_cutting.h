#pragma once
// The frame-cutting stage (scene 3): the child drags the cutter to each of five marked
// outlines in turn; once it reaches a start zone the cutter runs the outline by itself, the
// piece slides off and the next cut is armed. Which cut is armed lives in GameManager.
#include "stages/stage.h"

namespace tb {

class FramCutting final : public Stage {
public:
    static constexpr const char* kTypeName = "FramCutting";

    void start() override;

    // Arm steps: the arrow shows the parked cutter and it can be dragged.
    void CutterD();
    void SecondD();
    void ThirdD();
    void FourD();
    void FiveD();

    // Cut steps, called by the drag rule that takes the cutter out of the child's hand.
    void FirstCutter();
    void SecondCutter();
    void ThirdCutter();
    void FourCutter();
    void FiveCutter();

    // One run along one edge each.
    void First1Cutter();
    void First2Cutter();
    void First3Cutter();
    void Second1Cutter();
    void Second2Cutter();
    void Second3Cutter();
    void Third1Cutter();
    void Third2Cutter();
    void Third3Cutter();
    void Four1Cutter();
    void Four2Cutter();
    void Five1Cutter();
    void Five2Cutter();

    // The piece leaves and the cutter goes back (or away, after the fifth).
    void FirstCutterBack();
    void SecnondCutterBack();
    void ThirdCutterBack();
    void FourCutterBack();
    void FiveCutterBack();

    void NextBtn();

private:
    void arm(bool& flag, float arrowX, float arrowY);
    void run(float x, float y, const char* next);
    void turnAndRun(float rotation, float x, float y, const char* next);
    void finish(const char* piece, float pieceX, float pieceY, float cutterX, float cutterY, const char* next);
};

}  // namespace tb
