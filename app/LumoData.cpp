#include "app/LumoData.h"

#include <memory>

namespace {
std::unique_ptr<LumoData> g_data;
}

LumoData* LumoData::getInstance() {
    if (!g_data) g_data.reset(new LumoData());
    return g_data.get();
}

void LumoData::resetForTest() {
    g_data.reset();
}
