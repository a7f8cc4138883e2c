/*
 * Builds 4x4 matrices in the row-vector convention and composes them into the camera's world, view
 * and projection. The world is a translation, then a scaling, then rotations about x, y and z, and
 * UpdateWorld rebuilds it whenever the mouse rules change an angle. The view puts the eye on the z
 * axis at m_fEyeDistance, looking at the origin. ComputeRayMarch gives the per-axis step and the
 * step count for ray marching the volume.
 */
#include "volume/camera3d.h"

#include <algorithm>
#include <cmath>

MCMatrix4 MatrixIdentity()
{
    MCMatrix4 r;
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0f;
    return r;
}

MCMatrix4 MatrixTranslation(float x, float y, float z)
{
    MCMatrix4 r = MatrixIdentity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

MCMatrix4 MatrixScaling(float x, float y, float z)
{
    // Starts from the zero matrix, so only the diagonal set here is non-zero.
    MCMatrix4 r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1.0f;
    return r;
}

MCMatrix4 MatrixRotationX(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    MCMatrix4 r = MatrixIdentity();
    // With row vectors this turns y toward z: y' = y cos a - z sin a, and z' = y sin a + z cos a.
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

MCMatrix4 MatrixRotationY(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    MCMatrix4 r = MatrixIdentity();
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

MCMatrix4 MatrixRotationZ(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    MCMatrix4 r = MatrixIdentity();
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

MCMatrix4 MatrixMultiply(const MCMatrix4& a, const MCMatrix4& b)
{
    MCMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

namespace {

MCVector3 sub(MCVector3 a, MCVector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(MCVector3 a, MCVector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
MCVector3 cross(MCVector3 a, MCVector3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
MCVector3 normalize(MCVector3 a)
{
    const float l = std::sqrt(dot(a, a));
    return l > 0 ? MCVector3{a.x / l, a.y / l, a.z / l} : a;
}

}  // namespace

MCMatrix4 MatrixLookAtLH(MCVector3 eye, MCVector3 at, MCVector3 up)
{
    // z points from the eye to the target, x = up x z and y = z x x; the three axes fill the first
    // three columns, and the last row moves the eye to the origin.
    const MCVector3 z = normalize(sub(at, eye));
    const MCVector3 x = normalize(cross(up, z));
    const MCVector3 y = cross(z, x);
    MCMatrix4 r;
    r.m[0] = {x.x, y.x, z.x, 0};
    r.m[1] = {x.y, y.y, z.y, 0};
    r.m[2] = {x.z, y.z, z.z, 0};
    r.m[3] = {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1};
    return r;
}

MCMatrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf)
{
    // The cotangent of half the field of view; for pi/4 and aspect 2 this gives yScale about 2.414
    // and xScale about 1.207.
    const float yScale = 1.0f / std::tan(fovY / 2);
    const float xScale = yScale / aspect;
    MCMatrix4 r;
    r.m[0][0] = xScale;
    r.m[1][1] = yScale;
    // z = zn maps to 0 and z = zf maps to zf, while m[2][3] copies z into w, so depth over w runs
    // 0..1.
    r.m[2][2] = zf / (zf - zn);
    r.m[2][3] = 1.0f;
    r.m[3][2] = -zn * zf / (zf - zn);
    return r;
}

MCMatrix4 ClipDepthMinusOneToOne(const MCMatrix4& p)
{
    MCMatrix4 r = p;
    for (int i = 0; i < 4; ++i)
        r.m[i][2] = 2.0f * p.m[i][2] - p.m[i][3];
    return r;
}

std::array<float, 4> TransformPoint(MCVector3 v, const MCMatrix4& m)
{
    const float in[4] = {v.x, v.y, v.z, 1.0f};
    std::array<float, 4> out{};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            out[j] += in[i] * m.m[i][j];
    return out;
}

MCRayMarch ComputeRayMarch(uint32_t width, uint32_t height, uint32_t depth)
{
    MCRayMarch r;
    const uint32_t m = std::max({width, height, depth});
    if (m == 0)
        return r;
    auto step = [m](uint32_t n) {
        if (n == 0)
            return 0.0f;
        const float fm = static_cast<float>(m), fn = static_cast<float>(n);
        // This is 1/m for any non-zero n, so every axis steps by the largest extent: 512 x 512 x
        // 100 gives about 1/512 on each axis and round(512 * 1.5) = 768 iterations.
        return 1.0f / ((fm / fn) * fn);
    };
    r.stepSize = {step(width), step(height), step(depth)};
    r.iterations = static_cast<int>(static_cast<float>(m) * 1.5f + 0.5f);
    return r;
}

MCCamera3D::MCCamera3D()
{
    // Moves the unit texture cube 0..1 so its centre sits at the origin before scaling and
    // rotating.
    m_T = MatrixTranslation(-0.5f, -0.5f, -0.5f);
    m_S = MatrixIdentity();
    m_World = m_View = m_Projection = MatrixIdentity();
}

void MCCamera3D::SetScale(float x, float y, float z)
{
    m_fScaleX = x;
    m_fScaleY = y;
    m_fScaleZ = z;
}

void MCCamera3D::InitMatrices(int w, int h)
{
    m_T = MatrixTranslation(-0.5f, -0.5f, -0.5f);
    m_S = MatrixScaling(m_fScaleX, m_fScaleY, m_fScaleZ);
    m_fRotX = kPi / 2;
    // Row vectors apply left to right: translate, then scale, then rotate about x.
    m_World = MatrixMultiply(MatrixMultiply(m_T, m_S), MatrixRotationX(m_fRotX));
    UpdateView();
    SetViewport(w, h);
}

void MCCamera3D::SetViewport(int w, int h)
{
    // A window not yet laid out has no height; the picture it would make is never shown.
    const float aspect = h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
    m_Projection = MatrixPerspectiveFovLH(kPi / 4, aspect > 0 ? aspect : 1.0f, 0.1f, 100.0f);
}

void MCCamera3D::UpdateView() { m_View = MatrixLookAtLH({0, 0, m_fEyeDistance}, {0, 0, 0}, {0, 1, 0}); }

void MCCamera3D::UpdateWorld()
{
    MCMatrix4 w = MatrixMultiply(MatrixMultiply(m_T, m_S), MatrixRotationX(m_fRotX));
    w = MatrixMultiply(MatrixMultiply(w, MatrixRotationY(m_fRotY)), MatrixRotationZ(m_fRotZ));
    m_World = w;
}

void MCCamera3D::OnLButtonDown(int x, int y)
{
    // The press point is the base of the first move's delta; starting one drag ends the other.
    m_nLastX = x;
    m_nLastY = y;
    m_bLeftDrag = true;
    m_bRightDrag = false;
}

void MCCamera3D::OnLButtonUp() { m_bLeftDrag = false; }

void MCCamera3D::OnRButtonDown(int x, int y)
{
    m_nLastX = x;
    m_nLastY = y;
    m_bRightDrag = true;
    m_bLeftDrag = false;
}

void MCCamera3D::OnRButtonUp() { m_bRightDrag = false; }

bool MCCamera3D::OnMouseMove(int x, int y)
{
    if (!m_bLeftDrag && !m_bRightDrag)
        return false;
    const float dx = static_cast<float>(x - m_nLastX), dy = static_cast<float>(y - m_nLastY);
    if (m_bLeftDrag) {
        // 0.01 radian per pixel: a 50-pixel drag to the right lowers the y rotation by 0.5.
        m_fRotX -= dy * 0.01f;
        m_fRotY -= dx * 0.01f;
    } else {
        const float before = m_fEyeDistance;
        float d = before - dy * 0.01f;
        // An eye at the centre has no direction to look in (the view would be NaN): it steps over
        // the centre in the direction it was moving.
        constexpr float kClosest = 1e-4f;
        if (std::fabs(d) < kClosest)
            d = d > before ? kClosest : -kClosest;
        m_fEyeDistance = d;
        m_fRotZ -= dx * 0.01f;
        UpdateView();
    }
    m_nLastX = x;
    m_nLastY = y;
    UpdateWorld();
    // The world is rebuilt on every drag move, but true comes back only when the pointer actually
    // moved.
    return dx != 0 || dy != 0;
}
