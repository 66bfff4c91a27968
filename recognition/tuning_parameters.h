// The recognition tuning parameters: every tolerance that a geometric
// decision of recognition compares a measurement with. One live array of
// floats, addressed by index; each parameter has a key (its name in files),
// a default and the range of its dialog knob. Recognition reads the live
// array directly, citing a parameter by its key as index.
#pragma once

#include <array>
#include <cstdint>

#include "toolbox/core/memory.h"

// The index of each parameter, named by its key.
enum ExpertParameterIndex : int16_t {
  MailleXLigne,
  MailleYLigne,
  TailleMinLigne,
  ImprecisionPenteLignesObliques,
  ImprecisionHorizontaleLignesObliques,
  ImprecisionVerticalesLignesObliques,
  DistanceVerticalesLignesObliques,
  ImprecisionEpaisseurLignesObliques,
  TailleMinimaleLignesObliques,
  ImprecisionHorizRechercheSysteme,
  ImprecisionVertRechercheSysteme,
  ImprecisionRaboutageLignesPortee,
  ImprecisionVerticaleLignesPortee,
  EpaisseurMaximaleLignesPortee,
  InterligneMaximale,
  TailleMinHorizLignePortees,
  ImprecisionInterlignePortees,
  EpaisseurMinimaleBarreEpaisse,
  DistanceMinimaleBarreDouble,
  LargeurMinimaleMesure,
  HauteurMinimaleClef,
  TailleMinXChangeOctaveClef,
  TailleMaxXChangeOctaveClef,
  RatioDivVerticaleMetrique,
  TailleMinVertMetrique,
  DecalageXMaxChiffresMetrique,
  TailleMaxGrace,
  TailleMaxGraceSeulSymbole,
  DistanceDrapeauCrocheNote,
  TailleMaxLedgerLigne,
  DistanceMaxHorizLedgerLine,
  DistanceMaxVertLedgerLine,
  TailleXMinPause,
  TailleXMaxPause,
  TailleYMinPause,
  TailleYMaxPause,
  DistanceMaxVertSilencePortee,
  DistanceMaxVertNoteAlteration,
  DistanceMaxHorizNoteAlteration,
  DistanceMaxHorizEntreAlterationNote,
  DistanceMaxHorizTeteTige,
  EpaisseurMaxTige,
  HauteurMinTige,
  HauteurMinTigeGrace,
  HauteurMaxTige,
  DistanceMaxHorizLigneTuplet,
  DistanceMaxVertLigneTuplet,
  DistanceMaxHorizLigneCoupeeTuplet,
  DistanceRaboutageLigneTuplet,
  HauteurMinTexteTuplet,
  HauteurMaxTexteTuplet,
  RatioTupletDoigte,
  TailleMinimalePointe,
  TailleMaximalePointe,
  DistanceMaxVertTetePoint,
  DistanceMaxHorizTetePoint,
  DistanceMaxHorizRepetPoint,
  TailleMinHorizTenuto,
  TailleMaxHorizTenuto,
  TailleMinVertTenuto,
  DistanceMaxHorizOrnement,
  DistanceMaxVertOrnement,
  TailleHorizontaleMinimaleOrnement,
  TailleMinVertDoigte,
  TailleMaxVertDoigte,
  DistanceMinHorizCouleNote,
  DistanceMinVertCouleNote,
  HauteurMinCoule,
  ImprecisionRechercheCoule,
  ImprecisionVerticaleRaboutageCoule,
  ImprecisionFusionCoule,
  RatioMiroirCoule,
  DistanceMinHorizLieNote,
  DistanceMinVertLieNote,
  DistanceMaxHorizTigeAccroche,
  DistanceMaxHorizTigeAccrocheTremolo,
  DistanceMaxVertTigeAccroche,
  EpaisseurMinimaleAccroche,
  EpaisseurMaximaleAccroche,
  DistanceMinHorizTeteAccroche,
  TolerancePenteAccroche,
  RatioPoliceMusicale,
  DistanceMaxVertCarMot,
  DistanceMaxHorizCarMot,
  DistanceMaxHorizCarTempo,
  DistanceMinCaracteresIdentiques,
  PrecisionLigneMot,
  DistanceMaxHorizNumeroMesure,
  DistanceMaxVertNumeroMesure,
  DistanceMaxVertNomPortee,
  RatioTiretSouligne,
  RatioNotesParoles,
  DistanceMaxParolePortee,
  DistanceMaxVertParoles,
  RatioCorrespondanceNotesParolesPartagees,
  ParagrapheDistHorizConcat,
  ParagrapheDistHorizConcatSpace,
  ParagrapheDistHorizConcatVert,
  ParagrapheDistVertConcatVert,
  HauteurMinMultiRest,
  ImprecisionCentrageMultiRest,
  DistanceMaxVertPorteeMultiRest,
  EpaisseurMaxLigneEnding,
  HauteurMinLigneEnding,
  LongueurMinLigneEnding,
  ImprecisionRaboutageLignesEnding,
  HauteurMinimaleNombreEnding,
  HauteurMinimalePointEnding,
  ImprecisionVerticaleLignesCrescendo,
  ImprecisionHorizontaleLignesCrescendo,
  TailleMinDecrescendo,
  ImprecisionTailleLignesCrescendo,
  DistanceMaximaleNuancePortee,
  ImprecisionHorizLigneDecalageOctave,
  ImprecisionVertLigneDecalageOctave,
  TailleMaxPointilleDecalageOctave,
  TailleMaxImage,
  TailleMinImage,
  TailleMinImageExport,
  kExpertParameterCount
};
static_assert(kExpertParameterCount == 119, "one index per tuning parameter");

