// Every face the game shows has its eyes inside its head, measured on the drawings themselves:
// the head is the element with id "head" of a figure's SVG, the eyes the elements of class
// "eye" of the face parts. Faces come two ways: a figure drawn with its face (the manifest lists
// both drawings for one picture), and a figure picture with a "face" node over it in a layout,
// whose eye pictures the layout places and scales.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/asset_gen/Manifest.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Ellipse {
    double cx = 0, cy = 0, rx = 0, ry = 0;
};

// Where a drawing's user units go in a box of the picture: x' = x * sx + tx (y likewise).
struct Fit {
    double sx = 1, sy = 1, tx = 0, ty = 0;

    Ellipse apply(const Ellipse& e) const {
        return {e.cx * sx + tx, e.cy * sy + ty, e.rx * sx, e.ry * sy};
    }
};

// The fit of a viewBox into the box (x, y, w, h) for the preserveAspectRatio values our drawings
// use: "none", and "meet" aligned xMid with YMid (the default) or YMin.
Fit fitInto(const std::vector<double>& viewBox, const std::string& aspect, double x, double y,
            double w, double h) {
    Fit fit;
    fit.sx = w / viewBox[2];
    fit.sy = h / viewBox[3];
    if (aspect != "none") {
        const double s = std::min(fit.sx, fit.sy);
        fit.sx = fit.sy = s;
        x += (w - viewBox[2] * s) / 2;
        if (aspect.find("YMin") == std::string::npos) y += (h - viewBox[3] * s) / 2;
    }
    fit.tx = x - viewBox[0] * fit.sx;
    fit.ty = y - viewBox[1] * fit.sy;
    return fit;
}

Fit compose(const Fit& outer, const Fit& inner) {
    return {inner.sx * outer.sx, inner.sy * outer.sy, inner.tx * outer.sx + outer.tx,
            inner.ty * outer.sy + outer.ty};
}

// The heads and eyes of a drawing, through the parts it wears, in picture pixels (y down).
struct FaceGeometry {
    std::vector<Ellipse> heads, eyes;
    std::vector<std::string> problems;
};

class Drawings {
public:
    explicit Drawings(fs::path dir) : dir_(std::move(dir)) {}

    // Adds what `name` draws into the picture box (0, 0, w, h).
    void collect(const std::string& name, double w, double h, FaceGeometry& out) {
        tinyxml2::XMLDocument doc;
        if (doc.LoadFile((dir_ / (name + ".svg")).c_str()) != tinyxml2::XML_SUCCESS) {
            out.problems.push_back("drawing \"" + name + "\" cannot be read");
            return;
        }
        const tinyxml2::XMLElement* root = doc.RootElement();
        collectIn(name, root, fitInto(viewBox(root, w, h), aspect(root), 0, 0, w, h), out, 0,
                  false);
    }

private:
    static std::vector<double> viewBox(const tinyxml2::XMLElement* root, double w, double h) {
        std::vector<double> box;
        if (const char* text = root->Attribute("viewBox")) {
            std::istringstream in(text);
            double v;
            while (in >> v) {
                box.push_back(v);
            }
        }
        return box.size() == 4 ? box : std::vector<double>{0, 0, w, h};
    }
    static std::string aspect(const tinyxml2::XMLElement* root) {
        const char* text = root->Attribute("preserveAspectRatio");
        return text ? text : "xMidYMid meet";
    }
    static Ellipse shape(const tinyxml2::XMLElement* e) {
        const double r = e->DoubleAttribute("r");
        return {e->DoubleAttribute("cx"), e->DoubleAttribute("cy"), e->DoubleAttribute("rx", r),
                e->DoubleAttribute("ry", r)};
    }

