// Both TextEdits draw and measure in their record's port: the port is made
// current for the length of a call.
#pragma once

#include "toolbox/graphics/quickdraw.h"

// The record's port is current while one lives; the previous port returns.
template <class RecordHandle>
class TEPortScope {
 public:
  explicit TEPortScope(RecordHandle te) : saved_(GetPort()) {
    if ((*te)->inPort) SetPort((*te)->inPort);
  }
  ~TEPortScope() { SetPort(saved_); }
  TEPortScope(const TEPortScope&) = delete;
  TEPortScope& operator=(const TEPortScope&) = delete;

 private:
  GrafPtr saved_;
};
