#include "toolbox/appearance/desktop_background.h"

#include "toolbox/graphics/colors.h"

GrafPtr gDesktopBackgroundPort = nullptr;

void DrawDesktopBackground() {
  GrafPtr port = gDesktopBackgroundPort;
  if (!port) return;
  GrafPtr previous = GetPort();
  SetPort(port);
  // Blue and white in alternate pixels: the 50 % grey pattern.
  constexpr Pattern kHalfGrey = {{0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}};
  ForeColor(blueColor);
  BackColor(whiteColor);
  PenMode(patCopy);
  PenPat(&kHalfGrey);
  PaintRect(&port->portRect);
  PenNormal();
  SetPort(previous);
}
