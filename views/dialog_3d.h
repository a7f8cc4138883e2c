#pragma once
// The modal "3D Window" dialog: a large 3D rendering of the series with a choice of technique and a
// threshold slider. The MIP limit follows the slider while it moves; the iso-surface, costly to
// rebuild, is rebuilt once when a drag ends (or at once for a key or page step).

#include "framework/dialog.h"
#include "views/volume_document.h"
#include "volume/window3d.h"

#include <memory>

class QComboBox;
class QSlider;

class MCDialog3D : public fw::Dialog {
public:
    enum { IDD = 192, IDC_FRAME = 1051, IDC_SLIDER = 1058, IDC_TECHNIQUE = 1064 };

    // The factory makes the 3D window (MCWnd3D::Make in the program); the document may be null.
    MCDialog3D(MCVolumeDocument* document, MCWindow3DFactory factory, QWidget* parent = nullptr);
    ~MCDialog3D() override;

    bool OnInitDialog() override;
    void OnTechniqueChange();
    MCWindow3D* window() const { return m_pWnd3D.get(); }
    QSlider* slider() const;
    QComboBox* combo() const;

private:
    void applyThreshold();
    MCVolumeDocument* m_pDocument;
    MCWindow3DFactory m_factory;
    std::unique_ptr<MCWindow3D> m_pWnd3D;
};
