// Regions as y-x banded rectangle lists: rows of equal height ("bands"), each a sorted list of
// disjoint x intervals, bands sorted and non-overlapping, equal neighbours merged. Every region
// has exactly one such form, so equality is a plain comparison.
#pragma once
#include <vector>

#include "windef.h"

namespace gdi {

class Region {
public:
    struct Span {
        LONG left, right;
        bool operator==(const Span &) const = default;
    };
    struct Band {
        LONG top, bottom;
        std::vector<Span> spans;
    };

    Region() = default;
    static Region FromRect(LONG left, LONG top, LONG right, LONG bottom);
    // Union of any rectangles (overlapping, unordered); empty ones are ignored.
    static Region FromRects(const RECT *rects, size_t count);

    enum class Op { And, Or, Xor, Diff };
    static Region Combine(const Region &a, const Region &b, Op op);

    bool Empty() const { return bands_.empty(); }
    bool Contains(LONG x, LONG y) const;
    RECT Box() const;
    void Offset(LONG dx, LONG dy);
    // The rectangles of the banded form, top to bottom, left to right.
    std::vector<RECT> Rects() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Complexity() const;
    bool operator==(const Region &other) const;

private:
    void Append(LONG top, LONG bottom, std::vector<Span> &&spans);
    std::vector<Band> bands_;
};

}  // namespace gdi
