/*
 * Moves a character capsule through a Bullet world by queries: contact tests with an enlarged
 * probe find what is near, and sweeps with the true capsule carry out the motion. extended_update
 * runs one step in a fixed order: collect contacts, fit the wished velocity to them, push bodies,
 * move and slide, collect again to judge the ground, then try stairs and floor sticking. The
 * stages share contacts_, whose collision marks are set by the velocity solve and read by the
 * push. position_ is the capsule's lowest point, not its centre.
 */
#include "engine/world/physics_character.hpp"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

namespace tovel::physics {
namespace {

const btVector3 kUp(0, 1, 0);

// How much farther than its padding a surface may be and still count as
// touched: sweeps stop at the padding, but the distance queries that find the
// contacts afterwards are only that exact.
constexpr float kTouchSlack = 0.01f;

btVector3 horizontal(const btVector3& v) { return v - kUp * v.dot(kUp); }

// The speed of the body's material at that point, spin included, which is why the offset from the
// centre of mass is passed. Objects that are not rigid bodies count as standing still.
btVector3 velocity_at(const btCollisionObject* object, const btVector3& point) {
    const btRigidBody* body = btRigidBody::upcast(object);
    return body ? body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition()) : btVector3(0, 0, 0);
}

struct ContactCollector : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    // The probe is larger than the capsule, so its distances come out too small by this much. With
    // 0.1 of growth, a reported -0.08 is a true gap of 0.02.
    float grown_by = 0.0f;
    struct Raw {
        btVector3 point;
        btVector3 normal;
        float distance;
        const btCollisionObject* object;
    };
    std::vector<Raw> raw;

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Bullet may pass the probe as either object. The stored normal points from the other
        // object to the character, and the stored point lies on the other object's surface.
        const bool self_is_a = a->getCollisionObject() == self;
        const btCollisionObject* other = self_is_a ? b->getCollisionObject() : a->getCollisionObject();
        // The engine's normal points from B to A.
        const btVector3 normal = self_is_a ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        const btVector3 point = self_is_a ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA();
        // A zero normal has no direction and cannot be normalised, so the point is dropped.
        if (normal.fuzzyZero()) return 0;
        raw.push_back({point, normal.normalized(), cp.getDistance() + grown_by, other});
        return 0;
    }
};

// Keeps the nearest hit that really blocks the motion. Bullet's own limit is lowered only for
// accepted hits, so a surface that is passed over does not hide a blocking one farther along.
struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    btVector3 displacement;
    float fraction = 1.0f;
    btVector3 normal{0, 1, 0};
    btVector3 point{0, 0, 0};
    const btCollisionObject* object = nullptr;

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normal_in_world_space) override {
        btVector3 n = normal_in_world_space
                          ? result.m_hitNormalLocal
                          : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        if (n.fuzzyZero()) return m_closestHitFraction;
        n.normalize();
        // A surface the motion leaves or runs along does not block it; this
        // also lets a character that overlaps something move out of it.
        if (n.dot(displacement) >= 0) return m_closestHitFraction;
        if (result.m_hitFraction < fraction) {
            fraction = result.m_hitFraction;
            normal = n;
            // In spite of the field's name this is used as a world position, as Bullet's own
            // closest-hit callback does.
            point = result.m_hitPointLocal;
            object = result.m_hitCollisionObject;
            m_closestHitFraction = fraction;
        }
        return m_closestHitFraction;
    }
};

}  // namespace

// The capsule height covers the cylinder only, without the round ends, hence twice the half
// height. Enlarging just the radius makes the probe reach farther by the same distance in every
// direction.
VirtualCharacter::VirtualCharacter(const CharacterSettings& settings, const btVector3& position,
                                   const btQuaternion& rotation)
    : settings_(settings),
      position_(position),
      rotation_(rotation),
      shape_(settings.radius, 2 * settings.cylinder_half_height),
      probe_shape_(settings.radius + settings.predictive_contact_distance, 2 * settings.cylinder_half_height) {
    set_max_slope(settings.max_slope_radians);
    // The probe keeps a plain pointer to probe_shape_, so the shape must stay at one address for
    // as long as the probe is used.
    probe_.setCollisionShape(&probe_shape_);
}

// The slope tests read only the cosine, so the angle and its cosine have to change together.
void VirtualCharacter::set_max_slope(float radians) {
    settings_.max_slope_radians = radians;
    cos_max_slope_ = std::cos(radians);
}

