// The process's application object: the host calls its hooks around the GL context, launch and
// the app going to the background and back. The game derives it once; the host never frees it.
#pragma once

namespace eng {

/// The bits the game asks for when the host creates its GL context.
struct GlContextAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8;
    int depth = 24, stencil = 8;
};

class Application {
public:
    /// Registers this object as the one returned by getInstance(); a later one replaces it.
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // ---- the one application ---------------------------------------------------------------
    /// The application last made and not yet destroyed, or null. Main thread only.
    static Application* getInstance();

    // ---- hooks the host calls --------------------------------------------------------------
    /// Before the GL context exists: stores the wanted attributes (see getGlContextAttributes).
    virtual void onGlContextAttributes();
    /// Launch has finished; returns false when the game cannot run. Main thread.
    virtual bool onLaunched() { return true; }
    /// The app went to the background / came back. Main thread.
    virtual void onBackground() {}
    virtual void onForeground() {}

    // ---- what the host reads ---------------------------------------------------------------
    /// The attributes recorded by onGlContextAttributes (the defaults before it ran).
    const GlContextAttributes& getGlContextAttributes() const { return glAttributes_; }

protected:
    void setGlContextAttributes(const GlContextAttributes& attributes) {
        glAttributes_ = attributes;
    }

private:
    GlContextAttributes glAttributes_;
};

}  // namespace eng
