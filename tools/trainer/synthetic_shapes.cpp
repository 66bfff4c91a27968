#include "tools/trainer/trainer_sources.h"

namespace trainer {

bool AddSyntheticShapes(FilterTrainer&, const std::string&, const std::vector<std::string>&, std::string* error) {
  *error = "this kind of training material is not read yet";
  return false;
}

}  // namespace trainer
