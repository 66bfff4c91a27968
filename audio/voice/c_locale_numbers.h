// Numbers in the voice data files are read and written in the C locale,
// whatever the user's: this holds it on the calling thread for a scope.
#pragma once

#include <locale.h>

class CLocaleNumbers {
 public:
  CLocaleNumbers() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (c_) saved_ = uselocale(c_);
  }
  ~CLocaleNumbers() {
    if (c_) {
      uselocale(saved_);
      freelocale(c_);
    }
  }
  CLocaleNumbers(const CLocaleNumbers&) = delete;
  CLocaleNumbers& operator=(const CLocaleNumbers&) = delete;

 private:
  locale_t c_;
  locale_t saved_ = static_cast<locale_t>(0);
};
