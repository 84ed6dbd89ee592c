// A particle emitter node: emits, moves and draws many small quads, set up from a particle file
// (.plist) or from a config made in code. Owned like any node, by its parent.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace eng {

/// Everything that shapes an emitter. Lengths are in the node's own units (the node's world
/// transform scales them when particles are born); angles in degrees; times in seconds.
/// Each comment names the key of the particle file that sets the field; a "Variance" key next
/// to it sets the matching variance, which spreads the value evenly over value ± variance.
struct ParticleConfig {
    enum class Mode { Gravity, Radius };
    static constexpr float kForever = -1;      // for `duration`
    static constexpr float kSameAsStart = -1;  // for `endSize`

    Mode mode = Mode::Gravity;  // emitterType: 0 gravity, 1 radius
    float duration = kForever;  // duration: how long it emits
    int maxParticles = 0;       // maxParticles: alive at once (bounded when a system is set up)
    float emissionRate = 0;     // emissionRate, per second; absent: maxParticles / lifespan
    float lifespan = 0;         // particleLifespan
    float lifespanVariance = 0;
    float angle = 0;  // angle: direction of emission, counter-clockwise from +x
    float angleVariance = 0;
    Vec2 sourcePositionVariance;  // sourcePositionVariancex / y: spread of birth points
    float startSize = 0;          // startParticleSize: edge of the square
    float startSizeVariance = 0;
    float endSize = kSameAsStart;  // finishParticleSize
    float endSizeVariance = 0;
    Color4F startColor;                      // startColorRed / Green / Blue / Alpha (0..1)
    Color4F startColorVariance{0, 0, 0, 0};  // startColorVarianceRed ...
    Color4F endColor;                        // finishColorRed ...
    Color4F endColorVariance{0, 0, 0, 0};    // finishColorVarianceRed ...
    float startRotation = 0;                 // rotationStart: degrees clockwise, as node rotation
    float startRotationVariance = 0;
    float endRotation = 0;  // rotationEnd
    float endRotationVariance = 0;
    BlendMode blend = BlendMode::Alpha;  // blendFuncSource / blendFuncDestination (GL enums)
    std::string textureFile;             // textureFileName; empty draws untextured squares

    // Gravity mode: particles fly off and accelerate.
    Vec2 gravity;     // gravityx / y, units / s²
    float speed = 0;  // speed, units / s
    float speedVariance = 0;
    float radialAccel = 0;              // radialAcceleration: away from the birth point (+)
    float radialAccelVariance = 0;      // radialAccelVariance
    float tangentialAccel = 0;          // tangentialAcceleration: counter-clockwise (+)
    float tangentialAccelVariance = 0;  // tangentialAccelVariance

    // Radius mode: particles circle their birth point while the radius goes from start to end.
    float startRadius = 0;          // maxRadius
    float startRadiusVariance = 0;  // maxRadiusVariance
    float endRadius = 0;            // minRadius
    float endRadiusVariance = 0;    // minRadiusVariance
    float rotatePerSecond = 0;      // rotatePerSecond: degrees / s counter-clockwise
    float rotatePerSecondVariance = 0;

    bool operator==(const ParticleConfig&) const = default;
};

/// Particles live in world space ("free"): each is born where the emitter is, at the emitter's
/// scale and turn, and then goes its own way. Moving, scaling or turning the emitter changes only
/// the particles born afterwards, so an emitter carried by an action leaves a trail. Stepped by
/// the node's per-frame update while it is in the running scene.
class ParticleSystem : public Node {
public:
    /// What one live particle looks like now, in world space.
    struct ParticleState {
        Vec2 position;       // centre, world coordinates
        float size = 0;      // edge in world units (through the scale at birth)
        float rotation = 0;  // degrees clockwise
        Color4F color;
        float timeLeft = 0;  // seconds until it dies
    };

    // ---- creation --------------------------------------------------------------------------
    // Both forms bound what would be drawn: particle edges to at most 1024 units and the count
    // so that the squares at their largest cover at most 16 areas of 1024 x 1024 (one log line
    // naming the file when a value had to change). Log lines of a file come once a run.

    /// A system set up from the particle file `plistFile` (found through FileUtils; the texture
    /// name is tried next to the file first, then through the search paths). Emits the trace
    /// event particle {file}. A missing or broken file gives one log line naming the file (and
    /// the field) and an empty system that draws nothing and is finished at once. Never null;
    /// autoreleased. Main thread.
    static ParticleSystem* create(const std::string& plistFile);
    /// A system set up from `config`; its texture comes from the texture cache (a missing file
    /// shows the cache's placeholder, with its one log line). Autoreleased. Main thread.
    static ParticleSystem* create(const ParticleConfig& config);

