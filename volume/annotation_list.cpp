/*
 * Keeps the annotation items of one image as a stack of snapshots, and makes each edit by copying
 * the current snapshot, changing the copies and pushing the result. The Add operations build an
 * item sized to the image and append it through AppendNew and PushSnapshot. The AddXItem forms
 * then overwrite that new item with a prepared one and make it the only selected item. Reads such
 * as ItemAt, FindById and GetItem look only at the last snapshot, while SetImageSize, FreeItems
 * and MirrorRows change items in place without a new snapshot. Allocation failures are caught, so
 * a failed edit pushes no snapshot.
 */
#include "volume/annotation_list.h"

#include "framework/format.h"

#include <new>

namespace {
// Shared empty array returned when there are no snapshots, so current() can always hand out a
// reference.
const MCAnnotationList::Items& emptyItems()
{
    static const MCAnnotationList::Items none;
    return none;
}
}  // namespace

const MCAnnotationList::Items& MCAnnotationList::current() const
{
    return m_Snapshots.empty() ? emptyItems() : m_Snapshots.back();
}

// The new history is built in locals and moved in only when every item is made, so a
// std::bad_alloc partway leaves this list's snapshots and sizes untouched; a self-copy returns
// true at once.
bool MCAnnotationList::CopyFrom(const MCAnnotationList& source)
{
    if (&source == this)
        return true;
    try {
        std::vector<Items> snapshots;
        snapshots.reserve(source.m_Snapshots.size());
        for (const Items& items : source.m_Snapshots) {
            Items copy;
            copy.reserve(items.size());
            for (const auto& item : items)
                copy.push_back(std::make_unique<MCAnnotation>(item.get()));
            snapshots.push_back(std::move(copy));
        }
        m_Snapshots = std::move(snapshots);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_nImageWidth = source.m_nImageWidth;
    m_nImageHeight = source.m_nImageHeight;
    m_nDefaultLabelSize = source.m_nDefaultLabelSize;
    return true;
}

MCAnnotationList::Items MCAnnotationList::CopyCurrent() const
{
    Items copy;
    // One slot more than needed, so AppendNew can push its new item without a second allocation.
    copy.reserve(current().size() + 1);
    for (const auto& item : current())
        copy.push_back(std::make_unique<MCAnnotation>(item.get()));
    return copy;
}

int MCAnnotationList::NewItemLabelSize() const
{
    // A non-zero default label size wins; with 0 the size is derived from the image width.
    if (m_nDefaultLabelSize != 0)
        return m_nDefaultLabelSize;
    return LabelSizeForWidth(int(m_nImageWidth), 0);
}

void MCAnnotationList::SetImageSize(int width, int height)
{
    const uint32_t w = uint32_t(width);
    const uint32_t h = uint32_t(height);
    // Shrinking either side drops every snapshot, e.g. going from 512 x 512 to 256 x 512; growing,
    // say to 1024 x 512, keeps the history and resizes the current items below.
    if (w < m_nImageWidth || h < m_nImageHeight)
        FreeAll();
    m_nImageWidth = w;
    m_nImageHeight = h;
    for (const auto& item : current()) {
        item->m_nImageWidth = width;
        item->m_nImageHeight = height;
        // Only items with no label size yet get one from the new width; an existing size is kept.
        if (item->m_nLabelSize == 0)
            item->m_nLabelSize = LabelSizeForWidth(width, 0);
    }
}

MCAnnotation* MCAnnotationList::AppendNew(std::unique_ptr<MCAnnotation> item)
{
    try {
        Items items = CopyCurrent();
        // The pointer is taken before the move empties item; on failure no snapshot is pushed,
        // since PushSnapshot is the last step.
        MCAnnotation* added = item.get();
        items.push_back(std::move(item));
        PushSnapshot(std::move(items));
        return added;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

MCAnnotation* MCAnnotationList::AddText(const std::optional<QString>& text)
{
    auto item = std::make_unique<MCAnnotation>(MCAnnotation::Text);
    item->SetText(text);
    item->m_nImageWidth = int(m_nImageWidth);
    item->m_nImageHeight = int(m_nImageHeight);
    item->m_nLabelSize = NewItemLabelSize();
    return AppendNew(std::move(item));
}

MCAnnotation* MCAnnotationList::AddArrow(MCPoint p0, MCPoint p1)
{
    auto item = std::make_unique<MCAnnotation>(MCAnnotation::Arrow);
    item->m_nImageWidth = int(m_nImageWidth);
    item->m_nImageHeight = int(m_nImageHeight);
    item->m_nLabelSize = LabelSizeForWidth(int(m_nImageWidth), item->m_nLabelSize);
    item->SetPoint(0, p0);
    item->SetPoint(1, p1);
    // An arrow has no font record, so setting its points leaves the band alone: the list gives it
    // the same band as a prepared arrow gets, or it could be hit only at its ends.
    ComputeSegmentQuad(item->GetPoint(0), item->GetPoint(1), 20, item->m_HitBand);
    return AppendNew(std::move(item));
}

MCAnnotation* MCAnnotationList::AddDistance(MCPoint p0, MCPoint p1)
{
    auto item = std::make_unique<MCAnnotation>(MCAnnotation::Distance);
    item->m_nImageWidth = int(m_nImageWidth);
    item->m_nImageHeight = int(m_nImageHeight);
    item->m_nLabelSize = NewItemLabelSize();
    item->SetPoint(0, p0);
    item->SetPoint(1, p1);
    // The label is the point distance with two decimals, e.g. a distance of 5 becomes "5.00".
    item->SetText(fw::cfmt("%.2f", PointDistance(p0, p1)));
    // The points were set before the label existed, so the band was built for a text height of 0:
    // build it again now that the label gives it its width.
    ComputeSegmentQuad(item->GetPoint(0), item->GetPoint(1), int(item->GetTextExtent().height() * 1.2),
                       item->m_HitBand);
    return AppendNew(std::move(item));
}

MCAnnotation* MCAnnotationList::AddAngle(MCPoint p0, MCPoint p1, MCPoint p2)
{
    auto item = std::make_unique<MCAnnotation>(MCAnnotation::Angle);
    item->m_nImageWidth = int(m_nImageWidth);
    item->m_nImageHeight = int(m_nImageHeight);
    item->m_nLabelSize = NewItemLabelSize();
    item->SetPoint(0, p0);
    item->SetPoint(1, p1);
    item->SetPoint(2, p2);
    return AppendNew(std::move(item));
}

void MCAnnotationList::SelectOnlyCurrent(const MCAnnotation* item)
{
    // Pointer identity decides, so null or an item from another snapshot leaves every item
    // unselected.
    for (const auto& i : current())
        i->m_bSelected = i.get() == item ? 1 : 0;
}

MCAnnotation* MCAnnotationList::AddPrepared(MCAnnotation* item, const MCAnnotation& prepared)
{
    // A failed Add passes its null straight through, so each AddXItem caller checks only once.
    if (!item)
        return nullptr;
    item->Assign(prepared);
    // The id is set after Assign so the new item carries the prepared item's id.
    item->m_nId = prepared.m_nId;
    return item;
}

MCAnnotation* MCAnnotationList::AddTextItem(const MCAnnotation& prepared)
{
    MCAnnotation* item = AddPrepared(AddText(prepared.m_strText), prepared);
    if (!item)
        return nullptr;
    const QSize e = item->GetTextExtent();
    // The text box starts at the origin and takes the size of the label's text extent.
    item->m_rcText = {0, 0, e.width(), e.height()};
    SelectOnlyCurrent(item);
    return item;
}

MCAnnotation* MCAnnotationList::AddArrowItem(const MCAnnotation& prepared)
{
    MCAnnotation* item = AddPrepared(AddArrow(prepared.GetPoint(0), prepared.GetPoint(1)), prepared);
    if (!item)
        return nullptr;
    // After Assign the type and points come from the prepared item, so the band is rebuilt from
    // them with the fixed width 20 used for arrows.
    if ((item->m_nType == MCAnnotation::Arrow || item->m_nType == MCAnnotation::Distance) &&
        item->GetPointCount() == 2)
        ComputeSegmentQuad(item->GetPoint(0), item->GetPoint(1), 20, item->m_HitBand);
    SelectOnlyCurrent(item);
    return item;
}

MCAnnotation* MCAnnotationList::AddDistanceItem(const MCAnnotation& prepared)
{
    MCAnnotation* item = AddPrepared(AddDistance(prepared.GetPoint(0), prepared.GetPoint(1)), prepared);
    if (!item)
        return nullptr;
    // The band width is 1.2 times the label height, e.g. a 15-pixel label gives int(18.0) = 18.
    ComputeSegmentQuad(item->GetPoint(0), item->GetPoint(1), int(item->GetTextExtent().height() * 1.2),
                       item->m_HitBand);
    SelectOnlyCurrent(item);
    return item;
}

MCAnnotation* MCAnnotationList::AddAngleItem(const MCAnnotation& prepared)
{
    MCAnnotation* item =
        AddPrepared(AddAngle(prepared.GetPoint(0), prepared.GetPoint(1), prepared.GetPoint(2)), prepared);
    if (!item)
        return nullptr;
    const QSize e = item->GetTextExtent();
    item->m_rcText = {0, 0, e.width(), e.height()};
    SelectOnlyCurrent(item);
    return item;
}

MCAnnotation* MCAnnotationList::AddCopy(const MCAnnotation* item)
{
    if (!item)
        return nullptr;
    MCAnnotation* added = nullptr;
    // The new item is made before AppendNew's own try block, so its allocation needs this separate
    // catch.
    try {
        added = AppendNew(std::make_unique<MCAnnotation>(item));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (added)
        SelectOnlyCurrent(added);
    return added;
}

MCAnnotation* MCAnnotationList::ItemAt(MCPoint point) const
{
    // Items are tested in array order, so where items overlap the earliest one under the point
    // wins.
    for (const auto& item : current()) {
        if (item->HitTest(point))
            return item.get();
    }
    return nullptr;
}

int MCAnnotationList::ItemTypeAt(MCPoint point) const
{
    const MCAnnotation* item = ItemAt(point);
    return item ? item->m_nType : 0;
}

void MCAnnotationList::DeleteById(int32_t id)
{
    try {
        Items items;
        // Every item with this id is left out; if none matches, a snapshot with the same items is
        // still pushed.
        for (const auto& item : current()) {
            if (item->m_nId != id)
                items.push_back(std::make_unique<MCAnnotation>(item.get()));
        }
        PushSnapshot(std::move(items));
    } catch (const std::bad_alloc&) {
        return;
    }
    // After a deletion, the last remaining item becomes the only selected one.
    if (!current().empty())
        SelectOnlyCurrent(current().back().get());
}

void MCAnnotationList::UpdateSelected(const MCAnnotation& edited, int textWidth, int textHeight)
{
    try {
        Items items = CopyCurrent();
        // Every selected item takes the edited contents and id, so with several selected they all
        // become alike.
        for (const auto& item : items) {
            if (!item->m_bSelected)
                continue;
            item->Assign(edited);
            item->m_nId = edited.m_nId;
            item->m_rcText = {0, 0, textWidth, textHeight};
            // Arrows and distances with two points get a band 1.2 times the text height, e.g. a
            // height of 20 gives 24.
            if ((item->m_nType == MCAnnotation::Arrow || item->m_nType == MCAnnotation::Distance) &&
                item->GetPointCount() == 2)
                ComputeSegmentQuad(item->GetPoint(0), item->GetPoint(1), int(textHeight * 1.2),
                                   item->m_HitBand);
        }
        PushSnapshot(std::move(items));
    } catch (const std::bad_alloc&) {}
}

void MCAnnotationList::MoveSelected(int dx, int dy)
{
    try {
        Items items = CopyCurrent();
        for (const auto& item : items) {
            // The offset is replaced, not added: moves of (5, 0) then (3, 0) leave (3, 0).
            if (item->m_bSelected)
                item->m_ptOffset = {dx, dy};
        }
        PushSnapshot(std::move(items));
    } catch (const std::bad_alloc&) {}
}

void MCAnnotationList::SetSelectedColor(MCColorBytes colour)
{
    try {
        Items items = CopyCurrent();
        for (const auto& item : items) {
            if (item->m_bSelected)
                item->m_Color = colour;
        }
        PushSnapshot(std::move(items));
    } catch (const std::bad_alloc&) {}
}

void MCAnnotationList::PushSnapshot(Items items)
{
    // TruncateRedo runs first so that nothing can lie between the current snapshot and the new
    // one.
    TruncateRedo();
    m_Snapshots.push_back(std::move(items));
}

void MCAnnotationList::TruncateRedo() { TrimUndo(); }

void MCAnnotationList::TrimUndo()
{
    // The current snapshot is always the last one: nothing lies after it.
}

void MCAnnotationList::FreeItems()
{
    // Empties the current snapshot in place; no new snapshot is made, and earlier ones keep their
    // items.
    if (!m_Snapshots.empty())
        m_Snapshots.back().clear();
}

void MCAnnotationList::FreeAll()
{
    m_Snapshots.clear();
    // shrink_to_fit also asks the vector to release its capacity.
    m_Snapshots.shrink_to_fit();
}

MCAnnotation* MCAnnotationList::FindById(int32_t id) const
{
    for (const auto& item : current()) {
        if (item->m_nId == id)
            return item.get();
    }
    return nullptr;
}

void MCAnnotationList::MirrorRows(int frames, bool upsideDown)
{
    // Every snapshot is changed in place, not just the current one, and no snapshot is added.
    for (const Items& snapshot : m_Snapshots)
        for (const auto& item : snapshot)
            item->MirrorRows(frames, upsideDown);
}

void MCAnnotationList::SelectOnly(const MCAnnotation* item) { SelectOnlyCurrent(item); }
