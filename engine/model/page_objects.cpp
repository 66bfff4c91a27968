// A score's page objects: the table, new objects with their defaults, and
// deletion.
#include "engine/model/page_objects.h"

#include <cstring>

// The pointer goes straight into the handle's block, so it holds only until the table is next
// resized or freed.
PageObject* PageObjects(Partition score) {
  if (!score || !(*score)->pageObjects) return nullptr;
  return reinterpret_cast<PageObject*>(*(*score)->pageObjects);
}

int PageObjectCount(Partition score) {
  if (!score || !(*score)->pageObjects) return 0;
  return static_cast<int>(GetHandleSize((*score)->pageObjects) / static_cast<Size>(sizeof(PageObject)));
}

// On -1 the table has not taken the handles and the caller still owns them, as NewPageObject's
// clean-up relies on.
int AddPageObject(Partition score, const PageObject* object) {
  if (!score) return -1;
  int count = PageObjectCount(score);
  Size size = static_cast<Size>((count + 1) * sizeof(PageObject));
  if (!(*score)->pageObjects) {
    (*score)->pageObjects = NewHandle(size);
    if (!(*score)->pageObjects) return -1;
  } else {
    SetHandleSize((*score)->pageObjects, size);
    if (MemError() != noErr) return -1;
  }
  // The table's address is asked for after the resize, since growing a handle may move its block.
  std::memcpy(PageObjects(score) + count, object, sizeof(PageObject));
  return count;
}

int NewPageObject(MusicDocument* document, int32_t kind) {
  if (!document || !document->currentScore) return -1;
  PageObject object;
  std::memset(&object, 0, sizeof object);
  object.kind = kind;
  // One zero byte gives the new object a real data handle before it has content.
  object.data = NewHandleClear(1);
  if (!object.data) return -1;
  object.position = Rect{0, 100, 200, 300};
  object.value16 = -1;
  int index = AddPageObject(document->currentScore, &object);
  if (index < 0) DisposeHandle(object.data);
  return index;
}

void DeletePageObject(Partition score, int index) {
  int count = PageObjectCount(score);
  if (index < 0 || index >= count) return;
  PageObject* objects = PageObjects(score);
  if (objects[index].data) DisposeHandle(objects[index].data);
  if (objects[index].offscreen) DisposeHandle(objects[index].offscreen);
  // The last object takes the table with it, leaving a null handle that PageObjects and
  // PageObjectCount answer as none.
  if (count == 1) {
    DisposeHandleAndClear(&(*score)->pageObjects);
    return;
  }
  std::memmove(objects + index, objects + index + 1, (count - index - 1) * sizeof(PageObject));
  SetHandleSize((*score)->pageObjects, static_cast<Size>((count - 1) * sizeof(PageObject)));
}

void DeleteAllPageObjects(Partition score) {
  // Going from the end keeps the remaining indexes valid and leaves DeletePageObject nothing to
  // move.
  for (int i = PageObjectCount(score) - 1; i >= 0; --i) DeletePageObject(score, i);
}