btTransform VirtualCharacter::shape_transform(const btVector3& position) const {
    // Bullet places a capsule by its centre, which is one radius plus half the cylinder above the
    // character's position. The offset turns with the character, so a tilted capsule still pivots
    // on its lowest point.
    const btVector3 center_offset(0, settings_.radius + settings_.cylinder_half_height, 0);
    return btTransform(rotation_, position + quatRotate(rotation_, center_offset));
}

bool VirtualCharacter::is_slope_too_steep(const btVector3& normal) const {
    // A limit within a degree of 0 means no limit at all: every slope can be
    // walked, rather than none.
    constexpr float kNoLimitCosine = 0.9999f;
    // A larger angle means a smaller upward part of the normal. With a limit of 45 degrees
    // (0.707), a slope of 50 degrees (0.643) is too steep and one of 40 (0.766) is not. The small
    // margin keeps a slope exactly at the limit walkable. Walls and ceilings count as too steep as
    // well.
    return cos_max_slope_ < kNoLimitCosine && normal.dot(kUp) < cos_max_slope_ - 1e-5f;
}

bool VirtualCharacter::touching(const Contact& contact) const {
    return contact.distance <= settings_.character_padding + settings_.collision_tolerance + kTouchSlack;
}

// Fills `out` with a reduced list of what lies near `position`: raw points are merged by object
// and direction, and velocities are added afterwards. kinematic_lead is a time in seconds. For a
// platform rising at 1 unit per second and a lead of 1/60, the distance grows by about 0.017,
// which undoes the platform's move.
void VirtualCharacter::collect_contacts(btCollisionWorld& world, const btVector3& position,
                                        std::vector<Contact>& out, float kinematic_lead) {
    out.clear();
    probe_.setWorldTransform(shape_transform(position));
    ContactCollector collector;
    collector.self = &probe_;
    collector.grown_by = settings_.predictive_contact_distance;
    collector.m_collisionFilterGroup = settings_.collision_group;
    collector.m_collisionFilterMask = settings_.collision_mask;
    world.contactTest(&probe_, collector);

    for (const ContactCollector::Raw& r : collector.raw) {
        // Several points of one object that face the same way are one contact:
        // keep the closest.
        auto same = std::find_if(out.begin(), out.end(), [&](const Contact& c) {
            return c.object == r.object && c.normal.dot(r.normal) > settings_.hit_reduction_cos;
        });
        if (same != out.end()) {
            if (r.distance < same->distance) {
                same->point = r.point;
                same->normal = r.normal;
                same->distance = r.distance;
            }
            continue;
        }
        // Checked after the merge, so a full list can still take a closer point for a contact it
        // holds. Only new directions are lost, in the order Bullet reports them.
        if (static_cast<int>(out.size()) >= settings_.max_hits) continue;
        Contact c;
        c.point = r.point;
        c.normal = r.normal;
        c.distance = r.distance;
        c.object = r.object;
        out.push_back(c);
    }
    // Left until the merge is finished, because the speed depends on which point was kept.
    for (Contact& c : out) {
        c.body_velocity = velocity_at(c.object, c.point);
        c.dynamic = !c.object->isStaticOrKinematicObject();
        // Kinematic bodies were already placed where they end this step.
        c.solve_velocity = c.dynamic ? c.body_velocity : btVector3(0, 0, 0);
        // Seen from where the character stood before its platform moved.
        if (!c.dynamic) c.distance += c.body_velocity.dot(c.normal) * kinematic_lead;
    }
}

// Picks the supporting contact whose surface faces up the most and takes the ground state, normal
// and velocity from it. At the foot of a steep slope the flat floor therefore wins, and the
// character counts as standing on the ground.
void VirtualCharacter::update_ground(const std::vector<Contact>& contacts, btCollisionWorld& world) {
    const Contact* best = nullptr;
    btVector3 best_surface(0, 0, 0);
    bool any_touching = false;
    for (const Contact& c : contacts) {
        if (!touching(c)) continue;
        any_touching = true;
        // Measured in the character's own frame, so the height test below also works for a tilted
        // capsule. A wall touching the cylinder lies at one radius or higher and gives no support.
        const btVector3 local = quatRotate(rotation_.inverse(), c.point - position_);
        if (local.y() >= settings_.radius) continue;  // above the lower hemisphere's centre: no support
        const btVector3 surface = surface_normal(world, c);
        if (!best || surface.dot(kUp) > best_surface.dot(kUp)) {
            best = &c;
            best_surface = surface;
        }
    }
    if (best) {
        ground_state_ = is_slope_too_steep(best_surface) ? GroundState::on_steep_ground : GroundState::on_ground;
        ground_velocity_ = best->body_velocity;
        ground_normal_ = best_surface;
    } else {
        // Touching only walls or ceilings is told apart from touching nothing, though neither
        // supports the character.
        ground_state_ = any_touching ? GroundState::not_supported : GroundState::in_air;
        ground_velocity_ = btVector3(0, 0, 0);
        ground_normal_ = btVector3(0, 0, 0);
    }
}

