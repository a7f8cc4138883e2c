#include "volume/camera3d.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

void expectPoint(const std::array<float, 4>& p, float x, float y, float z, float w, float tol = 1e-5f)
{
    EXPECT_NEAR(p[0], x, tol);
    EXPECT_NEAR(p[1], y, tol);
    EXPECT_NEAR(p[2], z, tol);
    EXPECT_NEAR(p[3], w, tol);
}

TEST(Matrices, RowVectorConventionAgainstHandValues)
{
    // Translation sits in the last row; a product applies its left factor first.
    expectPoint(TransformPoint({1, 2, 3}, MatrixTranslation(-0.5f, -0.5f, -0.5f)), 0.5f, 1.5f, 2.5f, 1);
    const MCMatrix4 ts = MatrixMultiply(MatrixTranslation(1, 0, 0), MatrixScaling(2, 3, 4));
    expectPoint(TransformPoint({1, 1, 1}, ts), 4, 3, 4, 1);
    // Left-handed rotations by a quarter turn: y to z about x, z to x about y, x to y about z.
    const float q = MCCamera3D::kPi / 2;
    expectPoint(TransformPoint({0, 1, 0}, MatrixRotationX(q)), 0, 0, 1, 1);
    expectPoint(TransformPoint({0, 0, 1}, MatrixRotationY(q)), 1, 0, 0, 1);
    expectPoint(TransformPoint({1, 0, 0}, MatrixRotationZ(q)), 0, 1, 0, 1);
}

TEST(Matrices, LookAtAndPerspectiveLeftHanded)
{
    const MCMatrix4 view = MatrixLookAtLH({0, 0, -1.5f}, {0, 0, 0}, {0, 1, 0});
    expectPoint(TransformPoint({0, 0, 0}, view), 0, 0, 1.5f, 1);
    expectPoint(TransformPoint({1, 2, 0}, view), 1, 2, 1.5f, 1);

    const MCMatrix4 p = MatrixPerspectiveFovLH(MCCamera3D::kPi / 4, 2.0f, 0.1f, 100.0f);
    const float ys = 1.0f / std::tan(MCCamera3D::kPi / 8);  // 2.4142135
    EXPECT_NEAR(p.m[1][1], 2.4142135f, 1e-5f);
    EXPECT_NEAR(p.m[0][0], ys / 2, 1e-6f);
    EXPECT_FLOAT_EQ(p.m[2][2], 100.0f / 99.9f);
    EXPECT_FLOAT_EQ(p.m[3][2], -0.1f * 100.0f / 99.9f);
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    // Direct3D depth: near plane 0, far plane 1.
    auto nearD3D = TransformPoint({0, 0, 0.1f}, p), farD3D = TransformPoint({0, 0, 100}, p);
    EXPECT_NEAR(nearD3D[2] / nearD3D[3], 0.0f, 1e-6f);
    EXPECT_NEAR(farD3D[2] / farD3D[3], 1.0f, 1e-6f);
    // After z' = 2z - w the same planes land on OpenGL's -1 and 1, x, y and w unchanged.
    const MCMatrix4 g = ClipDepthMinusOneToOne(p);
    auto nearGL = TransformPoint({0.3f, 0.2f, 0.1f}, g), farGL = TransformPoint({0, 0, 100}, g);
    EXPECT_NEAR(nearGL[2] / nearGL[3], -1.0f, 1e-5f);
    EXPECT_NEAR(farGL[2] / farGL[3], 1.0f, 1e-5f);
    auto mid = TransformPoint({0.3f, 0.2f, 5}, p), midGL = TransformPoint({0.3f, 0.2f, 5}, g);
    EXPECT_EQ(mid[0], midGL[0]);
    EXPECT_EQ(mid[1], midGL[1]);
    EXPECT_EQ(mid[3], midGL[3]);
    EXPECT_FLOAT_EQ(midGL[2], 2 * mid[2] - mid[3]);
}

TEST(RayMarch, StepAndIterationsFromTheLargestAxis)
{
    struct Case {
        uint32_t w, h, d;
        float step;
        int iterations;
    };
    for (const Case& c : {Case{512, 512, 300, 1.0f / 512, 768}, Case{256, 200, 400, 1.0f / 400, 600},
                          Case{3, 1, 1, 1.0f / 3, 5}}) {
        const MCRayMarch r = ComputeRayMarch(c.w, c.h, c.d);
        EXPECT_FLOAT_EQ(r.stepSize.x, c.step);
        EXPECT_FLOAT_EQ(r.stepSize.y, c.step);
        EXPECT_FLOAT_EQ(r.stepSize.z, c.step);
        EXPECT_EQ(r.iterations, c.iterations);
    }
    EXPECT_EQ(ComputeRayMarch(0, 0, 0).iterations, 0);
}

