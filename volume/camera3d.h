#pragma once
// The 3D window's camera without any graphics library: matrices in the row-vector convention
// (a point is a row vector multiplied on the left, v' = v x M; translation in the last row), the
// world built from the volume's extents and three rotations, the view from the eye distance, the
// perspective projection, the ray-march step, and the mouse rules that turn drags into rotations and
// eye movement.

#include <array>
#include <cstdint>

struct MCMatrix4 {
    // m[row][col]
    std::array<std::array<float, 4>, 4> m{};
    bool operator==(const MCMatrix4&) const = default;
    const float* data() const { return &m[0][0]; }
};

struct MCVector3 {
    float x = 0, y = 0, z = 0;
};

MCMatrix4 MatrixIdentity();
MCMatrix4 MatrixTranslation(float x, float y, float z);
MCMatrix4 MatrixScaling(float x, float y, float z);
MCMatrix4 MatrixRotationX(float angle);
MCMatrix4 MatrixRotationY(float angle);
MCMatrix4 MatrixRotationZ(float angle);
// a x b: first a, then b.
MCMatrix4 MatrixMultiply(const MCMatrix4& a, const MCMatrix4& b);
MCMatrix4 MatrixLookAtLH(MCVector3 eye, MCVector3 at, MCVector3 up);
// Depth of the clip space ends 0 (near) .. w (far).
MCMatrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
// The same projection for a clip space whose depth runs -w .. w: z' = 2z - w.
MCMatrix4 ClipDepthMinusOneToOne(const MCMatrix4& projection);
// v x M with v = (x, y, z, 1).
std::array<float, 4> TransformPoint(MCVector3 v, const MCMatrix4& m);

// Ray-march constants of the MIP for a volume of W x H x D samples.
struct MCRayMarch {
    MCVector3 stepSize;  // in texture coordinates, per axis
    int iterations = 0;  // most steps a ray takes
};
MCRayMarch ComputeRayMarch(uint32_t width, uint32_t height, uint32_t depth);

class MCCamera3D {
public:
    static constexpr float kPi = 3.14159265358979323846f;
    MCCamera3D();

    // The volume's extents (scale x, y, z).
    void SetScale(float x, float y, float z);
    // World, view and projection for a client of w x h pixels; rotation about x starts at pi/2.
    void InitMatrices(int w, int h);
    // Projection alone (a resize keeps the camera).
    void SetViewport(int w, int h);
    void UpdateView();
    void UpdateWorld();

    // Mouse rules. Each returns whether the camera changed.
    void OnLButtonDown(int x, int y);
    void OnLButtonUp();
    void OnRButtonDown(int x, int y);
    void OnRButtonUp();
    bool OnMouseMove(int x, int y);

    float rotX() const { return m_fRotX; }
    float rotY() const { return m_fRotY; }
    float rotZ() const { return m_fRotZ; }
    float eyeDistance() const { return m_fEyeDistance; }
    bool leftDrag() const { return m_bLeftDrag; }
    bool rightDrag() const { return m_bRightDrag; }
    const MCMatrix4& World() const { return m_World; }
    const MCMatrix4& View() const { return m_View; }
    // Depth as Direct3D keeps it (0..w).
    const MCMatrix4& Projection() const { return m_Projection; }
    // Depth as OpenGL clips it (-w..w); the same picture.
    MCMatrix4 ProjectionGL() const { return ClipDepthMinusOneToOne(m_Projection); }

private:
    float m_fRotX = 0, m_fRotY = 0, m_fRotZ = 0;
    float m_fEyeDistance = -1.5f;
    float m_fScaleX = 1, m_fScaleY = 1, m_fScaleZ = 1;
    bool m_bLeftDrag = false, m_bRightDrag = false;
    int m_nLastX = 0, m_nLastY = 0;
    MCMatrix4 m_T, m_S, m_World, m_View, m_Projection;
};
