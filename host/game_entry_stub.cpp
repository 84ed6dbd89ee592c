// Stands in for the game until its shell is wired in: an empty scene with the six named layers,
// so that the program, its scripts and its recorder can be tried on their own.
#include <string>

#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "host/GameEntry.h"

namespace eng::host {

GameHooks startGame() {
    Scene* scene = Scene::create();
    for (const char* name : {"bg", "main", "hud", "ui", "effect", "minigame"})
        scene->addChild(Node::create(), 0, std::string(name));
    Director::getInstance()->runWithScene(scene);
    return GameHooks::defaults();
}

}  // namespace eng::host
