#include "scenes/SelectOperateView.h"

SelectOperateManager* SelectOperateManager::getInstance() {
    static SelectOperateManager instance;
    return &instance;
}

void SelectOperateManager::removeSelectOperate() {}
