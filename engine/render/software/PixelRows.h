#pragma once

#include <cstdint>

#include "engine/base/Geometry.h"

// Row kernels of the software renderer's frame: RGBA bytes in memory, taken four at a time as
// one 32-bit word (little-endian, so alpha is the top byte). Each gives what SDL's own software
// blitters give for the same row, a few pixels at a time where the processor allows.
namespace eng::pixels {

/// Blends `count` straight-alpha pixels over `dst`: each channel becomes
/// d + ((s - d) * alpha >> 8), alpha becomes alpha + (d.a * (255 - alpha) >> 8); opaque pixels
/// are copied whole and fully transparent ones leave `dst` alone. `mirrored` reads `src`
/// backwards from the pixel it points at.
void blendRow(uint32_t* dst, const uint32_t* src, int count, bool mirrored);

/// Adds `count` straight-alpha pixels to `dst` as SDL's additive blend does: each colour
/// channel gains s * alpha / 255 (rounded down), up to 255; alpha stays.
void addRow(uint32_t* dst, const uint32_t* src, int count, bool mirrored);

/// Copies `count` pixels, backwards from `src` when `mirrored`.
void copyRow(uint32_t* dst, const uint32_t* src, int count, bool mirrored);

/// Blends one straight-alpha colour over `count` pixels as SDL's blended fill does: the colour
/// premultiplied by its alpha, plus the pixel scaled by 255 - alpha (both / 255, rounded down).
void fillRow(uint32_t* dst, int count, Color4B color);

/// Tints `count` pixels in place: each channel becomes (c * tint + 127) / 255.
void tintRow(uint32_t* pixels, int count, Color4B tint);

/// Sets `count` pixels to `color`.
void setRow(uint32_t* dst, int count, Color4B color);

}  // namespace eng::pixels
