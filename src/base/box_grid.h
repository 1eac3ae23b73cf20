#pragma once
// A broad phase for boxes on a plane: a set of target boxes laid over a uniform grid, so that a
// query box meets only the targets in the cells it covers. All of it lives in vectors kept from
// one build to the next: a steady caller allocates nothing.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb {

struct Box {
    float minX, maxX, minY, maxY;
};

class BoxGrid {
public:
    // Lays the targets (positions in boxes) over cells of the mean target's size, coarser when
    // they lie far apart, so that the grid stays a few cells per target. A target whose extent
    // is not a finite number, or that spans more cells than there are targets, is met by every
    // query instead.
    void build(const std::vector<Box>& boxes, const std::vector<uint32_t>& targets);

    // Calls visit(target) for every target that may overlap `box`, some more than once.
    template <class Visit>
    void near(const Box& box, Visit&& visit) const {
        for (uint32_t t : wide_) visit(t);
        Cells c{};
        if (finite(box)) {
            if (!cellsOf(box, c)) return;
            if (c.count() <= cap_) {
                for (int y = c.y0; y <= c.y1; ++y) {
                    // A row's cells hold their runs one after another.
                    const size_t row = cellIndex(0, y);
                    for (uint32_t n = cellStart_[row + c.x0], end = cellStart_[row + c.x1 + 1]; n < end; ++n)
                        visit(cellTargets_[n]);
                }
                return;
            }
        }
        for (uint32_t t : grid_) visit(t);
    }

private:
    struct Cells {
        int x0, x1, y0, y1;
        int64_t count() const { return (int64_t{x1} - x0 + 1) * (int64_t{y1} - y0 + 1); }
    };
    static bool finite(const Box& b) {
        return std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minY) && std::isfinite(b.maxY);
    }
    // The cells a box covers, clamped to the grid; false when it misses the grid. In floats:
    // rounding keeps the order of coordinates, so boxes that overlap always share a cell.
    bool cellsOf(const Box& b, Cells& c) const {
        if (b.maxX < minX_ || b.minX > maxX_ || b.maxY < minY_ || b.minY > maxY_) return false;
        c = {at(b.minX, minX_, lastColumn_), at(b.maxX, minX_, lastColumn_), at(b.minY, minY_, lastRow_),
             at(b.maxY, minY_, lastRow_)};
        return true;
    }
    int at(float v, float origin, int last) const {
        return std::min(static_cast<int>(std::clamp((v - origin) * inv_, 0.0f, static_cast<float>(last))), last);
    }
    size_t cellIndex(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(columns_) + static_cast<size_t>(x);
    }

    int64_t cap_ = 0;
    float minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0, inv_ = 1;
    int columns_ = 1, rows_ = 1, lastColumn_ = 0, lastRow_ = 0;
    std::vector<uint32_t> grid_, wide_;  // targets in the grid, and those every query meets
    // Each cell's run of targets in cellTargets_ starts at cellStart_[cell].
    std::vector<uint32_t> cellStart_, fill_, cellTargets_;
};

}  // namespace tb
