#include "volume/render3d/wnd3d.h"

#include "framework/message_box.h"
#include "framework/stage_trace.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QFile>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>
#include <QPlatformSurfaceEvent>
#include <QResizeEvent>
#include <QSaveFile>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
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
enum { kMipFront = 0, kMipBack = 1, kMipRay = 2, kIso = 3, kIsoNormals = 4, kPrograms = 5 };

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

// Makes a context current for a while and puts back what was current before. The context itself,
// or `alsoFine` (the window's own, inside its drawing), serves as it is when current; any other
// context is left alone even when it shares objects with ours (whoever made it current keeps its
// own state and must not find it changed).
class ScopedCurrent {
public:
    ScopedCurrent(QOpenGLContext* context, QSurface* surface, QOpenGLContext* alsoFine = nullptr)
        : m_previous(QOpenGLContext::currentContext()),
          m_previousSurface(m_previous ? m_previous->surface() : nullptr)
    {
        if (!context || !surface)
            return;
        if (m_previous && (m_previous == context || m_previous == alsoFine)) {
            m_ok = true;
            return;
        }
        m_switched = true;
        m_ok = context->makeCurrent(surface);
        m_context = context;
    }
    ~ScopedCurrent()
    {
        if (!m_switched)
            return;
        if (m_previous && m_previousSurface)
            m_previous->makeCurrent(m_previousSurface);
        else if (m_context)
            m_context->doneCurrent();
    }
    ScopedCurrent(const ScopedCurrent&) = delete;
    ScopedCurrent& operator=(const ScopedCurrent&) = delete;
    explicit operator bool() const { return m_ok; }

private:
    QOpenGLContext* m_previous;
    QSurface* m_previousSurface;
    QOpenGLContext* m_context = nullptr;
    bool m_switched = false;
    bool m_ok = false;
};

// Mesa keeps, for each context, its own copy of a shared program's uniforms and refreshes it only
// when a value changes: a value another context has stored already never reaches this context's
// draws (a rotation drawn on the screen left the saved picture at the old camera, and the other way
// round). A different value first makes every setting count.
void setMatrixUniform(QOpenGLFunctions_3_3_Core* f, GLint location, const MCMatrix4& m)
{
    const MCMatrix4 zero;
    f->glUniformMatrix4fv(location, 1, GL_FALSE, zero.data());
    f->glUniformMatrix4fv(location, 1, GL_FALSE, m.data());
}
void setVectorUniform(QOpenGLFunctions_3_3_Core* f, GLint location, float x, float y, float z)
{
    f->glUniform3f(location, -1.0f, -1.0f, -1.0f);
    f->glUniform3f(location, x, y, z);
}

int g_volumeUploads = 0;

// Samples as 16-bit steps of 1/65535; false when one lies outside 0..1 (or is not a number), which
// sixteen bits could not hold.
bool toUnorm16(const float* src, uint16_t* dst, std::size_t n)
{
    unsigned outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = src[i];
        outside |= !(v >= 0.0f && v <= 1.0f);
        const float c = v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
        dst[i] = static_cast<uint16_t>(c * 65535.0f + 0.5f);
    }
    return outside == 0;
}

// The same for `count` slabs, spread over the processor's cores (the upload waits for them).
bool toUnorm16Slabs(const float* src, uint16_t* dst, std::size_t slab, uint32_t count)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = std::min<unsigned>(cores, count);
    std::vector<char> ok(workers, 1);
    auto work = [&](unsigned k) {
        for (uint32_t z = k; z < count; z += workers)
            ok[k] = toUnorm16(src + slab * z, dst + slab * z, slab) && ok[k];
    };
    std::vector<std::thread> pool;
    std::vector<unsigned> inline_;
    for (unsigned k = 1; k < workers; ++k) {
        try {
            pool.emplace_back(work, k);
        } catch (const std::system_error&) {
            inline_.push_back(k);
        }
    }
    work(0);
    for (unsigned k : inline_)
        work(k);
    for (std::thread& t : pool)
        t.join();
    return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

}  // namespace

