/*
 * Keeps each collection as one relocatable array of items in key order, with the data of each item
 * in its own pointer block. Lookups by key go through FindCollectionIndex, whose answer is either
 * the match or the insertion point, so callers compare the key there again. Adding opens a gap at
 * that position and then copies the data; removing by key turns the position into a 1-based index
 * and shares the indexed removal. No item count is stored: it follows from the handle's size, so
 * the handle must be sized to whole items and be null when there are none.
 */
#include <cstring>

#include "toolbox/core/collections.h"

namespace {

// The pointer goes straight into the handle's block and holds only until that block is resized, so
// it is fetched again after a resize.
CollectionItem* Items(Collection collection) {
  return collection->items ? reinterpret_cast<CollectionItem*>(*collection->items)
                           : nullptr;
}

// Keys compare as signed 32-bit values, tag first.
int CompareKey(int32_t tag, int32_t id, const CollectionItem& item) {
  // The keys are compared rather than subtracted, as a difference of two 32-bit values could
  // overflow. Being signed, a tag with its top bit set sorts before all tags without it.
  if (tag != item.tag) return tag < item.tag ? -1 : 1;
  if (id != item.id) return id < item.id ? -1 : 1;
  return 0;
}

// The item at a 1-based index, null when out of range.
CollectionItem* ItemAtIndex(Collection collection, int32_t index) {
  if (!collection || index < 1 || index > CountCollectionItems(collection)) return nullptr;
  return &Items(collection)[index - 1];
}

// Copies the data into a new pointer; true on success (also for no data).
bool CopyItemData(CollectionItem* item, Size size, const void* data) {
  // Both fields are cleared first, so a failed copy leaves an empty item and not a stale pointer.
  // A positive size with null data also ends as an empty item and counts as success.
  item->data = nullptr;
  item->size = 0;
  if (size <= 0 || !data) return true;
  Ptr copy = NewPtrGuarded(size);
  if (!copy) return false;
  std::memcpy(copy, data, static_cast<size_t>(size));
  item->data = copy;
  item->size = size;
  return true;
}

// On entry *size is the room in the buffer, on return the item's full size. With an item of 12
// bytes and *size 8, 8 bytes are copied and *size becomes 12, which tells the caller that the data
// was cut short. A null buffer just asks for the size.
void CopyOut(const CollectionItem& item, Size* size, void* buffer) {
  if (buffer && item.size > 0) {
    Size count = item.size;
    if (size && *size > 0 && *size < count) count = *size;
    std::memcpy(buffer, item.data, static_cast<size_t>(count));
  }
  if (size) *size = item.size;
}

// Opens a gap of one item at the position; false when memory is short.
bool InsertItemAt(Collection collection, int32_t position) {
  const int32_t count = CountCollectionItems(collection);
  const Size newSize = static_cast<Size>((count + 1) * sizeof(CollectionItem));
  if (!collection->items) {
    collection->items = NewHandleGuarded(newSize);
    if (!collection->items) return false;
  } else {
    // The resize returns no result; its outcome is read from MemError before any other memory call
    // can change it.
    SetHandleSizeGuarded(collection->items, newSize);
    if (MemError() != noErr) return false;
  }
  CollectionItem* items = Items(collection);
  // The ranges overlap, hence memmove. At position == count nothing moves and the new item is
  // simply the last.
  std::memmove(&items[position + 1], &items[position],
               static_cast<size_t>(count - position) * sizeof(CollectionItem));
  // The gap still holds the bytes of the item that was moved up, including its data pointer;
  // cleared, it cannot lead to that block being freed twice.
  std::memset(&items[position], 0, sizeof(CollectionItem));
  return true;
}

}  // namespace

Collection NewCollection() {
  // The cleared block already gives a null item handle and default attributes of 0; only the
  // reference count needs setting.
  auto collection = reinterpret_cast<Collection>(NewPtrClear(sizeof(CollectionRecord)));
  if (collection) collection->referenceCount = 1;
  return collection;
}

void DisposeCollectionItems(Collection collection) {
  if (!collection || !collection->items) return;
  const int32_t count = CountCollectionItems(collection);
  CollectionItem* items = Items(collection);
  for (int32_t i = 0; i < count; ++i) DisposePtr(items[i].data);
  DisposeHandleGuarded(collection->items);
  collection->items = nullptr;
}

void ReleaseCollection(Collection collection) {
  if (!collection) return;
  if (--collection->referenceCount > 0) return;
  DisposeCollectionItems(collection);
  DisposePtr(collection);
}

int32_t CountCollectionItems(Collection collection) {
  if (!collection || !collection->items) return 0;
  return static_cast<int32_t>(GetHandleSize(collection->items) /
                              static_cast<Size>(sizeof(CollectionItem)));
}

Collection CloneCollection(Collection collection) {
  if (!collection) return nullptr;
  Collection clone = NewCollection();
  if (!clone) return nullptr;
  clone->defaultAttributes = collection->defaultAttributes;
  const int32_t count = CountCollectionItems(collection);
  if (count == 0) return clone;
  clone->items = NewHandleGuarded(static_cast<Size>(count * sizeof(CollectionItem)));
  if (!clone->items) {
    ReleaseCollection(clone);
    return nullptr;
  }
  // Cleared before the loop because a copy that fails midway releases the clone, and that walks
  // all its items: those not yet reached must hold null pointers.
  std::memset(*clone->items, 0, static_cast<size_t>(count) * sizeof(CollectionItem));
  for (int32_t i = 0; i < count; ++i) {
    const CollectionItem& source = Items(collection)[i];
    CollectionItem& copy = Items(clone)[i];
    copy.tag = source.tag;
    copy.id = source.id;
    copy.attributes = clone->defaultAttributes;
    if (!CopyItemData(&copy, source.size, source.data)) {
      ReleaseCollection(clone);
      return nullptr;
    }
  }
  return clone;
}

