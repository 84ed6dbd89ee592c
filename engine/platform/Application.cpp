#include "engine/platform/Application.h"

namespace eng {

namespace {
Application* g_application = nullptr;  // not owned: the host owns the application
}

Application::Application() {
    g_application = this;
}

Application::~Application() {
    if (g_application == this) g_application = nullptr;
}

Application* Application::getInstance() {
    return g_application;
}

void Application::onGlContextAttributes() {
    setGlContextAttributes(GlContextAttributes{});
}

}  // namespace eng
