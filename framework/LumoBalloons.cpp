/*
 * Sends eight balloons up the window in four columns and plays one sound for all of them. Each
 * balloon runs its own action and removes itself at the end, so the caller has nothing to clean
 * up.
 */
#include "framework/LumoBalloons.h"

#include <cstdlib>
#include <string>

#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"

void addRisingBalloons(eng::Node* parent) {
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    const float scale = 2 * LumoScreenManager::getScreenSmallScale();
    for (int i = 0; i < 8; ++i) {
        // Runs 1, 2, 3, 4, 1, 2, 3, 4 and picks both the image and the column.
        const int n = i % 4 + 1;
        eng::Sprite* balloon = eng::Sprite::create("common/qiu" + std::to_string(n) + ".png");
        if (!balloon) continue;
        parent->addChild(balloon);
        balloon->setScale(scale);
        const float halfHeight = balloon->getContentSize().height * 0.5f * scale;
        balloon->setPosition(n * (win.width / 5), -halfHeight);
        const long r = lrand48() % 20;
        // Whole tenths from 1.0 to 2.9 s: the balloons overtake each other.
        const float seconds = static_cast<float>(r + 10) / 10.0f;
        // Starting at -halfHeight, the centre ends exactly on the top edge: with a window 640 high
        // and a half height of 50, it goes from -50 by 690 to 640.
        eng::FiniteTimeAction* rise = eng::MoveBy::create(seconds, {0, win.height + halfHeight});
        eng::FiniteTimeAction* pop = eng::RemoveSelf::create();
        // The second four follow the first, so two balloons share each column.
        balloon->runAction(i < 4 ? eng::Sequence::create({rise, pop})
                                 : eng::Sequence::create({eng::Delay::create(0.8f), rise, pop}));
    }
    LumoSoundManager::getInstance()->onPlayEffect("hecai.mp3");
}
