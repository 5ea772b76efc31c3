/*
 * Keeps a Bullet world in step with the entity registry and answers ray, box and ground queries
 * against it. sync_bodies makes bodies and characters match the components, and the queries that
 * take a registry run it first. A fixed step then applies controls, places kinematic bodies,
 * advances characters, runs Bullet and copies the poses back into RuntimeTransform. Dynamic
 * capsules become virtual characters in a map of their own; other bodies are rigid bodies whose
 * user pointer leads from a Bullet object back to its SimBody. Mesh bodies appear only once their
 * asset's artifact has been accepted.
 */
#include "engine/world/physics_system.hpp"

#include "engine/core/mesh/physics_mesh_artifact.hpp"
#include "engine/world/physics_character.hpp"
#include "engine/world/physics_collider.hpp"
#include "engine/world/physics_layers.hpp"
#include "engine/world/physics_mesh_shape.hpp"
#include "engine/world/transform_math.hpp"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace tovel {
namespace {

// Limits the rigid bodies only; characters are not counted.
constexpr std::size_t kMaxBodies = 4096;
const btVector3 kGravity(0.0f, -9.81f, 0.0f);
constexpr float kDamping = 0.05f;
constexpr float kMaxLinearVelocity = 500.0f;
// Comes to about 47.1 radians a second.
constexpr float kMaxAngularVelocity = 0.25f * SIMD_PI * 60.0f;
constexpr float kDefaultMaxSlopeDegrees = 50.0f;
// Compared with squared differences, so a body counts as moved once it is more than 1e-6 units
// away. The same limit serves the quaternion comparison.
constexpr float kPoseEpsilonSquared = 1e-12f;
constexpr float kSleepPointSpeed = 0.03f;

// The body's engine flag that puts it in the walking-contact rule.
constexpr int kStableMotionFlag = 1;

btVector3 to_bt(const Vec3& v) { return {v[0], v[1], v[2]}; }
Vec3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// Our quaternions are stored w, x, y, z; the engine's are x, y, z, w.
btQuaternion to_bt(const Quat& q) {
    // quatRotate, which places shape centres from this result, assumes a unit quaternion, so
    // authored rotations are normalised on the way in.
    const Quat n = normalize_quat(q);
    return {n[1], n[2], n[3], n[0]};
}
Quat from_bt(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

bool finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
bool finite(const Quat& q) {
    return std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]) && std::isfinite(q[3]);
}

float degrees_to_radians(float degrees) { return degrees * SIMD_PI / 180.0f; }

// Used twice: Bullet calls it for new contact points, and apply_contact_rule calls it to recombine
// old ones, so both routes give the same value.
btScalar combined_friction(const btCollisionObject* a, const btCollisionObject* b) {
    return physics::combine_friction(a->getFriction(), b->getFriction());
}
btScalar combined_restitution(const btCollisionObject* a, const btCollisionObject* b) {
    return physics::combine_restitution(a->getRestitution(), b->getRestitution());
}

// The material callbacks are process-wide in the engine.
void install_material_rules() {
    // Several systems may be constructed, possibly on different threads, while the two callbacks
    // are plain globals; the flag makes sure they are written once.
    static std::once_flag once;
    std::call_once(once, [] {
        gCalculateCombinedFrictionCallback = &combined_friction;
        gCalculateCombinedRestitutionCallback = &combined_restitution;
    });
}

// Bullet starts this index at -1 and clear_stable_motion sets it to 0, so neither an untouched nor
// a cleared body matches.
bool has_stable_motion(const btCollisionObject* object) { return object->getUserIndex2() == kStableMotionFlag; }

// The dynamics world, with the walking-contact rule applied to every contact
// point between collision detection and the solver. New points get the
// combined values from the material callbacks, but points that persist from
// earlier steps keep what they had, so whenever the rule is or was in force
// every point is recombined first.
class SimulationWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    // Set by fixed_step just before the world is stepped; true when at least one body was flagged
    // by the controls of this step.
    bool stable_motion_this_step = false;

    // Bullet calls this after collision detection, when the step's contact points exist. If the
    // rule held in step 5 but not in step 6, step 6 still recombines, which gives old points their
    // ordinary friction and bounce back, and step 7 skips the pass.
    void solveConstraints(btContactSolverInfo& info) override {
        if (stable_motion_this_step || stable_motion_last_step_) apply_contact_rule();
        stable_motion_last_step_ = stable_motion_this_step;
        btDiscreteDynamicsWorld::solveConstraints(info);
    }

    // Runs after the step, so it limits the velocity the next step starts from, not the distance
    // just travelled. Scaling the whole vector keeps its direction: at 1000 units a second the
    // factor is 500 / 1000 = 0.5. A zero speed is never divided by, because only speeds above the
    // limit are scaled.
    void clamp_velocities() {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
            const btScalar linear = body->getLinearVelocity().length();
            if (linear > kMaxLinearVelocity) {
                body->setLinearVelocity(body->getLinearVelocity() * (kMaxLinearVelocity / linear));
            }
            const btScalar angular = body->getAngularVelocity().length();
            if (angular > kMaxAngularVelocity) {
                body->setAngularVelocity(body->getAngularVelocity() * (kMaxAngularVelocity / angular));
            }
        }
    }

private:
    // One flagged body is enough to put the pair under the rule, but the outcome is decided point
    // by point. Frictions 0.5 and 0.8 combine to about 0.63; a floor point with normal y of 1
    // keeps that, a wall point with normal y of 0.1 drops to 0.05, and both lose their bounce.
    void apply_contact_rule() {
        btDispatcher* dispatcher = getDispatcher();
        for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
            btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
            const btCollisionObject* a = manifold->getBody0();
            const btCollisionObject* b = manifold->getBody1();
            const bool stable = has_stable_motion(a) || has_stable_motion(b);
            const physics::ContactMaterial combined{combined_friction(a, b), combined_restitution(a, b)};
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                btManifoldPoint& point = manifold->getContactPoint(p);
                const physics::ContactMaterial material =
                    stable ? physics::stable_motion_contact(combined, point.m_normalWorldOnB.y()) : combined;
                point.m_combinedFriction = material.friction;
                point.m_combinedRestitution = material.restitution;
            }
        }
    }

    bool stable_motion_last_step_ = false;
};

// One simulated body and the shapes it holds. The body is declared last so
// it goes before the shapes it refers to.
struct SimBody {
    StableEntityId entity;
    // Shared ownership keeps the mesh alive for this body even after the asset has been dropped
    // from the collider tables.
    std::shared_ptr<physics::MeshColliderShape> mesh;  // what `shape` scales, for mesh colliders
    std::unique_ptr<btCollisionShape> shape;
    // Where the shape's centre sits from the entity origin, in body space;
    // the engine body's transform is at that centre.
    btVector3 center_offset{0, 0, 0};
    std::unique_ptr<btRigidBody> body;
};

// create_body stores the pointer. Objects without one, such as the probe sphere of
// solid_containing, give null, so callers have to check.
SimBody* sim_of(const btCollisionObject* object) {
    return object ? static_cast<SimBody*>(object->getUserPointer()) : nullptr;
}

// The margin of the box and cylinder is limited by their smallest half size, because Bullet takes
// it out of the inner shape. Spheres and capsules are rounded by their radius and need none set.
std::unique_ptr<btCollisionShape> make_primitive(const PrimitiveShapeSpec& spec) {
    switch (spec.kind) {
        case PrimitiveKind::sphere: return std::make_unique<btSphereShape>(spec.radius);
        case PrimitiveKind::cylinder: {
            // Bullet's plain cylinder stands along y, so the radius goes to x and z and the half
            // height to y.
            auto shape = std::make_unique<btCylinderShape>(btVector3(spec.radius, spec.half_height, spec.radius));
            shape->setMargin(convex_radius_for(std::min(spec.radius, spec.half_height)));
            return shape;
        }
        // Bullet wants the full length of the cylinder part without the caps: half height 0.5 and
        // radius 0.3 give 1.0 here and a capsule 1.6 tall.
        case PrimitiveKind::capsule: return std::make_unique<btCapsuleShape>(spec.radius, 2 * spec.half_height);
        case PrimitiveKind::box: break;
    }
    auto shape = std::make_unique<btBoxShape>(to_bt(spec.half_extents));
    shape->setMargin(
        convex_radius_for(std::min({spec.half_extents[0], spec.half_extents[1], spec.half_extents[2]})));
    return shape;
}

