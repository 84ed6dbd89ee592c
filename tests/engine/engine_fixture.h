// A fresh director and running scene for every test, stepped in fixed 1/60 s frames.
#pragma once

#include <gtest/gtest.h>

#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

namespace eng::test {

class EngineTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override {
        Director::destroyInstance();
        director_ = Director::getInstance();
        scene_ = Scene::create();
        director_->runWithScene(scene_);
    }
    void TearDown() override { Director::destroyInstance(); }

    /// Steps `n` frames of 1/60 s.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            director_->step(kFrame);
    }
    /// Steps whole frames covering `seconds`.
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }

    Director* director_ = nullptr;
    Scene* scene_ = nullptr;  // owned by the director
};

}  // namespace eng::test
