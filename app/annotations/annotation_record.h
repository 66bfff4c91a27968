// The annotation record: a note the user lays over a page (a framed box
// with a fill, a styled text, an optional picture and arrow), the
// four-character codes of its shapes, fills and arrow parts, its defaults,
// the routines of its one kind ('Post') and the template new notes copy
// their style from.
#pragma once

#include <cstdint>

#include "toolbox/core/folders.h"  // FourCharCode
#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

struct DocumentWindow;
struct Annotation;

// The one kind: a text note.
constexpr uint32_t kAnnotationPost = FourCharCode("Post");

// Arrow parts.
enum : int { kArrowFletching = 0, kArrowBody = 1, kArrowPeak = 2 };

// The kind's routines, slot by slot. A slot may be empty: the record then
// does without that step.
// Table: varies by kind (the annotation kind).
struct AnnotationRoutines {
  // Sets the frame around the page point, a new empty text, no picture.
  bool (*Init)(Annotation* record, float h, float v);
  // Frees what the record owns.
  void (*Dispose)(Annotation* record);
  // After a byte copy: gives the copy handles of its own.
  void (*Duplicate)(Annotation* record);
  // The kind's own keys after the common ones; false when a write failed.
  bool (*WriteKindKeys)(const Annotation* record);
  // One key of the kind; others are ignored.
  void (*ReadKindKey)(Annotation* record, const char* key);
  bool (*Edit)(DocumentWindow* window, Annotation* record, Point where);
  // True when a new record stays after its creation click.
  bool (*AcceptNew)(DocumentWindow* window, Annotation* record, Point where, float zoom, const Rect* view);
  void (*Draw)(Annotation* record, float zoom, const Rect* view, float opacity);
  void (*TrackResize)(Annotation* record, int16_t phase, bool shift, int16_t edges, float zoom, Point moves,
                      const Annotation* before);
  // The standalone SVG document of the record.
  Handle (*SvgDocument)(Annotation* record, DocumentWindow* window, float* scale);
};

struct Annotation {
  uint32_t kind;        // type: kAnnotationPost, 0 when only defaults were set
  int32_t viewNumber;   // numView
  int32_t page;         // numPage, from 0
  float frame[4];       // frame: left, top, right, bottom in page units
  float savedFrame[4];  // the frame at the start of a move
  int16_t rotation;     // Rotation, degrees
  Rect editRect;
  uint8_t mayRotate;
  uint8_t mayResize;
  uint8_t selected;
  uint8_t beingEdited;
  uint8_t onScreen;
  AnnotationRoutines routines;
  // The style fields, from fill to picture opacity.
  uint32_t fill;   // typeFond
  uint32_t shape;  // typeCadre
  int32_t seed;    // Randseed
  uint8_t frameGradientHorizontal;  // foregradienthoriz
  RGBColor frameColors[2];          // forecolor1, forecolor2
  uint8_t fillGradientHorizontal;   // backgradienthoriz
  RGBColor fillColors[2];           // backcolor1, backcolor2
  float frameOpacity;               // foreopacity
  float fillOpacity;                // backopacity
  float textOpacity;                // textopacity
  float frameWidth;                 // framewidth
  float frameAgitation;             // frameagi
  float strokeWidth;                // strokewidth
  float strokeAgitation;            // strokeagi
  float thinRatio;                  // framedelie
  float angle;
  RGBColor shadowColor;
  float shadowOpacity;
  int16_t shadowOffsetDown;   // shadowoffset_y
  int16_t shadowOffsetRight;  // shadowoffset_x
  float shadowBlur;
  float alphaMusicNo;
  float alphaMusicYes;
  float alphaMusicRange;
  float alphaSpeed;  // per tick
  float firstBar;
  float lastBar;
  int16_t repeatPass;  // repeat: 0 = every pass
  Handle picture;      // imageAnnotation: PNG or JPEG file data, or null
  float pictureOpacity;
  // The arrow.
  uint8_t arrowEnabled;
  uint32_t arrowFletching;
  float arrowFletchingWidth;
  uint32_t arrowPeak;
  float arrowPeakWidth;
  uint32_t arrowBody;
  float arrowWidth;
  float arrowOpacity;
  RGBColor arrowColors[2];         // arrowforeColor1, arrowforeColor2
  RGBColor arrowOutlineColors[2];  // framecolor1, framecolor2
  float arrowOutlineWidth;         // arrowFrameWidth
  uint8_t arrowGradientHorizontal;
  float arrowStart[2];  // h, v from the frame centre
  float arrowEnd[2];
  float savedArrowEnd[2];
  // The note.
  int16_t justification;          // AnnPitJustif
  Handle text;                    // AnnPitStr: a styled text string
  Handle savedText;               // while the box is resized
  uint8_t verticalJustification;  // AnnPitJustVert
  float shownOpacity;
  float targetOpacity;
};

// ---- Code tables ----
// Index of a frame shape (0..8) or fill (0..2); -1 for a code in no table.
int ShapeCodeIndex(uint32_t code);
int FillCodeIndex(uint32_t code);
uint32_t ShapeCodeAt(int index);
uint32_t FillCodeAt(int index);
// An arrow part's codes: 5, 6 and 5 for the fletching, body and peak; a
// part outside 0..2 has none.
int ArrowPartCodeCount(int part);
uint32_t ArrowPartCode(int part, int index);
int ArrowPartCodeIndex(int part, uint32_t code);
uint32_t GetArrowPartCode(const Annotation* record, int part);
void SetArrowPartCode(Annotation* record, int part, uint32_t code);

// ---- Records ----
// Clears the record and sets the defaults (kind 0, no routines); the seed
// is the current tick count.
void InitAnnotationDefaults(Annotation* record);
// The 'Post' routines, rotation allowed, text justified 1 and 1.
void BindAnnotationRoutines(Annotation* record);
// Copies the style fields (fill to picture opacity) of source; the picture
// handle is not shared: the destination gets a copy of its own.
void CopyAnnotationStyle(Annotation* destination, const Annotation* source);

// The style new annotations take; set at start-up.
extern Annotation gAnnotationTemplate;
// The start-up's hook: the template gets the defaults, kind 'Post' and its
// routines.
void InitAnnotationTemplate();
