// A fresh engine whose resource root is a temporary folder, for tests that write layout files
// and load them; log lines are captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/layout/LayoutReader.h"
#include "engine_fixture.h"

namespace eng::test {

class LayoutTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "eng-layout-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        FileUtils::getInstance().reset();
        FileUtils::getInstance().setResourceRoot(dir_.string());
        LayoutReader::clearCache();
        previousSink_ = setLogSink([this](std::string_view line) { logs_.emplace_back(line); });
    }
    void TearDown() override {
        EngineTest::TearDown();
        setLogSink(std::move(previousSink_));
        LayoutReader::clearCache();
        FileUtils::getInstance().reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    /// Writes `content` to `relative` under the resource root; returns the full path.
    std::string put(const std::string& relative, std::string_view content) {
        const std::filesystem::path path = dir_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    /// A real 4 x 2 PNG, so that sprites find their images.
    void putImage(const std::string& relative) {
        static const unsigned char kPng[] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
            0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06,
            0x00, 0x00, 0x00, 0x7f, 0xa8, 0x7d, 0x63, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44,
            0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x19, 0x33, 0xa0,
            0x0b, 0x00, 0x00, 0x0f, 0x21, 0x0f, 0xf1, 0xfe, 0x45, 0x14, 0x63, 0x00, 0x00,
            0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        put(relative, std::string_view(reinterpret_cast<const char*>(kPng), sizeof kPng));
    }
    /// Writes `json` as "t.layout.json" and loads it the way the game asks for it, "t.csb".
    Node* loadText(std::string_view json) {
        put("t.layout.json", json);
        return LayoutReader::load("t.csb");
    }

    std::filesystem::path dir_;
    std::vector<std::string> logs_;
    LogSink previousSink_;
};

}  // namespace eng::test
