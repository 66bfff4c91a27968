// The script line of scoredump --script that gives a staff an instrument
// family:
//
//   family STAFF CODE MODEL KEY [bends] [over]
//                                  code 2000: a harmonica of that built-in
//                                  model in KEY (a MIDI pitch), with bends and
//                                  over-notes on a plain diatonic when named;
//                                  any other code a fretted neck of that id
//                                  (MODEL and KEY then unused)
#include <string>
#include <vector>

#include "engine/layout/family_handlers.h"
#include "engine/layout/harmonica_family.h"
#include "engine/layout/staff_heights.h"
#include "engine/model/score_model.h"
#include "toolbox/core/memory.h"
#include "tools/scoredump/commands.h"

namespace {

// The staff's own table, zeroed when it has none yet; null without memory.
FamilyRecord* OwnTable(Portee staff) {
  PorteeHeader* header = GetPorteeHeader(staff);
  if (!header) return nullptr;
  if (!header->family) header->family = NewHandleClear(sizeof(FamilyRecord));
  return GetOwnFamily(staff);
}

}  // namespace

bool IsFamilyLine(const std::string& command) { return command == "family"; }

bool RunFamilyLine(Partition score, const std::vector<std::string>& words, std::string* error) {
  long index = 0, code = 0, model = 0, key = 0;
  if (words.size() < 5 || words.size() > 7) {
    *error = "\"family\" takes STAFF CODE MODEL KEY [bends] [over]";
    return false;
  }
  if (!ScriptInteger(words[1], 0, INT16_MAX, &index) || !ScriptInteger(words[2], INT32_MIN, INT32_MAX, &code) ||
      !ScriptInteger(words[3], INT32_MIN, INT32_MAX, &model) || !ScriptInteger(words[4], INT16_MIN, INT16_MAX, &key)) {
    *error = "\"family\" takes whole numbers: STAFF CODE MODEL KEY";
    return false;
  }
  bool bends = false, over = false;
  for (size_t i = 5; i < words.size(); ++i) {
    if (words[i] == "bends") {
      bends = true;
    } else if (words[i] == "over") {
      over = true;
    } else {
      *error = "unknown family switch \"" + words[i] + "\"";
      return false;
    }
  }
  Portee staff = GetPortee(score, static_cast<int>(index));
  if (!staff) {
    *error = "no staff " + words[1];
    return false;
  }
  if (code == kRefusedFamily) {
    *error = "family 3000 is never installed";
    return false;
  }
  if (code == kHarmonicaFamily && !FindHarmonicaModel(static_cast<int32_t>(model))) {
    *error = "no built-in harmonica model " + words[3];
    return false;
  }
  FamilyRecord* family = code == kHarmonicaFamily ? OwnTable(staff) : EnsureFamilyHandlers(staff);
  if (!family) {
    *error = "no family table made";
    return false;
  }
  family->code = static_cast<int32_t>(code);
  if (code == kHarmonicaFamily) {
    HarmonicaSettings& h = family->harmonica;
    h.model = static_cast<int32_t>(model);
    h.key = static_cast<int16_t>(key);
    h.bends = bends ? 1 : 0;
    h.overNotes = over ? 1 : 0;
  }
  SetPorteeFamily(staff, family->code);
  UpdatePorteeHeight(staff);
  return true;
}
