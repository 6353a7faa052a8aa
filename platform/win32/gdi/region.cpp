#include "gdi/region.h"

#include <algorithm>

namespace gdi {

namespace {

// Merges possibly overlapping spans into sorted disjoint ones (touching spans join).
std::vector<Region::Span> Normalise(std::vector<Region::Span> spans) {
    std::sort(spans.begin(), spans.end(), [](const Region::Span &a, const Region::Span &b) {
        return a.left < b.left;
    });
    std::vector<Region::Span> out;
    for (const Region::Span &s : spans) {
        if (!out.empty() && s.left <= out.back().right) {
            out.back().right = std::max(out.back().right, s.right);
        } else {
            out.push_back(s);
        }
    }
    return out;
}

bool Inside(const std::vector<Region::Span> &spans, LONG x) {
    for (const Region::Span &s : spans) {
        if (x < s.left) return false;
        if (x < s.right) return true;
    }
    return false;
}

std::vector<Region::Span> CombineSpans(const std::vector<Region::Span> &a, const std::vector<Region::Span> &b,
                                       Region::Op op) {
    std::vector<LONG> xs;
    for (const Region::Span &s : a) { xs.push_back(s.left); xs.push_back(s.right); }
    for (const Region::Span &s : b) { xs.push_back(s.left); xs.push_back(s.right); }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<Region::Span> out;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const bool inA = Inside(a, xs[i]);
        const bool inB = Inside(b, xs[i]);
        bool in = false;
        switch (op) {
        case Region::Op::And: in = inA && inB; break;
        case Region::Op::Or: in = inA || inB; break;
        case Region::Op::Xor: in = inA != inB; break;
        case Region::Op::Diff: in = inA && !inB; break;
        }
        if (!in) continue;
        if (!out.empty() && out.back().right == xs[i]) {
            out.back().right = xs[i + 1];
        } else {
            out.push_back({xs[i], xs[i + 1]});
        }
    }
    return out;
}

const std::vector<Region::Span> kNoSpans;

}  // namespace

void Region::Append(LONG top, LONG bottom, std::vector<Span> &&spans) {
    if (spans.empty() || top >= bottom) return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
        bands_.back().bottom = bottom;  // coalesce equal neighbours
        return;
    }
    bands_.push_back(Band{top, bottom, std::move(spans)});
}

Region Region::FromRect(LONG left, LONG top, LONG right, LONG bottom) {
    // GDI accepts the corners in either order.
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return FromRects(&r, 1);
}

Region Region::FromRects(const RECT *rects, size_t count) {
    std::vector<RECT> list;
    std::vector<LONG> ys;
    for (size_t i = 0; i < count; ++i) {
        if (rects[i].left >= rects[i].right || rects[i].top >= rects[i].bottom) continue;
        list.push_back(rects[i]);
        ys.push_back(rects[i].top);
        ys.push_back(rects[i].bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::sort(list.begin(), list.end(), [](const RECT &a, const RECT &b) { return a.top < b.top; });

    Region result;
    std::vector<const RECT *> active;
    size_t next = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const LONG y0 = ys[i], y1 = ys[i + 1];
        active.erase(std::remove_if(active.begin(), active.end(), [&](const RECT *r) { return r->bottom <= y0; }),
                     active.end());
        while (next < list.size() && list[next].top <= y0) active.push_back(&list[next++]);
        std::vector<Span> spans;
        for (const RECT *r : active) spans.push_back({r->left, r->right});
        result.Append(y0, y1, Normalise(std::move(spans)));
    }
    return result;
}

Region Region::Combine(const Region &a, const Region &b, Op op) {
    std::vector<LONG> ys;
    for (const Band &band : a.bands_) { ys.push_back(band.top); ys.push_back(band.bottom); }
    for (const Band &band : b.bands_) { ys.push_back(band.top); ys.push_back(band.bottom); }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    Region result;
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const LONG y0 = ys[i], y1 = ys[i + 1];
        while (ia < a.bands_.size() && a.bands_[ia].bottom <= y0) ++ia;
        while (ib < b.bands_.size() && b.bands_[ib].bottom <= y0) ++ib;
        const std::vector<Span> &sa =
            (ia < a.bands_.size() && a.bands_[ia].top <= y0) ? a.bands_[ia].spans : kNoSpans;
        const std::vector<Span> &sb =
            (ib < b.bands_.size() && b.bands_[ib].top <= y0) ? b.bands_[ib].spans : kNoSpans;
        result.Append(y0, y1, CombineSpans(sa, sb, op));
    }
    return result;
}

bool Region::Contains(LONG x, LONG y) const {
    for (const Band &band : bands_) {
        if (y < band.top) return false;
        if (y < band.bottom) return Inside(band.spans, x);
    }
    return false;
}

RECT Region::Box() const {
    if (bands_.empty()) return RECT{0, 0, 0, 0};
    RECT box{bands_.front().spans.front().left, bands_.front().top, bands_.front().spans.back().right,
             bands_.back().bottom};
    for (const Band &band : bands_) {
        box.left = std::min(box.left, band.spans.front().left);
        box.right = std::max(box.right, band.spans.back().right);
    }
    return box;
}

void Region::Offset(LONG dx, LONG dy) {
    for (Band &band : bands_) {
        band.top += dy;
        band.bottom += dy;
        for (Span &s : band.spans) {
            s.left += dx;
            s.right += dx;
        }
    }
}

std::vector<RECT> Region::Rects() const {
    std::vector<RECT> rects;
    for (const Band &band : bands_) {
        for (const Span &s : band.spans) rects.push_back(RECT{s.left, band.top, s.right, band.bottom});
    }
    return rects;
}

int Region::Complexity() const {
    if (bands_.empty()) return 1;                                   // NULLREGION
    if (bands_.size() == 1 && bands_[0].spans.size() == 1) return 2;  // SIMPLEREGION
    return 3;                                                       // COMPLEXREGION
}

bool Region::operator==(const Region &other) const {
    if (bands_.size() != other.bands_.size()) return false;
    for (size_t i = 0; i < bands_.size(); ++i) {
        const Band &x = bands_[i], &y = other.bands_[i];
        if (x.top != y.top || x.bottom != y.bottom || x.spans != y.spans) return false;
    }
    return true;
}

}  // namespace gdi
