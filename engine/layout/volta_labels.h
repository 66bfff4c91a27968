// The texts of an ending's passes: the ordinal label that follows a pass
// number in the interface language, and the list of the passes it plays.
#pragma once

#include <string>

struct RenvoiRecord;

constexpr int kVoltaLabelSize = 32;

// Single bytes as the interface's Mac Roman texts hold them (the Italian
// and Portuguese labels begin with a byte above 0x7F); empty for pass 0.
void GetVoltaLabel(char label[kVoltaLabelSize], int pass);
// Appends the number of every set pass flag (1 to 16), each but the first
// preceded by the separator.
void BuildPassList(const char* separator, const RenvoiRecord* mark, std::string* out);
