#include "engine/files/audio_services.h"

FileAudioServices gFileAudioServices = {};
