// Rectangle and point arithmetic, and local/global coordinates.
#include "toolbox/graphics/quickdraw/quickdraw_internal.h"

using namespace qd;

bool EmptyRect(const Rect* r) { return r->right <= r->left || r->bottom <= r->top; }

bool SectRect(const Rect* r1, const Rect* r2, Rect* out) {
  if (!EmptyRect(r1) && !EmptyRect(r2) && r1->bottom > r2->top && r1->right > r2->left &&
      r2->bottom > r1->top && r2->right > r1->left) {
    Rect result = {r1->top > r2->top ? r1->top : r2->top, r1->left > r2->left ? r1->left : r2->left,
                   r1->bottom < r2->bottom ? r1->bottom : r2->bottom,
                   r1->right < r2->right ? r1->right : r2->right};
    if (out) *out = result;
    return true;
  }
  if (out) *out = Rect{0, 0, 0, 0};
  return false;
}

void UnionRect(const Rect* r1, const Rect* r2, Rect* out) {
  if (EmptyRect(r1)) {
    *out = *r2;
    return;
  }
  if (EmptyRect(r2)) {
    *out = *r1;
    return;
  }
  Rect result = {r1->top < r2->top ? r1->top : r2->top, r1->left < r2->left ? r1->left : r2->left,
                 r1->bottom > r2->bottom ? r1->bottom : r2->bottom,
                 r1->right > r2->right ? r1->right : r2->right};
  *out = result;
}

void OffsetRect(Rect* r, int16_t dh, int16_t dv) {
  if (dh == 0 && dv == 0) return;
  if (r->left > -32000) r->left = Clamp16(int32_t(r->left) + dh);
  if (r->right < 32000) r->right = Clamp16(int32_t(r->right) + dh);
  if (r->top > -32000) r->top = Clamp16(int32_t(r->top) + dv);
  if (r->bottom < 32000) r->bottom = Clamp16(int32_t(r->bottom) + dv);
}

void SetRect(Rect* r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  *r = Rect{top, left, bottom, right};
}

bool PtInRect(Point pt, const Rect* r) {
  return r->left <= pt.h && pt.h < r->right && r->top <= pt.v && pt.v < r->bottom;
}

bool EqualRect(const Rect* r1, const Rect* r2) {
  return r1->top == r2->top && r1->left == r2->left && r1->bottom == r2->bottom &&
         r1->right == r2->right;
}

bool EqualPt(Point p1, Point p2) { return p1.v == p2.v && p1.h == p2.h; }

void GlobalToLocal(Point* pt) {
  GrafPtr port = gCurrentPort;
  if (!port || !pt) return;
  pt->h = Clamp16(int32_t(pt->h) + port->portRect.left - port->globalOrigin.h);
  pt->v = Clamp16(int32_t(pt->v) + port->portRect.top - port->globalOrigin.v);
}

void LocalToGlobal(Point* pt) {
  GrafPtr port = gCurrentPort;
  if (!port || !pt) return;
  pt->h = Clamp16(int32_t(pt->h) + port->globalOrigin.h - port->portRect.left);
  pt->v = Clamp16(int32_t(pt->v) + port->globalOrigin.v - port->portRect.top);
}
