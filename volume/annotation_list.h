#pragma once
// The annotations and measurements of one image with their history. Every change copies the whole
// current item array, applies itself to the copies and records the result as a new snapshot; the
// current items are those of the last snapshot, and earlier snapshots are never touched again.
//
// Item pointers handed out (ItemAt, the Add operations, GetItem) belong to the current snapshot and
// go stale at the next change of the list: tools keep an item's id, not its pointer, across edits.

#include "volume/annotation.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class MCAnnotationList {
public:
    using Items = std::vector<std::unique_ptr<MCAnnotation>>;

    MCAnnotationList() = default;
    MCAnnotationList(const MCAnnotationList&) = delete;
    MCAnnotationList& operator=(const MCAnnotationList&) = delete;
    MCAnnotationList(MCAnnotationList&&) = default;
    MCAnnotationList& operator=(MCAnnotationList&&) = default;
    ~MCAnnotationList() { FreeAll(); }

    // A smaller width or height drops the whole history; every current item takes the new size.
    void SetImageSize(int width, int height);

    // Each makes a new snapshot with a new item appended and returns the item (null, and no
    // snapshot, when memory runs out).
    MCAnnotation* AddText(const std::optional<QString>& text);
    MCAnnotation* AddArrow(MCPoint p0, MCPoint p1);
    MCAnnotation* AddDistance(MCPoint p0, MCPoint p1);
    MCAnnotation* AddAngle(MCPoint p0, MCPoint p1, MCPoint p2);
    // Add an item the caller prepared, keeping its id; it becomes the only selected item.
    MCAnnotation* AddTextItem(const MCAnnotation& prepared);
    MCAnnotation* AddArrowItem(const MCAnnotation& prepared);
    MCAnnotation* AddDistanceItem(const MCAnnotation& prepared);
    MCAnnotation* AddAngleItem(const MCAnnotation& prepared);
    // A copy of the item (same id), the only selected item of the new snapshot; null for no item.
    MCAnnotation* AddCopy(const MCAnnotation* item);

    MCAnnotation* ItemAt(MCPoint point) const;  // first hit in drawing order, or null
    int ItemTypeAt(MCPoint point) const;        // its type, 0 when none

    void DeleteById(int32_t id);
    void UpdateSelected(const MCAnnotation& edited, int textWidth, int textHeight);
    void MoveSelected(int dx, int dy);  // sets the selected items' move offset (not added)
    void SetSelectedColor(MCColorBytes colour);

    // Appends the items as a new snapshot, which becomes current.
    void PushSnapshot(Items items);
    // Both drop snapshots after the current one; since nothing moves the current snapshot back,
    // there never are any.
    void TruncateRedo();
    void TrimUndo();
    void FreeItems();  // the current snapshot becomes empty
    void FreeAll();    // no snapshots, no items
    // The source's whole history, image size and label size, item ids kept; false, the list
    // unchanged, when memory runs out.
    bool CopyFrom(const MCAnnotationList& source);

    // In-place helpers of the lines and curves that own a list (no snapshot).
    // The stack under the reslice the list belongs to was reversed: every item of every snapshot
    // follows it (MCAnnotation::MirrorRows), so the history stays the history of the picture shown.
    void MirrorRows(int frames, bool upsideDown);
    MCAnnotation* FindById(int32_t id) const;
    void SelectOnly(const MCAnnotation* item);  // null or an item not in the list clears all

    int GetCount() const { return int(current().size()); }
    MCAnnotation* GetItem(int index) const { return current()[size_t(index)].get(); }
    const Items& GetItems() const { return current(); }
    int GetSnapshotCount() const { return int(m_Snapshots.size()); }
    int GetCurrentSnapshot() const { return int(m_Snapshots.size()) - 1; }  // -1 when none
    const Items& GetSnapshot(int index) const { return m_Snapshots[size_t(index)]; }
    uint32_t GetImageWidth() const { return m_nImageWidth; }
    uint32_t GetImageHeight() const { return m_nImageHeight; }

    int32_t m_nDefaultLabelSize = 14;  // label size of new text, distance and angle items

private:
    const Items& current() const;
    Items CopyCurrent() const;  // throws std::bad_alloc
    int NewItemLabelSize() const;
    MCAnnotation* AppendNew(std::unique_ptr<MCAnnotation> item);
    MCAnnotation* AddPrepared(MCAnnotation* item, const MCAnnotation& prepared);
    void SelectOnlyCurrent(const MCAnnotation* item);

    std::vector<Items> m_Snapshots;  // the history, the current snapshot last
    uint32_t m_nImageWidth = 0;
    uint32_t m_nImageHeight = 0;
};
