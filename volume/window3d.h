#pragma once
// What the owners of a 3D window (the 3D window dialog, the view's 3D pane) call on it. The OpenGL
// window implements it in volume/render3d; owners take it through a factory, so they build and test
// without OpenGL.

#include "volume/normalized_volume.h"

#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

class MCWindow3D {
public:
    enum class Technique { RenderMIP, RenderISO };
    virtual ~MCWindow3D() = default;

    // Places the window over rect of parent and prepares its rendering of the volume; false when it
    // cannot render.
    virtual bool Create(QWidget* parent, const QRect& rect, bool visible, const MCVolumeSamples& volume) = 0;
    virtual void Destroy() = 0;
    virtual bool IsCreated() const = 0;
    // The MIP limit with RenderMIP current, otherwise the isovalue (the surface is rebuilt).
    virtual void SetThreshold(float v) = 0;
    virtual Technique GetTechnique() const = 0;
    virtual void SetTechnique(Technique t) = 0;
    virtual float GetMipLimit() const = 0;
    virtual float GetIsovalue() const = 0;
    // The present picture as a 24-bit BMP of the client size.
    virtual bool SaveImage(const QString& path) = 0;
};

using MCWindow3DFactory = std::function<std::unique_ptr<MCWindow3D>()>;
