#include "framework/LumoBlink.h"

#include <cstdlib>
#include <memory>

#include "engine/actions/Actions.h"
#include "engine/scene/Node.h"

namespace {
void setShown(eng::Node* node, bool shown) {
    if (node) node->setVisible(shown);
}
}  // namespace

void lumoRunBlink(eng::Node* runner, eng::Node* first, eng::Node* second, eng::Node** current) {
    // The chosen node is kept in a shared slot so the "show" step sees the draw of its own cycle
    // even when the caller keeps no pointer.
    auto chosen = std::make_shared<eng::Node*>(nullptr);
    runner->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::CallFunc::create([first, second, current, chosen] {
            setShown(first, false);
            setShown(second, false);
            *chosen = lrand48() % 2 == 0 ? first : second;
            if (current) *current = *chosen;
        }),
        eng::Delay::create(2.0f),
        eng::CallFunc::create([chosen] { setShown(*chosen, true); }),
        eng::Delay::create(0.1f),
    })));
}