// Rays and sweeps that skip one body.
struct RayQuery : btCollisionWorld::ClosestRayResultCallback {
    RayQuery(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {
        // The default convex ray test stops up to a centimetre short of a
        // rounded box; this one is exact.
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    // Null skips nothing, since every proxy in the world has an object.
    const btCollisionObject* ignored = nullptr;
    // The mesh triangle of the closest hit, when it was one.
    bool hit_triangle = false;
    // The two indices mean something only while hit_triangle is true; a later, closer hit on a
    // solid leaves the old values in place.
    int part = -1;
    int triangle = -1;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return proxy->m_clientObject != ignored && ClosestRayResultCallback::needsCollision(proxy);
    }

    // Only ever called with a hit closer than the closest so far.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normal_in_world_space) override {
        // Overwritten with every closer hit, so the flag describes the final one: a triangle at
        // fraction 0.6 followed by a box at 0.4 ends with false.
        hit_triangle = result.m_localShapeInfo != nullptr;
        if (hit_triangle) {
            part = result.m_localShapeInfo->m_shapePart;
            triangle = result.m_localShapeInfo->m_triangleIndex;
        }
        return ClosestRayResultCallback::addSingleResult(result, normal_in_world_space);
    }
};

// The normal of a mesh collider's triangle as the scaled body has it in the
// world: the winding normal, whichever side the ray came from. The engine
// turns it towards the ray and ignores the scale, which bends the faces of a
// stretched mesh.
std::optional<btVector3> mesh_face_normal(const btCollisionObject* object, int part, int triangle) {
    // Gives nothing for a body without a mesh, an unknown triangle or a face without area; raycast
    // then falls back on the normal Bullet reported.
    const SimBody* sim = sim_of(object);
    btVector3 corners[3];
    if (!sim || !sim->mesh || !sim->mesh->triangle(part, triangle, corners)) return std::nullopt;
    const btVector3 local = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
    // A normal scales by the inverse of the stretch. With scale (2, 1, 1) the normal (1, 1, 0)
    // becomes (0.5, 1, 0), which is still perpendicular to the edge (1, -1, 0) once that is
    // stretched to (2, -1, 0). mesh_collider_scale keeps every axis away from zero, so the
    // division is defined.
    const btVector3 scaled = local / sim->shape->getLocalScaling();
    const btVector3 world = object->getWorldTransform().getBasis() * scaled;
    if (world.fuzzyZero()) return std::nullopt;
    return world.normalized();
}

// Finds the solid (non-mesh) body a point lies in, skipping one body, by
// touching it with a tiny sphere: rays treat shapes as solid, so a ray that
// starts inside one hits it where it starts, but the engine's own ray test
// only sees surfaces.
struct PointInsideQuery : btCollisionWorld::ContactResultCallback {
    static constexpr btScalar kRadius = 1e-3f;
    const btCollisionObject* probe = nullptr;
    const btCollisionObject* ignored = nullptr;
    const btCollisionObject* found = nullptr;
    // Starting at 0 means only a point truly inside is accepted, and each further body must hold
    // it deeper. When solids overlap, the one the point lies deepest in wins.
    btScalar depth = 0;                 // below 0 when found: how far inside
    btVector3 normal{0, 1, 0};          // of the surface nearest the point, outwards

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return proxy->m_clientObject != ignored && ContactResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Bullet may hand over the pair in either order, so the probe's side is looked up before
        // the other body and the normal's direction are chosen.
        const bool probe_is_a = a->getCollisionObject() == probe;
        const btCollisionObject* other = probe_is_a ? b->getCollisionObject() : a->getCollisionObject();
        const SimBody* sim = sim_of(other);
        if (!sim || sim->mesh) return 0;  // triangle meshes are surfaces, not solids
        // The sphere's centre is the point: it is inside when the sphere
        // reaches farther in than its own radius.
        const btScalar point_depth = cp.getDistance() + kRadius;
        // A contact distance of -0.011 gives -0.010: the point is a centimetre inside. A distance
        // of -0.0005 gives +0.0005: only the sphere touches, while the point itself is outside.
        if (point_depth >= 0 || point_depth >= depth) return 0;
        // The engine's normal points from B to A.
        const btVector3 n = probe_is_a ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        if (n.fuzzyZero()) return 0;
        found = other;
        depth = point_depth;
        normal = n.normalized();
        return 0;
    }
};

// The box sweep skips one body and the back faces of mesh triangles (faces
// whose winding normal points along the sweep).
struct BoxSweepQuery : btCollisionWorld::ClosestConvexResultCallback {
    using ClosestConvexResultCallback::ClosestConvexResultCallback;
    const btCollisionObject* ignored = nullptr;
    // The full motion of the sweep, not normalised, since is_back_face uses only the sign of a dot
    // product. It must be set before the sweep runs; at its initial zero no face counts as a back
    // face.
    btVector3 displacement{0, 0, 0};

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return proxy->m_clientObject != ignored && ClosestConvexResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normal_in_world_space) override {
        // Returning the current closest fraction leaves the search range as it was, so something
        // behind the skipped face can still be hit.
        if (result.m_localShapeInfo && is_back_face(result)) return m_closestHitFraction;
        return ClosestConvexResultCallback::addSingleResult(result, normal_in_world_space);
    }

    // Answers false whenever the face cannot be judged, so such a hit still counts.
    bool is_back_face(const btCollisionWorld::LocalConvexResult& result) const {
        const SimBody* sim = sim_of(result.m_hitCollisionObject);
        if (!sim || !sim->mesh) return false;
        btVector3 corners[3];
        if (!sim->mesh->triangle(result.m_localShapeInfo->m_shapePart, result.m_localShapeInfo->m_triangleIndex,
                                 corners)) {
            return false;
        }
        const btVector3 scale = sim->shape->getLocalScaling();
        const btTransform& world = result.m_hitCollisionObject->getWorldTransform();
        for (btVector3& c : corners) c = world * (c * scale);
        btVector3 face = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
        // A mirroring scale reverses the winding but not the side the face
        // looks to.
        if (scale.x() * scale.y() * scale.z() < 0) face = -face;
        // For a floor facing up, a sweep downwards gives a negative product and hits, while a
        // sweep upwards gives a positive one and passes through. A face seen exactly edge-on gives
        // 0 and is kept.
        return face.dot(displacement) > 0;
    }
};

}  // namespace

class alignas(64) PhysicsSystem::Impl {
public:
    // Remembers the body type and collider kind the body was built from; when the component no
    // longer agrees, sync_bodies rebuilds the body.
    struct BodyState {
        std::unique_ptr<SimBody> sim;  // never null
        std::uint32_t body_type = 0;
        std::uint32_t collider = 0;
        // The number of the last synchronisation that met the entity. A body left with an older
        // number has lost its entity or a needed component and is removed.
        unsigned seen_in_pass = 0;
    };

    // The character's position lies half_height below the entity origin, so each transfer between
    // the two adds or subtracts it. The gravity factor is copied when the character is created.
    struct CharacterState {
        std::shared_ptr<physics::VirtualCharacter> character;
        float half_height = 0.0f;
        float height = 0.0f;
        float gravity_factor = 0.0f;
        unsigned seen_in_pass = 0;
    };

    Impl() {
        install_material_rules();
        world.setGravity(kGravity);
        // Only moved bodies need new bounds: every placement below updates
        // them itself, and the step updates the awake ones.
        world.setForceUpdateAllAabbs(false);
    }

    // The body map is declared after the world and so destroyed before it. Taking the bodies out
    // here keeps the world from holding pointers to freed ones.
    ~Impl() { reset(); }

