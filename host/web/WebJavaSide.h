// The app's Java side in a web page: every request goes to the page's JavaScript stand-in
// (`Module.lumoJava` in lumo.js), which shows the banner below the picture and the pages over
// it, closing them itself, and plays the rewarded video; its callbacks come back through
// rewardReady()/rewardClosed() and reach the game on the main-thread queue, as the JNI ones do.
#pragma once

#include <optional>
#include <string>

#include "engine/platform/JavaBridge.h"
#include "host/runner/GameHooks.h"

namespace eng::host {

class WebJavaSide final : public JavaBridge {
public:
    /// `hooks` is copied; its Java callbacks run through Director::runOnMainThread, so they
    /// arrive at the start of the frame after the page's event. One at a time.
    explicit WebJavaSide(GameHooks hooks);
    ~WebJavaSide() override;

    /// The one alive, or null: where the page's callbacks go.
    static WebJavaSide* getInstance();
    void rewardReady();
    void rewardClosed();

protected:
    bool doCallStaticVoid(const std::string& method, const std::string& signature) override;
    std::optional<std::string> doCallStaticString(const std::string& method,
                                                  const std::string& signature) override;

private:
    GameHooks hooks_;
    int pictures_ = 0;
};

}  // namespace eng::host
