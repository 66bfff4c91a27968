// Where an oblique line meets a note's stem: at the beam's left end, in
// its middle or at its right end, or only within the tremolo tolerance.
#include <cmath>

#include "recognition/beams/beams.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/log.h"

namespace {

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// A beamSlope of exactly this value skips the slope comparison, so a line of any slope may go on
// to the distance tests.
constexpr float kNoSlope = -9999;

}  // namespace

// Nothing in the note changes until every rejection is past, so a failed try leaves it intact. A
// match may also set *tremolo; the position returned is still valid.
int MatchBeamToStem(RecSymbol* note, const ObliqueLine& line, float a, bool beamBelow, bool* tremolo) {
  *tremolo = false;
  NoteArea& stem = note->note;
  if (note->beamSlope != kNoSlope && !(std::fabs(line.slope - note->beamSlope) < Parameter(TolerancePenteAccroche)))
    return kBeamNoMatch;
  const float reach = a * Parameter(DistanceMaxHorizTigeAccrocheTremolo);
  if (!(line.x1 <= stem.stemX + reach && line.x2 >= stem.stemX - reach)) return kBeamNoMatch;
  // Measured vertically, at the head's x: a line level with the head is refused.
  if (!(std::fabs(note->yPage - LineYAt(line, note->xPage)) >= a * Parameter(DistanceMinHorizTeteAccroche)))
    return kBeamNoMatch;

  const float y = LineYAt(line, stem.stemX);
  // Page y grows downward, so a beam below lies between the head and stemBottom.
  const bool alongStem = beamBelow ? note->yPage <= y && y <= stem.stemBottom : stem.stemTop <= y && y <= note->yPage;
  if (!alongStem) {
    // A beam just beyond the stem's end: the stem is drawn a little short.
    const float farEnd = beamBelow ? stem.stemBottom : stem.stemTop;
    if (!(std::fabs(y - farEnd) <= a * Parameter(DistanceMaxVertTigeAccroche))) return kBeamNoMatch;
    // Only stemLength is stretched to the beam; stemTop and stemBottom stay as printed. With the
    // head's middle at 100 and a beam above at 65, it becomes 35.
    const float centre = (note->boxTop + note->boxBottom) / 2;
    stem.stemLength = beamBelow ? y - centre : centre - y;
  }

  const float near = a * Parameter(DistanceMaxHorizTigeAccroche);
  if (line.x1 > stem.stemX + near || line.x2 < stem.stemX - near) {
    *tremolo = true;
    LogWarning("pdfbeam", __LINE__, "Tremolo found");
  }

  if (beamBelow) {
    // With a = 5 and a line from 100 to 200, a stem at 195 or beyond is the end, one up to 105 the
    // beginning.
    if (stem.stemX >= line.x2 - a) return kBeamEnd;
    return stem.stemX > line.x1 + a ? kBeamContinue : kBeamBegin;
  }
  if (line.x1 + a < stem.stemX && stem.stemX < line.x2 - a) return kBeamContinue;
  // Within a of either tip the nearer one decides, and a tie gives kBeamBegin.
  return std::fabs(line.x2 - stem.stemX) < std::fabs(stem.stemX - line.x1) ? kBeamEnd : kBeamBegin;
}

int MatchBeamToStemAnyDirection(RecSymbol* note, const ObliqueLine& line, float a, bool* tremolo) {
  const bool below = note->note.stemDown != 0;
  const int position = MatchBeamToStem(note, line, a, below, tremolo);
  // The second try resets *tremolo, so the flag belongs to the direction that gave the result.
  return position != kBeamNoMatch ? position : MatchBeamToStem(note, line, a, !below, tremolo);
}