// Halves the range until one candidate is left, then decides between it and the place after it.
// For ids 10, 20, 30 under one tag and key 25: low 0, high 3; middle 1 is smaller, so low 1;
// middle 2 is larger, so high 2; 25 is above item 1, so the result is 2. The result equals the
// count when the key is above all items.
int32_t FindCollectionIndex(Collection collection, int32_t tag, int32_t id) {
  const int32_t count = CountCollectionItems(collection);
  if (count == 0) return 0;
  const CollectionItem* items = Items(collection);
  int32_t low = 0;
  int32_t high = count;
  while (high - low > 1) {
    const int32_t middle = (low + high) / 2;
    const int order = CompareKey(tag, id, items[middle]);
    if (order == 0) return middle;
    if (order < 0) high = middle;
    else low = middle;
  }
  return CompareKey(tag, id, items[low]) <= 0 ? low : high;
}

OSErr AddCollectionItem(Collection collection, int32_t tag, int32_t id, Size size,
                        const void* data) {
  if (!collection || size < 0) return -50;
  const int32_t position = FindCollectionIndex(collection, tag, id);
  // The position may be one past the last item, or 0 in an empty collection with no array, so the
  // range test must come before the comparison.
  const bool exists = position < CountCollectionItems(collection) &&
                      CompareKey(tag, id, Items(collection)[position]) == 0;
  if (exists) {
    CollectionItem& item = Items(collection)[position];
    // A locked item is refused before its old data is touched.
    if (item.attributes < 0) return collectionItemLockedErr;
    DisposePtr(item.data);
    item.data = nullptr;
    item.size = 0;
  } else if (!InsertItemAt(collection, position)) {
    return memFullErr;
  }
  CollectionItem& item = Items(collection)[position];
  // A replaced item also takes the current defaults, losing the attributes it had. If the defaults
  // have bit 31 set, the item is locked from here on and a second add with its key is refused.
  item.attributes = collection->defaultAttributes;
  item.tag = tag;
  item.id = id;
  if (CopyItemData(&item, size, data)) return noErr;
  // A new item whose data could not be had is not left behind empty.
  if (!exists) RemoveIndexedCollectionItem(collection, position + 1);
  return memFullErr;
}

OSErr GetCollectionItem(Collection collection, int32_t tag, int32_t id, Size* size,
                        void* buffer) {
  const int32_t position = FindCollectionIndex(collection, tag, id);
  if (position >= CountCollectionItems(collection) ||
      CompareKey(tag, id, Items(collection)[position]) != 0)
    return collectionItemNotFoundErr;
  CopyOut(Items(collection)[position], size, buffer);
  return noErr;
}

OSErr RemoveCollectionItem(Collection collection, int32_t tag, int32_t id) {
  const int32_t position = FindCollectionIndex(collection, tag, id);
  if (position >= CountCollectionItems(collection) ||
      CompareKey(tag, id, Items(collection)[position]) != 0)
    return collectionItemNotFoundErr;
  return RemoveIndexedCollectionItem(collection, position + 1);
}

OSErr GetIndexedCollectionItem(Collection collection, int32_t index, Size* size,
                               void* buffer) {
  const CollectionItem* item = ItemAtIndex(collection, index);
  if (!item) return collectionIndexRangeErr;
  CopyOut(*item, size, buffer);
  return noErr;
}

// The lock bit is not consulted here, so a locked item is removed like others.
OSErr RemoveIndexedCollectionItem(Collection collection, int32_t index) {
  const CollectionItem* item = ItemAtIndex(collection, index);
  if (!item) return collectionIndexRangeErr;
  DisposePtr(item->data);
  const int32_t count = CountCollectionItems(collection);
  // The last item takes the handle with it, which keeps the rule that an empty collection has a
  // null handle.
  if (count == 1) {
    DisposeHandleGuarded(collection->items);
    collection->items = nullptr;
    return noErr;
  }
  CollectionItem* items = Items(collection);
  // Closes the gap: with 4 items and index 2, the 2 items behind it move down by one. The array is
  // shrunk only afterwards, while the last item is still inside the block.
  std::memmove(&items[index - 1], &items[index],
               static_cast<size_t>(count - index) * sizeof(CollectionItem));
  // Shrinking a block never fails.
  SetHandleSizeGuarded(collection->items,
                       static_cast<Size>((count - 1) * sizeof(CollectionItem)));
  return noErr;
}

OSErr GetIndexedCollectionItemInfo(Collection collection, int32_t index, int32_t* tag,
                                   int32_t* id, Size* size, int32_t* attributes) {
  const CollectionItem* item = ItemAtIndex(collection, index);
  if (!item) return collectionIndexRangeErr;
  if (tag) *tag = item->tag;
  if (id) *id = item->id;
  if (size) *size = item->size;
  if (attributes) *attributes = item->attributes;
  return noErr;
}
