// Parameter files of the tuning parameters: keyed "DebutConfig" ...
// "FinConfig" blocks of every key and its value, and the user's own file
// in the settings folder.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/settings.h"

namespace {

// The file's order: index order, except that the two system-search
// parameters follow the staff-line ones.
constexpr std::array<int16_t, kExpertParameterCount> FileOrder() {
  std::array<int16_t, kExpertParameterCount> order{};
  int n = 0;
  for (int i = 0; i < kExpertParameterCount; ++i) {
    if (i == ImprecisionHorizRechercheSysteme || i == ImprecisionVertRechercheSysteme) continue;
    order[n++] = static_cast<int16_t>(i);
    if (i == ImprecisionInterlignePortees) {
      order[n++] = ImprecisionHorizRechercheSysteme;
      order[n++] = ImprecisionVertRechercheSysteme;
    }
  }
  return order;
}
constexpr std::array<int16_t, kExpertParameterCount> kFileOrder = FileOrder();

// The settings stream is one global: a run saves it and puts it back.
class CfgStreamScope {
 public:
  explicit CfgStreamScope(FILE* file) : saved_(gCfgStream) { gCfgStream = {nullptr, file, 0, 0, 0}; }
  ~CfgStreamScope() { gCfgStream = saved_; }
  CfgStreamScope(const CfgStreamScope&) = delete;
  CfgStreamScope& operator=(const CfgStreamScope&) = delete;

 private:
  CfgStream saved_;
};

struct ReadContext {
  const char* fileName;
  ExpertParameters* instance;
};

int FindExpertKey(const char* token) {
  for (int i = 0; i < kExpertParameterCount; ++i)
    if (std::strcmp(token, kExpertParameterTable[i].key) == 0) return i;
  return -1;
}

// A missing or non-numeric value counts as 0; then every value is brought
// into its knob's range, since a zero or negative tolerance where a
// positive one is expected would make recognition divide by zero later.
void StoreValue(const ReadContext& context, int index, const char* text, bool present) {
  const ExpertParameterInfo& info = kExpertParameterTable[index];
  float value = 0;
  bool numeric = false;
  if (present) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    numeric = end != text && !std::isnan(value);
    if (!numeric) value = 0;
  }
  float kept = value < info.minimum ? info.minimum : value > info.maximum ? info.maximum : value;
  if (!present) {
    LogPrintf(1, "%s: %s has no value; set to %.3f", context.fileName, info.key,
              static_cast<double>(kept));
  } else if (!numeric) {
    LogPrintf(1, "%s: the value '%s' of %s is not a number; set to %.3f", context.fileName, text,
              info.key, static_cast<double>(kept));
  } else if (kept != value) {
    LogPrintf(1, "%s: the value %s of %s is outside %g to %g; set to %.3f", context.fileName, text,
              info.key, static_cast<double>(info.minimum), static_cast<double>(info.maximum),
              static_cast<double>(kept));
  }
  (*context.instance)[index] = kept;
}

// Called with every token of a block. A key takes the next token as its
// value; anything else is skipped. A key directly followed by the block's
// end has no value, and that end still closes the block.
bool ReadExpertParameter(const char* token, void* data) {
  const ReadContext& context = *static_cast<const ReadContext*>(data);
  int index = FindExpertKey(token);
  if (index < 0) return true;
  char value[kCfgTokenMax + 1];
  bool present = ReadCfgToken(value, sizeof value) && value[0];
  if (present && std::strcmp(value, kExpertBlockEnd) == 0) {
    StoreValue(context, index, value, false);
    return false;
  }
  StoreValue(context, index, value, present);
  return true;
}

// The user's file in the settings folder; false when that folder is unknown.
bool UserFilePath(std::string* path) {
  char folder[kFolderPathSize];
  if (gProgramFolders.userSettings == 0 || !FolderPathFromID(gProgramFolders.userSettings, folder))
    return false;
  *path = folder;
  if (path->empty() || path->back() != '/') *path += '/';
  *path += kUserExpertParametersFile;
  return true;
}

bool WriteParameterBlock(const ExpertParameters& instance) {
  bool ok = BeginCfgBlock(kExpertBlockStart);
  for (int16_t index : kFileOrder)
    ok = ok && WriteCfgKeyFloat(kExpertParameterTable[index].key, instance[index]);
  ok = ok && EndCfgBlock(kExpertBlockEnd);
  return ok && WriteCfgChar('\n');
}

// Writes the block into a new file beside the target, then renames it over
// the target, so that the target is either the old file or the new one.
bool ReplaceWithParameterFile(const char* fileName, const ExpertParameters& instance) {
  char target[kMaxLayerPath + 1];
  if (!ResolveLayerPath(fileName, target, sizeof target)) return false;
  const char* slash = std::strrchr(target, '/');
  if (!slash || !slash[1]) return false;
  std::string temporary = std::string(target, static_cast<size_t>(slash + 1 - target)) + "." +
                          (slash + 1) + "." + std::to_string(PlatformProcessId()) + ".tmp";
  PlatformNewFile made = PlatformWriteNewFile(temporary.c_str(), "", 0);
  if (made == PlatformNewFile::kExists) {
    // Left behind by an earlier run under the same process id.
    RemoveFileUtf8(temporary.c_str());
    made = PlatformWriteNewFile(temporary.c_str(), "", 0);
  }
  if (made != PlatformNewFile::kWritten) return false;
  FILE* file = OpenFileUtf8(temporary.c_str(), "w");
  bool ok = file != nullptr;
  if (ok) {
    {
      CfgStreamScope scope(file);
      ok = WriteParameterBlock(instance);
    }
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
  }
  ok = ok && RenameFileUtf8(temporary.c_str(), target) == 0;
  if (!ok) RemoveFileUtf8(temporary.c_str());
  return ok;
}

}  // namespace

bool ReadExpertParametersFile(const char* fileName, ExpertParameters* instance) {
  if (!fileName || !fileName[0] || !instance) return false;
  FILE* file = OpenFileUtf8(fileName, "r");
  if (!file) return false;
  ReadContext context = {fileName, instance};
  {
    CfgStreamScope scope(file);
    // Every block is read; a later one overrides an earlier one.
    while (FindCfgKey(kExpertBlockStart, nullptr)) {
      ReadCfgBlock(kExpertBlockEnd, ReadExpertParameter, &context);
    }
  }
  std::fclose(file);
  return true;
}

bool WriteExpertParametersFile(const char* fileName, const ExpertParameters* instance) {
  if (!fileName || !fileName[0] || !instance) return false;
  if (ReplaceWithParameterFile(fileName, *instance)) return true;
  LogPrintf(1, "Could not write the tuning parameters to '%s'", fileName);
  return false;
}

void LoadUserExpertParameters() {
  SetDefaultExpertParameters(&gExpertParameters);
  std::string path;
  if (UserFilePath(&path)) ReadExpertParametersFile(path.c_str(), &gExpertParameters);
}

bool SaveUserExpertParameters() {
  std::string path;
  if (!UserFilePath(&path)) return false;
  if (!AreRecognitionParamsDefault()) return WriteExpertParametersFile(path.c_str(), &gExpertParameters);
  if (RemoveFileUtf8(path.c_str()) == 0 || !FileExists(path.c_str())) return true;
  LogPrintf(1, "Could not delete '%s'", path.c_str());
  return false;
}
