// Finding phonetic elements: by symbol in a phoneme text (or a fragment
// named directly between '+' signs), by SAMPA name, and the first fragment
// of a voice that voices one of a list of symbols.
#include <algorithm>
#include <cstring>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "audio/voice/voice_fragments.h"
#include "engine/model/staff_header.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_tables.h"

namespace {

// Translates between SAMPA text, element symbols and the fragments of a voice.
// ConvertSampaToSymbols writes the symbol text that LookupPhoneticElement reads back element by
// element, and FindFirstVoicedFragment goes on from symbols to a fragment index. The lookups that
// need a language's table fetch it through ElementsOf, which also leaves it in the context. A
// fragment named directly needs no table and comes back in one shared element.
constexpr int kMaxDirectName = 255;

// The result of a fragment named directly; overwritten by the next one.
PhoneticElement gDirectElement;

// Language 0 and an unknown language both give null, and the context's previous table is replaced
// by null as well.
const std::vector<PhoneticElement>* ElementsOf(PhoneticContext* context, int16_t language) {
  const SingLanguage* record = language == 0 ? nullptr : GetSingLanguage(language, false);
  context->elements = record != nullptr ? &record->phoneticElements : nullptr;
  return context->elements;
}

}  // namespace

// On a match the text moves past the symbol; on null it stays, so the caller has to advance it.
// After a direct name it stops on the closing '+', which can open the next name: "+ab+cd" gives
// "ab", then "cd".
const PhoneticElement* LookupPhoneticElement(PhoneticContext* context, int16_t language, const char16_t** text) {
  const char16_t* at = *text;
  if (*at == '+') {
    ++at;
    char name[kMaxDirectName + 1];
    int n = 0;
    while (*at != 0 && *at != '+') {
      // Characters beyond the limit are dropped but still read, so the text ends up at the closing
      // '+' all the same.
      if (n < kMaxDirectName) name[n++] = static_cast<char>(*at & 0xFF);
      ++at;
    }
    name[n] = 0;
    std::memset(&gDirectElement, 0, sizeof gDirectElement);
    // A name of ten characters fills its slot; the next slot, empty, ends it.
    std::memcpy(gDirectElement.fragmentNames[0], name, std::min<size_t>(std::strlen(name), kFragmentNameSize));
    *text = at;
    return &gDirectElement;
  }
  const std::vector<PhoneticElement>* elements = ElementsOf(context, language);
  if (elements == nullptr) return nullptr;
  for (const PhoneticElement& element : *elements) {
    if (element.symbol == *at) {
      *text = at + 1;
      return &element;
    }
  }
  return nullptr;
}

// Takes the first element in table order whose name begins the text, and moves the text past that
// name. Returns 0 and leaves the text alone when none does.
char16_t MatchElementBySampa(PhoneticContext* context, int16_t language, const char** text) {
  const std::vector<PhoneticElement>* elements = ElementsOf(context, language);
  if (elements == nullptr) return 0;
  for (const PhoneticElement& element : *elements) {
    const size_t length = std::strlen(element.sampaName);
    // An empty name would match anywhere without moving the text, so it is skipped.
    if (length > 0 && std::strncmp(*text, element.sampaName, length) == 0) {
      *text += length;
      return element.symbol;
    }
  }
  return 0;
}

void ConvertSampaToSymbols(const char* text, char16_t* symbols, int32_t outSize, PhoneticContext* context,
                           int16_t language) {
  if (outSize <= 0) return;
  int32_t n = 0;
  // A direct fragment name is copied unit by unit, '+' signs included, for LookupPhoneticElement
  // to take apart.
  if (*text == '+') {
    while (*text != 0 && n < outSize - 1) symbols[n++] = MacRomanByteToUnit(static_cast<uint8_t>(*text++));
  } else {
    while (*text != 0 && n < outSize - 1) {
      const char16_t symbol = MatchElementBySampa(context, language, &text);
      if (symbol != 0) {
        symbols[n++] = symbol;
      } else {
        // A byte that begins no name is skipped, so the loop always advances.
        ++text;
      }
    }
  }
  symbols[n] = 0;
}

bool FindFirstVoicedFragment(PhoneticContext* context, int16_t language, const char16_t* symbols,
                             int32_t* fragment) {
  const std::vector<PhoneticElement>* elements = ElementsOf(context, language);
  if (elements == nullptr) return false;
  // The order of the symbols decides first, then that of the table, then that of the slots.
  // Elements sharing a symbol are all tried, and fragment is written only on success.
  for (const char16_t* symbol = symbols; *symbol != 0; ++symbol) {
    for (const PhoneticElement& element : *elements) {
      if (element.symbol != *symbol) continue;
      for (int slot = 0; slot < kElementFragmentSlots && element.fragmentNames[slot][0] != 0; ++slot) {
        char name[kFragmentNameSize + 1] = {0};
        std::memcpy(name, element.fragmentNames[slot], kFragmentNameSize);
        const int index = FindFragmentByName(context->fragments, name);
        if (index >= 0 && FragmentAt(context->fragments, index)->type == 0) {
          *fragment = index;
          return true;
        }
      }
    }
  }
  return false;
}
