// Note stems: the vertical lines of the page that stand beside a head, the
// glyphs that draw their own stem, heads with a stem on each side (two
// voices), and the heads of one stem made to agree.
#include <algorithm>
#include <cmath>

#include "recognition/symbols/symbols.h"
#include "recognition/tuning_parameters.h"

namespace {

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

bool InCodes(std::initializer_list<int32_t> codes, int32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Glyphs short enough to be a grace note on their own.
bool IsGraceSizedCode(int32_t code) { return InCodes({59, 198, 114, 120, 101, 1282, 1283, 1284, 201, 113}, code); }

bool IsUpStemGlyph(int32_t code) { return InCodes({101, 113, 104, 1360, 1361, 1362, 1363}, code); }
bool IsDownStemGlyph(int32_t code) {
  return InCodes({1280, 1281, 1282, 1283, 1284, 1376, 1377, 1378, 1379}, code);
}
bool DrawsOwnFlags(int32_t code) { return code >= 1282 && code <= 1284; }

float LineWidth(const LineRecord& line) { return line.right - line.left; }

void TakeLine(RecSymbol* symbol, LineRecord* line) {
  line->usedAsStem = 1;
  symbol->note.stemUniqueId = line->pdfIndex;
  symbol->note.stemX = (line->left + line->right) / 2;
  symbol->note.stemTop = line->top;
  symbol->note.stemBottom = line->bottom;
}

// Counts the stem's width and measures it from the head's middle.
void MeasureStem(PDFDocument* document, RecSymbol* symbol, const LineRecord& line) {
  document->stemWidthSum.count += 1;
  document->stemWidthSum.sum += LineWidth(line);
  const float middle = (symbol->boxTop + symbol->boxBottom) / 2;
  symbol->note.stemLength = std::max(middle - line.top, line.bottom - middle);
  symbol->note.stemUniqueId = line.pdfIndex;
}

bool StemEndsNearTop(const RecSymbol& symbol, const LineRecord& line) {
  return std::fabs(line.top - symbol.boxTop) <= std::fabs(line.bottom - symbol.boxTop);
}

void StemFromLine(RecSymbol* symbol, const LineRecord& line) {
  const float middle = (symbol->boxTop + symbol->boxBottom) / 2;
  symbol->note.stemLength = std::max(middle - line.top, line.bottom - middle);
  symbol->note.stemX = (line.left + line.right) / 2;
  symbol->note.stemTop = line.top;
  symbol->note.stemBottom = line.bottom;
}

}  // namespace

bool FindStemLines(RecPage* page, const RecStaff& staff, const RecSymbol& symbol, bool anyOwner, StemLines* found) {
  *found = StemLines{};
  const float s = staff.interline;
  const float L = symbol.boxLeft, T = symbol.boxTop, R = symbol.boxRight, B = symbol.boxBottom;
  const float cx = (L + R) / 2;
  const float tol = 0.1f * page->meanInterline, band = 0.2f * s;
  const float hd = Parameter(DistanceMaxHorizTeteTige) * s;
  const float graceLimit =
      s * (IsGraceSizedCode(symbol.glyphCode) ? Parameter(TailleMaxGraceSeulSymbole) : Parameter(TailleMaxGrace));
  const float shortest = s * (symbol.boxHeight <= graceLimit ? Parameter(HauteurMinTigeGrace) : Parameter(HauteurMinTige));
  const float longest = s * Parameter(HauteurMaxTige);
  for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
    LineRecord* line = LineAt(page->verticalLines, i);
    const float x1 = line->left, y1 = line->top, x2 = line->right, y2 = line->bottom;
    const float length = y2 - y1;
    if (!line->active || !(x2 - x1 < s * Parameter(EpaisseurMaxTige)) || !(length > shortest && length < longest))
      continue;
    if (line->usedAsStem && !anyOwner) continue;
    if (!found->exactUp) {
      if (cx <= x1 - tol && x1 - tol <= R + hd && T - band <= y2 && y2 <= B) {
        found->exactUp = true;
        found->up = line;
      } else if (y1 < B && x1 < R + hd && y2 > T - band && x2 > cx &&
                 (!found->nearUp || (found->up->top >= T && y1 < T))) {
        // A line that only reaches into the head ends there: a line
        // passing the head by, beyond it, is rather its stem.
        found->nearUp = true;
        found->up = line;
      }
    }
    if (!found->exactDown) {
      if (L - hd <= x2 + tol && x2 + tol <= cx && T <= y1 && y1 <= B + band) {
        found->exactDown = true;
        found->down = line;
      } else if (y1 < B + band && x1 < cx && y2 > T && x2 > L - hd &&
                 (!found->nearDown || (found->down->bottom <= B && y2 > B))) {
        found->nearDown = true;
        found->down = line;
      }
    }
  }
  found->nearUp = found->nearUp || found->exactUp;
  found->nearDown = found->nearDown || found->exactDown;
  if (found->exactUp && !found->exactDown) {
    found->down = nullptr;
    found->nearDown = false;
  }
  if (found->exactDown && !found->exactUp) {
    found->up = nullptr;
    found->nearUp = false;
  }
  return found->up || found->down;
}

