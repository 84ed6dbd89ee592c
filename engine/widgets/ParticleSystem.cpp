#include "engine/widgets/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Plist.h"
#include "engine/platform/Trace.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace eng {
namespace {

using nlohmann::json;

constexpr int kMaxParticles = 10000;
// What can be drawn: no particle's edge beyond the design window's width (in the emitter's
// units), and the squares of one system together covering at most this many window-sized areas
// at their largest, so one system never costs more than a few frames' worth of filling.
constexpr float kMaxParticleSize = 1024;
constexpr double kMaxCoveredArea = 16.0 * 1024 * 1024;
// Beyond this a value is a typo, and keeping every product finite keeps drawing sane.
constexpr double kMaxMagnitude = 1e6;
// Frame steps are fractions like 1/60 that floats cannot hold exactly; without this slack a sum
// of steps that should reach a lifespan or an emission falls short by a rounding error and the
// event slips a whole frame.
constexpr float kTimeSlack = 1e-5f;
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

uint32_t g_seed = 1;
uint32_t g_systemsSinceSeed = 0;

using FloatField = float& (*)(ParticleConfig&);
struct FloatKey {
    const char* key;
    FloatField field;
};

// The number-valued keys of a particle file (emitterType, maxParticles and the blend enums are
// read apart: they are not plain numbers).
const FloatKey kFloatKeys[] = {
    {"duration", [](ParticleConfig& c) -> float& { return c.duration; }},
    {"emissionRate", [](ParticleConfig& c) -> float& { return c.emissionRate; }},
    {"particleLifespan", [](ParticleConfig& c) -> float& { return c.lifespan; }},
    {"particleLifespanVariance", [](ParticleConfig& c) -> float& { return c.lifespanVariance; }},
    {"angle", [](ParticleConfig& c) -> float& { return c.angle; }},
    {"angleVariance", [](ParticleConfig& c) -> float& { return c.angleVariance; }},
    {"sourcePositionVariancex",
     [](ParticleConfig& c) -> float& { return c.sourcePositionVariance.x; }},
    {"sourcePositionVariancey",
     [](ParticleConfig& c) -> float& { return c.sourcePositionVariance.y; }},
    {"startParticleSize", [](ParticleConfig& c) -> float& { return c.startSize; }},
    {"startParticleSizeVariance", [](ParticleConfig& c) -> float& { return c.startSizeVariance; }},
    {"finishParticleSize", [](ParticleConfig& c) -> float& { return c.endSize; }},
    {"finishParticleSizeVariance", [](ParticleConfig& c) -> float& { return c.endSizeVariance; }},
    {"startColorRed", [](ParticleConfig& c) -> float& { return c.startColor.r; }},
    {"startColorGreen", [](ParticleConfig& c) -> float& { return c.startColor.g; }},
    {"startColorBlue", [](ParticleConfig& c) -> float& { return c.startColor.b; }},
    {"startColorAlpha", [](ParticleConfig& c) -> float& { return c.startColor.a; }},
    {"startColorVarianceRed", [](ParticleConfig& c) -> float& { return c.startColorVariance.r; }},
    {"startColorVarianceGreen", [](ParticleConfig& c) -> float& { return c.startColorVariance.g; }},
    {"startColorVarianceBlue", [](ParticleConfig& c) -> float& { return c.startColorVariance.b; }},
    {"startColorVarianceAlpha", [](ParticleConfig& c) -> float& { return c.startColorVariance.a; }},
    {"finishColorRed", [](ParticleConfig& c) -> float& { return c.endColor.r; }},
    {"finishColorGreen", [](ParticleConfig& c) -> float& { return c.endColor.g; }},
    {"finishColorBlue", [](ParticleConfig& c) -> float& { return c.endColor.b; }},
    {"finishColorAlpha", [](ParticleConfig& c) -> float& { return c.endColor.a; }},
    {"finishColorVarianceRed", [](ParticleConfig& c) -> float& { return c.endColorVariance.r; }},
    {"finishColorVarianceGreen", [](ParticleConfig& c) -> float& { return c.endColorVariance.g; }},
    {"finishColorVarianceBlue", [](ParticleConfig& c) -> float& { return c.endColorVariance.b; }},
    {"finishColorVarianceAlpha", [](ParticleConfig& c) -> float& { return c.endColorVariance.a; }},
    {"rotationStart", [](ParticleConfig& c) -> float& { return c.startRotation; }},
    {"rotationStartVariance", [](ParticleConfig& c) -> float& { return c.startRotationVariance; }},
    {"rotationEnd", [](ParticleConfig& c) -> float& { return c.endRotation; }},
    {"rotationEndVariance", [](ParticleConfig& c) -> float& { return c.endRotationVariance; }},
    {"gravityx", [](ParticleConfig& c) -> float& { return c.gravity.x; }},
    {"gravityy", [](ParticleConfig& c) -> float& { return c.gravity.y; }},
    {"speed", [](ParticleConfig& c) -> float& { return c.speed; }},
    {"speedVariance", [](ParticleConfig& c) -> float& { return c.speedVariance; }},
    {"radialAcceleration", [](ParticleConfig& c) -> float& { return c.radialAccel; }},
    {"radialAccelVariance", [](ParticleConfig& c) -> float& { return c.radialAccelVariance; }},
    {"tangentialAcceleration", [](ParticleConfig& c) -> float& { return c.tangentialAccel; }},
    {"tangentialAccelVariance",
     [](ParticleConfig& c) -> float& { return c.tangentialAccelVariance; }},
    {"maxRadius", [](ParticleConfig& c) -> float& { return c.startRadius; }},
    {"maxRadiusVariance", [](ParticleConfig& c) -> float& { return c.startRadiusVariance; }},
    {"minRadius", [](ParticleConfig& c) -> float& { return c.endRadius; }},
    {"minRadiusVariance", [](ParticleConfig& c) -> float& { return c.endRadiusVariance; }},
    {"rotatePerSecond", [](ParticleConfig& c) -> float& { return c.rotatePerSecond; }},
    {"rotatePerSecondVariance",
     [](ParticleConfig& c) -> float& { return c.rotatePerSecondVariance; }},
};

// Reads typed fields of one particle file, with one log line per bad field.
class Fields {
public:
    Fields(const json& dict, const std::string& file) : dict_(dict), file_(file) {}