    // `transformed`: inside a group with a transform, which this test does not follow.
    void collectIn(const std::string& name, const tinyxml2::XMLElement* parent, const Fit& fit,
                   FaceGeometry& out, int depth, bool transformed) {
        for (const tinyxml2::XMLElement* e = parent->FirstChildElement(); e;
             e = e->NextSiblingElement()) {
            const std::string tag = e->Name();
            const char* id = e->Attribute("id");
            const char* cls = e->Attribute("class");
            const bool head = id && std::string(id) == "head";
            const bool eye = cls && std::string(cls) == "eye";
            if ((head || eye) && (tag == "circle" || tag == "ellipse")) {
                if (transformed || e->Attribute("transform"))
                    out.problems.push_back(name + ": a head or eye under a transform");
                (head ? out.heads : out.eyes).push_back(fit.apply(shape(e)));
            }
            const char* href = e->Attribute("href");
            if (tag == "use" && href && std::string(href).size() > 4 &&
                std::string(href).find('#') == std::string::npos && depth < 4) {
                const std::string part = std::string(href).substr(0, std::string(href).size() - 4);
                tinyxml2::XMLDocument doc;
                if (doc.LoadFile((dir_ / href).c_str()) != tinyxml2::XML_SUCCESS) {
                    out.problems.push_back(name + ": part \"" + part + "\" cannot be read");
                    continue;
                }
                const tinyxml2::XMLElement* root = doc.RootElement();
                const double w = e->DoubleAttribute("width"), h = e->DoubleAttribute("height");
                const Fit inner = fitInto(viewBox(root, w, h), aspect(root),
                                          e->DoubleAttribute("x"), e->DoubleAttribute("y"), w, h);
                collectIn(part, root, compose(fit, inner), out, depth + 1, transformed);
            }
            if (tag == "g")
                collectIn(name, e, fit, out, depth, transformed || e->Attribute("transform"));
        }
    }

    fs::path dir_;
};

// Whether the whole outline of `eye` lies inside `head`.
bool inside(const Ellipse& eye, const Ellipse& head) {
    for (int i = 0; i < 32; ++i) {
        const double a = 2 * kPi * i / 32;
        const double x = eye.cx + eye.rx * std::cos(a), y = eye.cy + eye.ry * std::sin(a);
        const double dx = (x - head.cx) / head.rx, dy = (y - head.cy) / head.ry;
        if (dx * dx + dy * dy > 1.0) return false;
    }
    return true;
}

std::string describe(const Ellipse& e) {
    std::ostringstream out;
    out << "(" << e.cx << ", " << e.cy << ") radii " << e.rx << " x " << e.ry;
    return out.str();
}

class FacesTest : public ::testing::Test {
protected:
    FacesTest()
        : manifest_(
              assetgen::loadImageManifest(fs::path(LUMO_ASSETS_MANIFEST_DIR) / "images.json")),
          drawings_(fs::path(LUMO_ASSETS_MANIFEST_DIR) / "drawings") {
        for (const assetgen::ImageSpec& image : manifest_.images) {
            images_[image.path] = &image;
        }
    }

    // The manifest entry of a picture the layouts name (as the game finds it, in its folder or
    // in "common"); null when the manifest does not make it.
    const assetgen::ImageSpec* image(const std::string& name) const {
        for (const std::string& path : {name, "common/" + name}) {
            if (auto it = images_.find(path); it != images_.end()) return it->second;
        }
        return nullptr;
    }
    // The heads and eyes of a picture, in its own pixels.
    FaceGeometry geometry(const assetgen::ImageSpec& picture) {
        FaceGeometry out;
        for (const std::string& drawing : picture.drawings) {
            drawings_.collect(drawing, picture.width, picture.height, out);
        }
        return out;
    }

    assetgen::ImageManifest manifest_;
    Drawings drawings_;
    std::map<std::string, const assetgen::ImageSpec*> images_;
};

// A figure drawn with its face: the eyes of its face drawing inside the head of its body drawing.
TEST_F(FacesTest, FiguresDrawnWithTheirFaceHaveTheEyesInsideTheHead) {
    bool sawFace = false;  // the test sees the face drawings at all
    for (const assetgen::ImageSpec& picture : manifest_.images) {
        const FaceGeometry face = geometry(picture);
        if (face.eyes.empty()) continue;
        SCOPED_TRACE(picture.path);
        for (const std::string& problem : face.problems) {
            ADD_FAILURE() << problem;
        }
        if (face.heads.empty()) continue;  // a face part on its own (the eye pictures)
        sawFace = true;
        ASSERT_EQ(face.heads.size(), 1u);
        for (const Ellipse& eye : face.eyes) {
            EXPECT_TRUE(inside(eye, face.heads[0]))
                << "eye " << describe(eye) << ", head " << describe(face.heads[0]);
        }
    }
    EXPECT_TRUE(sawFace);
}

