#pragma once
// The image layer of a frame record: the frame's decoded image (held, or decoded from its file on
// first use) and the bitmap the panes draw, made from the image through the layer's window.
//
// Threads: a layer takes a lock of its own around getting its image and building its bitmap, so
// reslice workers may read the same record at once and different records on different threads.
// The window changes and releases stay on the UI thread while no worker runs.

#include "dicom/pixel_module.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CDicomFile;
class MCImage;

class MCLayer {
public:
    // An image layer: the image stays owned by the caller (the record's image history). A null
    // source marks a reslice image (no header, no decoding).
    MCLayer(CDicomFile* source, MCImage* image, bool invert);
    // An on-demand layer: the frame is decoded from the source on first use and owned here.
    MCLayer(CDicomFile* source, int sourceFrame);
    ~MCLayer();
    MCLayer(const MCLayer&) = delete;
    MCLayer& operator=(const MCLayer&) = delete;

    // The image, decoded and taken from the source first when an on-demand layer has none; its
    // colour map and window are set to the layer's. Null when there is none.
    MCImage* GetImage();
    // Builds the bitmap when there is none; true when one exists afterwards.
    bool MakeBitmap();
    // Builds the bitmap when there is none and, for a new one only, lets `finish` draw into it
    // (with the image it was made from) before anyone else can see it. The bitmap, or null.
    QImage* GetBitmap(const std::function<void(QImage&, const MCImage&)>& finish = {});
    // The bitmap as it is (null when none was built since the last window change).
    QImage* PeekBitmap() const;
    // The image as it is, without decoding.
    MCImage* PeekImage() const { return m_pImage; }
    // Lets `use` read the image while the layer is locked: the image the layer holds (fetched from
    // the file when it is the file's), or, for an on-demand layer that holds none, a copy decoded
    // for the call and dropped after it, so the layer is left as it was. False without an image.
    bool ReadImage(const std::function<void(const MCImage&)>& use);

    // Copies the state and writes its centre and width into the image's header.
    void SetWindow(const WindowLevelState& state);
    const WindowLevelState& GetWindow() const { return m_Window; }
    // Drops the bitmap; an on-demand layer drops its decoded image too (decoded again on next use).
    void Release();
    void FreeBitmap();

    CDicomFile* GetSource() const { return m_pSource; }
    int GetSourceFrame() const { return m_nSourceFrame; }
    bool IsInverted() const { return m_bInvert; }
    bool OwnsImage() const { return m_bOwnsImage; }
    int GetColorMap() const { return m_nColorMap; }

    QString m_strName;

private:
    MCImage* ImageLocked();
    bool MakeBitmapLocked();

    MCImage* m_pImage = nullptr;             // the image shown; owned only through m_pOwnedImage
    std::unique_ptr<MCImage> m_pOwnedImage;  // on-demand layers: the decoded frame
    bool m_bInvert = false;                  // MONOCHROME1
    std::unique_ptr<QImage> m_pBitmap;
    CDicomFile* m_pSource = nullptr;  // not owned
    int m_nSourceFrame = 0;
    int m_nColorMap = 7;  // gray
    WindowLevelState m_Window;
    bool m_bOwnsImage = false;
    mutable std::mutex m_Mutex;
};
