#include "volume/render3d/wnd3d.h"

#include "framework/message_box.h"
#include "framework/stage_trace.h"

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>
#include <QSaveFile>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <climits>
#include <cstring>
#include <vector>

// Static libraries keep their resources only when something names them.
static void initShaderResources() { Q_INIT_RESOURCE(render3d_shaders); }

namespace {

constexpr int kTimerId = 1;
constexpr int kMaxX = 256, kMaxY = 256, kMaxZ = 64;

QOpenGLFunctions_3_3_Core* gl()
{
    return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(QOpenGLContext::currentContext());
}

QSurfaceFormat coreFormat()
{
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(3, 3);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setDepthBufferSize(24);
    f.setAlphaBufferSize(0);
    return f;
}

bool isCore33(const QSurfaceFormat& f)
{
    return f.renderableType() == QSurfaceFormat::OpenGL && f.version() >= qMakePair(3, 3) &&
           f.profile() == QSurfaceFormat::CoreProfile;
}

// Cube corners: position, then a texture coordinate no shader reads (kept for the vertex layout).
const float kCubeVertices[8 * 5] = {
    0, 1, 0, 0, 1,  //
    1, 1, 0, 1, 1,  //
    1, 1, 1, 1, 1,  //
    0, 1, 1, 0, 1,  //
    0, 0, 0, 0, 0,  //
    1, 0, 0, 1, 0,  //
    1, 0, 1, 1, 0,  //
    0, 0, 1, 0, 0,
};
const uint32_t kCubeIndices[36] = {3, 1, 0, 2, 1, 3, 0, 5, 4, 1, 5, 0, 3, 4, 7, 0, 4, 3,
                                   1, 6, 5, 2, 6, 1, 2, 7, 6, 3, 7, 2, 6, 4, 5, 7, 4, 6};

const float kLightDir[6][4] = {{0, 1, 0, 1},  {0, 0, 1, 1},  {1, 0, 0, 1},
                               {-1, 0, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}};
const float kLightColor[6][4] = {{0.7f, 0.75f, 0.4f, 1.0f}, {0.7f, 0.75f, 0.4f, 1.0f},
                                 {0.7f, 0.75f, 0.4f, 1.0f}, {0.7f, 0.75f, 0.4f, 1.0f},
                                 {0.7f, 0.75f, 0.4f, 1.0f}, {0.7f, 0.75f, 0.4f, 1.0f}};

enum { kUnitFront = 0, kUnitBack = 1, kUnitVolume = 2 };
enum { kMipFront = 0, kMipBack = 1, kMipRay = 2, kIso = 3 };

void put16(std::vector<unsigned char>& b, std::size_t at, uint16_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put32(std::vector<unsigned char>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// The fixed-function state of a pass, as the effect's state blocks gave it.
struct MCWnd3D::Pass {
    int program;
    GLenum cull;  // GL_BACK, GL_FRONT or 0 for none
    bool depth;
    bool additive;
};

void MCWnd3D::ConfigureApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat::setDefaultFormat(coreFormat());
}

MCWnd3D::MCWnd3D(QWidget* parent) : QOpenGLWidget(parent)
{
    initShaderResources();
    setFormat(coreFormat());
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

MCWnd3D::~MCWnd3D()
{
    Destroy();
    // The base class frees its context after this object is gone; nothing of ours may run then.
    disconnect(m_contextGone);
}

bool MCWnd3D::Create(QWidget* parent, const QRect& rect, bool visible, const float* volume, uint32_t width,
                     uint32_t height, uint32_t depth, float scaleX, float scaleY, float scaleZ)
{
    return Create(parent, rect, visible,
                  MCVolumeSamples{volume, width, height, depth, scaleX, scaleY, scaleZ});
}

bool MCWnd3D::Create(QWidget* parent, const QRect& rect, bool visible, const MCVolumeSamples& volume)
{
    const fw::Stage stage("3d window");
    Destroy();
    m_volume = volume;
    QOpenGLContext* global = QOpenGLContext::globalShareContext();
    if (!global) {
        qWarning(
            "MCWnd3D: no shared OpenGL context (Qt::AA_ShareOpenGLContexts not set before the application)");
        return false;
    }
    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(coreFormat());
    m_context->setShareContext(global);
    if (!m_context->create() || !isCore33(m_context->format()) || !m_context->shareContext()) {
        qWarning("MCWnd3D: no OpenGL 3.3 core context");
        freeShared();
        return false;
    }
    m_surface = std::make_unique<QOffscreenSurface>();
    m_surface->setFormat(m_context->format());
    m_surface->create();
    if (!makeResourceCurrent()) {
        freeShared();
        return false;
    }
    m_glRenderer = QString::fromLatin1(reinterpret_cast<const char*>(gl()->glGetString(GL_RENDERER)));
    m_march = ComputeRayMarch(volume.width, volume.height, volume.depth);
    if (!compilePrograms() || !uploadVolume()) {
        freeShared();
        return false;
    }
    makeCube();

    m_camera = MCCamera3D();
    m_camera.SetScale(volume.extentX, volume.extentY, volume.extentZ);
    m_camera.InitMatrices(rect.width(), rect.height());
    m_technique = Technique::RenderISO;
    m_fMipLimit = 0.0f;
    m_bIsoStale = true;
    m_nIsoVertices = 0;

    if (parent && parentWidget() != parent)
        setParent(parent);
    setGeometry(rect);
    setVisible(visible);
    m_bCreated = true;
    m_bDirty = true;
    fw::setTimer(this, kTimerId, 1);
    return true;
}

void MCWnd3D::Destroy()
{
    fw::killTimer(this, kTimerId);
    if (m_widgetTargets.context && context()) {
        makeCurrent();
        freeTargets(m_widgetTargets);
        doneCurrent();
    }
    freeShared();
    m_bCreated = false;
    m_bDirty = false;
    if (isVisible())
        hide();
}

bool MCWnd3D::makeResourceCurrent()
{
    return m_context && m_surface && m_context->makeCurrent(m_surface.get());
}

QByteArray MCWnd3D::source(const QString& name) const
{
    auto it = m_sources.find(name);
    if (it != m_sources.end())
        return it->second;
    QFile f(QStringLiteral(":/render3d/shaders/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool MCWnd3D::compilePrograms()
{
    struct Stage {
        QOpenGLShader::ShaderType type;
        const char* file;
    };
    const std::vector<std::vector<Stage>> programs = {
        {{QOpenGLShader::Vertex, "position.vert"}, {QOpenGLShader::Fragment, "position.frag"}},
        {{QOpenGLShader::Vertex, "position.vert"}, {QOpenGLShader::Fragment, "position.frag"}},
        {{QOpenGLShader::Vertex, "position.vert"}, {QOpenGLShader::Fragment, "mip.frag"}},
        {{QOpenGLShader::Vertex, "iso.vert"},
         {QOpenGLShader::Geometry, "iso.geom"},
         {QOpenGLShader::Fragment, "iso.frag"}},
    };
    for (std::size_t i = 0; i < programs.size(); ++i) {
        auto p = std::make_unique<QOpenGLShaderProgram>();
        bool ok = true;
        for (const Stage& s : programs[i])
            ok = ok && p->addShaderFromSourceCode(s.type, source(QString::fromLatin1(s.file)));
        ok = ok && p->link();
        if (!ok) {
            const QString log = p->log();
            p.reset();
            // The box may spin an event loop; nothing of ours is current across it.
            m_context->doneCurrent();
            fw::messageBox(nullptr, log, fw::Icon::Error, fw::MbOk, QStringLiteral("Compilation error"));
            makeResourceCurrent();
            return false;
        }
        m_prog[i] = std::move(p);
    }
    // Uniforms that stay for the window's life are program state, set once.
    for (int i : {kMipFront, kMipBack, kMipRay, kIso}) {
        QOpenGLShaderProgram& p = *m_prog[i];
        p.bind();
        p.setUniformValue("txFront", kUnitFront);
        p.setUniformValue("txBack", kUnitBack);
        p.setUniformValue("txVolume", kUnitVolume);
        p.setUniformValue("StepSize", m_march.stepSize.x, m_march.stepSize.y, m_march.stepSize.z);
        p.setUniformValue("Iterations", m_march.iterations);
        p.setUniformValue("MaxX", kMaxX);
        p.setUniformValue("MaxY", kMaxY);
        p.setUniformValue("MaxZ", kMaxZ);
        p.setUniformValue("limit", 0.0f, 0.0f, 0.0f);
        p.setUniformValueArray("vLightDir", &kLightDir[0][0], 6, 4);
        p.setUniformValueArray("vLightColor", &kLightColor[0][0], 6, 4);
        p.release();
    }
    return true;
}

bool MCWnd3D::uploadVolume()
{
    const fw::Stage stage("upload");
    if (!m_volume.valid())
        return true;  // no texture: the MIP shows black, the surface is empty
    auto* f = gl();
    GLint max3d = 0;
    f->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3d);
    if (max3d <= 0 || m_volume.width > static_cast<uint32_t>(max3d) ||
        m_volume.height > static_cast<uint32_t>(max3d) || m_volume.depth > static_cast<uint32_t>(max3d)) {
        qWarning("MCWnd3D: volume %ux%ux%u exceeds GL_MAX_3D_TEXTURE_SIZE %d", m_volume.width,
                 m_volume.height, m_volume.depth, max3d);
        return false;
    }
    while (f->glGetError() != GL_NO_ERROR) {}
    f->glGenTextures(1, &m_texVolume);
    f->glBindTexture(GL_TEXTURE_3D, m_texVolume);
    // Linear filtering without a mipmap filter: the texture has one level, and a mipmap filter
    // would leave it incomplete (every sample 0, a black MIP).
    f->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    const float border[4] = {0, 0, 0, 0};
    for (GLenum w : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        f->glTexParameteri(GL_TEXTURE_3D, w, GL_CLAMP_TO_BORDER);
    f->glTexParameterfv(GL_TEXTURE_3D, GL_TEXTURE_BORDER_COLOR, border);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glTexImage3D(GL_TEXTURE_3D, 0, GL_R32F, static_cast<GLsizei>(m_volume.width),
                    static_cast<GLsizei>(m_volume.height), static_cast<GLsizei>(m_volume.depth), 0, GL_RED,
                    GL_FLOAT, m_volume.data);
    f->glBindTexture(GL_TEXTURE_3D, 0);
    if (f->glGetError() != GL_NO_ERROR) {
        qWarning("MCWnd3D: the volume texture could not be made");
        return false;
    }
    return true;
}

void MCWnd3D::makeCube()
{
    auto* f = gl();
    f->glGenBuffers(1, &m_vboCube);
    f->glBindBuffer(GL_ARRAY_BUFFER, m_vboCube);
    f->glBufferData(GL_ARRAY_BUFFER, sizeof(kCubeVertices), kCubeVertices, GL_STATIC_DRAW);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glGenBuffers(1, &m_iboCube);
    // An element buffer is bound through a vertex array; a plain target will do for the upload.
    f->glBindBuffer(GL_COPY_WRITE_BUFFER, m_iboCube);
    f->glBufferData(GL_COPY_WRITE_BUFFER, sizeof(kCubeIndices), kCubeIndices, GL_STATIC_DRAW);
    f->glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void MCWnd3D::freeTargets(Targets& t)
{
    auto* f = QOpenGLContext::currentContext() ? gl() : nullptr;
    if (f) {
        if (t.vao)
            f->glDeleteVertexArrays(1, &t.vao);
        const GLuint fbos[2] = {t.fboFront, t.fboBack};
        f->glDeleteFramebuffers(2, fbos);
        const GLuint texs[2] = {t.texFront, t.texBack};
        f->glDeleteTextures(2, texs);
    }
    t = Targets{};
}

void MCWnd3D::freeShared()
{
    if (makeResourceCurrent()) {
        freeTargets(m_offscreenTargets);
        auto* f = gl();
        for (auto& p : m_prog)
            p.reset();
        const GLuint bufs[3] = {m_vboCube, m_iboCube, m_vboIso};
        f->glDeleteBuffers(3, bufs);
        if (m_texVolume)
            f->glDeleteTextures(1, &m_texVolume);
        m_context->doneCurrent();
    } else {
        for (auto& p : m_prog)
            p.reset();
        m_offscreenTargets = Targets{};
    }
    m_vboCube = m_iboCube = m_vboIso = m_texVolume = 0;
    m_nIsoVertices = 0;
    m_iso.Clear();
    m_context.reset();
    m_surface.reset();
}

bool MCWnd3D::sizeTargets(Targets& t, int w, int h)
{
    auto* f = gl();
    if (!t.vao) {
        t.context = QOpenGLContext::currentContext();
        f->glGenVertexArrays(1, &t.vao);
        f->glGenFramebuffers(1, &t.fboFront);
        f->glGenFramebuffers(1, &t.fboBack);
    }
    if (t.w == w && t.h == h && t.texFront)
        return true;
    // Only the size-dependent position textures are made again.
    const GLuint old[2] = {t.texFront, t.texBack};
    f->glDeleteTextures(2, old);
    GLuint tex[2] = {0, 0};
    f->glGenTextures(2, tex);
    const float border[4] = {0, 0, 0, 0};
    bool complete = true;
    for (int i = 0; i < 2; ++i) {
        f->glBindTexture(GL_TEXTURE_2D, tex[i]);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        f->glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
        f->glBindFramebuffer(GL_FRAMEBUFFER, i == 0 ? t.fboFront : t.fboBack);
        f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[i], 0);
        complete = complete && f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    f->glBindTexture(GL_TEXTURE_2D, 0);
    t.texFront = tex[0];
    t.texBack = tex[1];
    t.w = w;
    t.h = h;
    return complete;
}

void MCWnd3D::applyPass(const Pass& p)
{
    auto* f = gl();
    if (p.cull) {
        f->glEnable(GL_CULL_FACE);
        f->glCullFace(p.cull);
    } else {
        f->glDisable(GL_CULL_FACE);
    }
    if (p.depth) {
        f->glEnable(GL_DEPTH_TEST);
        f->glDepthFunc(GL_LESS);
        f->glDepthMask(GL_TRUE);
    } else {
        f->glDisable(GL_DEPTH_TEST);
        f->glDepthMask(GL_FALSE);
    }
    if (p.additive) {
        // Colour: source x source alpha + destination x (1 - source alpha); alpha: zero.
        f->glEnable(GL_BLEND);
        f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ZERO);
    } else {
        f->glDisable(GL_BLEND);
    }
    f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_prog[p.program]->bind();
}

void MCWnd3D::render(Targets& t, unsigned target, int w, int h)
{
    auto* f = gl();
    if (w <= 0 || h <= 0 || !m_prog[kIso] || !sizeTargets(t, w, h))
        return;
    // The cube's front faces wind clockwise as the viewer sees them.
    f->glFrontFace(GL_CW);
    f->glViewport(0, 0, w, h);
    const float black[4] = {0, 0, 0, 1};
    f->glDepthMask(GL_TRUE);
    for (GLuint fbo : {t.fboFront, t.fboBack}) {
        f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        f->glClearBufferfv(GL_COLOR, 0, black);
    }
    f->glBindFramebuffer(GL_FRAMEBUFFER, target);
    f->glClearColor(0, 0, 0, 1);
    f->glClearDepth(1.0);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const MCMatrix4 projection = m_camera.ProjectionGL();
    auto setMatrices = [&](QOpenGLShaderProgram& p) {
        f->glUniformMatrix4fv(p.uniformLocation("World"), 1, GL_FALSE, m_camera.World().data());
        f->glUniformMatrix4fv(p.uniformLocation("View"), 1, GL_FALSE, m_camera.View().data());
        f->glUniformMatrix4fv(p.uniformLocation("Projection"), 1, GL_FALSE, projection.data());
    };
    f->glBindVertexArray(t.vao);
    f->glActiveTexture(GL_TEXTURE0 + kUnitVolume);
    f->glBindTexture(GL_TEXTURE_3D, m_texVolume);

    if (m_technique == Technique::RenderMIP) {
        f->glBindBuffer(GL_ARRAY_BUFFER, m_vboCube);
        f->glEnableVertexAttribArray(0);
        f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_iboCube);
        const Pass passes[3] = {{kMipFront, GL_BACK, false, false},
                                {kMipBack, GL_FRONT, false, false},
                                {kMipRay, GL_BACK, false, true}};
        const GLuint targets[3] = {t.fboFront, t.fboBack, target};
        for (int i = 0; i < 3; ++i) {
            f->glBindFramebuffer(GL_FRAMEBUFFER, targets[i]);
            applyPass(passes[i]);
            QOpenGLShaderProgram& p = *m_prog[passes[i].program];
            setMatrices(p);
            if (i == 2) {
                p.setUniformValue("limit", m_fMipLimit, m_fMipLimit, m_fMipLimit);
                f->glActiveTexture(GL_TEXTURE0 + kUnitFront);
                f->glBindTexture(GL_TEXTURE_2D, t.texFront);
                f->glActiveTexture(GL_TEXTURE0 + kUnitBack);
                f->glBindTexture(GL_TEXTURE_2D, t.texBack);
            }
            f->glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_INT, nullptr);
        }
        f->glActiveTexture(GL_TEXTURE0 + kUnitFront);
        f->glBindTexture(GL_TEXTURE_2D, 0);
        f->glActiveTexture(GL_TEXTURE0 + kUnitBack);
        f->glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        if (m_bIsoStale)
            BuildIsoSurface();
        if (m_vboIso && m_nIsoVertices > 0) {
            f->glBindFramebuffer(GL_FRAMEBUFFER, target);
            f->glBindVertexArray(t.vao);
            f->glBindBuffer(GL_ARRAY_BUFFER, m_vboIso);
            f->glEnableVertexAttribArray(0);
            f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
            applyPass({kIso, 0, true, false});
            setMatrices(*m_prog[kIso]);
            f->glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_nIsoVertices));
        }
    }
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glBindVertexArray(0);
    f->glActiveTexture(GL_TEXTURE0 + kUnitVolume);
    f->glBindTexture(GL_TEXTURE_3D, 0);
    f->glActiveTexture(GL_TEXTURE0);
    f->glUseProgram(0);
    f->glDisable(GL_BLEND);
    f->glDisable(GL_CULL_FACE);
    f->glDisable(GL_DEPTH_TEST);
    f->glDepthMask(GL_TRUE);
    f->glBindFramebuffer(GL_FRAMEBUFFER, target);
}

void MCWnd3D::BuildIsoSurface()
{
    if (!m_context)
        return;
    const fw::Stage stage("extraction");
    fw::WaitCursor wait;
    ++m_nIsoBuilds;
    m_bIsoStale = false;
    m_nIsoVertices = 0;
    const std::size_t n = m_iso.Build(m_volume, m_fIsovalue);

    QOpenGLContext* cur = QOpenGLContext::currentContext();
    if (!cur || !QOpenGLContext::areSharing(cur, m_context.get())) {
        if (!makeResourceCurrent()) {
            m_iso.Clear();
            return;
        }
    }
    auto* f = gl();
    if (m_vboIso) {
        f->glDeleteBuffers(1, &m_vboIso);
        m_vboIso = 0;
    }
    // A surface the GL cannot take in one draw or one buffer is not drawn.
    const std::size_t bytes = n * sizeof(MCIsoVertex);
    if (n > 0 && n <= static_cast<std::size_t>(INT_MAX) && bytes / sizeof(MCIsoVertex) == n) {
        while (f->glGetError() != GL_NO_ERROR) {}
        f->glGenBuffers(1, &m_vboIso);
        f->glBindBuffer(GL_ARRAY_BUFFER, m_vboIso);
        f->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
        bool ok = f->glGetError() == GL_NO_ERROR;
        // The slabs go straight into the buffer in slab order: the merged list without a merged copy.
        GLintptr at = 0;
        for (std::span<const MCIsoVertex> c : m_iso.chunks()) {
            if (!ok)
                break;
            const GLsizeiptr size = static_cast<GLsizeiptr>(c.size_bytes());
            f->glBufferSubData(GL_ARRAY_BUFFER, at, size, c.data());
            at += size;
            ok = f->glGetError() == GL_NO_ERROR;
        }
        f->glBindBuffer(GL_ARRAY_BUFFER, 0);
        if (ok) {
            m_nIsoVertices = n;
        } else {
            qWarning("MCWnd3D: the iso-surface of %zu vertices does not fit the GL; not drawn", n);
            f->glDeleteBuffers(1, &m_vboIso);
            m_vboIso = 0;
        }
    }
    // The GL holds the surface now; the processor's copy goes.
    m_iso.Clear();
}

void MCWnd3D::SetThreshold(float v)
{
    if (m_technique == Technique::RenderMIP) {
        m_fMipLimit = v;
    } else {
        m_fIsovalue = v;
        BuildIsoSurface();
    }
    changed();
}

void MCWnd3D::SetTechnique(Technique t)
{
    if (t == m_technique)
        return;
    m_technique = t;
    changed();
}

void MCWnd3D::changed() { m_bDirty = true; }

void MCWnd3D::onTimer(int id)
{
    // A tick renders only when something that shows has changed; the picture would be the same.
    if (id == kTimerId && m_bDirty && isVisible())
        update();
}

void MCWnd3D::initializeGL()
{
    QOpenGLContext* c = context();
    m_widgetTargets = Targets{};
    disconnect(m_contextGone);
    m_contextGone = connect(c, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        freeTargets(m_widgetTargets);
        doneCurrent();
    });
    if (m_context && !QOpenGLContext::areSharing(c, m_context.get()))
        qWarning("MCWnd3D: the window's context does not share with the renderer's objects");
}

void MCWnd3D::resizeGL(int w, int h)
{
    m_camera.SetViewport(w, h);
    changed();
}

void MCWnd3D::paintGL()
{
    const fw::Stage stage("3d render");
    auto* f = gl();
    const GLuint target = defaultFramebufferObject();
    const qreal dpr = devicePixelRatioF();
    const int w = static_cast<int>(width() * dpr), h = static_cast<int>(height() * dpr);
    if (!m_bCreated || !m_context || !QOpenGLContext::areSharing(context(), m_context.get())) {
        f->glBindFramebuffer(GL_FRAMEBUFFER, target);
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    render(m_widgetTargets, target, w, h);
    m_bDirty = false;
    ++m_nRenderCount;
}

bool MCWnd3D::renderOffscreen(int w, int h, std::vector<unsigned char>& rgba,
                              const std::function<void()>& inspect)
{
    if (!m_bCreated || w <= 0 || h <= 0 || !makeResourceCurrent())
        return false;
    auto* f = gl();
    GLuint fbo = 0, rb[2] = {0, 0};
    f->glGenFramebuffers(1, &fbo);
    f->glGenRenderbuffers(2, rb);
    f->glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    f->glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    f->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    const bool complete = f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        render(m_offscreenTargets, fbo, w, h);
        rgba.resize(static_cast<std::size_t>(w) * h * 4);
        f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        f->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        if (inspect)
            inspect();
    }
    f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    f->glDeleteFramebuffers(1, &fbo);
    f->glDeleteRenderbuffers(2, rb);
    m_context->doneCurrent();
    return complete;
}

bool MCWnd3D::ReadRayEnds(int x, int y, float entry[4], float exit[4])
{
    std::vector<unsigned char> rgba;
    const int w = width(), h = height();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return false;
    return renderOffscreen(w, h, rgba, [&] {
        auto* f = gl();
        // Rows of the position targets count from the bottom.
        for (int i = 0; i < 2; ++i) {
            f->glBindFramebuffer(GL_FRAMEBUFFER,
                                 i == 0 ? m_offscreenTargets.fboFront : m_offscreenTargets.fboBack);
            f->glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_FLOAT, i == 0 ? entry : exit);
        }
    });
}

