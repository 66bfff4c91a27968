// Where drawing calls send their opcodes: the picture that the current port
// records, and the outline of a region being built. Internal drawing
// suspends both while it sets its own pen.
#include <cstring>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"

using namespace qd;

namespace {
int32_t gSuspended = 0;
}  // namespace

void SuspendRecording() { ++gSuspended; }

void ResumeRecording() {
  if (gSuspended > 0) --gSuspended;
}

bool qd::RecordingSuspended() { return gSuspended > 0; }

int32_t qd::LiftRecordingSuspension() {
  int32_t count = gSuspended;
  gSuspended = 0;
  return count;
}

void qd::RestoreRecordingSuspension(int32_t count) { gSuspended = count; }

bool qd::CanBuildRegion() { return !gBuildingRegion && !OutlineRecording() && gCurrentPort; }

bool PortRecords(GrafPtr port) { return port && port->picSave && gSuspended == 0; }

void qd::Record(uint16_t opcode, const void* data, int32_t length) {
  if (gSuspended > 0) return;
  if (OutlineRecording()) {
    RecordOutline(opcode, data, length);
    return;
  }
  if (gCurrentPort && gCurrentPort->picSave) gGraphicsServices.PutPicOpcode(opcode, data, length);
}

void qd::RecordRect(uint16_t opcode, const Rect* r) { Record(opcode, r, sizeof(Rect)); }

void qd::RecordLine(Point start, Point end) {
  if (gSuspended > 0) return;
  if (OutlineRecording()) {
    Point segment[2] = {start, end};
    RecordOutline(0x20, segment, sizeof segment);
  } else if (gCurrentPort && gCurrentPort->picSave) {
    gGraphicsServices.PutPicOpcode(0x21, &end, sizeof end);
  }
  PolygonLineTo(end);
}

// ---- Polygons under construction ----

namespace qd {
PolyHandle gOpenPoly = nullptr;
bool gPolyPenMoved = false;
}  // namespace qd

namespace {

// 10 + 4 x points must stay a positive 16-bit size.
constexpr int32_t kMaxPolyPoints = (32767 - 10) / 4;

void AppendPolyPoint(Point pt) {
  Handle poly = gOpenPoly;
  if (!poly || !*poly) return;
  int16_t size;
  std::memcpy(&size, *poly, 2);
  int32_t count = (int32_t(size) - 10) / 4;
  if (count >= kMaxPolyPoints) return;
  EnterMemoryLock();
  SetHandleSize(poly, Size(sizeof(Polygon) - sizeof(Point) + (count + 1) * sizeof(Point)));
  LeaveMemoryLock();
  if (MemError() != noErr) return;
  auto* p = reinterpret_cast<Polygon*>(*poly);
  p->polyPoints[count] = pt;
  p->polySize = int16_t(10 + 4 * (count + 1));
}

}  // namespace

void AddPolyPoint(Point pt) {
  if (!gOpenPoly || !*gOpenPoly || !gCurrentPort) return;
  int16_t size;
  std::memcpy(&size, *gOpenPoly, 2);
  if (size <= 10) AppendPolyPoint(gCurrentPort->pnLoc);
  AppendPolyPoint(pt);
}

// A line drawn while a polygon is open adds its end point, preceded by the
// pen location when the pen was moved since the last line.
void qd::PolygonLineTo(Point end) {
  if (!gOpenPoly || !*gOpenPoly || !gCurrentPort) return;
  int16_t size;
  std::memcpy(&size, *gOpenPoly, 2);
  if (size > 10 && gPolyPenMoved) AppendPolyPoint(gCurrentPort->pnLoc);
  AddPolyPoint(end);
  gPolyPenMoved = false;
}