// Layout sizes as nodes give them: a number or [x, y].
std::pair<double, double> pairOf(const json& node, const char* key, double fallback) {
    if (!node.contains(key)) return {fallback, fallback};
    const json& v = node[key];
    if (v.is_number()) return {v.get<double>(), v.get<double>()};
    return {v.at(0).get<double>(), v.at(1).get<double>()};
}

// A face node over a figure in a layout: its eye pictures, placed and scaled by the layout, lie
// inside the head of the figure picture beside or under it.
TEST_F(FacesTest, FaceNodesOfTheLayoutsHaveTheEyesInsideTheHead) {
    bool sawFace = false;  // the test sees the layouts' faces at all
    std::vector<fs::path> layouts;
    for (const auto& entry : fs::recursive_directory_iterator(LUMO_ASSETS_ROOT_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 12 && name.compare(name.size() - 12, 12, ".layout.json") == 0)
            layouts.push_back(entry.path());
    }
    ASSERT_FALSE(layouts.empty());
    for (const fs::path& file : layouts) {
        std::ifstream in(file);
        const json layout = json::parse(in, nullptr, true, true);
        // Every node with a child "face": the head is its own picture or a child sprite's.
        std::function<void(const json&, const std::string&)> walk = [&](const json& nodes,
                                                                        const std::string& path) {
            for (const json& node : nodes) {
                const std::string here = path + "/" + node.value("name", "");
                const json children = node.value("children", json::array());
                walk(children, here);
                const json* face = nullptr;
                for (const json& child : children) {
                    if (child.value("name", "") == "face") face = &child;
                }
                if (!face) continue;
                SCOPED_TRACE(file.filename().string() + " " + here);
                std::optional<Ellipse> head;  // node coordinates, y up
                auto headOf = [&](const json& sprite, double x0, double y0) {
                    const assetgen::ImageSpec* picture = image(sprite.value("image", ""));
                    if (!picture) return;
                    const FaceGeometry g = geometry(*picture);
                    if (g.heads.size() != 1) return;
                    head = Ellipse{x0 + g.heads[0].cx, y0 + picture->height - g.heads[0].cy,
                                   g.heads[0].rx, g.heads[0].ry};
                };
                if (node.contains("image")) headOf(node, 0, 0);
                for (const json& child : children) {
                    if (head || !child.contains("image")) continue;
                    const assetgen::ImageSpec* picture = image(child.value("image", ""));
                    if (!picture) continue;
                    const auto [ax, ay] = pairOf(child, "anchor", 0.5);
                    const auto [px, py] = pairOf(child, "position", 0);
                    headOf(child, px - ax * picture->width, py - ay * picture->height);
                }
                const auto [fx, fy] = pairOf(*face, "position", 0);
                const auto [sx, sy] = pairOf(*face, "scale", 1);
                for (const json& part : face->value("children", json::array())) {
                    const assetgen::ImageSpec* picture = image(part.value("image", ""));
                    if (!picture) continue;
                    const FaceGeometry g = geometry(*picture);
                    if (g.eyes.empty()) continue;
                    sawFace = true;
                    ASSERT_TRUE(head) << "a face without a figure's head under it";
                    const auto [px, py] = pairOf(part, "position", 0);
                    for (const Ellipse& eye : g.eyes) {
                        const Ellipse placed{fx + sx * (px - picture->width / 2.0 + eye.cx),
                                             fy + sy * (py + picture->height / 2.0 - eye.cy),
                                             sx * eye.rx, sy * eye.ry};
                        EXPECT_TRUE(inside(placed, *head))
                            << part.value("name", "") << ": eye " << describe(placed) << ", head "
                            << describe(*head);
                    }
                }
            }
        };
        walk(layout.value("nodes", json::array()), "");
    }
    EXPECT_TRUE(sawFace);
}

}  // namespace
