#pragma once
// A broad phase for boxes on a plane: a set of target boxes laid over a uniform grid, so that a
// query box meets only the targets in the cells it covers. All of it lives in vectors kept from
// one build to the next: a steady caller allocates nothing.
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
                for (int y = c.y0; y <= c.y1; ++y)
                    for (int x = c.x0; x <= c.x1; ++x) {
                        const size_t k = cellIndex(x, y);
                        for (uint32_t n = cellStart_[k]; n < cellStart_[k + 1]; ++n) visit(cellTargets_[n]);
                    }
                return;
            }
        }
        for (uint32_t t : grid_) visit(t);
    }

private:
    struct Cells {
        int x0, x1, y0, y1;
        double count() const { return (static_cast<double>(x1 - x0) + 1) * (static_cast<double>(y1 - y0) + 1); }
    };
    static bool finite(const Box& b);
    // The cells a box covers, clamped to the grid; false when it misses the grid.
    bool cellsOf(const Box& b, Cells& c) const;
    size_t cellIndex(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(columns_) + static_cast<size_t>(x);
    }

    double cap_ = 0, minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0, inv_ = 1;
    int columns_ = 1, rows_ = 1;
    std::vector<uint32_t> grid_, wide_;  // targets in the grid, and those every query meets
    // Each cell's run of targets in cellTargets_ starts at cellStart_[cell].
    std::vector<uint32_t> cellStart_, fill_, cellTargets_;
};

}  // namespace tb
