// What an SdlRenderer keeps of one texture, inside the texture (see Texture::setBackendCopy): its
// SDL textures on the device, and what the software renderer knows of its pixels. Shared by the
// SDL renderer and the software renderer built on it; nothing else includes it.
#pragma once

#include <cstdint>

#include "engine/render/SdlRenderer.h"
#include "engine/render/software/SoftwareCompositor.h"

namespace eng {

struct SdlRenderer::Copy : SoftwareSource {
    SDL_Texture* source = nullptr;  // what SDL samples: straight alpha; made when first needed
    uint64_t sourceVersion = 0;     // the texture version `source` holds
    uint64_t seenVersion = 0;       // the texture version `opaque` describes
    bool seen = false;
    SDL_Texture* target = nullptr;  // what is drawn into: premultiplied, see pushRenderTarget
    uint64_t targetVersion = 0;
    bool failed = false;  // upload failed once (logged); not retried
};

}  // namespace eng
