/*
 * Takes a picture of the screen, writes it to a file and has the Java side save, share or mail it.
 * Building the popup calls printScreen(), which draws the layers into one reused texture and marks
 * it unsaved. A tapped button stores its action and starts the file write if this picture has had
 * none, then a delayed callback passes the action to Java unless the file is known to be missing.
 * The global pointer and the write number keep a late write result from touching the wrong state.
 */
#include "extras/PrintScreenView.h"

#include <optional>
#include <string>

#include "app/LumoLayers.h"
#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/Touch.h"
#include "engine/platform/JavaBridge.h"
#include "engine/scene/Director.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"

namespace {
LumoPrintScreenManager* g_printScreen = nullptr;  // never freed but by resetForTest

const char* const kPopupFile = "printscreen/printscreen.csb";
const char* const kButtons[] = {"close", "email", "photo"};  // hit in this order
}  // namespace

// ---- manager --------------------------------------------------------------------------------

LumoPrintScreenManager* LumoPrintScreenManager::getInstance() {
    if (!g_printScreen) g_printScreen = new LumoPrintScreenManager();
    return g_printScreen;
}

// A request still waiting on a scene then reaches a fresh manager, whose action is ACTION_NONE
// until something new is asked, so nothing is sent to Java for it.
void LumoPrintScreenManager::resetForTest() {
    delete g_printScreen;
    g_printScreen = nullptr;
}

eng::RenderTexture* LumoPrintScreenManager::printScreen() {
    // A new picture needs a new file, so the next request must write again.
    saved_ = false;
    if (!picture_) {
        const eng::Size win = eng::Director::getInstance()->getWinSize();
        picture_ = eng::RefPtr<eng::RenderTexture>(
            eng::RenderTexture::create(static_cast<int>(win.width), static_cast<int>(win.height)));
    }
    // Cleared first: the reused picture must not show the last one where this one is see-through.
    picture_->beginWithClear({0, 0, 0, 0});
    // Drawn back to front: the UI covers the main layer, which covers the background. A layer that
    // does not exist is skipped, and the effect layer is not part of the picture.
    eng::Node* layers[] = {LumoBgLayer::getInstance(), LumoMainLayer::getInstance(),
                           LumoUiLayer::getInstance()};
    for (eng::Node* layer : layers)
        if (layer) picture_->draw(layer);
    picture_->end();
    return picture_.get();
}

void LumoPrintScreenManager::savePrintScreen() {
    request(ACTION_SAVE);
}
void LumoPrintScreenManager::sharePrintScreen() {
    request(ACTION_SHARE);
}
void LumoPrintScreenManager::sendEmailPrintScreen() {
    request(ACTION_EMAIL);
}

// The action is stored rather than passed along because savePrintScreening() reads it only when
// the delay has run out; a later request made meanwhile replaces it.
void LumoPrintScreenManager::request(int action) {
    action_ = action;
    beginSavePrintScreen();
}

void LumoPrintScreenManager::beginSavePrintScreen() {
    if (!saved_) {
        // Set before the path is known, so when Java names no path, later taps on the same picture
        // do not ask for one again.
        saved_ = true;
        fileMissing_ = false;
        std::optional<std::string> path =
            eng::JavaBridge::getInstance().callStaticString("getSDPictures");
        if (path && !path->empty() && picture_) {
            // The file counts as missing until the write reports success; if the delay ends before
            // that, the request is dropped.
            fileMissing_ = true;
            const unsigned write = ++writes_;
            // The callback captures the write's number and looks the manager up through the global
            // pointer, since the manager may be gone by then. If write 1 is still running when a
            // new picture starts write 2, the result of 1 finds writes_ at 2 and leaves the flags
            // alone.
            picture_->saveToFile(*path, [write](bool written) {
                LumoPrintScreenManager* self = g_printScreen;
                if (!self || self->writes_ != write) return;
                self->fileMissing_ = !written;
                if (!written) self->saved_ = false;  // the next tap tries again
            });
        }
    }
    // Without a running scene there is nothing to time the delay, so the file is written but no
    // request follows.
    if (eng::Scene* scene = eng::Director::getInstance()->getRunningScene()) {
        scene->runAction(
            eng::Sequence::create({eng::Delay::create(kRequestDelay), eng::CallFunc::create([] {
                                       LumoPrintScreenManager::getInstance()->savePrintScreening();
                                   })}));
    }
}

void LumoPrintScreenManager::savePrintScreening() {
    static const char* const kMethods[] = {nullptr, "savePrintScreen", "sharePrintScreen",
                                           "sendEmailPrintScreen"};
    // The action is the index into the table, so the range check keeps ACTION_NONE off the null
    // entry and other values from reading outside it.
    if (action_ < ACTION_SAVE || action_ > ACTION_EMAIL || fileMissing_) return;
    eng::JavaBridge::getInstance().callStaticVoid(kMethods[action_]);
}