// The fixed-function state of a pass, as the effect's state blocks gave it.
struct MCWnd3D::Pass {
    int program;
    GLenum cull;  // GL_BACK, GL_FRONT or 0 for none
    bool depth;
    bool additive;
};

// The context the objects of one volume live in, on a surface of its own. It goes after every
// object made in it.
struct MCWnd3D::Home {
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
};

// What every window over one volume draws with. It lives while a window holds it, and is found by
// the volume's identity, which no other volume is ever given: the address does not name a volume,
// since the next block of a freed one's size may be given its address, so a window that
// outlived its volume would hand the next study the texture and surfaces of the one before. Samples
// without an identity share nothing.
struct MCWnd3D::Shared {
    uint64_t identity = 0;
    uint32_t width = 0, height = 0, depth = 0;
    std::shared_ptr<Home> home;
    // MIP P0, P1, P2, ISO P0 and the normals of a new iso-surface.
    std::unique_ptr<QOpenGLShaderProgram> prog[kPrograms];
    GLuint texVolume = 0, vboCube = 0, iboCube = 0;
    bool volume16 = false;
    QString renderer;
    std::vector<std::pair<float, std::weak_ptr<IsoBuffer>>> surfaces;
    // The surface at the isovalue every window starts with stays while the volume is shown: a window
    // made afresh (the pane after a resize) draws at once, whatever threshold the one before showed.
    std::shared_ptr<IsoBuffer> startSurface;

    bool matches(const MCVolumeSamples& v) const
    {
        return identity != 0 && identity == v.identity && width == v.width && height == v.height &&
               depth == v.depth;
    }
    std::shared_ptr<IsoBuffer> findSurface(float isovalue)
    {
        std::erase_if(surfaces, [](const auto& s) { return s.second.expired(); });
        for (const auto& [value, buffer] : surfaces)
            if (value == isovalue)
                return buffer.lock();
        return nullptr;
    }
    ~Shared()
    {
        startSurface.reset();
        ScopedCurrent current(home->context.get(), home->surface.get());
        if (current) {
            auto* f = gl();
            for (auto& p : prog)
                p.reset();
            const GLuint bufs[2] = {vboCube, iboCube};
            f->glDeleteBuffers(2, bufs);
            if (texVolume)
                f->glDeleteTextures(1, &texVolume);
        } else {
            for (auto& p : prog)
                p.reset();
        }
    }
};

// An iso-surface's vertex buffer at one isovalue, held by the windows that show it.
struct MCWnd3D::IsoBuffer {
    std::shared_ptr<Home> home;
    GLuint vbo = 0, normals = 0;
    std::size_t vertices = 0;
    ~IsoBuffer()
    {
        if (!vbo && !normals)
            return;
        ScopedCurrent current(home->context.get(), home->surface.get());
        if (current) {
            const GLuint bufs[2] = {vbo, normals};
            gl()->glDeleteBuffers(2, bufs);
        }
    }
};

namespace {

// The objects of the volumes that windows show now.
template <class T>
std::vector<std::weak_ptr<T>>& registry()
{
    static std::vector<std::weak_ptr<T>> all;
    return all;
}

}  // namespace

// The native window the pictures are shown in. It takes no input: the window system hands the mouse
// to the top-level window, which gives it to the widget under the pointer as for any child widget,
// so drags, the wheel (which goes on to the owner), the cursor and the mouse grab stay as in the rest
// of the view.
class MCWnd3D::Screen : public QWindow {
public:
    explicit Screen(MCWnd3D* owner) : m_pOwner(owner)
    {
        setSurfaceType(QSurface::OpenGLSurface);
        setFormat(coreFormat());
        setFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }
    // Cut before the owner goes.
    MCWnd3D* m_pOwner;

protected:
    // What the window showed is gone once it is exposed again: it is drawn at once.
    void exposeEvent(QExposeEvent*) override
    {
        if (m_pOwner && isExposed())
            m_pOwner->screenExposed();
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::PlatformSurface && m_pOwner &&
            static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            m_pOwner->screenGoing();
        return QWindow::event(e);
    }
};