    // Declaration order is destruction order in reverse: the world goes
    // first, then what it uses.
    btDefaultCollisionConfiguration collision_configuration;
    btCollisionDispatcher dispatcher{&collision_configuration};
    btDbvtBroadphase broad_phase;
    btSequentialImpulseConstraintSolver solver;
    SimulationWorld world{&dispatcher, &broad_phase, &solver, &collision_configuration};

    // Plain pointers: they stay valid because no body is destroyed between the controls that fill
    // the list and the clearing after the step.
    std::vector<btRigidBody*> stable_motion_bodies;  // filled and emptied within one fixed step
    std::unordered_map<StableEntityId, BodyState> bodies;
    std::unordered_map<StableEntityId, CharacterState> characters;
    // Kept when a character is removed and emptied only by reset, so a character created again
    // gets its slope limit and step settings back.
    std::unordered_map<StableEntityId, CharacterMovementConfig> character_movement_configs;
    PhysicsMeshBoundsTable mesh_asset_bounds;
    std::unordered_map<StableAssetId, std::shared_ptr<physics::MeshColliderShape>> mesh_collider_shapes;
    // Has the same keys as the shape table; a stored hash tells whether an artifact handed in
    // again is already built.
    std::unordered_map<StableAssetId, std::uint64_t> mesh_collider_hashes;
    EntityIdSet suspended_entities;
    unsigned sync_pass = 0;
    // The number of entries in `bodies` with type 2. Every place that adds or removes an entry
    // must keep it right, because move_kinematic_bodies does nothing when it is 0.
    std::size_t kinematic_count = 0;

    // ---- bodies -------------------------------------------------------------

    void reset() {
        // Comes first because it writes to the flagged bodies, which are freed a few lines below.
        // Mesh shapes, bounds and the suspended set survive a reset.
        clear_stable_motion();
        for (auto& [id, state] : bodies) remove_from_world(state);
        bodies.clear();
        kinematic_count = 0;
        characters.clear();
        character_movement_configs.clear();
    }

    bool is_suspended(StableEntityId id) const {
        return !suspended_entities.empty() && suspended_entities.contains(id);
    }

    void remove_from_world(BodyState& state) {
        // A body has a broad-phase handle only while it is in the world, so this can be called for
        // one that never got in.
        if (state.sim->body->getBroadphaseHandle()) world.removeRigidBody(state.sim->body.get());
    }

    void destroy_body(StableEntityId id) {
        const auto found = bodies.find(id);
        if (found == bodies.end()) return;
        remove_from_world(found->second);
        // The count is lowered before the erase, which frees the state it reads.
        if (found->second.body_type == 2) --kinematic_count;
        bodies.erase(found);
    }

    // Stamps everything it meets with a new pass number, then removes whatever still has an old
    // one. Deleted entities never show up in the view, so their missing stamp is the only sign
    // that they are gone. An entity is a body or a character, never both: each branch drops the
    // other form.
    void sync_bodies(RuntimeRegistry& registry) {
        const unsigned pass = ++sync_pass;
        registry.registry.view<StableIdComponent, RuntimeTransform, RigidBody>().each(
            [&](ecs::entity entity, StableIdComponent& stable, RuntimeTransform& transform, RigidBody& rigid_body) {
                const StableEntityId id = stable.id;
                if (is_suspended(id) || registry.registry.all_of<RuntimeDisabledInHierarchy>(entity)) {
                    destroy_body(id);
                    characters.erase(id);
                    return;
                }
                // Dynamic capsules are handled as virtual characters. An existing one is only
                // stamped, so its position and velocity carry on.
                if (rigid_body.body_type == 1 && rigid_body.collider == RigidBody::Collider::capsule) {
                    destroy_body(id);
                    const auto character = characters.find(id);
                    if (character != characters.end()) {
                        character->second.seen_in_pass = pass;
                    } else {
                        create_character(registry, entity, id, transform, rigid_body, pass);
                    }
                    return;
                }
                characters.erase(id);
                const auto found = bodies.find(id);
                if (found != bodies.end()) {
                    BodyState& state = found->second;
                    // Only type and collider kind are compared. Changes of size, mass or friction
                    // do not rebuild a body here; rebuild_bodies_for does that.
                    if (state.body_type == rigid_body.body_type &&
                        state.collider == static_cast<std::uint32_t>(rigid_body.collider)) {
                        state.seen_in_pass = pass;
                        // Only static bodies follow their transform at this point. Dynamic ones
                        // belong to the solver, and kinematic ones are moved within the step so
                        // that they get a velocity.
                        if (state.body_type == 0) move_static_if_changed(*state.sim, transform);
                        return;
                    }
                    destroy_body(id);
                }
                // May create nothing, at the body limit or while a mesh is missing. No entry is
                // stored then, so the next pass tries again.
                create_body(registry, entity, id, transform, rigid_body, pass);
            });
        // Erases through the iterator, because destroy_body would invalidate it in the middle of
        // the loop.
        for (auto it = bodies.begin(); it != bodies.end();) {
            if (it->second.seen_in_pass == pass) {
                ++it;
                continue;
            }
            remove_from_world(it->second);
            if (it->second.body_type == 2) --kinematic_count;
            it = bodies.erase(it);
        }
        std::erase_if(characters, [pass](const auto& entry) { return entry.second.seen_in_pass != pass; });
    }

    // The offset turns with the body. With origin (5, 0, 0), offset (0, 1, 0) and a quarter turn
    // about z, the centre lands at (4, 0, 0); entity_origin reverses this and returns (5, 0, 0).
    static btTransform body_transform(const SimBody& sim, const btVector3& origin, const btQuaternion& rotation) {
        return btTransform(rotation, origin + quatRotate(rotation, sim.center_offset));
    }

    static btVector3 entity_origin(const SimBody& sim) {
        const btTransform& t = sim.body->getWorldTransform();
        return t.getOrigin() - quatRotate(t.getRotation(), sim.center_offset);
    }

    // Moves a body without waking it and tells the broad phase.
    void place_body(SimBody& sim, const btTransform& transform) {
        btRigidBody& body = *sim.body;
        body.setWorldTransform(transform);
        // With both transforms equal, Bullet sees no motion between them and derives no velocity
        // from the jump. The velocities the body already had are left alone.
        body.setInterpolationWorldTransform(transform);
        if (body.getBroadphaseHandle()) world.updateSingleAabb(&body);
    }

    static bool pose_differs(const SimBody& sim, const RuntimeTransform& transform) {
        const btVector3 delta = entity_origin(sim) - to_bt(transform.translation);
        if (delta.length2() > kPoseEpsilonSquared) return true;
        const Quat current = from_bt(sim.body->getWorldTransform().getRotation());
        const Quat wanted = normalize_quat(transform.rotation);
        // The engine keeps a matrix and hands back either of the two
        // quaternions of a turn; q and -q are the same rotation.
        float difference = 0.0f;
        float opposite = 0.0f;
        for (int i = 0; i < 4; ++i) {
            difference += (current[i] - wanted[i]) * (current[i] - wanted[i]);
            opposite += (current[i] + wanted[i]) * (current[i] + wanted[i]);
        }
        // Taking the smaller sum makes the sign irrelevant: (-1, 0, 0, 0) against (1, 0, 0, 0)
        // gives 4 and 0, so nothing moved.
        return std::min(difference, opposite) > kPoseEpsilonSquared;
    }

    void move_static_if_changed(SimBody& sim, const RuntimeTransform& transform) {
        // Synchronisation runs before every query, so unchanged bodies leave here without a
        // broad-phase update.
        if (!pose_differs(sim, transform)) return;
        place_body(sim, body_transform(sim, to_bt(transform.translation), to_bt(transform.rotation)));
        sim.body->setDeactivationTime(0);
    }

