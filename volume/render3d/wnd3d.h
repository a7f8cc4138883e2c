#pragma once
// The 3D window: the normalised volume drawn with OpenGL 3.3 core as a maximum-intensity projection
// (ray casting through a 3D texture between the cube's front and back faces) or as a lit iso-surface
// extracted on the processor. The window reads the document's samples without owning them.
//
// The pictures go to a native window of their own inside the widget, drawn by a context of its own
// and swapped straight to the screen. The rest of the top-level window then keeps being flushed as
// plain raster: a widget that renders to a texture would have every flush of the whole window
// composed through OpenGL, which on a software rasteriser costs more than a step of a drag.
//
// Shader programs, the volume texture and the vertex buffers live in a context of their own on an
// offscreen surface that shares with every other context (Qt::AA_ShareOpenGLContexts), so Create
// can answer at once though the window is hidden; vertex arrays and framebuffers, which contexts do
// not share, are made in each context that draws. The programs, the cube and the volume texture
// belong to the volume rather than to one window: every window over the same volume (the same
// identity of its samples, not the same address) draws with them while any of those windows lives
// (the view's pane made afresh on a resize, the 3D window dialog over the pane), and so does an
// iso-surface of one isovalue.

#include "framework/input.h"
#include "volume/camera3d.h"
#include "volume/iso_surface.h"
#include "volume/normalized_volume.h"
#include "volume/window3d.h"

#include <QByteArray>
#include <QWidget>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLShaderProgram;

class MCWnd3D : public QWidget, public MCWindow3D, public fw::TimerTarget {
public:
    using Technique = MCWindow3D::Technique;
    // The isovalue of a new window.
    static constexpr float kStartIsovalue = 0.5f;
    // A surface at the start isovalue up to this size is kept while its volume is shown.
    static constexpr std::size_t kKeptStartVertices = 4000000;

    // Call before the application object is made: shared contexts and a 3.3 core default format.
    static void ConfigureApplication();

    explicit MCWnd3D(QWidget* parent = nullptr);
    ~MCWnd3D() override;

    // Makes the GL objects, uploads the volume and places the window over rect of parent. False (the
    // window stays without rendering) without a 3.3 core context, when a shader does not compile or
    // link (the compiler's text is shown first) or when the volume is larger than the GL takes.
    // Samples given without an identity (the first form) share nothing with another window.
    bool Create(QWidget* parent, const QRect& rect, bool visible, const float* volume, uint32_t width,
                uint32_t height, uint32_t depth, float scaleX, float scaleY, float scaleZ);
    bool Create(QWidget* parent, const QRect& rect, bool visible, const MCVolumeSamples& volume) override;
    bool IsCreated() const override { return m_bCreated; }
    // Frees the GL objects and stops the timer; the window can be created again.
    void Destroy() override;

    // With RenderMIP current the MIP limit, otherwise the isovalue (the surface is rebuilt).
    void SetThreshold(float v) override;
    // Renders the present picture at the client size (also while hidden) and writes it as a 24-bit
    // BMP. False when the window is not created or the file cannot be written.
    bool SaveImage(const QString& path) override;

    Technique GetTechnique() const override { return m_technique; }
    void SetTechnique(Technique t) override;
    float GetMipLimit() const override { return m_fMipLimit; }
    float GetIsovalue() const override { return m_fIsovalue; }
    // What owners make through MCWindow3DFactory.
    static std::unique_ptr<MCWindow3D> Make() { return std::make_unique<MCWnd3D>(); }
    const MCCamera3D& camera() const { return m_camera; }

    // Builds the iso-surface at the present isovalue and uploads it.
    void BuildIsoSurface();

    // ---- for tests and diagnostics ----
    // Replaces the text of a shader file (e.g. "iso.frag") before Create; such a window shares
    // nothing with other windows.
    void SetShaderSource(const QString& name, const QByteArray& source) { m_sources[name] = source; }
    int renderCount() const { return m_nRenderCount; }
    // Extractions this window ran (a surface another window over the volume holds is not extracted).
    int isoBuildCount() const { return m_nIsoBuilds; }
    // Volume textures uploaded by every window of the process so far.
    static int volumeUploads();
    // Whether the volume texture holds 16-bit steps (the samples all lie in 0..1) or floats.
    bool volumeIs16Bit() const;
    std::size_t isoVertexCount() const { return m_nIsoVertices; }
    QString glRenderer() const { return m_glRenderer; }
    bool needsRender() const { return m_bDirty; }
    // With RenderMIP current: renders at the client size and reads the ray's entry and exit points
    // (volume coordinates, the fourth value 1 where the cube is hit) at a client pixel.
    bool ReadRayEnds(int x, int y, float entry[4], float exit[4]);

    void onTimer(int id) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    // Objects that belong to one context: vertex array, the two position targets and their
    // framebuffers, remade only when the size changes.
    struct Targets {
        QOpenGLContext* context = nullptr;
        unsigned vao = 0;
        unsigned fboFront = 0, fboBack = 0;
        unsigned texFront = 0, texBack = 0;
        int w = 0, h = 0;
    };
    // The last picture drawn for the native window, in its context: an expose shows it again
    // without drawing it again.
    struct Picture {
        unsigned fbo = 0, color = 0, depth = 0;
        int w = 0, h = 0;
        bool drawn = false;
    };
    struct Pass;
    struct Home;
    struct Shared;
    struct IsoBuffer;
    class Screen;

    std::shared_ptr<Shared> makeShared(const MCVolumeSamples& volume);
    bool compilePrograms(Shared& shared);
    bool computeNormals(IsoBuffer& buffer, std::size_t vertices);
    void freeTargets(Targets& t);
    bool sizeTargets(Targets& t, int w, int h);
    bool sizePicture(int w, int h);
    void render(Targets& t, unsigned target, int w, int h);
    // Draws the present picture into the native window and shows it; false when it cannot be shown
    // now (not created, not exposed, no context), the picture then waits for the next chance.
    bool renderToScreen();
    void screenExposed();
    void screenGoing();
    bool renderOffscreen(int w, int h, std::vector<unsigned char>& rgba,
                         const std::function<void()>& inspect);
    void applyPass(const Pass& p);
    void changed();
    QByteArray source(const QString& name) const;

    MCVolumeSamples m_volume;
    MCCamera3D m_camera;
    MCIsoSurface m_iso;
    Technique m_technique = Technique::RenderISO;
    float m_fMipLimit = 0.0f;
    float m_fIsovalue = kStartIsovalue;

    bool m_bCreated = false;
    bool m_bDirty = false;
    bool m_bIsoStale = true;
    int m_nRenderCount = 0;
    int m_nIsoBuilds = 0;
    std::size_t m_nIsoVertices = 0;
    QString m_glRenderer;
    std::map<QString, QByteArray> m_sources;

    std::shared_ptr<Shared> m_shared;
    // The surface at the present isovalue; null until built.
    std::shared_ptr<IsoBuffer> m_surface;
    // The native window (owned by its container, a child of this widget) and the context that draws
    // into it, made at its first picture.
    Screen* m_pScreen = nullptr;
    QWidget* m_pContainer = nullptr;
    std::unique_ptr<QOpenGLContext> m_pScreenContext;
    Targets m_screenTargets;
    Picture m_picture;
    Targets m_offscreenTargets;
};
