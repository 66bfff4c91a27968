// What sounds are called: the interface language's sound list, the
// percussion note names of the drum sets, and the translations of the
// names written in bank files and note lists.
#pragma once

#include <cstddef>
#include <cstdint>

// 'STR#' lists of the interface-language resources.
constexpr int16_t kMelodicSoundNamesList = 1018;  // "id name", '+' = not offered when missing
constexpr int16_t kDrumSetNamesList = 1014;
constexpr int16_t kStandardKitNotesList = 402;  // string n names note n + 26
constexpr int16_t kBrushKitNotesList = 403;
constexpr int16_t kOrchestraKitNotesList = 404;
constexpr int16_t kEffectKitNotesList = 405;
constexpr int16_t kKitNoteTranslationsList = 1010;  // 1010..1013 translate 402..405

constexpr size_t kSoundNameSize = 256;

// The id an entry of the sound list starts with, read as "%hd" reads it;
// false when the entry does not start with a number.
bool ListedSoundId(const char* text, short* id);
// The name (kSoundNameSize bytes) of a sound; false when the sound list
// marks it '+'. Unknown melodic ids give "" and true.
bool GetSoundName(int16_t id, char* name);
void GetPercussionSoundName(int16_t id, char* name);

// The translation list: pairs of (name as written, name displayed); the
// first pair added for a name counts.
void ClearSoundNameTranslations();
void AddSoundNameTranslation(const char* written, const char* displayed);
// The displayed form of a name, or null when the list does not have it.
const char* FindSoundNameTranslation(const char* written);
