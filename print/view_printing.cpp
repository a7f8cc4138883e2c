/*
 * Turns the main view into the callbacks the print code calls. PicturesOfView wraps the view's 3D
 * capture and its coronal and sagittal reslice renders as lambdas, so they are drawn only when
 * printing asks for them. InstallViewPrinting registers direct print, modal preview and
 * preparation through SetViewPrinting, each with its own fresh set of pictures.
 */
#include "print/view_printing.h"

#include "imaging/bitmap.h"
#include "print/print_preview.h"
#include "print/printer_setup.h"
#include "views/kelvane_view.h"

MCViewPictures PicturesOfView(CKelvaneView* view)
{
    MCViewPictures pictures;
    // A null view gets the pictures object back as default-constructed, with none of its callbacks
    // assigned.
    if (!view)
        return pictures;
    // The view outlives the print view that asks: both live inside one command of the view.
    pictures.capture3D = [view] { return view->Capture3DBitmap(); };
    pictures.coronal = [view] { return view->RenderCoronalBitmap(); };
    pictures.sagittal = [view] { return view->RenderSagittalBitmap(); };
    return pictures;
}

void InstallViewPrinting()
{
    MCViewPrinting printing;
    printing.printDirect = [](CKelvaneView* view, CKelvaneDoc* doc) {
        MCDlgPrintPreview::PrintDirect(doc, view, PicturesOfView(view));
    };
    printing.printPreview = [](CKelvaneView* view, CKelvaneDoc* doc) {
        MCDlgPrintPreview dialog(doc, view);
        dialog.m_ViewPictures = PicturesOfView(view);
        dialog.DoModal();
    };
    printing.preparePrinting = [](CKelvaneView* view) { return PreparePrinting(view); };
    SetViewPrinting(std::move(printing));
}