btVector3 VirtualCharacter::surface_normal(btCollisionWorld& world, const Contact& contact) const {
    // A contact that can already be walked on needs no second look, which saves the ray.
    if (!is_slope_too_steep(contact.normal)) return contact.normal;
    // The contact normal at an edge points from the edge to the capsule, but
    // what the character stands on is the face under the edge: look straight
    // down just past the contact point, away from the capsule.
    btVector3 away = -horizontal(contact.normal);
    // A contact straight above has no horizontal part. Its near-zero vector is left as it is,
    // since normalising it would divide by almost nothing.
    if (away.length2() > 1e-12f) away.normalize();
    // The ray starts 0.01 inward and 0.05 above the contact point and ends 0.05 below it, so it
    // finds only a face right at the edge.
    const btVector3 from = contact.point + away * 0.01f + kUp * 0.05f;
    const btVector3 to = from - kUp * 0.1f;
    btCollisionWorld::ClosestRayResultCallback ray(from, to);
    ray.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    ray.m_collisionFilterGroup = settings_.collision_group;
    ray.m_collisionFilterMask = settings_.collision_mask;
    world.rayTest(from, to, ray);
    // The face must belong to the object that was touched and look upward. Otherwise a
    // neighbouring surface could make a steep contact pass for walkable.
    if (ray.hasHit() && ray.m_collisionObject == contact.object && ray.m_hitNormalWorld.dot(kUp) > 0) {
        return ray.m_hitNormalWorld.normalized();
    }
    return contact.normal;
}

// Fills just the three fields that surface_normal reads; the rest of the contact plays no part
// here.
bool VirtualCharacter::walkable(btCollisionWorld& world, const SweepHit& hit) const {
    Contact contact;
    contact.point = hit.point;
    contact.normal = hit.normal;
    contact.object = hit.object;
    return !is_slope_too_steep(surface_normal(world, contact));
}

// Brings the ground state up to date without moving the character. The contacts hold plain
// pointers to collision objects, so they are not kept for a later call.
void VirtualCharacter::refresh_contacts(btCollisionWorld& world, float kinematic_lead) {
    collect_contacts(world, position_, contacts_, kinematic_lead);
    update_ground(contacts_, world);
    contacts_.clear();
}

// Finds a velocity close to the wished one that respects all nearby contacts. Each contact sets a
// lowest allowed speed along its normal, and a velocity below that is raised just enough. Motion
// along the surface is left alone, which is what makes the character slide.
btVector3 VirtualCharacter::solve_velocity(const btVector3& desired, float dt) {
    struct Plane {
        btVector3 normal;
        float min_speed;  // the velocity along `normal` may not be lower
        Contact* contact;
    };
    std::vector<Plane> planes;
    for (Contact& c : contacts_) {
        if (c.distance >= settings_.predictive_contact_distance) continue;
        const float gap = c.distance - settings_.character_padding;
        // With a gap left, the character may approach just fast enough to use it up: 0.1 at a dt
        // of 0.1 allows a speed of 1 towards the surface. Once inside the padding the sign turns
        // and it must move away: 0.01 too deep, with a recovery factor of 0.5 and the same dt,
        // asks for 0.05 outward.
        const float recover = gap >= 0 ? -gap / dt : -gap * settings_.penetration_recovery_speed / dt;
        // Too steep to walk up: it also stands in the way like a wall, so
        // walking into it does not climb it, while gravity still slides the
        // character down along it. The wall goes first: resolved against the
        // slope itself, a horizontal push would turn into a climb.
        if (c.normal.dot(kUp) > 0 && is_slope_too_steep(c.normal)) {
            btVector3 wall = horizontal(c.normal);
            if (wall.length2() > 1e-12f) {
                wall.normalize();
                // The minimum with zero lets the wall stop an approach but never demand a sideways
                // push. Recovery from overlap is left to the slope's own plane.
                planes.push_back({wall, c.solve_velocity.dot(wall) + std::min(0.0f, recover), &c});
            }
        }
        planes.push_back({c.normal, c.solve_velocity.dot(c.normal) + recover, &c});
    }
    btVector3 v = desired;
    // Marked from the wished velocity, before solving. The solved one no longer runs into these
    // planes, so it could not show what the character tried to walk into.
    for (Plane& p : planes) {
        if (desired.dot(p.normal) < p.min_speed - 1e-6f) p.contact->had_collision = true;
    }
    // Correcting for one plane can break another, so the passes repeat until one changes nothing
    // or the limit is reached.
    for (int iteration = 0; iteration < settings_.max_constraint_iterations; ++iteration) {
        bool changed = false;
        for (const Plane& p : planes) {
            const float along = v.dot(p.normal);
            if (along < p.min_speed - 1e-6f) {
                v += p.normal * (p.min_speed - along);
                changed = true;
            }
        }
        if (!changed) break;
    }
    return v;
}