    // nullopt when absent or bad (bad is logged).
    std::optional<double> number(const char* key, double min, double max) const {
        auto it = dict_.find(key);
        if (it == dict_.end()) return std::nullopt;
        if (!it->is_number()) {
            logOncef("particle %s: field %s: expected a number, found %s; using the default",
                     file_.c_str(), key, it->type_name());
            return std::nullopt;
        }
        double v = it->get<double>();
        // A document built in code or read from a binary format can hold NaN, which no range
        // check catches and whose conversion to int is undefined.
        if (std::isnan(v)) {
            logOncef("particle %s: field %s: not a number; using the default", file_.c_str(), key);
            return std::nullopt;
        }
        if (v < min || v > max) {
            logOncef("particle %s: field %s: %g is outside %g..%g; clamped", file_.c_str(), key, v,
                     min, max);
            v = std::clamp(v, min, max);
        }
        return v;
    }

    std::string text(const char* key) const {
        auto it = dict_.find(key);
        if (it == dict_.end()) return {};
        if (!it->is_string()) {
            logOncef("particle %s: field %s: expected a string, found %s; ignored", file_.c_str(),
                     key, it->type_name());
            return {};
        }
        return it->get<std::string>();
    }

private:
    const json& dict_;
    const std::string& file_;
};

// GL blend factors as particle files spell them.
constexpr int kGlOne = 1;
constexpr int kGlSrcAlpha = 770;
constexpr int kGlOneMinusSrcAlpha = 771;

BlendMode blendFrom(const Fields& fields, const std::string& file) {
    auto src = fields.number("blendFuncSource", -1e9, 1e9);
    auto dst = fields.number("blendFuncDestination", -1e9, 1e9);
    if (!src && !dst) return BlendMode::Alpha;
    int s = src ? static_cast<int>(*src) : kGlSrcAlpha;
    int d = dst ? static_cast<int>(*dst) : kGlOneMinusSrcAlpha;
    // A source of ONE means premultiplied texels; we draw straight alpha, so it maps the same.
    if ((s == kGlSrcAlpha || s == kGlOne) && d == kGlOneMinusSrcAlpha) return BlendMode::Alpha;
    if ((s == kGlSrcAlpha || s == kGlOne) && d == kGlOne) return BlendMode::Additive;
    logOncef(
        "particle %s: field blendFuncSource/blendFuncDestination: %d/%d is not supported; "
        "drawing with alpha blending",
        file.c_str(), s, d);
    return BlendMode::Alpha;
}

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name to give the texture cache: next to the particle file first (files name their image
// relative to themselves), then through the search paths. "" when neither has it.
std::string resolveTextureName(const std::string& name, const std::string& plistFile) {
    if (name.empty()) return {};
    FileUtils& files = FileUtils::getInstance();
    std::string dir = directoryOf(plistFile);
    if (!dir.empty() && name.front() != '/' && files.isFileExist(dir + name)) return dir + name;
    if (files.isFileExist(name)) return name;
    return {};
}

// Written so that NaN lands on 0: a float-to-int conversion of NaN is undefined.
float unitClamped(float v) {
    return v >= 0 ? (v <= 1 ? v : 1) : 0.0f;
}

uint8_t toByte(float unit) {
    return static_cast<uint8_t>(unitClamped(unit) * 255.0f + 0.5f);
}

Color4F clamped(Color4F c) {
    return {unitClamped(c.r), unitClamped(c.g), unitClamped(c.b), unitClamped(c.a)};
}

// Sizes and the count of `c` within what can be drawn (see kMaxParticleSize), with one log
// line naming the file when anything had to change.
void boundToDrawable(ParticleConfig& c, const std::string& file) {
    const ParticleConfig asGiven = c;
    auto bound = [](float& v) { v = v >= 0 ? std::min(v, kMaxParticleSize) : 0.0f; };
    bound(c.startSize);
    bound(c.startSizeVariance);
    if (c.endSize != ParticleConfig::kSameAsStart) bound(c.endSize);
    bound(c.endSizeVariance);
    float largest = std::min(c.startSize + c.startSizeVariance, kMaxParticleSize);
    if (c.endSize != ParticleConfig::kSameAsStart)
        largest = std::max(largest, std::min(c.endSize + c.endSizeVariance, kMaxParticleSize));
    c.maxParticles = std::clamp(c.maxParticles, 0, kMaxParticles);
    if (largest > 0) {
        double fits = kMaxCoveredArea / (double(largest) * largest);
        if (c.maxParticles > fits) c.maxParticles = std::max(1, static_cast<int>(fits));
    }
    if (c == asGiven) return;
    logOncef(
        "particle %s: sizes %g (+/- %g) to %g (+/- %g), %d particles cannot be drawn; bounded to "
        "sizes of at most %g and %d particles",
        file.empty() ? "(made in code)" : file.c_str(), asGiven.startSize,
        asGiven.startSizeVariance, asGiven.endSize, asGiven.endSizeVariance, asGiven.maxParticles,
        static_cast<double>(kMaxParticleSize), c.maxParticles);
}

}  // namespace

// ---- creation --------------------------------------------------------------------------------

ParticleSystem::~ParticleSystem() = default;

std::optional<ParticleConfig> ParticleSystem::configFromPlist(const json& plist,
                                                              const std::string& fileName) {
    if (!plist.is_object()) {
        logOncef("particle %s: the top value is a %s, not a dict", fileName.c_str(),
                 plist.type_name());
        return std::nullopt;
    }
    Fields fields(plist, fileName);
    ParticleConfig c;
    if (auto type = fields.number("emitterType", -1e9, 1e9)) {
        if (*type == 1) {
            c.mode = ParticleConfig::Mode::Radius;
        } else if (*type != 0) {
            logOncef(
                "particle %s: field emitterType: %g is neither 0 (gravity) nor 1 (radius); "
                "using gravity",
                fileName.c_str(), *type);
        }
    }
    if (auto n = fields.number("maxParticles", 0, kMaxParticles)) c.maxParticles = int(*n);
    for (const FloatKey& k : kFloatKeys) {
        if (auto v = fields.number(k.key, -kMaxMagnitude, kMaxMagnitude))
            k.field(c) = static_cast<float>(*v);
    }
    if (c.duration < 0) c.duration = ParticleConfig::kForever;
    c.blend = blendFrom(fields, fileName);
    c.textureFile = fields.text("textureFileName");
    return c;
}

std::optional<ParticleConfig> ParticleSystem::loadConfig(const std::string& plistFile) {
    std::optional<json> plist = readPlist(plistFile);
    if (!plist) return std::nullopt;
    return configFromPlist(*plist, plistFile);
}

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    Trace::getInstance().emit("particle", {{"file", plistFile}});
    auto* system = new ParticleSystem();
    std::optional<json> plist = readPlist(plistFile);
    std::optional<ParticleConfig> config;
    if (plist) config = configFromPlist(*plist, plistFile);
    if (!config) {
        system->setUp(ParticleConfig{}, plistFile, "", true);
    } else {
        std::string texture = resolveTextureName(config->textureFile, plistFile);
        if (texture.empty()) {
            auto data = plist->find("textureImageData");
            bool embedded = data != plist->end() && data->is_string() && !data->empty();
            if (embedded) {
                logOncef(
                    "particle %s: field textureImageData: embedded images are not read; "
                    "drawing untextured squares",
                    plistFile.c_str());
            } else if (!config->textureFile.empty()) {
                logOncef(
                    "particle %s: field textureFileName: \"%s\" not found; drawing untextured "
                    "squares",
                    plistFile.c_str(), config->textureFile.c_str());
            }
        }
        system->setUp(*config, plistFile, texture, false);
    }
    system->autorelease();
    return system;
}

