// Value types of 2-D geometry and colour. World space has its origin bottom-left with y up;
// rotations are in degrees, clockwise.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng {

// A point or an offset, passed by value; the operators work on each component and return a new
// vector.
struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    // Does not check for s == 0, where float division gives infinity or NaN.
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(Vec2 o) { return *this = *this + o; }
    constexpr Vec2& operator-=(Vec2 o) { return *this = *this - o; }
    // Exact comparison without a tolerance, so results that differ only by rounding are unequal.
    constexpr bool operator==(const Vec2&) const = default;

    float length() const { return std::sqrt(x * x + y * y); }
    float distance(Vec2 o) const { return (*this - o).length(); }
    // Positive when the vectors point broadly the same way, 0 when they are perpendicular,
    // negative when they are opposed.
    constexpr float dot(Vec2 o) const { return x * o.x + y * o.y; }
};

struct Size {
    float width = 0;
    float height = 0;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr bool operator==(const Size&) const = default;
};

/// Axis-aligned rectangle: `origin` is the lower-left corner.
struct Rect {
    Vec2 origin;
    // Expected to be non-negative: with a negative width getMaxX falls below getMinX and
    // containsPoint matches nothing.
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMidX() const { return origin.x + size.width / 2; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxY() const { return origin.y + size.height; }
    constexpr float getMidY() const { return origin.y + size.height / 2; }

    /// Edges included.
    constexpr bool containsPoint(Vec2 p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    /// Touching edges count as intersecting.
    constexpr bool intersectsRect(const Rect& r) const {
        // Tests for a gap on either axis and negates it. Spans 0..10 and 10..20 leave no gap,
        // since 10 < 10 is false, so they intersect.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    constexpr bool operator==(const Rect&) const = default;
};

/// Affine map (x, y) -> (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
    // (a, b) is where the x unit vector lands and (c, d) where the y unit vector lands; the
    // defaults make the identity, which identity() relies on.
    float a = 1, b = 0, c = 0, d = 1;
    float tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }

    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// The map that applies `first`, then this one.
    constexpr AffineTransform operator*(const AffineTransform& first) const {
        // Order matters. Scaling by 2 times a shift of 3 in x takes x = 1 to (1 + 3) * 2 = 8; the
        // other way round gives 1 * 2 + 3 = 5.
        return {a * first.a + c * first.b,        b * first.a + d * first.b,
                a * first.c + c * first.d,        b * first.c + d * first.d,
                a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
    }
    /// The inverse map; a singular transform (a scale of 0) inverts to all zeros.
    constexpr AffineTransform inverse() const {
        float det = a * d - b * c;
        // Avoids dividing by zero. The all-zero result sends every finite point to the origin, so
        // callers get no error to test for. The comparison is exact: a tiny non-zero determinant
        // is still inverted, into very large factors.
        if (det == 0) return {0, 0, 0, 0, 0, 0};
        float inv = 1 / det;
        // The last two values undo the shift after the linear part is inverted. For a scale of 2
        // with tx = 6, det is 4, a becomes 0.5 and tx becomes -12 / 4 = -3, so 8 maps back to 1.
        return {
            d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
    }
    /// Axis-aligned box around the image of `r`.
    Rect apply(const Rect& r) const {
        // All four corners are mapped because a rotation can make any of them the extreme. A
        // clockwise quarter turn takes the 10 x 5 box at the origin to a 5 x 10 box at (0, -10).
        // At slanted angles the box is larger than the shape inside it, so applying a transform
        // and then its inverse can grow a rectangle.
        Vec2 p[4] = {apply(Vec2{r.getMinX(), r.getMinY()}), apply(Vec2{r.getMaxX(), r.getMinY()}),
                     apply(Vec2{r.getMinX(), r.getMaxY()}), apply(Vec2{r.getMaxX(), r.getMaxY()})};
        float minX = std::min({p[0].x, p[1].x, p[2].x, p[3].x});
        float maxX = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
        float minY = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
        float maxY = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
        return {minX, minY, maxX - minX, maxY - minY};
    }
    constexpr bool operator==(const AffineTransform&) const = default;
};

// Colour in 8-bit channels without alpha; a default one is white.
struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr bool operator==(const Color3B&) const = default;

    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
};

// Like Color3B with alpha, where 255 is opaque; the default is opaque white.
struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color4B&) const = default;
};

// Float channels where 1 is full intensity. Nothing here clamps them or converts to the 8-bit
// types.
struct Color4F {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color4F&) const = default;
};

}  // namespace eng
