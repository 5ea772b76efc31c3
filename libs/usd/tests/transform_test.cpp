#include "libs/usd/gf/transform.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel::usd {
namespace {

GfMatrix4d rows(std::initializer_list<double> values) {
    GfMatrix4d m = GfMatrix4d::Identity();
    int i = 0;
    for (double v : values) m.data()[i++] = v;
    return m;
}

void expect_matrix_near(const GfMatrix4d& a, const GfMatrix4d& b, double tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.data()[i], b.data()[i], tolerance) << "element " << i;
}

bool all_finite(const GfTransform& xf) {
    const GfVec3d parts[] = {xf.GetScale(), xf.GetTranslation(), xf.GetPivotPosition(), xf.GetRotation().GetAxis(),
                             xf.GetPivotOrientation().GetAxis()};
    for (const auto& v : parts)
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(v[i])) return false;
    return std::isfinite(xf.GetRotation().GetAngle()) && std::isfinite(xf.GetPivotOrientation().GetAngle());
}

TEST(GfTransform, ComponentsApplyScaleThenRotationAboutThePivotThenTranslation) {
    struct Case {
        const char* name;
        GfTransform xf;
        GfVec3d in, out;
    };
    const Case cases[] = {
        {"identity", GfTransform(), {1, 2, 3}, {1, 2, 3}},
        {"trs", GfTransform(GfVec3d(1, 2, 3), GfRotation({0, 0, 1}, 90), GfVec3d(2, 3, 4), GfVec3d(), GfRotation()),
         {1, 0, 0}, {1, 4, 3}},
        {"scale about a pivot", GfTransform(GfVec3d(), GfRotation(), GfVec3d(2, 2, 2), GfVec3d(1, 0, 0), GfRotation()),
         {2, 0, 0}, {3, 0, 0}},
        {"rotation about a pivot",
         GfTransform(GfVec3d(), GfRotation({0, 0, 1}, 180), GfVec3d(1, 1, 1), GfVec3d(1, 0, 0), GfRotation()),
         {2, 0, 0}, {0, 0, 0}},
        {"scale along turned axes",
         GfTransform(GfVec3d(), GfRotation(), GfVec3d(2, 1, 1), GfVec3d(), GfRotation({0, 0, 1}, 90)),
         {0, 1, 0}, {0, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GfVec3d out = GfTransformPoint(c.xf.GetMatrix(), c.in);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-12);
    }
}

TEST(GfTransform, SetMatrixFactorsEveryMatrixBackIntoItselfWithoutNaN) {
    const GfMatrix4d trs =
        GfMatrix4dFromScale({2, 3, 4}) * GfRotation({1, 2, 3}, 37).GetMatrix() * GfMatrix4dFromTranslate({5, -6, 7});
    struct Case {
        const char* name;
        GfMatrix4d m;
        bool singular;
    };
    const Case cases[] = {
        {"identity", GfMatrix4d::Identity(), false},
        {"translate, rotate, scale", trs, false},
        {"shear", rows({1, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), false},
        {"shear and translation", rows({1, 0.3, 0, 0, 0.7, 1, 0.2, 0, 0, 0, 1, 0, 1, 2, 3, 1}), false},
        {"mirror on x", GfMatrix4dFromScale({-1, 1, 1}), false},
        {"mirror of a rotation", GfMatrix4dFromScale({1, -2, 1}) * GfRotation({0, 1, 0}, 30).GetMatrix(), false},
        {"turn by half", GfMatrix4dFromScale({-1, -1, 1}), false},
        {"flattened z", GfMatrix4dFromScale({1, 2, 0}) * GfMatrix4dFromTranslate({1, 1, 1}), true},
        {"flattened to a line", GfMatrix4dFromScale({0, 3, 0}) * GfRotation({1, 1, 0}, 45).GetMatrix(), true},
        {"all zero", rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6, 1}), true},
        {"rank two shear", rows({1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GfMatrix4d r, u;
        GfVec3d s, t;
        EXPECT_EQ(GfFactor(c.m, &r, &s, &u, &t, nullptr), !c.singular);
        GfTransform xf(c.m);
        EXPECT_TRUE(all_finite(xf));
        expect_matrix_near(xf.GetMatrix(), c.m, 1e-9);
        // The rotation parts are proper rotations: a mirror lives in the scale.
        EXPECT_NEAR(GfDeterminant(u), 1.0, 1e-9);
        EXPECT_NEAR(GfDeterminant(r), 1.0, 1e-9);
    }
    GfTransform mirrored(GfMatrix4dFromScale({-1, 1, 1}));
    EXPECT_LT(mirrored.GetScale()[0] * mirrored.GetScale()[1] * mirrored.GetScale()[2], 0.0);
}

TEST(GfTransform, SetMatrixKeepsThePivotAndComposes) {
    GfTransform xf;
    xf.SetPivotPosition({1, 2, 3});
    GfMatrix4d m = GfMatrix4dFromScale({2, 2, 2}) * GfRotation({0, 1, 0}, 90).GetMatrix() * GfMatrix4dFromTranslate({4, 0, 0});
    xf.SetMatrix(m);
    EXPECT_EQ(xf.GetPivotPosition(), GfVec3d(1, 2, 3));
    expect_matrix_near(xf.GetMatrix(), m, 1e-12);

    GfTransform a(GfVec3d(1, 0, 0), GfRotation(), GfVec3d(1, 1, 1), GfVec3d(), GfRotation());
    GfTransform b(GfVec3d(), GfRotation({0, 0, 1}, 90), GfVec3d(1, 1, 1), GfVec3d(), GfRotation());
    expect_matrix_near((a * b).GetMatrix(), a.GetMatrix() * b.GetMatrix(), 1e-12);
    EXPECT_EQ(GfTransform(), GfTransform().SetIdentity());
    EXPECT_NE(a, b);
}

TEST(GfTransform, NonFiniteInputGivesAFiniteTransform) {
    GfMatrix4d m = GfMatrix4d::Identity();
    m[0][0] = std::nan("");
    m[3][1] = INFINITY;
    GfTransform xf(m);
    EXPECT_TRUE(all_finite(xf));
}

// Entries near the ends of the double range are still a matrix to factor:
// their squares overflow, which must not turn into inf or NaN parts.
TEST(GfTransform, ExtremeFiniteMatricesFactorWithoutOverflow) {
    const GfMatrix4d turn = GfRotation({1, 2, 3}, 37).GetMatrix();
    struct Case {
        const char* name;
        GfMatrix4d m;
    };
    const Case cases[] = {
        {"huge scale", GfMatrix4dFromScale({1e200, 2e200, 3e200})},
        {"huge rotated scale with translation", GfMatrix4dFromScale({1e300, -1e300, 1e300}) * turn *
                                                     GfMatrix4dFromTranslate({1e300, 0, -1e300})},
        {"largest doubles", GfMatrix4dFromScale({1.7e308, 1.7e308, -1.7e308})},
        {"huge and tiny axes", GfMatrix4dFromScale({1e200, 1e-200, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GfTransform xf(c.m);
        ASSERT_TRUE(all_finite(xf));
        GfMatrix4d back = xf.GetMatrix();
        double largest = 0;
        for (int i = 0; i < 16; ++i) largest = std::max(largest, std::abs(c.m.data()[i]));
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(std::isfinite(back.data()[i])) << i;
            EXPECT_NEAR(back.data()[i], c.m.data()[i], largest * 1e-9) << i;
        }
    }
}

}  // namespace
}  // namespace tovel::usd