    void create_body(RuntimeRegistry& registry, ecs::entity entity, StableEntityId id,
                     const RuntimeTransform& transform, const RigidBody& rigid_body, unsigned pass) {
        if (bodies.size() >= kMaxBodies) return;  // tried again at the next synchronisation
        const auto* render_shape = registry.registry.try_get<RenderShape>(entity);
        const auto* mesh_asset = registry.registry.try_get<MeshAsset>(entity);
        const auto* mesh_collider = registry.registry.try_get<MeshCollider>(entity);
        const bool dynamic = rigid_body.body_type == 1;
        const bool kinematic = rigid_body.body_type == 2;

        auto sim = std::make_unique<SimBody>();
        sim->entity = id;
        if (mesh_collider) {
            // Bullet's triangle tree is meant for bodies that do not simulate, so a dynamic entity
            // with a mesh collider gets no body.
            if (dynamic) return;
            const auto shape = mesh_collider_shapes.find(mesh_collider->asset_id);
            if (shape == mesh_collider_shapes.end()) return;  // built when its artifact arrives
            sim->mesh = shape->second;
            // The tree is built once for each asset; this thin wrapper adds the entity's own
            // scale. The centre offset stays zero for meshes.
            sim->shape = std::make_unique<btScaledBvhTriangleMeshShape>(&sim->mesh->shape(),
                                                                        to_bt(mesh_collider_scale(transform.scale)));
        } else {
            const PrimitiveShapeSpec spec =
                primitive_shape_spec(transform, render_shape, mesh_asset, rigid_body, mesh_asset_bounds);
            sim->shape = make_primitive(spec);
            sim->center_offset = to_bt(spec.offset);
        }

        // Bullet treats mass 0 as not dynamic, so static and kinematic bodies keep it, while a
        // dynamic body authored with 0 or less gets 0.001.
        btScalar mass = 0;
        btVector3 inertia(0, 0, 0);
        if (dynamic) {
            mass = std::max(rigid_body.mass, 0.001f);
            sim->shape->calculateLocalInertia(mass, inertia);
        }
        // No motion state is given, so Bullet starts from m_startWorldTransform and poses are read
        // straight from the body's world transform.
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, sim->shape.get(), inertia);
        info.m_startWorldTransform =
            body_transform(*sim, to_bt(transform.translation), to_bt(transform.rotation));
        info.m_friction = rigid_body.friction;
        info.m_restitution = rigid_body.restitution;
        info.m_linearDamping = kDamping;
        info.m_angularDamping = kDamping;
        // The engine's own thresholds (0.8 m/s, 1 rad/s) put bodies that are
        // still clearly moving to sleep, and sleep stops them dead. A body
        // sleeps only when no point of its bounding sphere moves faster than
        // a few centimetres a second.
        btVector3 sphere_center;
        btScalar sphere_radius = 0;
        sim->shape->getBoundingSphere(sphere_center, sphere_radius);
        info.m_linearSleepingThreshold = kSleepPointSpeed;
        // Dividing by the radius turns the speed at the surface into a turning rate: radius 0.5
        // gives 0.06 radians a second. The lower bound of 0.01 keeps tiny shapes from getting a
        // threshold above 3.
        info.m_angularSleepingThreshold = kSleepPointSpeed / std::max(sphere_radius, btScalar(0.01));
        sim->body = std::make_unique<btRigidBody>(info);
        btRigidBody& body = *sim->body;
        // The SimBody lives on the heap, so this address stays the same when its owner is moved
        // into the map below.
        body.setUserPointer(sim.get());
        // Having no mass, the body was marked static by its constructor; that mark has to go when
        // the kinematic one is set.
        if (kinematic) {
            body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                   btCollisionObject::CF_KINEMATIC_OBJECT);
        }
        // Set before the body is added, because adding it would otherwise give it the world's
        // gravity. Dynamic bodies get their own gravity afterwards: a factor of 0.5 gives -4.905
        // and 0 lets them float.
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        const physics::ObjectLayer layer = physics::object_layer_for_body_type(rigid_body.body_type);
        world.addRigidBody(&body, physics::layer_group(layer), physics::layer_mask(layer));
        if (dynamic) {
            body.setGravity(kGravity * rigid_body.gravity_factor);
            body.activate(true);
        } else {
            // Kinematic bodies wake when they are moved.
            body.forceActivationState(ISLAND_SLEEPING);
        }
        if (kinematic) ++kinematic_count;
        // Any earlier body of this entity must already be destroyed. Assigning over a live entry
        // would free a body the world still points to.
        bodies[id] = BodyState{std::move(sim), rigid_body.body_type, static_cast<std::uint32_t>(rigid_body.collider),
                               pass};
    }

    // Only dynamic bodies and characters are written. The transforms of static and kinematic
    // bodies are input to the simulation and stay as they are, and scale is never touched.
    void write_dynamic_transforms(RuntimeRegistry& registry) {
        for (auto& [id, state] : bodies) {
            if (state.body_type != 1 || is_suspended(id)) continue;
            RuntimeTransform* transform = writable_transform(registry, id);
            if (!transform) continue;
            const btTransform& t = state.sim->body->getWorldTransform();
            const Vec3 translation = from_bt(entity_origin(*state.sim));
            const Quat rotation = from_bt(t.getRotation());
            if (!finite(translation) || !finite(rotation)) {
                // A degenerate contact (an extreme but finite collider size)
                // can make the solver's answer NaN. The world keeps the last
                // pose it had and the body is put back there at rest.
                place_body(*state.sim, body_transform(*state.sim, to_bt(transform->translation),
                                                      to_bt(transform->rotation)));
                state.sim->body->setLinearVelocity(btVector3(0, 0, 0));
                state.sim->body->setAngularVelocity(btVector3(0, 0, 0));
                continue;
            }
            transform->translation = translation;
            transform->rotation = rotation;
        }
        for (auto& [id, state] : characters) {
            if (is_suspended(id)) continue;
            RuntimeTransform* transform = writable_transform(registry, id);
            if (!transform) continue;
            transform->translation = from_bt(state.character->position() + btVector3(0, state.half_height, 0));
            transform->rotation = from_bt(state.character->rotation());
        }
    }

    // Null means there is nowhere to write: the entity is unknown, disabled in its hierarchy or
    // without a transform.
    static RuntimeTransform* writable_transform(RuntimeRegistry& registry, StableEntityId id) {
        const auto entity = registry.entities_by_id.find(id);
        if (entity == registry.entities_by_id.end() ||
            registry.registry.all_of<RuntimeDisabledInHierarchy>(entity->second)) {
            return nullptr;
        }
        return registry.registry.try_get<RuntimeTransform>(entity->second);
    }

    // The reverse of write_dynamic_transforms: the registry's pose wins. Synchronising first
    // creates missing bodies and moves static ones, then the rest jump to their transforms,
    // keeping their velocities and without being woken.
    void adopt_dynamic_runtime_transforms(RuntimeRegistry& registry) {
        sync_bodies(registry);
        for (auto& [id, state] : bodies) {
            if (state.body_type == 0) continue;
            const RuntimeTransform* transform = registry.try_get<RuntimeTransform>(id);
            if (!transform || !pose_differs(*state.sim, *transform)) continue;
            place_body(*state.sim,
                       body_transform(*state.sim, to_bt(transform->translation), to_bt(transform->rotation)));
        }
        for (auto& [id, state] : characters) {
            const RuntimeTransform* transform = registry.try_get<RuntimeTransform>(id);
            if (!transform) continue;
            place_character(state, to_bt(transform->translation), to_bt(transform->rotation));
        }
    }

    static void place_character(CharacterState& state, const btVector3& origin, const btQuaternion& rotation) {
        state.character->set_position(origin - btVector3(0, state.half_height, 0));
        state.character->set_rotation(rotation);
    }

    // ---- characters and controls --------------------------------------------

    void create_character(RuntimeRegistry& registry, ecs::entity entity, StableEntityId id,
                          const RuntimeTransform& transform, const RigidBody& rigid_body, unsigned pass) {
        // The capsule is fitted to the collider size. A size of (0.6, 1.8, 0.4) gives radius 0.3,
        // height 1.8 and a cylinder half height of 0.9 - 0.3 = 0.6. A unit cube gives radius 0.5,
        // and its height is raised to 1.02 so that a cylinder part of 0.01 remains.
        const Vec3 size = collider_dimensions(transform, registry.registry.try_get<RenderShape>(entity),
                                              registry.registry.try_get<MeshAsset>(entity), rigid_body,
                                              mesh_asset_bounds);
        const float radius = std::max(0.01f, std::max(size[0], size[2]) / 2);
        const float height = std::max(2 * radius + 0.02f, size[1]);
        physics::CharacterSettings settings;
        settings.radius = radius;
        settings.cylinder_half_height = std::max(0.01f, height / 2 - radius);
        const auto config = character_movement_configs.find(id);
        settings.max_slope_radians = degrees_to_radians(
            config != character_movement_configs.end() ? config->second.max_slope_degrees : kDefaultMaxSlopeDegrees);
        settings.mass = std::max(rigid_body.mass, 0.001f);
        // A mass of 70 gives 1400; anything lighter than 5 gets the minimum of 100.
        settings.max_strength = std::max(100.0f, 20.0f * rigid_body.mass);
        // At radius 0.3 the contact distance is the lower bound 0.08, since a quarter of the
        // radius is 0.075, and the padding is the upper bound 0.02, since 8 percent would be
        // 0.024.
        settings.predictive_contact_distance = std::max(0.25f * radius, 0.08f);
        settings.character_padding = std::min(0.08f * radius, 0.02f);
        settings.collision_tolerance = 1e-3f;
        settings.max_collision_iterations = 5;
        settings.max_constraint_iterations = 15;
        settings.min_time_remaining = 1e-4f;
        settings.penetration_recovery_speed = 1.0f;
        settings.max_hits = 256;
        settings.hit_reduction_cos = 0.999f;
        settings.collision_group = physics::layer_group(physics::ObjectLayer::moving);
        settings.collision_mask = physics::layer_mask(physics::ObjectLayer::moving);

        CharacterState state;
        state.half_height = height / 2;
        state.height = height;
        state.gravity_factor = rigid_body.gravity_factor;
        state.seen_in_pass = pass;
        state.character = std::make_shared<physics::VirtualCharacter>(
            settings, to_bt(transform.translation) - btVector3(0, height / 2, 0), to_bt(transform.rotation));
        characters[id] = std::move(state);
    }

    void clear_stable_motion() {
        for (btRigidBody* body : stable_motion_bodies) body->setUserIndex2(0);
        stable_motion_bodies.clear();
    }

    // Needs maps that are up to date, so it runs after sync_bodies. Characters are looked up
    // first, and entities without a body yet keep their requests for a later step.
    void apply_runtime_controls(RuntimeRegistry& registry) {
        clear_stable_motion();
        registry.registry.view<StableIdComponent, RigidBody, RuntimePhysicsControl>().each(
            [&](ecs::entity entity, StableIdComponent& stable, RigidBody& rigid_body,
                RuntimePhysicsControl& control) {
                if (rigid_body.body_type != 1) return;
                const StableEntityId id = stable.id;
                if (is_suspended(id) || registry.registry.all_of<RuntimeDisabledInHierarchy>(entity)) return;
                if (const auto character = characters.find(id); character != characters.end()) {
                    control_character(id, character->second, rigid_body, control);
                    return;
                }
                const auto found = bodies.find(id);
                if (found == bodies.end()) return;
                control_body(*found->second.sim,
                             registry.registry.all_of<RuntimeStableContactMotion>(entity), control);
            });
    }

    // Held axes are applied again in every step, while the has_ flags are requests cleared once
    // carried out. The impulse is added after the axes are set: with x held at 3, an impulse of
    // 140 on mass 70 gives 3 + 2 = 5. Moving a character to a target position leaves its velocity
    // alone.
    void control_character(StableEntityId id, CharacterState& state, const RigidBody& rigid_body,
                           RuntimePhysicsControl& control) {
        physics::VirtualCharacter& character = *state.character;
        btVector3 velocity = character.linear_velocity();
        for (int axis = 0; axis < 3; ++axis) {
            if (control.controlled_axes[axis]) velocity[axis] = control.linear_velocity[axis];
        }
        if (control.has_linear_impulse) {
            velocity += to_bt(control.linear_impulse) / std::max(rigid_body.mass, 0.001f);
            control.has_linear_impulse = false;
        }
        character.set_linear_velocity(velocity);
        if (control.has_target_position) {
            character.set_position(to_bt(control.target_position) - btVector3(0, state.half_height, 0));
            control.has_target_position = false;
        }
        if (control.has_target_rotation) {
            character.set_rotation(to_bt(control.target_rotation));
            control.has_target_rotation = false;
        }
        if (control.has_character_movement) {
            // Stored as well as applied: advance_characters reads the snap and stair values from
            // this table, and create_character reads the slope.
            character_movement_configs[id] = control.character_movement;
            character.set_max_slope(degrees_to_radians(control.character_movement.max_slope_degrees));
            control.has_character_movement = false;
        }
    }

    // The order decides what wins: held velocities first, then impulses, then placement. A target
    // position sets the linear velocity to zero, so it also cancels an impulse from the same call;
    // a target rotation does the same to the spin.
    void control_body(SimBody& sim, bool stable_motion, RuntimePhysicsControl& control) {
        btRigidBody& body = *sim.body;
        if (stable_motion) {
            body.setUserIndex2(kStableMotionFlag);
            stable_motion_bodies.push_back(&body);
        }
        btVector3 linear = body.getLinearVelocity();
        btVector3 angular = body.getAngularVelocity();
        for (int axis = 0; axis < 3; ++axis) {
            if (control.controlled_axes[axis]) linear[axis] = control.linear_velocity[axis];
            if (control.controlled_angular_axes[axis]) angular[axis] = control.angular_velocity[axis];
        }
        body.setLinearVelocity(linear);
        body.setAngularVelocity(angular);
        if (control.has_linear_impulse) {
            body.applyCentralImpulse(to_bt(control.linear_impulse));
            control.has_linear_impulse = false;
        }
        if (control.has_angular_impulse) {
            body.applyTorqueImpulse(to_bt(control.angular_impulse));
            control.has_angular_impulse = false;
        }
        if (control.has_target_position || control.has_target_rotation) {
            // A request for only one half of the pose keeps the other half from the body, read
            // before it is moved.
            const btVector3 origin =
                control.has_target_position ? to_bt(control.target_position) : entity_origin(sim);
            const btQuaternion rotation = control.has_target_rotation ? to_bt(control.target_rotation)
                                                                      : body.getWorldTransform().getRotation();
            place_body(sim, body_transform(sim, origin, rotation));
            body.activate(true);
            if (control.has_target_position) body.setLinearVelocity(btVector3(0, 0, 0));
            if (control.has_target_rotation) body.setAngularVelocity(btVector3(0, 0, 0));
            control.has_target_position = false;
            control.has_target_rotation = false;
        }
        // Done even when nothing was requested, so a body with a control component has its sleep
        // timer restarted in every step.
        body.activate(true);
    }

    // Kinematic bodies are placed at their target before the step, with the
    // velocity that reaches it over the step, as the engine's own kinematic
    // bodies are: the solver then pushes what they move into, and characters
    // that update before the step already see where their platform ends up.
    void move_kinematic_bodies(RuntimeRegistry& registry, float dt) {
        if (kinematic_count == 0) return;
        for (auto& [id, state] : bodies) {
            if (state.body_type != 2) continue;
            const RuntimeTransform* transform = registry.try_get<RuntimeTransform>(id);
            const RigidBody* rigid_body = registry.try_get<RigidBody>(id);
            if (!transform || !rigid_body || rigid_body->body_type != 2) continue;
            SimBody& sim = *state.sim;
            const btTransform target =
                body_transform(sim, to_bt(transform->translation), to_bt(transform->rotation));
            btVector3 linear;
            btVector3 angular;
            // Moving 0.1 units in a step of 1/60 second gives a velocity of 6. The old world
            // transform is the starting point, so it must not be overwritten before this line.
            btTransformUtil::calculateVelocity(sim.body->getWorldTransform(), target, dt, linear, angular);
            sim.body->setLinearVelocity(linear);
            sim.body->setAngularVelocity(angular);
            // The zero velocities were already written above, so a platform that has arrived stops
            // pushing and carrying. It is not woken and may go to sleep.
            if (linear.isZero() && angular.isZero()) continue;
            sim.body->activate(true);
            // The interpolation transform keeps the pose the step starts
            // from: the engine derives the kinematic velocity from the two.
            sim.body->setWorldTransform(target);
            world.updateSingleAabb(sim.body.get());
        }
    }

    void advance_characters(float dt) {
        for (auto& [id, state] : characters) {
            physics::VirtualCharacter& character = *state.character;
            // Kinematic bodies have just been placed, so the contacts found in the previous step
            // are out of date and the ground state is only right after this call.
            character.refresh_contacts(world, dt);
            const bool on_ground = character.ground_state() == physics::GroundState::on_ground;
            btVector3 velocity = character.linear_velocity();
            const float ground_vertical = character.ground_velocity().y();
            // On still ground a fall of -3 is set to 0, while a jump of 5 is faster than the
            // ground and goes to the gravity branch, leaving about 4.84 after 1/60 second. On a
            // lift rising at 2, the character takes over that 2.
            if (on_ground && velocity.y() - ground_vertical <= 0.01f) {
                velocity.setY(ground_vertical);
            } else {
                velocity += kGravity * (dt * state.gravity_factor);
            }
            character.set_linear_velocity(velocity);

            // Without a stored configuration all distances are zero, so the character neither
            // snaps to the floor nor climbs steps.
            CharacterMovementConfig config{0.0f, 0.0f, 0.0f, 0.0f};
            if (const auto found = character_movement_configs.find(id); found != character_movement_configs.end()) {
                config = found->second;
            }
            physics::CharacterUpdateSettings settings;
            settings.stick_to_floor_step_down = btVector3(0, -config.ground_snap, 0);
            // Uses the ground state from before the move, so a character in the air cannot step up
            // onto a ledge.
            settings.walk_stairs_step_up =
                on_ground && config.step_height > 0 ? btVector3(0, config.step_height, 0) : btVector3(0, 0, 0);
            settings.walk_stairs_step_down_extra = btVector3(0, -config.step_down_extra, 0);
            character.extended_update(world, dt, kGravity * state.gravity_factor, settings);
        }
    }

    // The test is written to turn away NaN as well as zero and negative steps. Synchronising first
    // gives entities added since the last step a body before controls and characters need it.
    void fixed_step(RuntimeRegistry& registry, float dt) {
        if (!(dt > 0)) return;
        sync_bodies(registry);
        apply_runtime_controls(registry);
        move_kinematic_bodies(registry, dt);
        advance_characters(dt);
        world.stable_motion_this_step = !stable_motion_bodies.empty();
        // With 0 substeps allowed, Bullet advances by exactly dt in one go and keeps no leftover
        // time of its own.
        world.stepSimulation(dt, 0);
        world.clamp_velocities();
        // Only after the solver has used the flags; leaving them set would carry the walking rule
        // into a step whose controls no longer ask for it.
        clear_stable_motion();
        write_dynamic_transforms(registry);
    }

    // ---- queries ------------------------------------------------------------

    const btRigidBody* body_of(StableEntityId id) const {
        const auto found = bodies.find(id);
        return found == bodies.end() ? nullptr : found->second.sim->body.get();
    }

    // Leaves the result untouched and returns false when the object does not belong to a SimBody.
    bool fill_hit(const btCollisionObject* object, PhysicsRaycastHit& out_hit, const Vec3& point,
                  const btVector3& normal, float distance) const {
        const SimBody* sim = sim_of(object);
        if (!sim) return false;
        out_hit.entity_id = sim->entity;
        out_hit.point = point;
        out_hit.normal = from_bt(normal);
        out_hit.distance = distance;
        return true;
    }

    // A dynamic body is tested with five short downward rays: one from the centre of its bounds
    // and four set 35 percent of the half width out. One hit is enough. Static and kinematic
    // bodies are never on the ground.
    bool is_on_ground(StableEntityId id, float probe_distance) {
        if (const auto character = characters.find(id); character != characters.end()) {
            return character->second.character->is_supported();
        }
        const auto found = bodies.find(id);
        if (found == bodies.end() || found->second.body_type != 1) return false;
        const btRigidBody& body = *found->second.sim->body;
        btVector3 low;
        btVector3 high;
        body.getAabb(low, high);
        if (low.x() > high.x() || low.y() > high.y() || low.z() > high.z()) return false;
        const btVector3 center = (low + high) * 0.5f;
        const btVector3 half = (high - low) * 0.5f;
        const float ix = std::max(0.0f, 0.35f * half.x());
        const float iz = std::max(0.0f, 0.35f * half.z());
        // Starting 0.03 above the lowest point keeps a body that has sunk slightly into the floor
        // from missing it. A probe of 0.1 gives a ray of 0.16, which reaches 0.13 below the body;
        // the short ray reaches 0.04.
        const float y0 = low.y() + 0.03f;
        // Written so that a NaN probe takes the short ray.
        const float length = probe_distance >= 0.01f ? std::min(probe_distance, 0.5f) + 0.06f : 0.07f;
        const btVector3 origins[] = {
            {center.x(), y0, center.z()},      {center.x() - ix, y0, center.z()}, {center.x() + ix, y0, center.z()},
            {center.x(), y0, center.z() - iz}, {center.x(), y0, center.z() + iz},
        };
        // The query acts as a moving body but accepts only the static layer, so standing on a
        // dynamic or kinematic body does not count as ground.
        const int group = physics::layer_group(physics::ObjectLayer::moving);
        const int mask = physics::layer_group(physics::ObjectLayer::non_moving);
        for (const btVector3& from : origins) {
            // A start point already inside a static solid counts as ground, because the ray might
            // find no surface below it.
            if (solid_containing(from, group, mask, &body).found) return true;
            const btVector3 to = from - btVector3(0, length, 0);
            RayQuery ray(from, to);
            ray.ignored = &body;
            ray.m_collisionFilterGroup = group;
            ray.m_collisionFilterMask = mask;
            world.rayTest(from, to, ray);
            if (ray.hasHit()) return true;
        }
        return false;
    }

    // The solid body `point` lies in, seen by a query of that group and mask.
    PointInsideQuery solid_containing(const btVector3& point, int group, int mask, const btCollisionObject* ignored) {
        btSphereShape sphere(PointInsideQuery::kRadius);
        btCollisionObject probe;
        probe.setCollisionShape(&sphere);
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), point));
        PointInsideQuery query;
        query.probe = &probe;
        query.ignored = ignored;
        query.m_collisionFilterGroup = group;
        query.m_collisionFilterMask = mask;
        world.contactTest(&probe, query);
        return query;
    }

    // Expects input the public method has checked: the direction may have any length but not zero,
    // since it is divided by its length here.
    bool raycast(const Vec3& origin, const Vec3& direction, float max_distance, std::optional<StableEntityId> ignore,
                 PhysicsRaycastHit& out_hit) {
        const btVector3 from = to_bt(origin);
        const btVector3 unit = to_bt(direction) / to_bt(direction).length();
        const float length = std::max(max_distance, 1e-4f);
        const btVector3 to = from + unit * length;
        const btCollisionObject* ignored = ignore ? body_of(*ignore) : nullptr;
        const PointInsideQuery inside =
            solid_containing(from, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter, ignored);
        // A start inside a solid is the nearest possible hit, so it ends the search with distance
        // 0 and the origin as the hit point.
        if (inside.found) return fill_hit(inside.found, out_hit, origin, inside.normal, 0.0f);
        RayQuery ray(from, to);
        ray.ignored = ignored;
        ray.m_collisionFilterGroup = btBroadphaseProxy::AllFilter;
        ray.m_collisionFilterMask = btBroadphaseProxy::AllFilter;
        world.rayTest(from, to, ray);
        if (!ray.hasHit()) return false;
        // The fraction is measured along the whole ray: 0.25 of a ray of 20 is a distance of 5.
        // The hit point is computed from the same number, so it lies on the ray.
        const float travelled = length * ray.m_closestHitFraction;
        std::optional<btVector3> normal;
        if (ray.hit_triangle) normal = mesh_face_normal(ray.m_collisionObject, ray.part, ray.triangle);
        return fill_hit(ray.m_collisionObject, out_hit, from_bt(from + unit * travelled),
                        normal ? *normal : ray.m_hitNormalWorld.normalized(), travelled);
    }

    bool sweep_box(const Vec3& center, const Vec3& half_extents, const Quat& rotation, const Vec3& displacement,
                   std::optional<StableEntityId> ignore, PhysicsRaycastHit& out_hit) {
        btVector3 half;
        // The sign of a half extent does not matter, and a flat box still gets some thickness:
        // -0.5 becomes 0.5 and 0 becomes 0.001.
        for (int axis = 0; axis < 3; ++axis) half[axis] = std::clamp(std::fabs(half_extents[axis]), 0.001f, 10000.0f);
        btBoxShape box(half);
        box.setMargin(convex_radius_for(std::min({half.x(), half.y(), half.z()})));
        const btQuaternion orientation = to_bt(rotation);
        const btVector3 start = to_bt(center);
        const btVector3 motion = to_bt(displacement);
        BoxSweepQuery sweep(start, start + motion);
        if (ignore) sweep.ignored = body_of(*ignore);
        sweep.displacement = motion;
        sweep.m_collisionFilterGroup = btBroadphaseProxy::AllFilter;
        sweep.m_collisionFilterMask = btBroadphaseProxy::AllFilter;
        world.convexSweepTest(&box, btTransform(orientation, start), btTransform(orientation, start + motion), sweep,
                              0);
        if (!sweep.hasHit()) return false;
        btVector3 normal = sweep.m_hitNormalWorld;
        // A normal too short to give a direction is replaced by straight up, so callers receive a
        // unit vector.
        normal = normal.length2() <= 1e-7f ? btVector3(0, 1, 0) : normal.normalized();
        const float fraction = std::clamp(static_cast<float>(sweep.m_closestHitFraction), 0.0f, 1.0f);
        // The point is where the surfaces touch, whereas the distance is how far the box's centre
        // travelled.
        return fill_hit(sweep.m_hitCollisionObject, out_hit, from_bt(sweep.m_hitPointWorld), normal,
                        motion.length() * fraction);
    }

    // Sorted by id at the end, because the hash maps have no dependable order; the same set of
    // bodies then comes out in the same sequence.
    std::vector<PhysicsBodyState> capture_body_states(const RuntimeRegistry& registry) const {
        std::vector<PhysicsBodyState> states;
        states.reserve(bodies.size() + characters.size());
        // Bodies do not store the entity's scale, so it is read from the registry, with 1 on each
        // axis when there is no transform.
        const auto scale_of = [&](StableEntityId id) {
            const RuntimeTransform* transform = registry.try_get<RuntimeTransform>(id);
            return transform ? transform->scale : Vec3{1.0f, 1.0f, 1.0f};
        };
        for (const auto& [id, state] : bodies) {
            const btRigidBody& body = *state.sim->body;
            PhysicsBodyState out;
            out.entity_id = id;
            out.transform.translation = from_bt(entity_origin(*state.sim));
            out.transform.rotation = from_bt(body.getWorldTransform().getRotation());
            out.transform.scale = scale_of(id);
            out.linear_velocity = from_bt(body.getLinearVelocity());
            out.angular_velocity = from_bt(body.getAngularVelocity());
            // Static bodies never simulate, so they are never awake.
            out.active = state.body_type != 0 && body.isActive();
            states.push_back(out);
        }
        for (const auto& [id, state] : characters) {
            PhysicsBodyState out;
            out.entity_id = id;
            out.transform.translation =
                from_bt(state.character->position() + btVector3(0, state.half_height, 0));
            out.transform.rotation = from_bt(state.character->rotation());
            out.transform.scale = scale_of(id);
            out.linear_velocity = from_bt(state.character->linear_velocity());
            out.active = true;
            states.push_back(out);
        }
        std::sort(states.begin(), states.end(),
                  [](const PhysicsBodyState& a, const PhysicsBodyState& b) { return a.entity_id < b.entity_id; });
        return states;
    }

    // States without a matching body or character are skipped, and bodies that are not listed stay
    // as they are. At the end the restored dynamic poses are written to the registry.
    void restore_body_states(RuntimeRegistry& registry, const std::vector<PhysicsBodyState>& states) {
        for (const PhysicsBodyState& state : states) {
            if (const auto character = characters.find(state.entity_id); character != characters.end()) {
                place_character(character->second, to_bt(state.transform.translation),
                                to_bt(state.transform.rotation));
                character->second.character->set_linear_velocity(to_bt(state.linear_velocity));
                continue;
            }
            const auto found = bodies.find(state.entity_id);
            if (found == bodies.end()) continue;
            SimBody& sim = *found->second.sim;
            btRigidBody& body = *sim.body;
            place_body(sim, body_transform(sim, to_bt(state.transform.translation), to_bt(state.transform.rotation)));
            // A static body has no velocity: one would make it a conveyor belt.
            if (found->second.body_type == 0) continue;
            if (state.active) body.activate(true);
            body.setLinearVelocity(to_bt(state.linear_velocity));
            body.setAngularVelocity(to_bt(state.angular_velocity));
            // Comes after the velocities, so a body saved asleep has them set but rests until
            // something wakes it.
            if (!state.active) body.setActivationState(ISLAND_SLEEPING);
        }
        write_dynamic_transforms(registry);
    }

    // ---- mesh colliders -----------------------------------------------------

    void rebuild_bodies_referencing(RuntimeRegistry& registry, StableAssetId asset_id) {
        const unsigned pass = sync_pass;
        std::vector<std::pair<ecs::entity, StableEntityId>> users;
        registry.registry.view<StableIdComponent, MeshCollider>().each(
            [&](ecs::entity entity, StableIdComponent& stable, MeshCollider& collider) {
                if (collider.asset_id == asset_id) users.emplace_back(entity, stable.id);
            });
        for (const auto& [entity, id] : users) {
            destroy_body(id);
            if (is_suspended(id) || registry.registry.all_of<RuntimeDisabledInHierarchy>(entity)) continue;
            const auto* transform = registry.registry.try_get<RuntimeTransform>(entity);
            const auto* rigid_body = registry.registry.try_get<RigidBody>(entity);
            if (!transform || !rigid_body) continue;
            create_body(registry, entity, id, *transform, *rigid_body, pass);
        }
    }

    // A hash of 0 asks only whether the asset has a shape at all, whatever content it was built
    // from.
    bool has_mesh_collider_artifact(StableAssetId asset_id, std::uint64_t content_hash) const {
        const auto hash = mesh_collider_hashes.find(asset_id);
        return mesh_collider_shapes.contains(asset_id) && hash != mesh_collider_hashes.end() &&
               (content_hash == 0 || hash->second == content_hash);
    }
};

