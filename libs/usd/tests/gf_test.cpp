#include <gtest/gtest.h>

#include "libs/usd/gf/transform_math.hpp"
#include "libs/usd/sdf/types.hpp"

namespace tovel::usd {
namespace {

void expect_near(const GfVec3d& a, const GfVec3d& b, double tolerance = 1e-9) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << i;
}

TEST(Gf, RotationsTurnRightHandedInRowVectorForm) {
    struct Case {
        GfVec3d axis;
        double degrees;
        GfVec3d in, out;
    };
    const Case cases[] = {
        {{0, 0, 1}, 90, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, 90, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, 180, {1, 2, 3}, {-1, -2, 3}},
        {{1, 1, 1}, 120, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 1}, 0, {4, 5, 6}, {4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        GfRotation rotation(c.axis, c.degrees);
        expect_near(rotation.TransformDir(c.in), c.out);
        // Through the quaternion and back.
        GfRotation again(rotation.GetQuat());
        expect_near(again.TransformDir(c.in), c.out);
    }
}

TEST(Gf, QuaternionProductsMatchMatrixProducts) {
    // Row vectors: Ma * Mb applies a first; as quaternions that is qb * qa.
    GfRotation a(GfVec3d(1, 0, 0), 30), b(GfVec3d(0, 1, 1), -70);
    GfMatrix4d product = a.GetMatrix() * b.GetMatrix();
    GfMatrix4d from_quat = GfMatrix4dFromRotation(b.GetQuat() * a.GetQuat());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(product[r][c], from_quat[r][c], 1e-12);
    GfQuatd q = a.GetQuat();
    GfQuatd identity = q * GfConjugate(q);
    EXPECT_NEAR(identity.GetReal(), 1.0, 1e-12);
    EXPECT_NEAR(identity.GetImaginary().GetLength(), 0.0, 1e-12);
}

TEST(Gf, DecomposeRecoversAnglesForEveryAxisOrder) {
    const GfVec3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const GfVec3d orders[6][3] = {{x, y, z}, {x, z, y}, {y, x, z}, {y, z, x}, {z, x, y}, {z, y, x}};
    for (const GfVec3d& angles : {GfVec3d(30, -45, 60), GfVec3d(-170, 10, 95), GfVec3d(0, 0, 0)}) {
        for (const auto& order : orders) {
            // axis0 applies first, so its quaternion is rightmost.
            GfRotation rotation(GfRotation(order[2], angles[2]).GetQuat() * GfRotation(order[1], angles[1]).GetQuat() *
                                GfRotation(order[0], angles[0]).GetQuat());
            expect_near(rotation.Decompose(order[0], order[1], order[2]), angles, 1e-7);
        }
    }
}

TEST(Gf, MatricesComposeTranslateScaleAndInvert) {
    GfMatrix4d m = GfMatrix4dFromScale(GfVec3d(2, 2, 2)) * GfRotation(GfVec3d(0, 0, 1), 90).GetMatrix() *
                   GfMatrix4dFromTranslate(GfVec3d(10, 0, 0));
    expect_near(GfTransformPoint(m, GfVec3d(1, 0, 0)), GfVec3d(10, 2, 0));
    expect_near(GfExtractTranslation(m), GfVec3d(10, 0, 0));
    EXPECT_NEAR(GfDeterminant(m), 8.0, 1e-12);
    auto inverse = GfInverse(m);
    ASSERT_TRUE(inverse);
    expect_near(GfTransformPoint(*inverse, GfVec3d(10, 2, 0)), GfVec3d(1, 0, 0));
    EXPECT_FALSE(GfInverse(GfMatrix4dFromScale(GfVec3d(1, 0, 1))));
}

TEST(Gf, LayerOffsetsComposeAndInvert) {
    SdfLayerOffset inner{10, 2}, outer{-5, 0.5};
    for (double t : {0.0, 1.0, 24.0}) {
        EXPECT_DOUBLE_EQ((outer * inner) * t, outer * (inner * t));
        EXPECT_DOUBLE_EQ(inner.GetInverse() * (inner * t), t);
    }
    EXPECT_TRUE((inner * inner.GetInverse()).IsIdentity());
    EXPECT_TRUE((SdfLayerOffset{3, 0}.GetInverse()).IsIdentity());
}

}  // namespace
}  // namespace tovel::usd