void MCWnd3D::ConfigureApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat::setDefaultFormat(coreFormat());
}

int MCWnd3D::volumeUploads() { return g_volumeUploads; }

bool MCWnd3D::volumeIs16Bit() const { return m_shared && m_shared->volume16; }

MCWnd3D::MCWnd3D(QWidget* parent) : QWidget(parent)
{
    initShaderResources();
    m_pScreen = new Screen(this);
    m_pContainer = QWidget::createWindowContainer(m_pScreen, this);
    // The mouse is this widget's (see Screen), and so is the keyboard focus the view gives it.
    m_pContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pContainer->setFocusPolicy(Qt::NoFocus);
    hide();
}

MCWnd3D::~MCWnd3D()
{
    Destroy();
    m_pScreen->m_pOwner = nullptr;
    // The container takes the native window with it.
    delete m_pContainer;
    m_pScreen = nullptr;
    m_pScreenContext.reset();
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
    // Another window over the same volume has compiled and uploaded already.
    std::shared_ptr<Shared> shared;
    if (m_sources.empty() && volume.valid() && volume.identity != 0) {
        auto& all = registry<Shared>();
        std::erase_if(all, [](const std::weak_ptr<Shared>& w) { return w.expired(); });
        for (const std::weak_ptr<Shared>& w : all) {
            std::shared_ptr<Shared> s = w.lock();
            if (s && s->matches(volume)) {
                shared = std::move(s);
                break;
            }
        }
    }
    if (!shared)
        shared = makeShared(volume);
    if (!shared)
        return false;
    m_shared = std::move(shared);
    m_glRenderer = m_shared->renderer;

    m_camera = MCCamera3D();
    m_camera.SetScale(volume.extentX, volume.extentY, volume.extentZ);
    m_camera.InitMatrices(rect.width(), rect.height());
    m_technique = Technique::RenderISO;
    m_fMipLimit = 0.0f;
    m_bIsoStale = true;
    m_nIsoVertices = 0;
    // Taken now, while the window this one replaces may still hold it.
    if (std::shared_ptr<IsoBuffer> found = m_shared->findSurface(m_fIsovalue)) {
        m_surface = std::move(found);
        m_nIsoVertices = m_surface->vertices;
        m_bIsoStale = false;
    }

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
    screenGoing();
    if (m_shared) {
        ScopedCurrent current(m_shared->home->context.get(), m_shared->home->surface.get());
        if (current)
            freeTargets(m_offscreenTargets);
    }
    m_offscreenTargets = Targets{};
    m_surface.reset();
    m_shared.reset();
    m_nIsoVertices = 0;
    m_iso.Clear();
    m_bCreated = false;
    m_bDirty = false;
    if (isVisible())
        hide();
}