PhysicsSystem::PhysicsSystem() : impl_(new Impl) {}

PhysicsSystem::~PhysicsSystem() { delete impl_; }

// The source is left with a null pointer. It may then be destroyed or assigned to, but its other
// methods must not be called, as they use the pointer unchecked.
PhysicsSystem::PhysicsSystem(PhysicsSystem&& other) noexcept : impl_(std::exchange(other.impl_, nullptr)) {}

PhysicsSystem& PhysicsSystem::operator=(PhysicsSystem&& other) noexcept {
    // Without this test, moving an object into itself would delete the implementation and then
    // keep the dangling pointer.
    if (this != &other) {
        delete impl_;
        impl_ = std::exchange(other.impl_, nullptr);
    }
    return *this;
}

void PhysicsSystem::reset() { impl_->reset(); }

// Replaces the whole table. The bounds are read when a body or character is created, so existing
// ones keep their size until they are rebuilt.
void PhysicsSystem::set_mesh_asset_bounds(std::unordered_map<StableAssetId, PhysicsMeshAssetBounds> bounds) {
    impl_->mesh_asset_bounds = std::move(bounds);
}

void PhysicsSystem::prepare(RuntimeRegistry& registry) { impl_->sync_bodies(registry); }

void PhysicsSystem::fixed_step(RuntimeRegistry& registry, float step_seconds) {
    impl_->fixed_step(registry, step_seconds);
}