// Hands the character's push on to the dynamic bodies it tried to walk into. It takes the wished
// velocity, because the solved one has already lost the part that presses against them.
void VirtualCharacter::push_bodies(const btVector3& desired, float dt, const btVector3& gravity) {
    const float max_impulse = settings_.max_strength * dt;
    for (const Contact& c : contacts_) {
        if (!c.dynamic || !c.had_collision) continue;
        btRigidBody* body = const_cast<btRigidBody*>(btRigidBody::upcast(c.object));
        if (!body || body->getInvMass() <= 0) continue;
        const float gap = std::max(0.0f, c.distance - settings_.character_padding);
        // The normal points at the character, so approach is negative along it and the sign is
        // flipped. Walking at 2 towards a resting body with a gap of 0.01 and a dt of 0.1 gives 2
        // - 0.1 = 1.9, as closing the gap uses up some speed. A mass of 70 would then give an
        // impulse of 133, cut to what max_strength allows in one step.
        const float closing = -(desired - c.body_velocity).dot(c.normal) - gap / dt;
        if (closing <= 0) continue;
        const float impulse = std::min(settings_.mass * closing, max_impulse);
        // A sleeping body would take the impulse but not move, so it is woken first.
        body->activate(true);
        body->applyImpulse(-c.normal * impulse, c.point - body->getCenterOfMassPosition());
    }
    // The character's weight rests on a dynamic body under it.
    if (ground_state_ == GroundState::on_ground || ground_state_ == GroundState::on_steep_ground) {
        // The ground state is still the one from before this move, since update_ground runs later.
        // The full weight goes to the first suitable body only, so standing on several does not
        // multiply it.
        for (const Contact& c : contacts_) {
            if (!c.dynamic || !touching(c) || c.normal.dot(kUp) <= 0) continue;
            btRigidBody* body = const_cast<btRigidBody*>(btRigidBody::upcast(c.object));
            if (!body || body->getInvMass() <= 0) continue;
            body->activate(true);
            body->applyImpulse(gravity * settings_.mass * dt, c.point - body->getCenterOfMassPosition());
            break;
        }
    }
}

VirtualCharacter::SweepHit VirtualCharacter::sweep(btCollisionWorld& world, const btVector3& from,
                                                   const btVector3& displacement) {
    SweepHit hit;
    // This compares a squared length, so motions shorter than about 1e-7 are treated as free of
    // hits without asking the world.
    if (displacement.length2() < 1e-14f) return hit;
    SweepCollector collector;
    collector.displacement = displacement;
    collector.m_collisionFilterGroup = settings_.collision_group;
    collector.m_collisionFilterMask = settings_.collision_mask;
    const btTransform start = shape_transform(from);
    const btTransform end = shape_transform(from + displacement);
    world.convexSweepTest(&shape_, start, end, collector, 0);
    if (collector.object) {
        hit.fraction = collector.fraction;
        hit.normal = collector.normal;
        hit.point = collector.point;
        hit.object = collector.object;
    }
    return hit;
}