bool TakeStemFromGlyph(RecSymbol* symbol, const RecStaff& staff) {
  const int32_t code = symbol->glyphCode;
  const bool up = IsUpStemGlyph(code);
  if (!up && !IsDownStemGlyph(code)) return false;
  NoteArea& note = symbol->note;
  note.stemUniqueId = symbol->pdfIndex;
  note.masterStem = 1;
  note.hasStem = 1;
  note.stemDown = up ? 0 : 1;
  note.stemToucheGauche = up ? 0 : 1;
  note.stemToucheDroite = up ? 1 : 0;
  note.stemLength = symbol->boxBottom - symbol->boxTop;
  note.stemTop = symbol->boxTop;
  note.stemBottom = symbol->boxBottom;
  if (up) {
    symbol->boxTop = symbol->boxBottom - staff.interline;
  } else {
    symbol->flagAttached = DrawsOwnFlags(code) ? 1 : 0;
    symbol->boxBottom = symbol->boxTop + staff.interline;
  }
  return true;
}

bool HasStemLine(RecPage* page, const RecStaff& staff, const RecSymbol& symbol) {
  StemLines lines;
  if (!FindStemLines(page, staff, symbol, false, &lines)) FindStemLines(page, staff, symbol, true, &lines);
  return lines.nearUp || lines.nearDown;
}

bool HasStemLineBesideBarLines(RecPage* page, const RecStaff& staff, const RecSymbol& symbol) {
  StemLines lines;
  if (!FindStemLines(page, staff, symbol, false, &lines)) FindStemLines(page, staff, symbol, true, &lines);
  // A repeat sign's dots stand against its thin line, which reaches from
  // the top line to the bottom line as no stem of a head does.
  const float tol = staff.interline / 2;
  auto stem = [&](bool near, const LineRecord* line) {
    return near && line && !(line->top <= staff.top + tol && line->bottom >= staff.bottom - tol);
  };
  return stem(lines.nearUp, lines.up) || stem(lines.nearDown, lines.down);
}