// The new set replaces the old one. Listed entities lose their bodies instead of being frozen, so
// velocities are gone when they return. An empty set recreates bodies at once; entities left out
// of a set that is not empty return at the next synchronisation.
void PhysicsSystem::set_suspended_entities(RuntimeRegistry& registry, const EntityIdSet& entities) {
    impl_->suspended_entities = entities;
    for (const StableEntityId id : entities) {
        impl_->destroy_body(id);
        impl_->characters.erase(id);
    }
    if (entities.empty()) impl_->sync_bodies(registry);
}

// The way to make changed sizes, masses or materials take effect. The new bodies start at their
// entities' transforms with no velocity.
void PhysicsSystem::rebuild_bodies_for(RuntimeRegistry& registry, const EntityIdSet& entities) {
    if (entities.empty()) return;
    for (const StableEntityId id : entities) {
        impl_->destroy_body(id);
        impl_->characters.erase(id);
    }
    impl_->sync_bodies(registry);
    impl_->write_dynamic_transforms(registry);
}

void PhysicsSystem::sync_dynamic_transforms(RuntimeRegistry& registry) { impl_->write_dynamic_transforms(registry); }

void PhysicsSystem::adopt_dynamic_runtime_transforms(RuntimeRegistry& registry) {
    impl_->adopt_dynamic_runtime_transforms(registry);
}

