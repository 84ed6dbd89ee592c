#include "locks/LumoLockManager.h"

LumoLockManager* LumoLockManager::getInstance() {
    static LumoLockManager manager;
    return &manager;
}
