/*
 * Fills the callback table with functions that do nothing, so a batch can call its entries without
 * testing for null, and polls the stop callback through that table.
 */
#include "app/batch/user_interaction.h"

#include "toolbox/core/log.h"

namespace {

// The buffer is emptied before refusing, so a caller that overlooks the result reads an empty
// text.
bool NoAnswer(const char*, char* text, int16_t) {
  text[0] = 0;
  return false;
}
bool NeverStop() { return false; }
void NoProgress() {}
void NoProgressNumber(long) {}
void NoProgressText(const char*) {}

}  // namespace

UserInteraction HeadlessUserInteraction() {
  UserInteraction interaction{};
  interaction.AskTextDialog = NoAnswer;
  interaction.UserAskedToStop = NeverStop;
  interaction.BeginProgress = NoProgress;
  interaction.SetProgressMax = NoProgressNumber;
  interaction.SetProgressText = NoProgressText;
  interaction.SetProgressValue = NoProgressNumber;
  interaction.EndProgress = NoProgress;
  return interaction;
}

UserInteraction gUserInteraction = HeadlessUserInteraction();

bool CheckUserStop() {
  if (!gUserInteraction.UserAskedToStop()) return false;
  LogPrintf(0, "Stopped by user.");
  return true;
}
