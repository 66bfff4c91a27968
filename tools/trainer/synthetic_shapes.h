// Synthetic path shapes for the music-symbol filter: the shapes engravers
// draw as filled page paths (ties and slurs, braces, beams and the generic
// shapes), built as the outline streams the program records for such a
// path, so that they go through identification exactly as a captured path.
//
// Quantities are page units (PDF points x the capture scale), as a path's
// outline holds them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolbox/core/memory.h"

namespace trainer {

// A tie or slur: a filled crescent between two Bezier arcs, thickest in the
// middle and thin at its ends.
struct SlurShape {
  float width;         // from end to end
  float height;        // how far the middle line bulges from the chord
  float thickness;     // at the middle
  float endThickness;  // at the ends (0: pointed)
  bool bluntBothEnds;  // else only the right end is blunt
  float peakShift;     // fraction of the width the bulge moves right
  float rise;          // how much higher the right end lies
  bool up;             // arching up
};

enum class BracePart { kWhole, kUpperHalf, kLowerHalf };

// A brace opening to the right, pointing left at its middle.
struct BraceShape {
  float height;     // of the whole brace (a half is half of it)
  float width;      // from the tips to the point
  float thickness;  // at the thickest of each half
  float curl;       // 0 to 1: how sharply the tips and the point turn
  BracePart part;
  // A half drawn with one cubic curve per side, as engravers that draw the
  // brace as two paths do: its control points stand far off the ink.
  bool twoCurves = false;
};

// A beam: a filled parallelogram with vertical ends.
struct BeamShape {
  float length;
  float thickness;
  float slope;  // rise over run, the right end higher when positive
};

enum class GenericShape {
  kVerticalBar,
  kHollowCircle,
  kDash,
  kFilledTriangle,
  kHollowLozenge,
  kHollowSquare,
  kFilledSquare,
  kCross,
};

struct GenericShapeParams {
  GenericShape kind;
  float width;
  float height;
  float stroke;    // the ring or frame of hollow shapes, the bars of the cross
  bool rounded;    // rectangles with rounded corners
  bool pointDown;  // triangles
};

// Each builder returns a new outline stream, or null when memory runs out;
// the caller disposes of it.
Handle MakeSlurOutline(const SlurShape& shape);
Handle MakeBraceOutline(const BraceShape& shape);
Handle MakeBeamOutline(const BeamShape& shape);
Handle MakeGenericOutline(const GenericShapeParams& shape);

// The shape families the label table names, in training order.
const std::vector<std::string>& SyntheticShapeFamilies();

// Every shape of the training grid, family by family, always in the same
// order; the outline belongs to the caller of `visit` only during the call.
void ForEachSyntheticShape(const std::function<void(const std::string& family, Handle outline)>& visit);

}  // namespace trainer