ParticleSystem* ParticleSystem::create(const ParticleConfig& config) {
    auto* system = new ParticleSystem();
    system->setUp(config, "", config.textureFile, false);
    system->autorelease();
    return system;
}

void ParticleSystem::setUp(const ParticleConfig& config, std::string file,
                           const std::string& textureName, bool broken) {
    config_ = config;
    file_ = std::move(file);
    boundToDrawable(config_, file_);
    if (!textureName.empty()) texture_ = TextureCache::getInstance().addImage(textureName);

    rate_ = config_.emissionRate;
    if (!(rate_ > 0) && config_.lifespan > 0) rate_ = config_.maxParticles / config_.lifespan;
    if (!std::isfinite(rate_) || rate_ < 0) rate_ = 0;

    std::seed_seq seq{g_seed, g_systemsSinceSeed++};
    rng_.seed(seq);
    particles_.reserve(static_cast<std::size_t>(config_.maxParticles));
    active_ = !broken;
}

// ---- randomness ------------------------------------------------------------------------------

void ParticleSystem::setRandomSeed(uint32_t seed) {
    g_seed = seed;
    g_systemsSinceSeed = 0;
}

void ParticleSystem::setSeed(uint32_t seed) {
    rng_.seed(seed);
}

float ParticleSystem::random() {
    // Our own mapping of the generator's bits: the standard distributions differ between
    // standard libraries, and a replay must look the same on every platform.
    return static_cast<float>(rng_() >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

// ---- emission --------------------------------------------------------------------------------

void ParticleSystem::stopSystem() {
    active_ = false;
    emitCounter_ = 0;
}

void ParticleSystem::resetSystem() {
    particles_.clear();
    emitCounter_ = 0;
    elapsed_ = 0;
    active_ = true;
}

ParticleSystem::ParticleState ParticleSystem::getParticle(int index) const {
    if (index < 0 || index >= getParticleCount()) return {};
    const Particle& p = particles_[static_cast<std::size_t>(index)];
    const AffineTransform& t = p.birthToWorld;
    float scale = std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
    return {t.apply(p.pos), p.size * scale, p.rotation, p.color, p.timeLeft};
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::emit(int count) {
    const ParticleConfig& c = config_;
    AffineTransform toWorld = nodeToWorldTransform();
    Vec2 at = toWorld.apply(getAnchorPointInPoints());
    toWorld.tx = at.x;
    toWorld.ty = at.y;
    for (int i = 0; i < count; ++i) {
        Particle p{};
        p.birthToWorld = toWorld;
        float life = std::max(0.0f, c.lifespan + c.lifespanVariance * random());
        p.timeLeft = life;
        float perSecond = life > 0 ? 1 / life : 0;

        p.pos = {c.sourcePositionVariance.x * random(), c.sourcePositionVariance.y * random()};

        // Each colour channel goes in a straight line from its start to its end over the life.
        auto channel = [&](float start, float startVar, float end, float endVar, float& speed) {
            float first = unitClamped(start + startVar * random());
            float last = unitClamped(end + endVar * random());
            speed = (last - first) * perSecond;
            return first;
        };
        p.color.r = channel(c.startColor.r, c.startColorVariance.r, c.endColor.r,
                            c.endColorVariance.r, p.colorSpeed.r);
        p.color.g = channel(c.startColor.g, c.startColorVariance.g, c.endColor.g,
                            c.endColorVariance.g, p.colorSpeed.g);
        p.color.b = channel(c.startColor.b, c.startColorVariance.b, c.endColor.b,
                            c.endColorVariance.b, p.colorSpeed.b);
        p.color.a = channel(c.startColor.a, c.startColorVariance.a, c.endColor.a,
                            c.endColorVariance.a, p.colorSpeed.a);

        p.size = std::clamp(c.startSize + c.startSizeVariance * random(), 0.0f, kMaxParticleSize);
        float endSize = p.size;
        if (c.endSize != ParticleConfig::kSameAsStart)
            endSize = std::clamp(c.endSize + c.endSizeVariance * random(), 0.0f, kMaxParticleSize);
        p.sizeSpeed = (endSize - p.size) * perSecond;

        p.rotation = c.startRotation + c.startRotationVariance * random();
        float endRotation = c.endRotation + c.endRotationVariance * random();
        p.rotationSpeed = (endRotation - p.rotation) * perSecond;

        float angle = (c.angle + c.angleVariance * random()) * kDegToRad;
        if (c.mode == ParticleConfig::Mode::Gravity) {
            float speed = c.speed + c.speedVariance * random();
            p.velocity = Vec2{std::cos(angle), std::sin(angle)} * speed;
            p.radialAccel = c.radialAccel + c.radialAccelVariance * random();
            p.tangentialAccel = c.tangentialAccel + c.tangentialAccelVariance * random();
        } else {
            p.radius = c.startRadius + c.startRadiusVariance * random();
            float endRadius = c.endRadius + c.endRadiusVariance * random();
            p.radiusSpeed = (endRadius - p.radius) * perSecond;
            p.angle = angle;
            p.angularSpeed = (c.rotatePerSecond + c.rotatePerSecondVariance * random()) * kDegToRad;
            p.pos = Vec2{std::cos(angle), std::sin(angle)} * p.radius;
        }
        particles_.push_back(p);
    }
}

void ParticleSystem::advance(Particle& p, float dt) const {
    if (config_.mode == ParticleConfig::Mode::Gravity) {
        Vec2 radial;
        float length = p.pos.length();
        if (length > 0) radial = p.pos / length;
        Vec2 tangential{-radial.y, radial.x};
        Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + config_.gravity;
        // Exact for constant acceleration, so gravity alone gives v t + g t² / 2 at any step.
        p.pos += (p.velocity + accel * (dt / 2)) * dt;
        p.velocity += accel * dt;
    } else {
        p.angle += p.angularSpeed * dt;
        p.radius += p.radiusSpeed * dt;
        p.pos = Vec2{std::cos(p.angle), std::sin(p.angle)} * p.radius;
    }
    p.color.r += p.colorSpeed.r * dt;
    p.color.g += p.colorSpeed.g * dt;
    p.color.b += p.colorSpeed.b * dt;
    p.color.a += p.colorSpeed.a * dt;
    p.color = clamped(p.color);
    p.size = std::clamp(p.size + p.sizeSpeed * dt, 0.0f, kMaxParticleSize);
    p.rotation += p.rotationSpeed * dt;
}

void ParticleSystem::stepFrom(std::size_t first, float dt) {
    // Compacts in place, oldest first, so the survivors keep their order.
    std::size_t kept = first;
    for (std::size_t i = first; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        p.timeLeft -= dt;
        if (p.timeLeft <= kTimeSlack) continue;
        advance(p, dt);
        if (kept != i) particles_[kept] = p;
        ++kept;
    }
    particles_.resize(kept);
}

void ParticleSystem::update(float dt) {
    // The old particles first, so that the room of those dying now is free for this frame's
    // births; the newborns then live through this frame too.
    stepFrom(0, dt);
    if (active_) {
        std::size_t firstBorn = particles_.size();
        int room = config_.maxParticles - getParticleCount();
        if (room > 0) {
            emitCounter_ += rate_ * dt;
            // Compared as floats first: the counter may be far beyond any int.
            if (emitCounter_ + kTimeSlack >= static_cast<float>(room)) {
                emit(room);
                emitCounter_ = 0;
            } else {
                int owed = static_cast<int>(emitCounter_ + kTimeSlack);
                emit(owed);
                emitCounter_ = std::max(0.0f, emitCounter_ - static_cast<float>(owed));
            }
        }
        stepFrom(firstBorn, dt);
        elapsed_ += dt;
        if (config_.duration >= 0 && elapsed_ + kTimeSlack >= config_.duration) stopSystem();
    }

    if (autoRemove_ && !active_ && particles_.empty() && getParent()) {
        // The pool keeps us alive until the frame ends: the scheduler is still inside our
        // update when the parent lets go.
        retain();
        autorelease();
        removeFromParent(true);
    }
}

// ---- drawing ---------------------------------------------------------------------------------

void ParticleSystem::draw(Renderer* renderer, const AffineTransform& toWorld,
                          const DisplayedColor& color) {
    if (particles_.empty() || !renderer) return;
    // Particles hold positions in the scene's world space; a caller drawing the node elsewhere
    // (into a render texture, say) maps that world onto its own. An emitter scaled to nothing
    // tells us no such mapping, and its particles, independent of it, stay where they are.
    AffineTransform sceneToTarget;
    AffineTransform tree = nodeToWorldTransform();
    if (tree.a * tree.d - tree.b * tree.c != 0) sceneToTarget = toWorld * tree.inverse();
    vertices_.resize(particles_.size() * 4);
    indices_.resize(particles_.size() * 6);
    float opacity = color.opacity / 255.0f;
    float tint[3] = {color.color.r / 255.0f, color.color.g / 255.0f, color.color.b / 255.0f};
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        const Particle& p = particles_[i];
        AffineTransform t = sceneToTarget * p.birthToWorld;
        float h = p.size / 2;
        float radians = p.rotation * kDegToRad;
        float cr = std::cos(radians) * h, sr = std::sin(radians) * h;
        // Clockwise rotation of the half-diagonals in a y-up space.
        Vec2 right{cr, -sr};
        Vec2 up{sr, cr};
        Color4B c{toByte(p.color.r * tint[0]), toByte(p.color.g * tint[1]),
                  toByte(p.color.b * tint[2]), toByte(p.color.a * opacity)};
        Vertex* v = &vertices_[i * 4];
        v[0] = {t.apply(p.pos - right + up), c, {0, 0}};
        v[1] = {t.apply(p.pos + right + up), c, {1, 0}};
        v[2] = {t.apply(p.pos + right - up), c, {1, 1}};
        v[3] = {t.apply(p.pos - right - up), c, {0, 1}};
        int base = static_cast<int>(i * 4);
        int* idx = &indices_[i * 6];
        idx[0] = base, idx[1] = base + 1, idx[2] = base + 2;
        idx[3] = base, idx[4] = base + 2, idx[5] = base + 3;
    }
    renderer->drawTriangles(texture_.get(), vertices_.data(), static_cast<int>(vertices_.size()),
                            indices_.data(), static_cast<int>(indices_.size()), config_.blend);
}

}  // namespace eng