using ExpertParameters = std::array<float, kExpertParameterCount>;

// One parameter: its key, its default, the range of its knob and the pane
// of the tuning dialog that shows it.
struct ExpertParameterInfo {
  const char* key;
  float defaultValue;
  float minimum;
  float maximum;
  int16_t pane;
};

// In index order.
constexpr ExpertParameterInfo kExpertParameterTable[kExpertParameterCount] = {
    {"MailleXLigne", 1.6f, 0.01f, 4.f, 0},
    {"MailleYLigne", 0.45f, 0.01f, 4.f, 0},
    {"TailleMinLigne", 2.f, 0.1f, 10.f, 0},
    {"ImprecisionPenteLignesObliques", 0.05f, 0.01f, 1.f, 2},
    {"ImprecisionHorizontaleLignesObliques", 0.3f, 0.01f, 2.f, 2},
    {"ImprecisionVerticalesLignesObliques", 0.3f, 0.f, 0.5f, 2},
    {"DistanceVerticalesLignesObliques", 0.05f, 0.f, 1.f, 2},
    {"ImprecisionEpaisseurLignesObliques", 0.2f, 0.1f, 2.f, 2},
    {"TailleMinimaleLignesObliques", 0.3f, 0.f, 3.f, 2},
    {"ImprecisionHorizRechercheSysteme", 40.f, 0.f, 100.f, 3},
    {"ImprecisionVertRechercheSysteme", 1.f, 0.01f, 10.f, 3},
    {"ImprecisionRaboutageLignesPortee", 4.f, 0.01f, 200.f, 1},
    {"ImprecisionVerticaleLignesPortee", 1.f, 0.01f, 10.f, 1},
    {"EpaisseurMaximaleLignesPortee", 4.f, 0.1f, 10.f, 1},
    {"InterligneMaximale", 80.f, 10.f, 200.f, 1},
    {"TailleMinHorizLignePortees", 0.2f, 0.f, 1.f, 1},
    {"ImprecisionInterlignePortees", 0.4f, 0.01f, 1.f, 1},
    {"EpaisseurMinimaleBarreEpaisse", 0.25f, 0.01f, 2.f, 4},
    {"DistanceMinimaleBarreDouble", 0.1f, 0.01f, 2.f, 4},
    {"LargeurMinimaleMesure", 0.65f, 0.2f, 5.f, 4},
    {"HauteurMinimaleClef", 2.f, 1.f, 6.f, 5},
    {"TailleMinXChangeOctaveClef", 0.6f, 0.1f, 4.f, 5},
    {"TailleMaxXChangeOctaveClef", 1.2f, 0.1f, 4.f, 5},
    {"RatioDivVerticaleMetrique", 0.6f, 0.f, 1.f, 6},
    {"TailleMinVertMetrique", 1.5f, 0.3f, 6.f, 6},
    {"DecalageXMaxChiffresMetrique", 1.4f, 0.5f, 6.f, 6},
    {"TailleMaxGrace", 0.94f, 0.01f, 2.f, 7},
    {"TailleMaxGraceSeulSymbole", 3.5f, 0.f, 6.f, 7},
    {"DistanceDrapeauCrocheNote", 1.f, 0.01f, 4.f, 7},
    {"TailleMaxLedgerLigne", 30.f, 1.f, 40.f, 8},
    {"DistanceMaxHorizLedgerLine", 1.f, 0.f, 4.f, 8},
    {"DistanceMaxVertLedgerLine", 0.5f, 0.f, 4.f, 8},
    {"TailleXMinPause", 0.9f, 0.1f, 5.f, 11},
    {"TailleXMaxPause", 3.f, 0.1f, 5.f, 11},
    {"TailleYMinPause", 0.37f, 0.01f, 2.f, 11},
    {"TailleYMaxPause", 0.8f, 0.01f, 2.f, 11},
    {"DistanceMaxVertSilencePortee", 6.f, 0.f, 20.f, 11},
    {"DistanceMaxVertNoteAlteration", 0.8f, 0.01f, 5.f, 9},
    {"DistanceMaxHorizNoteAlteration", 3.9f, 0.01f, 10.f, 9},
    {"DistanceMaxHorizEntreAlterationNote", 1.f, 0.1f, 2.f, 9},
    {"DistanceMaxHorizTeteTige", 0.15f, 0.f, 1.f, 10},
    {"EpaisseurMaxTige", 0.5f, 0.01f, 1.f, 10},
    {"HauteurMinTige", 1.f, 0.01f, 10.f, 10},
    {"HauteurMinTigeGrace", 1.f, 0.01f, 10.f, 10},
    {"HauteurMaxTige", 20.f, 0.01f, 60.f, 10},
    {"DistanceMaxHorizLigneTuplet", 1.7f, 0.01f, 10.f, 12},
    {"DistanceMaxVertLigneTuplet", 4.5f, 0.01f, 10.f, 12},
    {"DistanceMaxHorizLigneCoupeeTuplet", 3.f, 0.01f, 10.f, 12},
    {"DistanceRaboutageLigneTuplet", 4.f, 0.01f, 10.f, 12},
    {"HauteurMinTexteTuplet", 0.9f, 0.01f, 5.f, 12},
    {"HauteurMaxTexteTuplet", 2.5f, 0.01f, 5.f, 12},
    {"RatioTupletDoigte", 0.4f, 0.f, 1.f, 12},
    {"TailleMinimalePointe", 0.2f, 0.01f, 0.5f, 13},
    {"TailleMaximalePointe", 0.5f, 0.01f, 1.f, 13},
    {"DistanceMaxVertTetePoint", 0.5f, 0.01f, 10.f, 13},
    {"DistanceMaxHorizTetePoint", 1.5f, 0.01f, 10.f, 13},
    {"DistanceMaxHorizRepetPoint", 6.f, 0.01f, 20.f, 13},
    {"TailleMinHorizTenuto", 1.2f, 0.01f, 4.f, 14},
    {"TailleMaxHorizTenuto", 1.8f, 0.01f, 10.f, 14},
    {"TailleMinVertTenuto", 0.01f, 0.01f, 10.f, 14},
    {"DistanceMaxHorizOrnement", 4.f, 0.01f, 10.f, 14},
    {"DistanceMaxVertOrnement", 10.f, 0.01f, 20.f, 14},
    {"TailleHorizontaleMinimaleOrnement", 0.2f, 0.01f, 0.5f, 14},
    {"TailleMinVertDoigte", 1.f, 0.01f, 4.f, 15},
    {"TailleMaxVertDoigte", 2.5f, 0.01f, 4.f, 15},
    {"DistanceMinHorizCouleNote", 3.f, 0.01f, 10.f, 16},
    {"DistanceMinVertCouleNote", 5.5f, 0.01f, 10.f, 16},
    {"HauteurMinCoule", 0.001f, 0.f, 10.f, 16},
    {"ImprecisionRechercheCoule", 0.2f, 0.01f, 10.f, 16},
    {"ImprecisionVerticaleRaboutageCoule", 8.f, 0.01f, 40.f, 16},
    {"ImprecisionFusionCoule", 1.f, 0.01f, 10.f, 16},
    {"RatioMiroirCoule", 0.7f, 0.f, 1.f, 16},
    {"DistanceMinHorizLieNote", 2.5f, 0.01f, 10.f, 17},
    {"DistanceMinVertLieNote", 2.5f, 0.01f, 10.f, 17},
    {"DistanceMaxHorizTigeAccroche", 0.15f, 0.01f, 1.f, 18},
    {"DistanceMaxHorizTigeAccrocheTremolo", 0.6f, 0.01f, 1.f, 18},
    {"DistanceMaxVertTigeAccroche", 0.6f, 0.01f, 4.f, 18},
    {"EpaisseurMinimaleAccroche", 0.25f, 0.f, 1.f, 18},
    {"EpaisseurMaximaleAccroche", 2.f, 0.f, 10.f, 18},
    {"DistanceMinHorizTeteAccroche", 1.f, 0.01f, 10.f, 18},
    {"TolerancePenteAccroche", 0.2f, 0.f, 0.5f, 18},
    {"RatioPoliceMusicale", 0.25f, 0.f, 1.f, 19},
    {"DistanceMaxVertCarMot", 0.4f, 0.01f, 10.f, 20},
    {"DistanceMaxHorizCarMot", 0.21f, 0.01f, 1.f, 20},
    {"DistanceMaxHorizCarTempo", 20.f, 0.01f, 80.f, 20},
    {"DistanceMinCaracteresIdentiques", 0.2f, 0.f, 1.f, 20},
    {"PrecisionLigneMot", 0.22f, 0.01f, 10.f, 21},
    {"DistanceMaxHorizNumeroMesure", 5.f, 0.01f, 10.f, 21},
    {"DistanceMaxVertNumeroMesure", 6.f, 0.01f, 10.f, 21},
    {"DistanceMaxVertNomPortee", 2.5f, 0.01f, 10.f, 21},
    {"RatioTiretSouligne", 0.2f, 0.f, 2.f, 22},
    {"RatioNotesParoles", 3.f, 0.f, 10.f, 22},
    {"DistanceMaxParolePortee", 11.f, 1.f, 20.f, 22},
    {"DistanceMaxVertParoles", 1.f, 0.1f, 10.f, 22},
    {"RatioCorrespondanceNotesParolesPartagees", 0.88f, 0.f, 1.f, 22},
    {"ParagrapheDistHorizConcat", 1.5f, 0.f, 5.f, 23},
    {"ParagrapheDistHorizConcatSpace", 0.32f, 0.f, 1.f, 23},
    {"ParagrapheDistHorizConcatVert", 4.f, 0.f, 20.f, 23},
    {"ParagrapheDistVertConcatVert", 1.f, 0.f, 3.f, 23},
    {"HauteurMinMultiRest", 1.6f, 0.01f, 10.f, 24},
    {"ImprecisionCentrageMultiRest", 4.f, 0.01f, 10.f, 24},
    {"DistanceMaxVertPorteeMultiRest", 4.f, 0.01f, 10.f, 24},
    {"EpaisseurMaxLigneEnding", 0.4f, 0.01f, 10.f, 25},
    {"HauteurMinLigneEnding", 1.f, 0.01f, 10.f, 25},
    {"LongueurMinLigneEnding", 2.f, 0.01f, 10.f, 25},
    {"ImprecisionRaboutageLignesEnding", 0.25f, 0.01f, 1.f, 25},
    {"HauteurMinimaleNombreEnding", 1.2f, 0.01f, 10.f, 25},
    {"HauteurMinimalePointEnding", 0.35f, 0.01f, 10.f, 25},
    {"ImprecisionVerticaleLignesCrescendo", 1.f, 0.01f, 10.f, 26},
    {"ImprecisionHorizontaleLignesCrescendo", 6.f, 0.01f, 10.f, 26},
    {"TailleMinDecrescendo", 2.5f, 0.01f, 10.f, 26},
    {"ImprecisionTailleLignesCrescendo", 0.1f, 0.f, 0.5f, 26},
    {"DistanceMaximaleNuancePortee", 10.f, 0.f, 100.f, 27},
    {"ImprecisionHorizLigneDecalageOctave", 8.f, 0.01f, 20.f, 28},
    {"ImprecisionVertLigneDecalageOctave", 2.f, 0.01f, 10.f, 28},
    {"TailleMaxPointilleDecalageOctave", 3.f, 0.01f, 10.f, 28},
    {"TailleMaxImage", 300.f, 0.f, 1000.f, 29},
    {"TailleMinImage", 0.2f, 0.f, 2.f, 29},
    {"TailleMinImageExport", 16.f, 0.f, 200.f, 29},
};

