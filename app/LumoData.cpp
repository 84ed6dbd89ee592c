#include "app/LumoData.h"

#include <memory>

#include "app/LumoScenes.h"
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

bool LumoData::getGameQiu() const {
    return getRidePlayed(SCENE_HAIYANGQIU);
}
void LumoData::setGameQiu(bool value) {
    setRidePlayed(SCENE_HAIYANGQIU, value);
}
bool LumoData::getGameMuMa() const {
    return getRidePlayed(SCENE_MUMA);
}
void LumoData::setGameMuMa(bool value) {
    setRidePlayed(SCENE_MUMA, value);
}
bool LumoData::getGameShaDui() const {
    return getRidePlayed(SCENE_SHADUI);
}
void LumoData::setGameShaDui(bool value) {
    setRidePlayed(SCENE_SHADUI, value);
}
