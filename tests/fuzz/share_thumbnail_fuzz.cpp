// A thumbnail of a sharing package or a server preview, decoded into its
// levels and into a picture.
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/share_package.h"
#include "toolbox/graphics/quickdraw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t rows = 0, columns = 0;
  std::vector<uint8_t> levels;
  DecodeThumbnail(data, size, &rows, &columns, &levels);
  Handle h = NewHandle(static_cast<Size>(size));
  if (!h) return 0;
  if (size) std::memcpy(*h, data, size);
  if (GWorldPtr picture = PictureToBitmap24(h)) DisposeGWorld(picture);
  DisposeHandle(h);
  return 0;
}
