/*
 * Sorts boxes into a uniform grid, where each cell has a run of the targets whose boxes fall in
 * it. Targets that are not finite or cover too many cells go to wide_ instead. Each build replaces
 * the whole result.
 */
#include "base/box_grid.h"

#include <algorithm>
#include <cmath>

namespace tb {

void BoxGrid::build(const std::vector<Box>& boxes, const std::vector<uint32_t>& targets) {
    cap_ = static_cast<int64_t>(targets.size());
    wide_.clear();
    grid_.clear();
    minX_ = minY_ = HUGE_VALF;
    maxX_ = maxY_ = -HUGE_VALF;
    double extent = 0;
    for (uint32_t t : targets) {
        const Box& b = boxes[t];
        if (!finite(b)) {
            wide_.push_back(t);
            continue;
        }
        grid_.push_back(t);
        extent += std::max(b.maxX - b.minX, b.maxY - b.minY);
        minX_ = std::min(minX_, b.minX);
        minY_ = std::min(minY_, b.minY);
        maxX_ = std::max(maxX_, b.maxX);
        maxY_ = std::max(maxY_, b.maxY);
    }
    // Cells of the mean target's size, coarser if the grid would have more than a few per
    // target: then (spanX / cell + 1) * (spanY / cell + 1) stays under 3 * cap + 1.
    const double spanX = grid_.empty() ? 0 : static_cast<double>(maxX_) - minX_;
    const double spanY = grid_.empty() ? 0 : static_cast<double>(maxY_) - minY_;
    const double cellCap = 4 * static_cast<double>(cap_) + 16;
    // The 1e-3 floor avoids dividing by zero when all boxes are points. The last two terms cover
    // boxes in a line, where the area is 0: 10 points over a width of 560 give cellCap 56, cell 10
    // and 57 columns.
    const double cell = std::max({extent / std::max<double>(1, static_cast<double>(grid_.size())), 1e-3,
                                  std::sqrt(spanX * spanY / cellCap), spanX / cellCap, spanY / cellCap});
    inv_ = static_cast<float>(1 / cell);
    columns_ = static_cast<int>(spanX / cell) + 1;
    rows_ = static_cast<int>(spanY / cell) + 1;
    lastColumn_ = columns_ - 1;
    lastRow_ = rows_ - 1;
    // The targets of each cell, one run per cell (counted, then placed).
    cellStart_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_) + 1, 0);
    size_t kept = 0;
    for (uint32_t t : grid_) {
        Cells c{};
        cellsOf(boxes[t], c);
        // With 3 targets, a box over 4 cells goes to wide_, which bounds the entries one target
        // can add.
        if (c.count() > cap_) {
            wide_.push_back(t);
            continue;
        }
        grid_[kept++] = t;
        // Counted one slot up, so the running sum yields starts: counts 2, 0, 3 become 0, 2, 2, 5.
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) ++cellStart_[cellIndex(x, y) + 1];
    }
    grid_.resize(kept);
    for (size_t i = 1; i < cellStart_.size(); ++i) cellStart_[i] += cellStart_[i - 1];
    cellTargets_.resize(cellStart_.back());
    // A moving write position per cell, so cellStart_ itself stays intact.
    fill_.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (uint32_t t : grid_) {
        Cells c{};
        cellsOf(boxes[t], c);
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) cellTargets_[fill_[cellIndex(x, y)]++] = t;
    }
}

}  // namespace tb