// Does not synchronise, so it reports what the last synchronisation left: an entity added since
// then still gives false.
bool PhysicsSystem::has_body(StableEntityId id) const {
    return impl_->bodies.contains(id) || impl_->characters.contains(id);
}

bool PhysicsSystem::is_on_ground(RuntimeRegistry& registry, StableEntityId id, float probe_distance) {
    impl_->sync_bodies(registry);
    return impl_->is_on_ground(id, probe_distance);
}

bool PhysicsSystem::raycast(RuntimeRegistry& registry, Vec3 origin, Vec3 direction, float max_distance,
                            std::optional<StableEntityId> ignore, PhysicsRaycastHit& out_hit) {
    // The comparisons below are negated so that NaN fails them too. The minimum length guards the
    // division in the inner raycast, and input turned away here causes no synchronisation.
    const float direction_length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // Non-finite input comes from scripts; it would only poison the engine's tree walk.
    if (!(max_distance > 0) || !(direction_length > 1e-6f) || !finite(origin) || !finite(direction) ||
        !std::isfinite(max_distance)) {
        return false;
    }
    impl_->sync_bodies(registry);
    return impl_->raycast(origin, direction, max_distance, ignore, out_hit);
}

bool PhysicsSystem::sweep_box(RuntimeRegistry& registry, Vec3 center, Vec3 half_extents, Quat rotation,
                              Vec3 displacement, std::optional<StableEntityId> ignore, PhysicsRaycastHit& out_hit) {
    const float length = std::sqrt(displacement[0] * displacement[0] + displacement[1] * displacement[1] +
                                   displacement[2] * displacement[2]);
    // A sum is NaN or infinite as soon as one of its terms is, so a single test covers all four
    // parts of the rotation.
    if (!(length > 1e-6f) || !finite(center) || !finite(displacement) || !finite(half_extents) ||
        !std::isfinite(rotation[0] + rotation[1] + rotation[2] + rotation[3])) {
        return false;
    }
    impl_->sync_bodies(registry);
    return impl_->sweep_box(center, half_extents, rotation, displacement, ignore, out_hit);
}

