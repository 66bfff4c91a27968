#include "recognised/output_services.h"

namespace {

void NoVersionText(char* destination) { destination[0] = 0; }
void NoAnnotations(DocumentWindow*, long, float, float) {}
void NoAnnotationPixels(DocumentWindow*, long, float) {}
time_t SystemUtcNow() { return std::time(nullptr); }
MusicXMLPreferences NoMusicXMLPreferences() { return MusicXMLPreferences{}; }
Handle NoPacking(const void*, int32_t) { return nullptr; }

}  // namespace

RecognisedOutputServices DefaultRecognisedOutputServices() {
  RecognisedOutputServices services{};
  services.GetVersionText = NoVersionText;
  services.WritePageAnnotationsSVG = NoAnnotations;
  services.DrawPageAnnotationsForExport = NoAnnotationPixels;
  services.UtcNow = SystemUtcNow;
  services.MusicXMLPreferencesNow = NoMusicXMLPreferences;
  services.PackBlock = NoPacking;
  return services;
}

RecognisedOutputServices gRecognisedOutputServices = DefaultRecognisedOutputServices();
