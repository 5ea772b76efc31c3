#pragma once

// A kinematic virtual character: a capsule standing on its position that
// moves by sweeping through the world instead of being simulated. It is not a
// collision object itself, so bodies, rays and other characters never touch
// it; it pushes dynamic bodies it walks into (up to a maximum strength) and
// presses on the dynamic body it stands on.
//
// Each update gathers the contacts around the capsule, limits the velocity so
// that the capsule never moves into them (steep slopes also act as walls, so
// the character slides down them instead of walking up), moves with sweeps
// that slide along what they hit, and then decides what the character stands
// on. Optional steps after the move walk up stairs and keep the character on
// the floor when it walks down a slope.

#include <btBulletCollisionCommon.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cstdint>
#include <vector>

namespace tovel::physics {

enum class GroundState { on_ground, on_steep_ground, not_supported, in_air };

struct CharacterSettings {
    float radius = 0.3f;
    float cylinder_half_height = 0.6f;
    float max_slope_radians = 0.872664626f;  // 50 degrees
    float mass = 70.0f;
    float max_strength = 1400.0f;
    float predictive_contact_distance = 0.1f;
    float character_padding = 0.02f;
    float collision_tolerance = 1e-3f;
    int max_collision_iterations = 5;
    int max_constraint_iterations = 15;
    float min_time_remaining = 1e-4f;
    float penetration_recovery_speed = 1.0f;
    int max_hits = 256;
    float hit_reduction_cos = 0.999f;
    int collision_group = 0;
    int collision_mask = 0;
};

struct CharacterUpdateSettings {
    btVector3 stick_to_floor_step_down{0, 0, 0};
    btVector3 walk_stairs_step_up{0, 0, 0};
    float walk_stairs_min_step_forward = 0.02f;
    float walk_stairs_step_forward_test = 0.15f;
    float walk_stairs_cos_angle_forward_contact = 0.258819045f;  // cos 75 degrees
    btVector3 walk_stairs_step_down_extra{0, 0, 0};
};

class VirtualCharacter {
public:
    VirtualCharacter(const CharacterSettings& settings, const btVector3& position, const btQuaternion& rotation);
    VirtualCharacter(const VirtualCharacter&) = delete;
    VirtualCharacter& operator=(const VirtualCharacter&) = delete;

    [[nodiscard]] const btVector3& position() const { return position_; }
    void set_position(const btVector3& position) { position_ = position; }
    [[nodiscard]] const btQuaternion& rotation() const { return rotation_; }
    void set_rotation(const btQuaternion& rotation) { rotation_ = rotation; }
    [[nodiscard]] const btVector3& linear_velocity() const { return velocity_; }
    void set_linear_velocity(const btVector3& velocity) { velocity_ = velocity; }
    void set_max_slope(float radians);
    [[nodiscard]] float mass() const { return settings_.mass; }
    [[nodiscard]] float total_height() const { return 2 * (settings_.radius + settings_.cylinder_half_height); }

    [[nodiscard]] GroundState ground_state() const { return ground_state_; }
    [[nodiscard]] bool is_supported() const {
        return ground_state_ == GroundState::on_ground || ground_state_ == GroundState::on_steep_ground;
    }
    // Velocity of what the character stands on, at the contact point.
    [[nodiscard]] const btVector3& ground_velocity() const { return ground_velocity_; }
    [[nodiscard]] const btVector3& ground_normal() const { return ground_normal_; }

    // Looks at the world around the character where it stands now and
    // updates the ground state and velocity. Bodies may have moved or been
    // destroyed since the last update: nothing of them is kept between calls.
    // `kinematic_lead` is how far ahead in time kinematic bodies already are
    // (they are placed at their end-of-step pose before characters move), so
    // a platform that has just dropped away still counts as touched.
    void refresh_contacts(btCollisionWorld& world, float kinematic_lead = 0.0f);
    // Moves the character by its velocity over `dt`. `gravity` is only used
    // to press on a dynamic body under the character.
    void extended_update(btCollisionWorld& world, float dt, const btVector3& gravity,
                         const CharacterUpdateSettings& settings);

private:
    struct Contact {
        btVector3 point;
        btVector3 normal;         // from the other object towards the character
        btVector3 body_velocity;  // of the other object at the point
        btVector3 solve_velocity;  // of its geometry during the step (zero for kinematic bodies, which already moved)
        float distance = 0.0f;    // between the surfaces; negative when they overlap
        const btCollisionObject* object = nullptr;
        bool dynamic = false;
        bool had_collision = false;
    };
    struct SweepHit {
        float fraction = 1.0f;
        btVector3 normal{0, 1, 0};
        btVector3 point{0, 0, 0};
        const btCollisionObject* object = nullptr;
    };

    [[nodiscard]] btTransform shape_transform(const btVector3& position) const;
    void collect_contacts(btCollisionWorld& world, const btVector3& position, std::vector<Contact>& out,
                          float kinematic_lead = 0.0f);
    void update_ground(const std::vector<Contact>& contacts, btCollisionWorld& world);
    // The normal of the face the character stands on at a contact (at an
    // edge this is the face's, not the contact's).
    [[nodiscard]] btVector3 surface_normal(btCollisionWorld& world, const Contact& contact) const;
    [[nodiscard]] bool is_slope_too_steep(const btVector3& normal) const;
    // Whether the face a sweep landed on can be stood on.
    [[nodiscard]] bool walkable(btCollisionWorld& world, const SweepHit& hit) const;
    [[nodiscard]] bool touching(const Contact& contact) const;
    btVector3 solve_velocity(const btVector3& desired, float dt);
    void push_bodies(const btVector3& desired, float dt, const btVector3& gravity);
    [[nodiscard]] SweepHit sweep(btCollisionWorld& world, const btVector3& from, const btVector3& displacement);
    // Moves from `io_position` by `displacement`, sliding along hits.
    // Adds the normals of what it ran into.
    void move(btCollisionWorld& world, btVector3& io_position, btVector3 displacement,
              std::vector<btVector3>* out_hit_normals);
    // Moves by a sweep only as far as it is free; true when it hit something.
    bool move_until_hit(btCollisionWorld& world, btVector3& io_position, const btVector3& displacement,
                        SweepHit* out_hit = nullptr);
    bool walk_stairs(btCollisionWorld& world, float dt, const CharacterUpdateSettings& settings,
                     const btVector3& horizontal_velocity);
    bool stick_to_floor(btCollisionWorld& world, const btVector3& step_down);

    CharacterSettings settings_;
    float cos_max_slope_ = 0.0f;
    btVector3 position_;
    btQuaternion rotation_;
    btVector3 velocity_{0, 0, 0};
    GroundState ground_state_ = GroundState::in_air;
    btVector3 ground_velocity_{0, 0, 0};
    btVector3 ground_normal_{0, 0, 0};
    std::vector<Contact> contacts_;  // valid only during a call
    btCapsuleShape shape_;
    btCapsuleShape probe_shape_;  // grown by the predictive contact distance
    btCollisionObject probe_;
};

}  // namespace tovel::physics