TEST(Camera, WorldCentresTheScaledCubeAndStandsItUp)
{
    MCCamera3D cam;
    cam.SetScale(1.0f, 0.5f, 0.8f);
    cam.InitMatrices(400, 300);
    EXPECT_FLOAT_EQ(cam.rotX(), MCCamera3D::kPi / 2);
    EXPECT_EQ(cam.eyeDistance(), -1.5f);
    expectPoint(TransformPoint({0.5f, 0.5f, 0.5f}, cam.World()), 0, 0, 0, 1);
    expectPoint(TransformPoint({1, 0.5f, 0.5f}, cam.World()), 0.5f, 0, 0, 1);
    // Rows (y) turn into depth, frames (z) into -y.
    expectPoint(TransformPoint({0.5f, 1, 0.5f}, cam.World()), 0, 0, 0.25f, 1);
    expectPoint(TransformPoint({0.5f, 0.5f, 1}, cam.World()), 0, -0.4f, 0, 1);
    // The centre lies 1.5 in front of the eye.
    expectPoint(TransformPoint({0, 0, 0}, cam.View()), 0, 0, 1.5f, 1);
    EXPECT_NEAR(cam.Projection().m[0][0], cam.Projection().m[1][1] * 300 / 400, 1e-6f);
}

TEST(Camera, DragsOfTheMouse)
{
    MCCamera3D cam;
    cam.InitMatrices(100, 100);
    // Without a button held a move changes nothing.
    EXPECT_FALSE(cam.OnMouseMove(50, 50));
    EXPECT_EQ(cam.rotY(), 0.0f);

    cam.OnLButtonDown(10, 10);
    EXPECT_TRUE(cam.leftDrag());
    EXPECT_TRUE(cam.OnMouseMove(110, 10));  // 100 pixels right
    EXPECT_FLOAT_EQ(cam.rotY(), -1.0f);
    EXPECT_FLOAT_EQ(cam.rotX(), MCCamera3D::kPi / 2);
    EXPECT_TRUE(cam.OnMouseMove(110, 30));  // 20 down from the last point
    EXPECT_FLOAT_EQ(cam.rotX(), MCCamera3D::kPi / 2 - 0.2f);
    cam.OnLButtonUp();
    EXPECT_FALSE(cam.leftDrag());

    const MCMatrix4 viewBefore = cam.View();
    cam.OnRButtonDown(0, 0);
    EXPECT_TRUE(cam.rightDrag());
    EXPECT_FALSE(cam.leftDrag());
    EXPECT_TRUE(cam.OnMouseMove(0, 50));  // 50 down: the eye moves back
    EXPECT_FLOAT_EQ(cam.eyeDistance(), -2.0f);
    EXPECT_FALSE(cam.View() == viewBefore);
    EXPECT_TRUE(cam.OnMouseMove(-30, 50));
    EXPECT_FLOAT_EQ(cam.rotZ(), 0.3f);
    // World = T x S x Rx x Ry x Rz with the present angles.
    MCMatrix4 w =
        MatrixMultiply(MatrixMultiply(MatrixTranslation(-0.5f, -0.5f, -0.5f), MatrixScaling(1, 1, 1)),
                       MatrixRotationX(cam.rotX()));
    w = MatrixMultiply(MatrixMultiply(w, MatrixRotationY(cam.rotY())), MatrixRotationZ(cam.rotZ()));
    EXPECT_TRUE(cam.World() == w);
    // A left press ends the right drag.
    cam.OnLButtonDown(0, 0);
    EXPECT_FALSE(cam.rightDrag());
}

TEST(Camera, EyeNeverReachesTheCentre)
{
    MCCamera3D cam;
    cam.InitMatrices(100, 100);
    cam.OnRButtonDown(0, 150);
    cam.OnMouseMove(0, 0);  // 150 up: -1.5 + 1.5 would put the eye on the centre
    EXPECT_NE(cam.eyeDistance(), 0.0f);
    EXPECT_GT(cam.eyeDistance(), 0.0f);  // it steps over in the direction of the drag
    for (float v : {cam.View().m[0][0], cam.View().m[3][2], cam.View().m[2][2]})
        EXPECT_TRUE(std::isfinite(v));
    cam.OnMouseMove(0, 1);
    EXPECT_LT(cam.eyeDistance(), 0.0f);
    for (const auto& row : cam.View().m)
        for (float v : row)
            EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