bool AttachNoteStem(PDFDocument* document, RecPage* page, RecStaff* staff, RecSymbol* symbol) {
  const bool own = TakeStemFromGlyph(symbol, *staff);
  symbol->note.hasStem = 1;
  StemLines found;
  const bool free = FindStemLines(page, *staff, *symbol, false, &found);
  if (!found.exactUp && !found.exactDown) {
    // A stem that ends at this head is its stem even when a head of its
    // chord took it first; a free line only passing by it is the stem of
    // another voice's head drawn at the same x.
    StemLines any;
    if (FindStemLines(page, *staff, *symbol, true, &any) && (!free || any.exactUp || any.exactDown)) found = any;
    else if (!free) return false;
  } else if (found.exactUp != found.exactDown) {
    // A head where one voice's chord ends and the other's begins: the
    // other voice's stem may be taken already by a head of its chord.
    StemLines any;
    if (FindStemLines(page, *staff, *symbol, true, &any) && any.exactUp && any.exactDown) found = any;
  }
  if (found.down) TakeLine(symbol, found.down);
  if (found.up) TakeLine(symbol, found.up);
  symbol->note.stemToucheGauche = found.nearDown;
  symbol->note.stemToucheDroite = found.nearUp;
  bool doubleStem;
  if (own) {
    doubleStem = (found.exactUp && found.nearDown) || (found.exactDown && found.nearUp);
    if (!doubleStem) return found.nearDown || found.nearUp;
  } else {
    doubleStem = found.exactUp && found.exactDown;
  }
  if (!doubleStem) {
    if (found.exactUp) found.nearDown = false;
    if (found.exactDown) found.nearUp = false;
    const bool exact = found.exactUp || found.exactDown;
    if (found.nearUp && found.up && !found.exactDown) {
      MeasureStem(document, symbol, *found.up);
      symbol->note.stemDown = found.exactUp ? StemEndsNearTop(*symbol, *found.up) : symbol->note.stemTop > symbol->boxTop;
    }
    if (found.nearDown && found.down) {
      MeasureStem(document, symbol, *found.down);
      symbol->note.stemDown = exact ? StemEndsNearTop(*symbol, *found.down) : symbol->note.stemBottom > symbol->boxBottom;
    }
    if (exact) {
      symbol->note.masterStem = 1;
      return true;
    }
    return found.nearDown || found.nearUp;
  }
  // One head, two voices: the stem-up voice is a copy in the staff's list
  // already; the head itself keeps the stem down, as one of that stem's
  // chord when the stem carries other heads.
  symbol->note.masterStem = 1;
  symbol->inDoubleStem = 1;
  RecSymbol upper = *symbol;
  StemFromLine(&upper, *found.up);
  upper.note.stemUniqueId = found.up->pdfIndex;
  upper.note.stemToucheGauche = 0;
  upper.note.stemToucheDroite = 1;
  upper.note.stemDown = 0;
  upper.StaffLine = static_cast<int16_t>(staff->staffIndex);
  AppendRecord(&staff->symbols, &upper, sizeof upper);
  StemFromLine(symbol, *found.down);
  symbol->note.stemUniqueId = found.down->pdfIndex;
  symbol->note.stemToucheGauche = 1;
  symbol->note.stemToucheDroite = 0;
  symbol->note.stemDown = 1;
  return true;
}

void PropagateStemDirection(RecBar* bar, const RecSymbol& master) {
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* note = SymbolAt(bar->symbols, i);
    if (note->kind != kSymbolNote || note->note.stemUniqueId != master.note.stemUniqueId) continue;
    note->note.stemNotFound = 0;
    note->note.stemDown = master.note.stemDown;
  }
}

void ShareMasterStem(const RecSymbol& master, RecBar* bar) {
  // The master may move in the list while others change: keep its values.
  const RecSymbol m = master;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* note = SymbolAt(bar->symbols, i);
    if (note->kind != kSymbolNote || note->note.stemUniqueId != m.note.stemUniqueId) continue;
    note->XBar = m.XBar;
    // A black head on an open head's stem belongs to another voice, whose
    // stem runs on from the end of the open head's: it keeps its own length.
    const bool otherVoice = m.headDuration >= 80640 && note->headDuration < 80640;
    if (note->compatibleDuration < 80640 && !otherVoice) {
      note->displayedDuration = m.displayedDuration;
      note->headDuration = m.headDuration;
      note->compatibleDuration = m.compatibleDuration;
      note->realDuration = m.realDuration;
    }
    note->note.stemNotFound = 0;
    note->note.stemDown = m.note.stemDown;
    note->tupletState = m.tupletState;
    note->multiplicateur = m.multiplicateur;
    note->diviseur = m.diviseur;
    note->ratioWritten = m.ratioWritten;
    // A whole head cannot carry a stem: it is a half head.
    if (note->glyphCode == 119) {
      note->displayedDuration /= 2;
      note->compatibleDuration /= 2;
      note->realDuration /= 2;
      note->glyphCode = 250;
    }
    note->beamState = m.beamState;
    note->beamUniqueId = m.beamUniqueId;
  }
}

void ShareChordStems(RecBar* bar) {
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    const RecSymbol* note = SymbolAt(bar->symbols, i);
    if (note->kind == kSymbolNote && note->note.masterStem) ShareMasterStem(*note, bar);
  }
}

void StemBoxOfFlagGlyph(const RecSymbol& glyph, FloatRect* box, float length) {
  *box = {glyph.boxLeft, glyph.boxTop, glyph.boxRight, glyph.boxBottom};
  const int32_t code = glyph.glyphCode;
  if (InCodes({59, 198, 114, 120, 101, 201}, code))
    box->top = box->bottom - length;
  else if (code == 113 || DrawsOwnFlags(code))
    box->bottom = box->top + length;
}