// Advances `io_position` as far as the sweep allows and tells whether something stopped it. On a
// hit the capsule halts early, so that the padding stays free for the next query.
bool VirtualCharacter::move_until_hit(btCollisionWorld& world, btVector3& io_position,
                                      const btVector3& displacement, SweepHit* out_hit) {
    const SweepHit hit = sweep(world, io_position, displacement);
    if (out_hit) *out_hit = hit;
    if (!hit.object) {
        io_position += displacement;
        return false;
    }
    const float length = displacement.length();
    const btVector3 direction = displacement / length;
    // Stop one padding short of the surface, measured along its normal.
    const float approach = std::max(0.1f, -direction.dot(hit.normal));
    // A slanted approach must stop earlier to keep the same gap. For a motion of length 1 that
    // hits at 0.5 with a padding of 0.02, head on gives 0.48, and an approach of 0.5 gives 0.46.
    // The lower bound of 0.1 limits the setback to ten paddings, and the maximum with zero
    // prevents a step backwards.
    const float travel = std::max(0.0f, hit.fraction * length - settings_.character_padding / approach);
    io_position += direction * travel;
    return true;
}

// Carries out a displacement as a series of sweeps, turning what is left along each surface hit.
// The planes are kept for the whole call, so sliding off one surface cannot lead back into an
// earlier one.
void VirtualCharacter::move(btCollisionWorld& world, btVector3& io_position, btVector3 displacement,
                            std::vector<btVector3>* out_hit_normals) {
    std::vector<btVector3> planes;
    // A remainder worth less than this share of time at the current speed is dropped, which ends
    // the small corrections in tight spots.
    const float min_length =
        std::max(1e-6f, velocity_.length() * settings_.min_time_remaining);
    for (int iteration = 0; iteration < settings_.max_collision_iterations; ++iteration) {
        if (displacement.length() <= min_length) break;
        const btVector3 before = io_position;
        SweepHit hit;
        if (!move_until_hit(world, io_position, displacement, &hit)) break;
        if (out_hit_normals) out_hit_normals->push_back(hit.normal);
        btVector3 remaining = displacement - (io_position - before);
        // As in the velocity solve: the wall of a steep slope before the slope.
        if (hit.normal.dot(kUp) > 0 && is_slope_too_steep(hit.normal)) {
            btVector3 wall = horizontal(hit.normal);
            if (wall.length2() > 1e-12f) planes.push_back(wall.normalized());
        }
        planes.push_back(hit.normal);
        // Slide along everything hit during this move; in a crease, along
        // the crease; in a corner, stop.
        bool blocked = false;
        // A third pass that still has to correct something means the planes work against each
        // other, and plain sliding will not settle.
        for (int pass = 0; pass < 3; ++pass) {
            bool changed = false;
            for (const btVector3& n : planes) {
                const float into = remaining.dot(n);
                if (into < -1e-7f) {
                    remaining -= n * into;
                    changed = true;
                }
            }
            if (!changed) break;
            if (pass == 2) blocked = true;
        }
        if (blocked && planes.size() >= 2) {
            // The two newest planes meet in a line, and only motion along it is kept. Two upright
            // walls leave just up and down. If that line leads into another plane, or the planes
            // are parallel, nothing remains.
            btVector3 crease = planes[planes.size() - 2].cross(planes.back());
            if (crease.length2() > 1e-12f) {
                crease.normalize();
                remaining = crease * remaining.dot(crease);
                for (const btVector3& n : planes) {
                    if (remaining.dot(n) < -1e-7f) remaining.setZero();
                }
            } else {
                remaining.setZero();
            }
        }
        displacement = remaining;
    }
}

// Tries to climb a step by going up, ahead and down on a copy of the position. position_ is
// written only when all of it worked, so each early return leaves the character where it was.
bool VirtualCharacter::walk_stairs(btCollisionWorld& world, float dt, const CharacterUpdateSettings& settings,
                                   const btVector3& horizontal_velocity) {
    const btVector3 start = position_;
    btVector3 p = start;
    move_until_hit(world, p, settings.walk_stairs_step_up);
    const float raised = (p - start).dot(kUp);
    // No headroom, so no step can be climbed.
    if (raised < 1e-3f) return false;

    btVector3 forward = horizontal_velocity * dt;
    const float forward_length = forward.length();
    if (forward_length < 1e-6f) return false;
    const btVector3 forward_direction = forward / forward_length;
    // At walking speed one update covers very little: 1 unit per second at 1/60 s is about 0.017.
    // Lengthening it gets the capsule far enough onto the step to land there.
    if (forward_length < settings.walk_stairs_min_step_forward) {
        forward = forward_direction * settings.walk_stairs_min_step_forward;
    }
    const btVector3 raised_position = p;
    move(world, p, forward, nullptr);
    // Still blocked at the raised height, so the obstacle is taller than a step.
    if ((p - raised_position).dot(forward_direction) < 1e-4f) return false;

    // Goes back down by the height really gained, which a low ceiling may have cut short, plus the
    // extra reach.
    const btVector3 down = -kUp * raised + settings.walk_stairs_step_down_extra;
    SweepHit landing;
    if (!move_until_hit(world, p, down, &landing)) return false;  // nothing to stand on up there

    if (!walkable(world, landing)) {
        // Perhaps only the step's edge was hit: look a little farther ahead
        // for ground to walk on.
        btVector3 test = raised_position + forward_direction * settings.walk_stairs_step_forward_test;
        SweepHit ahead;
        if (!move_until_hit(world, test, down, &ahead) || !walkable(world, ahead)) return false;
    }
    // The farther test only answers whether the step can be walked on; the character lands at the
    // nearer point.
    position_ = p;
    return true;
}