QByteArray MCWnd3D::source(const QString& name) const
{
    auto it = m_sources.find(name);
    if (it != m_sources.end())
        return it->second;
    QFile f(QStringLiteral(":/render3d/shaders/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::shared_ptr<MCWnd3D::Shared> MCWnd3D::makeShared(const MCVolumeSamples& volume)
{
    QOpenGLContext* global = QOpenGLContext::globalShareContext();
    if (!global) {
        qWarning(
            "MCWnd3D: no shared OpenGL context (Qt::AA_ShareOpenGLContexts not set before the application)");
        return nullptr;
    }
    auto home = std::make_shared<Home>();
    home->context = std::make_unique<QOpenGLContext>();
    home->context->setFormat(coreFormat());
    home->context->setShareContext(global);
    if (!home->context->create() || !isCore33(home->context->format()) || !home->context->shareContext()) {
        qWarning("MCWnd3D: no OpenGL 3.3 core context");
        return nullptr;
    }
    home->surface = std::make_unique<QOffscreenSurface>();
    home->surface->setFormat(home->context->format());
    home->surface->create();
    auto shared = std::make_shared<Shared>();
    shared->home = home;
    {
        ScopedCurrent current(home->context.get(), home->surface.get());
        if (!current)
            return nullptr;
        shared->renderer = QString::fromLatin1(reinterpret_cast<const char*>(gl()->glGetString(GL_RENDERER)));
    }
    if (!compilePrograms(*shared))
        return nullptr;

    ScopedCurrent current(home->context.get(), home->surface.get());
    if (!current)
        return nullptr;
    auto* f = gl();
    if (volume.valid()) {
        const fw::Stage stage("upload");
        GLint max3d = 0;
        f->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3d);
        if (max3d <= 0 || volume.width > static_cast<uint32_t>(max3d) ||
            volume.height > static_cast<uint32_t>(max3d) || volume.depth > static_cast<uint32_t>(max3d)) {
            qWarning("MCWnd3D: volume %ux%ux%u exceeds GL_MAX_3D_TEXTURE_SIZE %d", volume.width,
                     volume.height, volume.depth, max3d);
            return nullptr;
        }
        while (f->glGetError() != GL_NO_ERROR) {}
        f->glGenTextures(1, &shared->texVolume);
        f->glBindTexture(GL_TEXTURE_3D, shared->texVolume);
        // Linear filtering without a mipmap filter: the texture has one level, and a mipmap filter
        // would leave it incomplete (every sample 0, a black MIP).
        f->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
        const float border[4] = {0, 0, 0, 0};
        for (GLenum w : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            f->glTexParameteri(GL_TEXTURE_3D, w, GL_CLAMP_TO_BORDER);
        f->glTexParameterfv(GL_TEXTURE_3D, GL_TEXTURE_BORDER_COLOR, border);
        const auto w = static_cast<GLsizei>(volume.width), h = static_cast<GLsizei>(volume.height),
                   d = static_cast<GLsizei>(volume.depth);
        // Sixteen bits a sample: half the memory and traffic of floats, and a step of 1/65535 keeps
        // every value of data up to sixteen bits deep apart (the document's samples are whole steps
        // of 1/(max - min)), within half a step of the float. One slab is converted at a time, so no
        // second copy of the volume is made; a sample outside 0..1 sends the floats as they are.
        f->glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        f->glTexImage3D(GL_TEXTURE_3D, 0, GL_R16, w, h, d, 0, GL_RED, GL_UNSIGNED_SHORT, nullptr);
        bool as16 = f->glGetError() == GL_NO_ERROR;
        if (as16) {
            const std::size_t slab = static_cast<std::size_t>(volume.width) * volume.height;
            // A few megabytes of slabs at a time.
            const uint32_t batch = static_cast<uint32_t>(std::clamp<std::size_t>(
                (std::size_t(16) << 20) / (slab * sizeof(uint16_t)), 1, volume.depth));
            std::vector<uint16_t> staging;
            try {
                staging.resize(slab * batch);
            } catch (const std::bad_alloc&) {
                as16 = false;
            }
            for (uint32_t z = 0; z < volume.depth && as16; z += batch) {
                const uint32_t n = std::min(batch, volume.depth - z);
                as16 = toUnorm16Slabs(volume.data + slab * z, staging.data(), slab, n);
                if (as16)
                    f->glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, static_cast<GLint>(z), w, h,
                                       static_cast<GLsizei>(n), GL_RED, GL_UNSIGNED_SHORT, staging.data());
            }
            as16 = as16 && f->glGetError() == GL_NO_ERROR;
        }
        if (!as16) {
            while (f->glGetError() != GL_NO_ERROR) {}
            f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            f->glTexImage3D(GL_TEXTURE_3D, 0, GL_R32F, w, h, d, 0, GL_RED, GL_FLOAT, volume.data);
        }
        f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        f->glBindTexture(GL_TEXTURE_3D, 0);
        if (f->glGetError() != GL_NO_ERROR) {
            qWarning("MCWnd3D: the volume texture could not be made");
            return nullptr;
        }
        shared->volume16 = as16;
        ++g_volumeUploads;
    }

    f->glGenBuffers(1, &shared->vboCube);
    f->glBindBuffer(GL_ARRAY_BUFFER, shared->vboCube);
    f->glBufferData(GL_ARRAY_BUFFER, sizeof(kCubeVertices), kCubeVertices, GL_STATIC_DRAW);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glGenBuffers(1, &shared->iboCube);
    // An element buffer is bound through a vertex array; a plain target will do for the upload.
    f->glBindBuffer(GL_COPY_WRITE_BUFFER, shared->iboCube);
    f->glBufferData(GL_COPY_WRITE_BUFFER, sizeof(kCubeIndices), kCubeIndices, GL_STATIC_DRAW);
    f->glBindBuffer(GL_COPY_WRITE_BUFFER, 0);

    shared->identity = volume.identity;
    shared->width = volume.width;
    shared->height = volume.height;
    shared->depth = volume.depth;
    // Programs built from replaced sources, and windows without samples or without an identity for
    // them, keep theirs to themselves.
    if (m_sources.empty() && volume.valid() && volume.identity != 0)
        registry<Shared>().push_back(shared);
    return shared;
}

bool MCWnd3D::compilePrograms(Shared& shared)
{
    struct Stage {
        QOpenGLShader::ShaderType type;
        const char* file;
    };
    const std::vector<std::vector<Stage>> programs = {
        {{QOpenGLShader::Vertex, "position.vert"}, {QOpenGLShader::Fragment, "position.frag"}},
        {{QOpenGLShader::Vertex, "position.vert"}, {QOpenGLShader::Fragment, "position.frag"}},
        {{QOpenGLShader::Vertex, "position.vert"}, {QOpenGLShader::Fragment, "mip.frag"}},
        {{QOpenGLShader::Vertex, "iso.vert"}, {QOpenGLShader::Fragment, "iso.frag"}},
        {{QOpenGLShader::Vertex, "iso_normal.vert"}},
    };
    QString failure;
    {
        ScopedCurrent current(shared.home->context.get(), shared.home->surface.get());
        if (!current)
            return false;
        for (std::size_t i = 0; i < programs.size() && failure.isNull(); ++i) {
            auto p = std::make_unique<QOpenGLShaderProgram>();
            bool ok = true;
            for (const Stage& s : programs[i])
                ok = ok && p->addShaderFromSourceCode(s.type, source(QString::fromLatin1(s.file)));
            if (ok && i == kIsoNormals) {
                // The normals pass writes into a buffer, not to a target.
                const char* varyings[] = {"tfNormal"};
                gl()->glTransformFeedbackVaryings(p->programId(), 1, varyings, GL_INTERLEAVED_ATTRIBS);
            }
            ok = ok && p->link();
            if (!ok) {
                failure = p->log();
                if (failure.isNull())
                    failure = QStringLiteral("");
                break;
            }
            shared.prog[i] = std::move(p);
        }
        if (failure.isNull()) {
            // Uniforms that stay for the volume's life are program state, set once.
            const MCRayMarch march = ComputeRayMarch(m_volume.width, m_volume.height, m_volume.depth);
            for (int i : {kMipFront, kMipBack, kMipRay, kIso, kIsoNormals}) {
                QOpenGLShaderProgram& p = *shared.prog[i];
                p.bind();
                p.setUniformValue("txFront", kUnitFront);
                p.setUniformValue("txBack", kUnitBack);
                p.setUniformValue("txVolume", kUnitVolume);
                p.setUniformValue("StepSize", march.stepSize.x, march.stepSize.y, march.stepSize.z);
                p.setUniformValue("Iterations", march.iterations);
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
        for (auto& p : shared.prog)
            p.reset();
    }
    // The box may spin an event loop; nothing of ours is current across it.
    fw::messageBox(nullptr, failure, fw::Icon::Error, fw::MbOk, QStringLiteral("Compilation error"));
    return false;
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

bool MCWnd3D::sizeTargets(Targets& t, int w, int h)
{
    auto* f = gl();
    if (!t.vao) {
        t.context = QOpenGLContext::currentContext();
        f->glGenVertexArrays(1, &t.vao);
    }
    // An iso-surface drawn first made the vertex array alone.
    if (!t.fboFront) {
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
    m_shared->prog[p.program]->bind();
}

void MCWnd3D::render(Targets& t, unsigned target, int w, int h)
{
    auto* f = gl();
    if (w <= 0 || h <= 0 || !m_shared || !m_shared->prog[kIso])
        return;
    const bool mip = m_technique == Technique::RenderMIP;
    // The position targets serve the MIP's rays alone: the iso-surface neither makes nor clears them.
    if (mip) {
        if (!sizeTargets(t, w, h))
            return;
    } else if (!t.vao) {
        t.context = QOpenGLContext::currentContext();
        f->glGenVertexArrays(1, &t.vao);
    }
    // The cube's front faces wind clockwise as the viewer sees them.
    f->glFrontFace(GL_CW);
    f->glViewport(0, 0, w, h);
    const float black[4] = {0, 0, 0, 1};
    f->glDepthMask(GL_TRUE);
    if (mip) {
        for (GLuint fbo : {t.fboFront, t.fboBack}) {
            f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            f->glClearBufferfv(GL_COLOR, 0, black);
        }
    }
    f->glBindFramebuffer(GL_FRAMEBUFFER, target);
    f->glClearColor(0, 0, 0, 1);
    f->glClearDepth(1.0);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const MCMatrix4 projection = m_camera.ProjectionGL();
    auto setMatrices = [&](QOpenGLShaderProgram& p) {
        setMatrixUniform(f, p.uniformLocation("World"), m_camera.World());
        setMatrixUniform(f, p.uniformLocation("View"), m_camera.View());
        setMatrixUniform(f, p.uniformLocation("Projection"), projection);
    };
    f->glBindVertexArray(t.vao);
    f->glActiveTexture(GL_TEXTURE0 + kUnitVolume);
    f->glBindTexture(GL_TEXTURE_3D, m_shared->texVolume);

    if (mip) {
        f->glBindBuffer(GL_ARRAY_BUFFER, m_shared->vboCube);
        f->glEnableVertexAttribArray(0);
        f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_shared->iboCube);
        const Pass passes[3] = {{kMipFront, GL_BACK, false, false},
                                {kMipBack, GL_FRONT, false, false},
                                {kMipRay, GL_BACK, false, true}};
        const GLuint targets[3] = {t.fboFront, t.fboBack, target};
        for (int i = 0; i < 3; ++i) {
            f->glBindFramebuffer(GL_FRAMEBUFFER, targets[i]);
            applyPass(passes[i]);
            QOpenGLShaderProgram& p = *m_shared->prog[passes[i].program];
            setMatrices(p);
            if (i == 2) {
                setVectorUniform(f, p.uniformLocation("limit"), m_fMipLimit, m_fMipLimit, m_fMipLimit);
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
        if (m_surface && m_surface->vbo && m_surface->vertices > 0) {
            f->glBindFramebuffer(GL_FRAMEBUFFER, target);
            f->glBindVertexArray(t.vao);
            f->glBindBuffer(GL_ARRAY_BUFFER, m_surface->vbo);
            f->glEnableVertexAttribArray(0);
            f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
            f->glBindBuffer(GL_ARRAY_BUFFER, m_surface->normals);
            f->glEnableVertexAttribArray(1);
            f->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
            applyPass({kIso, 0, true, false});
            setMatrices(*m_shared->prog[kIso]);
            f->glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_surface->vertices));
            // The buffers go with their surface; no vertex array keeps pointing at them.
            f->glDisableVertexAttribArray(1);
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
    if (!m_shared)
        return;
    const fw::Stage stage("extraction");
    m_bIsoStale = false;
    // A window over the same volume may show this isovalue already: its surface serves as it is.
    if (std::shared_ptr<IsoBuffer> found = m_shared->findSurface(m_fIsovalue)) {
        m_surface = std::move(found);
        m_nIsoVertices = m_surface->vertices;
        return;
    }
    fw::WaitCursor wait;
    ++m_nIsoBuilds;
    // The buffer of the isovalue before goes first, so two surfaces are never held at once.
    m_surface.reset();
    m_nIsoVertices = 0;
    const std::size_t n = m_iso.Build(m_volume, m_fIsovalue);

    auto buffer = std::make_shared<IsoBuffer>();
    buffer->home = m_shared->home;
    ScopedCurrent current(m_shared->home->context.get(), m_shared->home->surface.get(),
                          m_pScreenContext.get());
    if (!current) {
        m_iso.Clear();
        return;
    }
    auto* f = gl();
    // A surface the GL cannot take in one draw or one buffer is not drawn.
    const std::size_t bytes = n * sizeof(MCIsoVertex);
    if (n > 0 && n <= static_cast<std::size_t>(INT_MAX) && bytes / sizeof(MCIsoVertex) == n) {
        while (f->glGetError() != GL_NO_ERROR) {}
        f->glGenBuffers(1, &buffer->vbo);
        f->glBindBuffer(GL_ARRAY_BUFFER, buffer->vbo);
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
        ok = ok && computeNormals(*buffer, n);
        if (ok) {
            buffer->vertices = n;
        } else {
            qWarning("MCWnd3D: the iso-surface of %zu vertices does not fit the GL; not drawn", n);
            const GLuint bufs[2] = {buffer->vbo, buffer->normals};
            f->glDeleteBuffers(2, bufs);
            buffer->vbo = buffer->normals = 0;
        }
    }
    // The GL holds the surface now; the processor's copy goes.
    m_iso.Clear();
    m_shared->surfaces.emplace_back(m_fIsovalue, buffer);
    if (m_fIsovalue == kStartIsovalue && buffer->vertices <= kKeptStartVertices)
        m_shared->startSurface = buffer;
    m_surface = std::move(buffer);
    m_nIsoVertices = m_surface->vertices;
}

bool MCWnd3D::computeNormals(IsoBuffer& buffer, std::size_t n)
{
    // The normal of every vertex from the volume's gradient, once for the surface rather than once
    // for each vertex of every picture (the same values; the drawing no longer samples the volume).
    auto* f = gl();
    while (f->glGetError() != GL_NO_ERROR) {}
    f->glGenBuffers(1, &buffer.normals);
    f->glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer.normals);
    f->glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLsizeiptr>(n * 3 * sizeof(float)), nullptr,
                    GL_STATIC_DRAW);
    f->glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    if (f->glGetError() != GL_NO_ERROR)
        return false;
    GLuint vao = 0;
    f->glGenVertexArrays(1, &vao);
    f->glBindVertexArray(vao);
    f->glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
    f->glEnableVertexAttribArray(0);
    f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    f->glActiveTexture(GL_TEXTURE0 + kUnitVolume);
    f->glBindTexture(GL_TEXTURE_3D, m_shared->texVolume);
    m_shared->prog[kIsoNormals]->bind();
    f->glEnable(GL_RASTERIZER_DISCARD);
    f->glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer.normals);
    f->glBeginTransformFeedback(GL_POINTS);
    f->glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(n));
    f->glEndTransformFeedback();
    f->glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    f->glDisable(GL_RASTERIZER_DISCARD);
    f->glUseProgram(0);
    f->glBindTexture(GL_TEXTURE_3D, 0);
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glBindVertexArray(0);
    f->glDeleteVertexArrays(1, &vao);
    return f->glGetError() == GL_NO_ERROR;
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
        renderToScreen();
}

void MCWnd3D::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_pContainer->setGeometry(rect());
    const qreal dpr = devicePixelRatioF();
    m_camera.SetViewport(qRound(width() * dpr), qRound(height() * dpr));
    changed();
}

void MCWnd3D::screenExposed() { renderToScreen(); }

void MCWnd3D::screenGoing()
{
    // The position targets and the picture are the window context's; it is current on the window
    // while that exists.
    if ((m_screenTargets.context || m_picture.fbo) && m_pScreenContext && m_pScreen && m_pScreen->handle()) {
        ScopedCurrent current(m_pScreenContext.get(), m_pScreen);
        if (current) {
            freeTargets(m_screenTargets);
            auto* f = gl();
            f->glDeleteFramebuffers(1, &m_picture.fbo);
            const GLuint rb[2] = {m_picture.color, m_picture.depth};
            f->glDeleteRenderbuffers(2, rb);
        }
    }
    m_screenTargets = Targets{};
    m_picture = Picture{};
}

bool MCWnd3D::sizePicture(int w, int h)
{
    if (m_picture.fbo && m_picture.w == w && m_picture.h == h)
        return true;
    auto* f = gl();
    if (!m_picture.fbo) {
        f->glGenFramebuffers(1, &m_picture.fbo);
        GLuint rb[2] = {0, 0};
        f->glGenRenderbuffers(2, rb);
        m_picture.color = rb[0];
        m_picture.depth = rb[1];
    }
    f->glBindRenderbuffer(GL_RENDERBUFFER, m_picture.color);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    f->glBindRenderbuffer(GL_RENDERBUFFER, m_picture.depth);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    f->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    f->glBindFramebuffer(GL_FRAMEBUFFER, m_picture.fbo);
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_picture.color);
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_picture.depth);
    const bool complete = f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    m_picture.w = complete ? w : 0;
    m_picture.h = complete ? h : 0;
    m_picture.drawn = false;
    return complete;
}

