#include "app/shell/run_program.h"

#include <cerrno>
#include <cstring>

#include "platform/program_launch.h"
#include "toolbox/core/files.h"

namespace {

int Negated(int error) { return -(error & 0xFFFF); }

}  // namespace

int RunProgram(const char* programPath, const char* filePath) {
  if (!programPath || !programPath[0]) return Negated(ENOENT);
  // The program started knows nothing of the layer's current folder: both
  // paths go to it absolute.
  char program[kMaxLayerPath + 1];
  const char* programArgument = programPath;
  if (std::strchr(programPath, '/')) {
    if (!ResolveLayerPath(programPath, program, sizeof program)) return Negated(ENAMETOOLONG);
    programArgument = program;
  }
  char file[kMaxLayerPath + 1] = "";
  if (filePath && filePath[0] && !ResolveLayerPath(filePath, file, sizeof file))
    return Negated(ENAMETOOLONG);
  // The two paths travel as two arguments, whatever blanks or quotes they
  // hold: nothing parses them again.
  const char* argv[] = {programArgument, filePath ? file : nullptr, nullptr};
  const int error = PlatformStartProgram(argv);
  return error == 0 ? 0 : Negated(error);
}