// ---- popup ----------------------------------------------------------------------------------

PrintScreenView* PrintScreenView::create() {
    return eng::makeAutoreleased<PrintScreenView>();
}

// Runs before the popup has a parent, so the picture taken here does not contain this popup.
void PrintScreenView::onRun() {
    setName("print_screen");
    LumoSoundManager::getInstance()->onPlayEffect("xiangji.mp3");
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    eng::Sprite* backdrop = eng::Sprite::create("printscreen/printscreen_alpha_bg.png");
    backdrop->setPosition(win.width / 2, win.height / 2);
    backdrop->setScale(LumoScreenManager::getScreenBigScale680_1024());
    addChild(backdrop);

    eng::Node* ui =
        LumoReaderManager::getNodeFromStudio680_1024(kPopupFile, ALIGN_CENTER, SCALE_FULL);
    setUINode(ui);
    addChild(ui);

    eng::Sprite* picture = LumoPrintScreenManager::getInstance()->printScreen()->getSprite();
    picture->removeFromParent();  // still in an earlier popup that has not gone yet
    eng::Node* holder = LumoReaderManager::getNode(ui, "png", kPopupFile);
    eng::Node* frame = LumoReaderManager::getNode(ui, "core", kPopupFile);
    if (holder && frame) {
        const eng::Size size = holder->getContentSize();
        const eng::Size frameSize = frame->getContentSize();
        picture->setPosition(size.width / 2, size.height / 2);
        // Fits the window-sized picture to the frame as scaled in the layout: a frame 400 wide at
        // scale 1.5 in a window 1200 wide gives 600 / 1200 = 0.5. Each axis is worked out alone,
        // so the picture fills the frame even if their proportions differ.
        picture->setScaleX(frameSize.width * frame->getScaleX() / win.width);
        picture->setScaleY(frameSize.height * frame->getScaleY() / win.height);
        holder->addChild(picture);
    }

    // The layout is stretched to the window; the buttons keep their own proportions.
    const float sx = ui->getScaleX(), sy = ui->getScaleY();
    for (const char* name : kButtons) {
        eng::Node* button = LumoReaderManager::getNode(ui, name, kPopupFile);
        if (!button) continue;
        // Shrinks the axis the layout stretches more. With sx 1.2 and sy 1.5 the button gets a y
        // scale of 0.8, and 1.5 * 0.8 = 1.2 matches the x axis. This replaces the button's own
        // scale on that axis.
        if (sx <= sy)
            button->setScaleY(sx / sy);
        else
            button->setScaleX(sy / sx);
    }
}

void PrintScreenView::onEnter() {
    if (LumoEffectLayer* effect = LumoEffectLayer::getInstance()) effect->setVisible(false);
    listener_ = eng::RefPtr<eng::TouchListener>(eng::TouchListener::create());
    bindTouchHandlers(listener_.get());
    // The value is lower than the -3 of LumoUIView, so this popup is served before the other modal
    // popups.
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(
        listener_.get(), -4);
    // The plain node's enter: this popup has neither the scene-graph listener nor the ticker.
    eng::Node::onEnter();
}

void PrintScreenView::onExit() {
    if (LumoEffectLayer* effect = LumoEffectLayer::getInstance()) effect->setVisible(true);
    if (listener_)
        eng::Director::getInstance()->getEventDispatcher()->removeListener(listener_.get());
    listener_.reset();
    eng::Node::onExit();
}

bool PrintScreenView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    // Forgets the button of the previous touch; otherwise a touch beside the buttons would trigger
    // it again in onTouchEnded.
    setClickNode(nullptr);
    for (const char* name : kButtons) {
        eng::Node* button = LumoReaderManager::getNode(getUINode(), name);
        if (getIsClickNode(button, touch->getLocation())) {
            setClickNode(button);
            break;
        }
    }
    // Claimed even when no button was hit, so the screen under the popup does not react.
    return true;
}

// Acts on the button chosen in onTouchBegan; where the finger was lifted is not looked at.
void PrintScreenView::onTouchEnded(eng::Touch*, eng::Event*) {
    eng::Node* click = getClickNode();
    if (!click) return;
    const std::string& name = click->getName();
    if (name == "email") {
        LumoPrintScreenManager::getInstance()->sendEmailPrintScreen();
    } else if (name == "photo") {
        LumoPrintScreenManager::getInstance()->savePrintScreen();
    } else if (name == "close") {
        // The layer may hold the last reference; keep this alive until the handler returns.
        eng::RefPtr<PrintScreenView> keep(this);
        setClickNode(nullptr);
        if (LumoUiLayer* ui = LumoUiLayer::getInstance()) ui->removeHideBannerUI(this);
    }
}