bool MCWnd3D::renderToScreen()
{
    if (!m_pScreen || !m_pScreen->isExposed())
        return false;
    if (!m_pScreenContext) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(coreFormat());
        context->setShareContext(QOpenGLContext::globalShareContext());
        if (!context->create() || !isCore33(context->format()))
            return false;
        m_pScreenContext = std::move(context);
    }
    const fw::Stage stage("3d render");
    ScopedCurrent current(m_pScreenContext.get(), m_pScreen);
    if (!current)
        return false;
    auto* f = gl();
    const GLuint target = m_pScreenContext->defaultFramebufferObject();
    const qreal dpr = m_pScreen->devicePixelRatio();
    const int w = qRound(m_pScreen->width() * dpr), h = qRound(m_pScreen->height() * dpr);
    const bool drawable = m_bCreated && m_shared && w > 0 && h > 0 &&
                          QOpenGLContext::areSharing(m_pScreenContext.get(), m_shared->home->context.get());
    if (drawable && sizePicture(w, h)) {
        // Drawn into the kept picture when something changed, then copied to the window: an expose
        // (a dialog moved off the pane, the window shown again) costs a copy, not a render.
        if (m_bDirty || !m_picture.drawn) {
            render(m_screenTargets, m_picture.fbo, w, h);
            m_picture.drawn = true;
            m_bDirty = false;
            ++m_nRenderCount;
        }
        f->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_picture.fbo);
        f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        f->glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        f->glBindFramebuffer(GL_FRAMEBUFFER, target);
    } else {
        f->glBindFramebuffer(GL_FRAMEBUFFER, target);
        f->glViewport(0, 0, w, h);
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }
    // The picture is on the screen when the swap returns, not at the top-level window's next flush.
    m_pScreenContext->swapBuffers(m_pScreen);
    return true;
}

bool MCWnd3D::renderOffscreen(int w, int h, std::vector<unsigned char>& rgba,
                              const std::function<void()>& inspect)
{
    if (!m_bCreated || !m_shared || w <= 0 || h <= 0)
        return false;
    ScopedCurrent current(m_shared->home->context.get(), m_shared->home->surface.get());
    if (!current)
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
    return complete;
}

bool MCWnd3D::ReadRayEnds(int x, int y, float entry[4], float exit[4])
{
    std::vector<unsigned char> rgba;
    const int w = width(), h = height();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return false;
    bool read = false;
    const bool rendered = renderOffscreen(w, h, rgba, [&] {
        // The ray ends exist where the MIP was drawn.
        if (!m_offscreenTargets.fboFront)
            return;
        read = true;
        auto* f = gl();
        // Rows of the position targets count from the bottom.
        for (int i = 0; i < 2; ++i) {
            f->glBindFramebuffer(GL_FRAMEBUFFER,
                                 i == 0 ? m_offscreenTargets.fboFront : m_offscreenTargets.fboBack);
            f->glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_FLOAT, i == 0 ? entry : exit);
        }
    });
    return rendered && read;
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