// Two values of a parameter count as equal up to this difference, so that
// a file written with three decimals reads back as unchanged.
constexpr double kExpertParameterTolerance = 0.0059;

// The user's own values, in the user's settings folder, and the name the
// tuning dialog proposes when the user saves a parameter file.
constexpr char kUserExpertParametersFile[] = "ConfigUser.cfg";
constexpr char kProposedExpertParametersFile[] = "anonyme.cfg";
// The keyed block of a parameter file.
constexpr char kExpertBlockStart[] = "DebutConfig";
constexpr char kExpertBlockEnd[] = "FinConfig";

// The live values, which recognition reads. They hold the defaults from the
// program's start until LoadUserExpertParameters.
extern ExpertParameters gExpertParameters;

void SetDefaultExpertParameters(ExpertParameters* instance);

// True when the two values differ by more than the tolerance. The floats
// stand for decimals (values of knobs and files): a difference within the
// floats' own rounding of the tolerance does not count.
bool ExpertValuesDiffer(float value, float reference);

// The difference text of the live values against the reference: one
// "Key=%f\r" line per value that differs, in the listing's order, ended by
// a zero. An empty text has size 1. Null when memory ran out.
Handle WriteChangedExpertParameters(const ExpertParameters* reference);

// True when no live value differs from its default.
bool AreRecognitionParamsDefault();

// The live value of a parameter by index; defaultValue for an index out of
// the table. The form of the capture's hook.
float GetTuningParameterValue(int index, float defaultValue);

// ---- Parameter files ----

// Reads every "DebutConfig" ... "FinConfig" block of the file into the
// instance, a later block winning. A value that is missing, not a number or
// outside its knob's range is clamped into the range (a missing or
// non-numeric one counts as 0), with a line in the log. A file that cannot
// be opened changes nothing: false.
bool ReadExpertParametersFile(const char* fileName, ExpertParameters* instance);

// Writes the whole instance as a parameter file, through a new file renamed
// over the old one, so that a failed write leaves the old file whole. False
// (with a line in the log) when it could not be written.
bool WriteExpertParametersFile(const char* fileName, const ExpertParameters* instance);

// At start-up: the live values take the defaults, then the user's
// "ConfigUser.cfg" is read over them. Without a user settings folder only
// the defaults stay.
void LoadUserExpertParameters();

// Saves the live values for the user: "ConfigUser.cfg" is deleted when they
// are all the defaults, else written whole. False when the file could not
// be written or deleted, or there is no user settings folder.
bool SaveUserExpertParameters();