// Static bodies report zero; no value means the entity has neither a body nor a character.
std::optional<Vec3> PhysicsSystem::linear_velocity(RuntimeRegistry& registry, StableEntityId id) {
    impl_->sync_bodies(registry);
    if (const auto character = impl_->characters.find(id); character != impl_->characters.end()) {
        return from_bt(character->second.character->linear_velocity());
    }
    if (const btRigidBody* body = impl_->body_of(id)) return from_bt(body->getLinearVelocity());
    return std::nullopt;
}

std::optional<Vec3> PhysicsSystem::angular_velocity(RuntimeRegistry& registry, StableEntityId id) {
    impl_->sync_bodies(registry);
    // No turning rate is kept for characters, so they report zero instead of no value.
    if (impl_->characters.contains(id)) return Vec3{0.0f, 0.0f, 0.0f};
    if (const btRigidBody* body = impl_->body_of(id)) return from_bt(body->getAngularVelocity());
    return std::nullopt;
}

std::vector<PhysicsBodyState> PhysicsSystem::capture_body_states(RuntimeRegistry& registry) {
    impl_->sync_bodies(registry);
    return impl_->capture_body_states(registry);
}

void PhysicsSystem::restore_body_states(RuntimeRegistry& registry, const std::vector<PhysicsBodyState>& states) {
    // Entities that have just been loaded get their bodies here; without that their saved states
    // would find nothing and be skipped.
    impl_->sync_bodies(registry);
    impl_->restore_body_states(registry, states);
}

bool PhysicsSystem::set_mesh_collider_artifact(RuntimeRegistry& registry, StableAssetId asset_id,
                                               std::uint64_t source_content_hash, std::span<const std::byte> bytes,
                                               std::string* out_error) {
    // The same content is not decoded twice, but its users are still rebuilt. A hash of 0 carries
    // no identity, so it goes through decoding each time.
    if (source_content_hash != 0 && impl_->has_mesh_collider_artifact(asset_id, source_content_hash)) {
        impl_->rebuild_bodies_referencing(registry, asset_id);
        return true;
    }
    std::shared_ptr<physics::MeshColliderShape> shape;
    // Decoding and the shape's own checks report trouble by throwing, which becomes a message for
    // the caller here. The tables are written only afterwards, so a failed artifact leaves the
    // previous shape in use. The bad_alloc handler must stay first, since that type is also a
    // std::exception.
    try {
        const DecodedPhysicsMeshArtifact decoded = decode_physics_mesh_artifact(bytes, asset_id, source_content_hash);
        shape = std::make_shared<physics::MeshColliderShape>(decoded);
    } catch (const std::bad_alloc&) {
        if (out_error) *out_error = "physics mesh artifact is too large to load";
        return false;
    } catch (const std::exception& error) {
        if (out_error) *out_error = error.what();
        return false;
    }
    impl_->mesh_collider_shapes[asset_id] = std::move(shape);
    impl_->mesh_collider_hashes[asset_id] = source_content_hash;
    // Must follow the two assignments, because create_body finds the new shape through the table.
    impl_->rebuild_bodies_referencing(registry, asset_id);
    return true;
}

bool PhysicsSystem::has_mesh_collider_artifact(StableAssetId asset_id, std::uint64_t content_hash) const {
    return impl_->has_mesh_collider_artifact(asset_id, content_hash);
}

// Bodies that already exist hold their own share of the mesh and carry on. A mesh body created
// from now on has to wait for a new artifact.
void PhysicsSystem::clear_mesh_collider_artifacts() {
    impl_->mesh_collider_shapes.clear();
    impl_->mesh_collider_hashes.clear();
}

void PhysicsSystem::retain_mesh_collider_artifacts_if(const std::function<bool(StableAssetId, std::uint64_t)>& keep) {
    std::erase_if(impl_->mesh_collider_shapes, [&](const auto& entry) {
        const auto hash = impl_->mesh_collider_hashes.find(entry.first);
        return hash == impl_->mesh_collider_hashes.end() || !keep(entry.first, hash->second);
    });
    // Runs second because the first pass needs the hashes to question `keep`. It then drops those
    // whose shape has gone, so both tables have the same keys again.
    std::erase_if(impl_->mesh_collider_hashes,
                  [&](const auto& entry) { return !impl_->mesh_collider_shapes.contains(entry.first); });
}

}  // namespace tovel
