// Layout loading: a screen of 300 nodes built from its file, once with the parse cached (what
// every screen change after the first costs) and once parsing the file again each time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "engine/layout/LayoutReader.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace {

using namespace eng;

// A real 4 x 2 PNG, so that sprites load through the texture cache as in the game.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x7f,
    0xa8, 0x7d, 0x63, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8,
    0xcf, 0xc0, 0xf0, 0x1f, 0x19, 0x33, 0xa0, 0x0b, 0x00, 0x00, 0x0f, 0x21, 0x0f, 0xf1, 0xfe,
    0x45, 0x14, 0x63, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// 30 groups, each a node with 9 children: 8 sprites over 20 images and, in every third group, a
// label in place of the last sprite; 300 nodes in all, with a looping timeline on 10 of them.
std::string screenOf300Nodes() {
    std::string nodes, tracks;
    for (int g = 0; g < 30; ++g) {
        std::string children;
        for (int c = 0; c < 9; ++c) {
            if (!children.empty()) children += ",\n";
            const std::string common = R"("name": "item)" + std::to_string(c) + R"(", "tag": )" +
                                       std::to_string(c) + R"(, "position": [)" +
                                       std::to_string(c * 20) + ", 10]";
            if (c == 8 && g % 3 == 0)
                children += R"({"type": "label", )" + common +
                            R"(, "text": "12", "fontSize": 24, "textColor": [255, 200, 0]})";
            else
                children += R"({"type": "sprite", )" + common + R"(, "image": "img)" +
                            std::to_string((g * 9 + c) % 20) +
                            R"(.png", "scale": 0.8, "opacity": 200, "z": )" +
                            std::to_string(c % 3) + "}";
        }
        if (!nodes.empty()) nodes += ",\n";
        nodes += R"({"name": "group)" + std::to_string(g) + R"(", "position": [)" +
                 std::to_string(g * 30) + R"(, 300], "size": [200, 40], "children": [)" + children +
                 "]}";
        if (g < 10) {
            if (!tracks.empty()) tracks += ",\n";
            tracks +=
                R"({"node": "group)" + std::to_string(g) +
                R"(/item0", "rotation": [{"frame": 0, "value": 0}, {"frame": 60, "value": 360}]})";
        }
    }
    return R"({"designSize": [1024, 680], "nodes": [)" + nodes +
           R"(], "timeline": {"duration": 60, "tracks": [)" + tracks + "]}}";
}

class ScreenFiles {
public:
    ScreenFiles() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "eng-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) dir_ = pattern;
        for (int i = 0; i < 20; ++i)
            std::ofstream(dir_ / ("img" + std::to_string(i) + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(kPng), sizeof kPng);
        std::ofstream(dir_ / "screen.layout.json") << screenOf300Nodes();
        FileUtils::getInstance().reset();
        FileUtils::getInstance().setResourceRoot(dir_.string());
        LayoutReader::clearCache();
        Director::destroyInstance();
        Director::getInstance()->runWithScene(Scene::create());
    }
    ~ScreenFiles() {
        Director::destroyInstance();
        LayoutReader::clearCache();
        FileUtils::getInstance().reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path dir_;
};

int countNodes(const Node* n) {
    int count = 1;
    for (const Node* c : n->getChildren())
        count += countNodes(c);
    return count;
}

// Argument 1: the parse is cached (the file is only checked for changes); 0: parsed every time.
void BM_LayoutLoad(benchmark::State& state) {
    ScreenFiles files;
    const bool cached = state.range(0) != 0;
    int nodes = countNodes(LayoutReader::load("screen.csb"));  // warms the caches once
    AutoreleasePool::getInstance().clear();
    for (auto _ : state) {
        if (!cached) LayoutReader::clearCache();
        Node* root = LayoutReader::load("screen.csb");
        benchmark::DoNotOptimize(root);
        // The frame's end frees the tree: part of what a load costs over a screen's life.
        AutoreleasePool::getInstance().clear();
    }
    state.counters["nodes"] = nodes;
    state.SetLabel(cached ? "cached parse" : "first parse");
}
BENCHMARK(BM_LayoutLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