// Lowers the character onto ground within reach of step_down. With nothing there, or only ground
// too steep to walk on, the position stays unchanged.
bool VirtualCharacter::stick_to_floor(btCollisionWorld& world, const btVector3& step_down) {
    btVector3 p = position_;
    SweepHit hit;
    if (!move_until_hit(world, p, step_down, &hit) || !walkable(world, hit)) return false;
    position_ = p;
    return true;
}

void VirtualCharacter::extended_update(btCollisionWorld& world, float dt, const btVector3& gravity,
                                       const CharacterUpdateSettings& settings) {
    // Written this way round so that a NaN is refused along with zero and negative times; dt is
    // divided by further on.
    if (!(dt > 0)) return;
    // Saved now because update_ground overwrites the state, and floor sticking needs to know how
    // the step began.
    const bool was_on_ground = ground_state_ == GroundState::on_ground;
    const btVector3 desired = velocity_;

    collect_contacts(world, position_, contacts_);
    const btVector3 solved = solve_velocity(desired, dt);
    push_bodies(desired, dt, gravity);

    std::vector<btVector3> hit_normals;
    // The solved velocity may already run along a wall, so the sweeps would never hit it. Adding
    // these normals lets the stair check still see what blocks the way.
    for (const Contact& c : contacts_) {
        if (c.had_collision) hit_normals.push_back(c.normal);
    }
    btVector3 p = position_;
    move(world, p, solved * dt, &hit_normals);
    // The velocity stays what the caller set: it is a wish, and contacts
    // only shape the motion it makes in this update.
    position_ = p;

    // The old contacts belong to the position before the move, so they are gathered anew before
    // the ground is judged.
    collect_contacts(world, position_, contacts_);
    update_ground(contacts_, world);

    if (!settings.walk_stairs_step_up.fuzzyZero() && ground_state_ == GroundState::on_ground) {
        const btVector3 horizontal_velocity = horizontal(desired);
        bool blocked_ahead = false;
        if (horizontal_velocity.length2() > 1e-12f) {
            const btVector3 direction = horizontal_velocity.normalized();
            for (const btVector3& n : hit_normals) {
                btVector3 n_h = horizontal(n);
                // Only steep surfaces can be the front of a step; the floor underfoot is among the
                // normals too and must not count.
                if (n_h.length2() < 1e-12f || !is_slope_too_steep(n)) continue;
                // The cosine is 1 when walking straight at the surface and 0 when walking along
                // it, so a larger setting demands a more direct approach.
                if (-n_h.normalized().dot(direction) > settings.walk_stairs_cos_angle_forward_contact) {
                    blocked_ahead = true;
                    break;
                }
            }
        }
        if (blocked_ahead && walk_stairs(world, dt, settings, horizontal_velocity)) {
            collect_contacts(world, position_, contacts_);
            update_ground(contacts_, world);
        }
    }

    // Meant for walking off a small drop or over a crest: the character stood on ground before and
    // has no support now. A rising velocity rules it out, or a jump would be pulled back down at
    // once.
    if (!settings.stick_to_floor_step_down.fuzzyZero() && was_on_ground && !is_supported() &&
        velocity_.dot(kUp) <= 1e-4f) {
        if (stick_to_floor(world, settings.stick_to_floor_step_down)) {
            collect_contacts(world, position_, contacts_);
            update_ground(contacts_, world);
        }
    }
    contacts_.clear();
}

}  // namespace tovel::physics
