// The installed fonts through fontconfig: every face it lists, and fonts
// added for this process only (the program's music font).
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "toolbox/graphics/fonts/fonts_internal.h"

namespace {

void ReleaseFontconfig() { FcFini(); }

bool EnsureFontconfig() {
  static bool ready = [] {
    if (FcInit() != FcTrue) return false;
    std::atexit(ReleaseFontconfig);  // so leak checkers see fontconfig's caches freed
    return true;
  }();
  return ready;
}

void CopyString(FcPattern* pattern, const char* object, char* out, size_t capacity) {
  FcChar8* value = nullptr;
  out[0] = 0;
  if (FcPatternGetString(pattern, object, 0, &value) == FcResultMatch && value) {
    fonts::CopyName(out, reinterpret_cast<const char*>(value), capacity);
  }
}

int32_t EnumerateFontconfigFaces(const char* family, PlatformFontFaceProc each, void* context) {
  if (!each || !EnsureFontconfig()) return 0;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return 0;
  if (family && family[0]) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  }
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT,
                                          FC_SLANT, FC_WIDTH, FC_SCALABLE, FC_SPACING, nullptr);
  FcFontSet* set = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  int32_t reported = 0;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      PlatformFontFace face;
      std::memset(&face, 0, sizeof(face));
      CopyString(font, FC_FAMILY, face.family, sizeof(face.family));
      CopyString(font, FC_STYLE, face.style, sizeof(face.style));
      CopyString(font, FC_FILE, face.file, sizeof(face.file));
      if (!face.family[0] || !face.file[0]) continue;
      int value = 0;
      if (FcPatternGetInteger(font, FC_INDEX, 0, &value) == FcResultMatch) face.index = value;
      face.weight = 400;
      if (FcPatternGetInteger(font, FC_WEIGHT, 0, &value) == FcResultMatch) {
        face.weight = int32_t(FcWeightToOpenType(value));
      }
      if (FcPatternGetInteger(font, FC_SLANT, 0, &value) == FcResultMatch) {
        face.slant = value != FC_SLANT_ROMAN ? 1 : 0;
      }
      face.width = FC_WIDTH_NORMAL;
      if (FcPatternGetInteger(font, FC_WIDTH, 0, &value) == FcResultMatch) face.width = value;
      FcBool scalable = FcTrue;
      FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
      face.scalable = scalable == FcTrue;
      if (FcPatternGetInteger(font, FC_SPACING, 0, &value) == FcResultMatch) {
        face.monospace = value == FC_MONO;
      }
      each(&face, context);
      ++reported;
    }
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return reported;
}

bool AddFontconfigFontFile(const char* path) {
  struct stat info;
  if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (!EnsureFontconfig()) return false;
  return FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path)) ==
         FcTrue;
}

}  // namespace

const PlatformFontSystem fonts::kFontconfigFontSystem = {"fontconfig", EnumerateFontconfigFaces,
                                                          AddFontconfigFontFile};
