// The process entry: the application's hooks go in, then the toolbox's
// start-up runs and calls the program's main entry.
#include "app/shell/application_hooks.h"
#include "app/shell/program_main.h"
#include "toolbox/core/block_pages.h"
#include "toolbox/core/startup.h"

// What even a small run's start fills of the heap, and more: its pages are
// taken in one call rather than a fault each.
constexpr size_t kStartHeap = size_t{1536} << 10;

int main(int argc, char** argv) {
  PrepareHeapPages(kStartHeap);
  InstallApplicationHooks();
  return WinMain(argc, argv, ProgramMain);
}
