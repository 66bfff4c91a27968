// Collections: small keyed stores of tagged data items, sorted by (tag, id),
// each holding its own copy of the data. Windows, menus and dialogs keep
// their extra data and their event-handler tables in them.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

enum : OSErr {
  collectionItemLockedErr = -5750,
  collectionItemNotFoundErr = -5751,
  collectionIndexRangeErr = -5752,
};

struct CollectionItem {
  int32_t tag;         // usually a four-character code
  int32_t id;
  Size size;           // bytes of data
  Ptr data;            // private copy, null for size 0
  int32_t attributes;  // negative (bit 31 set): locked
};

struct CollectionRecord {
  int32_t referenceCount;
  Handle items;               // CollectionItem array, null while empty
  int32_t defaultAttributes;  // given to every item added
};
using Collection = CollectionRecord*;

// Null when memory is short (after the memory manager's alert).
Collection NewCollection();
// Frees every item's data and the item handle; the collection stays, empty.
void DisposeCollectionItems(Collection collection);
// Drops one reference; the last one frees the items and the record.
void ReleaseCollection(Collection collection);
int32_t CountCollectionItems(Collection collection);
// A new collection (reference count 1) with copies of every item, each
// taking the default attributes. Null when memory is short.
Collection CloneCollection(Collection collection);
// The position (from 0) of the item with the key, or where it would go.
int32_t FindCollectionIndex(Collection collection, int32_t tag, int32_t id);

OSErr AddCollectionItem(Collection collection, int32_t tag, int32_t id, Size size,
                        const void* data);
// With a buffer, copies the item's data (no more than *size bytes when *size
// is given and not 0); then stores the item's full size in *size.
OSErr GetCollectionItem(Collection collection, int32_t tag, int32_t id, Size* size,
                        void* buffer);
OSErr RemoveCollectionItem(Collection collection, int32_t tag, int32_t id);
// Indexes count from 1.
OSErr GetIndexedCollectionItem(Collection collection, int32_t index, Size* size,
                               void* buffer);
OSErr RemoveIndexedCollectionItem(Collection collection, int32_t index);
OSErr GetIndexedCollectionItemInfo(Collection collection, int32_t index, int32_t* tag,
                                   int32_t* id, Size* size, int32_t* attributes);