bool MCWnd3D::SaveImage(const QString& path)
{
    std::vector<unsigned char> rgba;
    const int w = width(), h = height();
    if (!renderOffscreen(w, h, rgba, {}))
        return false;

    // 24-bit BMP, rows bottom-up as the GL returns them, blue-green-red, each row padded to 4 bytes;
    // the alpha channel is dropped (the MIP leaves it at 0).
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
    const std::size_t imageSize = stride * h;
    std::vector<unsigned char> bmp(54 + imageSize, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
    put32(bmp, 10, 54);
    put32(bmp, 14, 40);
    put32(bmp, 18, static_cast<uint32_t>(w));
    put32(bmp, 22, static_cast<uint32_t>(h));
    put16(bmp, 26, 1);
    put16(bmp, 28, 24);
    put32(bmp, 34, static_cast<uint32_t>(imageSize));
    put32(bmp, 38, 2835);
    put32(bmp, 42, 2835);
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = rgba.data() + static_cast<std::size_t>(y) * w * 4;
        unsigned char* dst = bmp.data() + 54 + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            dst[x * 3] = src[x * 4 + 2];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4];
        }
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<qint64>(bmp.size())) !=
        static_cast<qint64>(bmp.size()))
        return false;
    return out.commit();
}

void MCWnd3D::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
        m_camera.OnLButtonDown(p.x(), p.y());
    else if (e->button() == Qt::RightButton)
        m_camera.OnRButtonDown(p.x(), p.y());
}

void MCWnd3D::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_camera.OnLButtonUp();
    else if (e->button() == Qt::RightButton)
        m_camera.OnRButtonUp();
}

void MCWnd3D::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (m_camera.OnMouseMove(p.x(), p.y()))
        changed();
}

void MCWnd3D::wheelEvent(QWheelEvent* e)
{
    // The wheel belongs to the owner (the view steps frames with it).
    e->ignore();
}
