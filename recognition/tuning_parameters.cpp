// The live tuning parameters, their defaults and the difference text.
#include "recognition/tuning_parameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr ExpertParameters DefaultExpertParameters() {
  ExpertParameters values{};
  for (int i = 0; i < kExpertParameterCount; ++i) values[i] = kExpertParameterTable[i].defaultValue;
  return values;
}

// The listing's order: index order, except that the two system-search
// parameters follow the staff-line ones, and the tuplet text's largest
// height precedes its smallest.
constexpr std::array<int16_t, kExpertParameterCount> ListingOrder() {
  std::array<int16_t, kExpertParameterCount> order{};
  int n = 0;
  for (int i = 0; i < kExpertParameterCount; ++i) {
    if (i == ImprecisionHorizRechercheSysteme || i == ImprecisionVertRechercheSysteme) continue;
    if (i == HauteurMinTexteTuplet) continue;
    if (i == HauteurMaxTexteTuplet) {
      order[n++] = HauteurMaxTexteTuplet;
      order[n++] = HauteurMinTexteTuplet;
      continue;
    }
    order[n++] = static_cast<int16_t>(i);
    if (i == ImprecisionInterlignePortees) {
      order[n++] = ImprecisionHorizRechercheSysteme;
      order[n++] = ImprecisionVertRechercheSysteme;
    }
  }
  return order;
}
constexpr std::array<int16_t, kExpertParameterCount> kListingOrder = ListingOrder();

// The distance from a value to the next float away from zero.
double FloatStep(float value) {
  float magnitude = std::fabs(value);
  return static_cast<double>(std::nextafter(magnitude, HUGE_VALF)) - magnitude;
}

}  // namespace

ExpertParameters gExpertParameters = DefaultExpertParameters();

void SetDefaultExpertParameters(ExpertParameters* instance) {
  if (instance) *instance = DefaultExpertParameters();
}

bool ExpertValuesDiffer(float value, float reference) {
  if (value == reference) return false;
  if (!std::isfinite(value) || !std::isfinite(reference)) return true;
  double difference = std::fabs(static_cast<double>(value) - reference);
  // Each float is within half a step of the decimal it stands for.
  double slack = (FloatStep(value) + FloatStep(reference)) / 2;
  return difference > kExpertParameterTolerance + slack;
}

Handle WriteChangedExpertParameters(const ExpertParameters* reference) {
  std::string text;
  if (reference) {
    for (int16_t index : kListingOrder) {
      float value = gExpertParameters[index];
      if (!ExpertValuesDiffer(value, (*reference)[index])) continue;
      char line[128];
      std::snprintf(line, sizeof line, "%s=%f\r", kExpertParameterTable[index].key,
                    static_cast<double>(value));
      text += line;
    }
  }
  Handle h = NewHandleGuarded(static_cast<Size>(text.size() + 1));
  if (!h) return nullptr;
  std::memcpy(*h, text.c_str(), text.size() + 1);
  return h;
}

bool AreRecognitionParamsDefault() {
  ExpertParameters defaults;
  SetDefaultExpertParameters(&defaults);
  Handle text = WriteChangedExpertParameters(&defaults);
  if (!text) {
    // Without memory for the text, compare directly.
    for (int i = 0; i < kExpertParameterCount; ++i)
      if (ExpertValuesDiffer(gExpertParameters[i], defaults[i])) return false;
    return true;
  }
  bool unchanged = GetHandleSize(text) < 2;
  DisposeHandleGuarded(text);
  return unchanged;
}

float GetTuningParameterValue(int index, float defaultValue) {
  if (index < 0 || index >= kExpertParameterCount) return defaultValue;
  return gExpertParameters[index];
}
