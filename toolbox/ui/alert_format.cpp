// Resource texts are translated, edited and shipped apart from the code: a
// directive they hold is matched against the argument the caller really
// passed, and anything that does not match is shown as written.
#include <cstring>
#include <string>

#include "toolbox/ui/alerts.h"

namespace {

struct Directive {
  const char* spelling;
  AlertArgument::Kind kind;
};
constexpr Directive kDirectives[] = {
    {"%ld", AlertArgument::Kind::kInteger},
    {"%d", AlertArgument::Kind::kInteger},
    {"%s", AlertArgument::Kind::kText},
    {"%c", AlertArgument::Kind::kCharacter},
};

}  // namespace

std::string FormatAlertText(const char* format, const AlertArgument* arguments, size_t count) {
  std::string out;
  if (!format) return out;
  size_t next = 0;
  for (const char* c = format; *c;) {
    if (c[0] == '%' && c[1] == '%') {
      out += '%';
      c += 2;
      continue;
    }
    const Directive* directive = nullptr;
    if (*c == '%') {
      for (const Directive& d : kDirectives) {
        if (std::strncmp(c, d.spelling, std::strlen(d.spelling)) == 0) {
          directive = &d;
          break;
        }
      }
    }
    if (!directive || next >= count) {
      out += *c++;
      continue;
    }
    const size_t length = std::strlen(directive->spelling);
    const AlertArgument& argument = arguments[next++];
    // A number stands for a character as printf's promotion makes it.
    const bool fits = argument.kind == directive->kind ||
                      (directive->kind == AlertArgument::Kind::kCharacter && argument.kind == AlertArgument::Kind::kInteger);
    if (!fits) {
      out.append(c, length);
    } else if (directive->kind == AlertArgument::Kind::kText) {
      out += argument.text;
    } else if (directive->kind == AlertArgument::Kind::kCharacter) {
      out += static_cast<char>(argument.integer);
    } else {
      out += std::to_string(argument.integer);
    }
    c += length;
  }
  return out;
}
