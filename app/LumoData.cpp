#include "app/LumoData.h"

#include <memory>

#include "engine/scene/RenderTexture.h"

namespace {
std::unique_ptr<LumoData> g_data;
}

LumoData* LumoData::getInstance() {
    if (!g_data) g_data.reset(new LumoData());
    return g_data.get();
}

void LumoData::resetForTest() {
    // The dish picture is the one pointer whose reference the state holds (the saved look
    // retains it when it stores it).
    if (g_data && g_data->saveShuiGuo_) g_data->saveShuiGuo_->release();
    g_data.reset();
}