    /// Reads a particle file into a config; nullopt, with one log line naming the file and the
    /// problem, when it is missing or is no dict. A key of the wrong type or out of range gives
    /// one log line naming the file and the key and keeps the default. Main thread.
    static std::optional<ParticleConfig> loadConfig(const std::string& plistFile);
    /// The same from an already parsed document (`fileName` names it in log lines). Does not
    /// resolve the texture name. Thread-safe.
    static std::optional<ParticleConfig> configFromPlist(const nlohmann::json& plist,
                                                         const std::string& fileName);

    // ---- randomness ------------------------------------------------------------------------
    /// Sets the engine-wide particle seed. The n-th system created after this call draws from
    /// a generator seeded with (seed, n), so a replay with the same seed shows the same
    /// particles. Particles never touch the C library's lrand48 sequence. Main thread.
    static void setRandomSeed(uint32_t seed);
    /// Reseeds this system's own generator.
    void setSeed(uint32_t seed);

    // ---- emission --------------------------------------------------------------------------
    /// Stops emitting; live particles go on until they die.
    void stopSystem();
    /// Kills every particle and starts emitting again from time 0.
    void resetSystem();
    /// True while emitting (not stopped, duration not yet over).
    bool isActive() const { return active_; }
    /// Particles alive now.
    int getParticleCount() const { return static_cast<int>(particles_.size()); }
    /// When on, the system removes itself from its parent (with cleanup) once it is no longer
    /// active and its last particle has died. Off by default.
    void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }
    /// Whether it removes itself when finished.
    bool isAutoRemoveOnFinish() const { return autoRemove_; }

    // ---- inspection ------------------------------------------------------------------------
    /// The config it runs: the file's (or the one given), maxParticles clamped to 0..10000.
    const ParticleConfig& getConfig() const { return config_; }
    /// The particle file it was made from; empty for a config made in code.
    const std::string& getFile() const { return file_; }
    /// Retained by the system; null when untextured.
    Texture* getTexture() const { return texture_.get(); }
    /// The `index`-th live particle (0 .. getParticleCount() - 1), oldest first.
    ParticleState getParticle(int index) const;

    // ---- node hooks ------------------------------------------------------------------------
    const char* getTypeName() const override { return "ParticleSystem"; }
    /// Does what every node does on entering, and starts the per-frame update.
    void onEnter() override;
    /// One simulation step of `dt` seconds: emission, motion, deaths, auto-removal.
    void update(float dt) override;
    /// All particles in one drawTriangles call (two triangles each).
    void draw(Renderer* renderer, const AffineTransform& toWorld,
              const DisplayedColor& color) override;

protected:
    ~ParticleSystem() override;

private:
    // Each particle keeps the emitter's transform of its birth and moves in those units.
    struct Particle {
        AffineTransform birthToWorld;  // emitter's point of emission at birth
        Vec2 pos;                      // from the birth point, in the emitter's units
        Vec2 velocity;
        float radialAccel, tangentialAccel;
        float angle, angularSpeed, radius, radiusSpeed;  // radius mode, radians
        Color4F color, colorSpeed;
        float size, sizeSpeed;
        float rotation, rotationSpeed;
        float timeLeft;
    };

    // `textureName` is the name to hand to the texture cache ("" for none).
    void setUp(const ParticleConfig& config, std::string file, const std::string& textureName,
               bool broken);
    void emit(int count);
    // Ages, moves and drops the particles from index `first` on.
    void stepFrom(std::size_t first, float dt);
    void advance(Particle& p, float dt) const;
    float random();  // evenly in [-1, 1]

    ParticleConfig config_;
    std::string file_;
    RefPtr<Texture> texture_;  // retained, so that a purge of the cache leaves it alone
    std::mt19937 rng_;
    std::vector<Particle> particles_;  // oldest first
    float emitCounter_ = 0;            // particles owed, fractional
    float elapsed_ = 0;
    float rate_ = 0;  // per second, after deriving
    bool active_ = true;
    bool autoRemove_ = false;
    std::vector<Vertex> vertices_;  // reused every draw
    std::vector<int> indices_;
};

}  // namespace eng
