/*
 * Turns a port's pixels into text rows, PPM files and PNG images, and captures the opcodes that
 * drawing calls record. The image functions read through DevicePixel, so they share its bounds
 * check and its packing of colours. EncodePNG and DecodePNG work on bytes in memory, with
 * ReadPNGFile and WriteFileBytes handling the files, and they use the same helpers for row sizes
 * and big-endian numbers. RecordingCapture diverts the global picture hook for as long as it
 * lives, so its lifetime has to enclose the calls under test.
 */
#include "tests/toolbox_graphics/image_dump.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
  // Lets a unique_ptr own the FILE, so that it is closed on each way out.
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

// Returns 0xRRGGBB for a 24-bit port and the colour index for a shallower one. Outside the bitmap,
// or without pixels, it returns -1, which no pixel can have.
int32_t DevicePixel(GrafPtr port, int32_t x, int32_t y) {
  if (!port) return -1;
  // The whole bitmap, frame included, from its first byte.
  const uint8_t* base = port->dibBase ? port->dibBase : GetPortPixelBase(port);
  // The top bit of rowBytes is a flag in QuickDraw and not part of the length.
  int32_t rowBytes = port->portBits.rowBytes & 0x7FFF;
  if (!base || !rowBytes || x < 0 || y < 0 || x >= port->dibWidth || y >= port->dibHeight) return -1;
  if (port->depth < 24) return base[intptr_t(y) * rowBytes + x];
  // Pixels are stored blue first, so the bytes FF 00 00 read as 0x0000FF. The offset is computed
  // in intptr_t so that a large bitmap does not overflow 32 bits.
  const uint8_t* p = base + intptr_t(y) * rowBytes + intptr_t(x) * 3;
  return (p[2] << 16) | (p[1] << 8) | p[0];
}

// Covers x0 up to but not including x1. "#" is 0, "." is 24-bit white, and "o" is everything else,
// including positions outside the bitmap.
std::string DeviceRow(GrafPtr port, int32_t y, int32_t x0, int32_t x1) {
  std::string row;
  for (int32_t x = x0; x < x1; ++x) {
    int32_t p = DevicePixel(port, x, y);
    row += p == 0 ? '#' : (p == 0xFFFFFF ? '.' : 'o');
  }
  return row;
}

// Writes a temporary file beside the target and renames it, so a reader sees the old file or the
// complete new one. The same folder matters because rename cannot cross file systems.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temporary = path + ".XXXXXX";
  // mkstemp fills in the X's in place, so the string must be writable and afterwards holds the
  // real name.
  int fd = mkstemp(&temporary[0]);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // write may accept only part of the data, so the loop carries on from what was taken.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  // mkstemp creates the file readable by its owner alone, hence the new mode.
  bool written = done == bytes.size() && fchmod(fd, 0644) == 0;
  // Some write errors show up only at close, so a failed close counts as a failed write.
  if (close(fd) != 0) written = false;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  // Old contents are dropped only once the file is open; if opening fails, the caller's bytes stay
  // as they were.
  bytes->clear();
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
  return true;
}

bool WritePortPPM(GrafPtr port, const std::string& path) {
  if (!port || port->dibWidth <= 0 || port->dibHeight <= 0) return false;
  std::string header = "P6\n" + std::to_string(port->dibWidth) + " " +
                       std::to_string(port->dibHeight) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (int32_t y = 0; y < port->dibHeight; ++y)
    for (int32_t x = 0; x < port->dibWidth; ++x) {
      int32_t p = DevicePixel(port, x, y);
      // An index is written as a grey of the same value, without a colour table: 0x80 becomes
      // 0x808080.
      if (port->depth < 24) p = p * 0x010101;
      bytes.push_back(uint8_t(p >> 16));
      bytes.push_back(uint8_t(p >> 8));
      bytes.push_back(uint8_t(p));
    }
  return WriteFileBytes(path, bytes);
}

// ---- PNG images ----

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Keeps a damaged header from asking for gigabytes.
constexpr int64_t kMaxPngPixels = int64_t(1) << 26;

int32_t SamplesPerPixel(PngFormat format) { return format == PngFormat::kRGB ? 3 : 1; }
int32_t BitsPerSample(PngFormat format) { return format == PngFormat::kBlackWhite ? 1 : 8; }

// Rounds up to whole bytes: 10 black-and-white pixels need (10 + 7) / 8 = 2 bytes, 10 RGB pixels
// need 30.
size_t PngRowBytes(int32_t width, PngFormat format) {
  return (size_t(width) * SamplesPerPixel(format) * BitsPerSample(format) + 7) / 8;
}

uint32_t LoadBig32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void AppendBig32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data.
void AppendChunk(std::vector<uint8_t>* out, const char type[4], const uint8_t* data, size_t length) {
  AppendBig32(out, uint32_t(length));
  // An index is kept instead of a pointer, since the inserts may move the vector's storage.
  size_t typeAt = out->size();
  out->insert(out->end(), type, type + 4);
  if (length) out->insert(out->end(), data, data + length);
  AppendBig32(out, uint32_t(crc32(0, out->data() + typeAt, uInt(length + 4))));
}

// Gives the number of samples an image must have, or false for an empty or oversized one, leaving
// count unset. The product is taken in 64 bits so that it cannot overflow before the comparison.
bool ExpectedSampleCount(const PngImage& image, size_t* count) {
  if (image.width <= 0 || image.height <= 0 ||
      int64_t(image.width) * image.height > kMaxPngPixels)
    return false;
  *count = size_t(image.width) * size_t(image.height) * SamplesPerPixel(image.format);
  return true;
}

// Picks the neighbour closest to a + b - c: for 10, 20 and 12 that is 18, so 20 wins. Ties go to
// a, then to b; another order would decode differently from what the encoder meant.
uint8_t Paeth(int32_t a, int32_t b, int32_t c) {
  int32_t p = a + b - c;
  int32_t pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// Undoes the row filters in place; `rows` holds each row's filter byte
// followed by its bytes.
bool Unfilter(uint8_t* rows, int32_t height, size_t rowBytes, size_t pixelBytes, std::string* error) {
  // The first row has nothing above it, and its missing neighbours count as 0.
  const uint8_t* previous = nullptr;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* line = rows + size_t(y) * (rowBytes + 1);
    uint8_t filter = line[0];
    uint8_t* row = line + 1;
    // The order matters: a must already be restored within this row, and b and c within the row
    // above.
    for (size_t i = 0; i < rowBytes; ++i) {
      int32_t a = i >= pixelBytes ? row[i - pixelBytes] : 0;
      int32_t b = previous ? previous[i] : 0;
      int32_t c = previous && i >= pixelBytes ? previous[i - pixelBytes] : 0;
      switch (filter) {
        case 0: break;
        case 1: row[i] = uint8_t(row[i] + a); break;
        case 2: row[i] = uint8_t(row[i] + b); break;
        // The sum is taken in 32 bits before halving: 200 and 100 give 150, where an 8-bit sum
        // would have wrapped.
        case 3: row[i] = uint8_t(row[i] + (a + b) / 2); break;
        case 4: row[i] = uint8_t(row[i] + Paeth(a, b, c)); break;
        default:
          *error = "row " + std::to_string(y) + " has unknown filter " + std::to_string(filter);
          return false;
      }
    }
    previous = row;
  }
  return true;
}

}  // namespace

bool operator==(const PngImage& a, const PngImage& b) {
  return a.width == b.width && a.height == b.height && a.format == b.format &&
         a.samples == b.samples;
}

// Copies the whole bitmap, frame included. A null or empty port gives a default image, which
// EncodePNG would refuse unless it had a size.
PngImage PortImage(GrafPtr port, PngFormat format) {
  PngImage image;
  if (!port || port->dibWidth <= 0 || port->dibHeight <= 0) return image;
  image.width = port->dibWidth;
  image.height = port->dibHeight;
  image.format = format;
  image.samples.reserve(size_t(image.width) * image.height * SamplesPerPixel(format));
  bool indexed = port->depth < 24;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      int32_t p = DevicePixel(port, x, y);
      if (p < 0) p = 0;
      uint8_t red = uint8_t(p >> 16), green = uint8_t(p >> 8), blue = uint8_t(p);
      switch (format) {
        case PngFormat::kBlackWhite:
          // Only full white counts as white; 0xFFFFFE already turns black.
          image.samples.push_back(p == 0xFFFFFF ? 255 : 0);
          break;
        case PngFormat::kGrey:
          // The average is unweighted: pure red gives 255 / 3 = 85.
          image.samples.push_back(indexed ? uint8_t(p) : uint8_t((red + green + blue) / 3));
          break;
        case PngFormat::kRGB:
          if (indexed) red = green = blue = uint8_t(p);
          image.samples.insert(image.samples.end(), {red, green, blue});
          break;
      }
    }
  return image;
}

// Returns an empty vector when the size is out of range, the samples do not match it or
// compression fails.
std::vector<uint8_t> EncodePNG(const PngImage& image) {
  std::vector<uint8_t> file;
  size_t count;
  if (!ExpectedSampleCount(image, &count) || image.samples.size() != count) return file;
  size_t rowBytes = PngRowBytes(image.width, image.format);
  int32_t perRow = image.width * SamplesPerPixel(image.format);
  std::vector<uint8_t> raw;
  raw.reserve(size_t(image.height) * (rowBytes + 1));
  for (int32_t y = 0; y < image.height; ++y) {
    raw.push_back(0);  // no filter
    const uint8_t* samples = image.samples.data() + size_t(y) * perRow;
    if (image.format == PngFormat::kBlackWhite) {
      size_t at = raw.size();
      // The row starts as zeros and only white bits are set, the leftmost pixel in the highest
      // bit: x = 10 sets 0x20 in the second byte.
      raw.resize(at + rowBytes, 0);
      for (int32_t x = 0; x < image.width; ++x)
        if (samples[x] >= 128) raw[at + size_t(x / 8)] |= uint8_t(0x80 >> (x & 7));
    } else {
      raw.insert(raw.end(), samples, samples + perRow);
    }
  }
  // compressBound gives the worst case for the buffer; compress2 then lowers packedLength to the
  // real size, which is why IDAT uses that and not packed.size().
  uLongf packedLength = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedLength);
  if (compress2(packed.data(), &packedLength, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    return file;
  std::vector<uint8_t> header;
  AppendBig32(&header, uint32_t(image.width));
  AppendBig32(&header, uint32_t(image.height));
  header.push_back(uint8_t(BitsPerSample(image.format)));
  header.push_back(image.format == PngFormat::kRGB ? 2 : 0);
  header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, not interlaced
  file.assign(kPngSignature, kPngSignature + 8);
  AppendChunk(&file, "IHDR", header.data(), header.size());
  AppendChunk(&file, "IDAT", packed.data(), packedLength);
  AppendChunk(&file, "IEND", nullptr, 0);
  return file;
}

// Accepts only the three formats of PngFormat and stops at the first problem with a message in
// error. After a failure the image may already carry the header's size and format, but no samples.
bool DecodePNG(const std::vector<uint8_t>& file, PngImage* image, std::string* error) {
  *image = PngImage();
  if (file.size() < 8 || std::memcmp(file.data(), kPngSignature, 8) != 0) {
    *error = "not a PNG file";
    return false;
  }
  bool haveHeader = false, ended = false;
  std::vector<uint8_t> packed;
  size_t at = 8;
  while (at < file.size()) {
    if (ended) {
      *error = "data after IEND";
      return false;
    }
    // A chunk takes at least 12 bytes: length, type and CRC of 4 each.
    if (file.size() - at < 12) {
      *error = "truncated chunk at byte " + std::to_string(at);
      return false;
    }
    uint32_t length = LoadBig32(&file[at]);
    const uint8_t* type = &file[at + 4];
    std::string name(reinterpret_cast<const char*>(type), 4);
    // The check above makes the subtraction non-negative, and comparing this way avoids adding an
    // untested length to at.
    if (length > 0x7FFFFFFFu || length > file.size() - at - 12) {
      *error = "chunk " + name + " at byte " + std::to_string(at) + " claims " +
               std::to_string(length) + " bytes, more than the file holds";
      return false;
    }
    for (int i = 0; i < 4; ++i)
      if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) {
        *error = "bad chunk type at byte " + std::to_string(at);
        return false;
      }
    const uint8_t* data = type + 4;
    // The CRC stands right after the data, so data + length is its address.
    if (uint32_t(crc32(0, type, uInt(length + 4))) != LoadBig32(data + length)) {
      *error = "CRC mismatch in chunk " + name;
      return false;
    }
    at += size_t(length) + 12;
    // IHDR has to come first, because the size and format it sets are used after the loop.
    if (!haveHeader && name != "IHDR") {
      *error = "first chunk is " + name + ", not IHDR";
      return false;
    }
    if (name == "IHDR") {
      if (haveHeader || length != 13) {
        *error = "bad or repeated IHDR";
        return false;
      }
      haveHeader = true;
      uint32_t width = LoadBig32(data), height = LoadBig32(data + 4);
      uint8_t depth = data[8], colour = data[9];
      if (colour == 0 && depth == 1) image->format = PngFormat::kBlackWhite;
      else if (colour == 0 && depth == 8) image->format = PngFormat::kGrey;
      else if (colour == 2 && depth == 8) image->format = PngFormat::kRGB;
      else {
        *error = "unsupported bit depth " + std::to_string(depth) + " with colour type " +
                 std::to_string(colour);
        return false;
      }
      if (data[10] != 0 || data[11] != 0 || data[12] != 0) {
        *error = "unsupported compression, filter or interlace method";
        return false;
      }
      // Both sides are tested before the buffers are sized from them; the product is taken in 64
      // bits.
      if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
          uint64_t(width) * height > uint64_t(kMaxPngPixels)) {
        *error = "image size " + std::to_string(width) + " x " + std::to_string(height) +
                 " out of range";
        return false;
      }
      image->width = int32_t(width);
      image->height = int32_t(height);
    } else if (name == "IDAT") {
      // The image data may be split over several IDAT chunks, which together form one zlib stream.
      packed.insert(packed.end(), data, data + length);
    } else if (name == "IEND") {
      ended = true;
    } else if (name[0] >= 'A' && name[0] <= 'Z') {
      *error = "unsupported critical chunk " + name;
      // A capital first letter marks a chunk that a reader must understand, so PLTE is refused,
      // while lower-case ones such as tEXt are skipped.
      return false;
    }
  }
  if (!ended) {
    *error = "no IEND chunk";
    return false;
  }
  size_t rowBytes = PngRowBytes(image->width, image->format);
  // Each row has one filter byte in front of its pixels.
  size_t expected = size_t(image->height) * (rowBytes + 1);
  std::vector<uint8_t> rows(expected);
  uLongf inflated = uLongf(expected);
  // Without any IDAT there is nothing to inflate, and the same message reports it.
  int result = packed.empty() ? Z_DATA_ERROR
                              : uncompress(rows.data(), &inflated, packed.data(), uLong(packed.size()));
  // Too much data makes uncompress fail, as the buffer is full; too little shows in the inflated
  // length.
  if (result != Z_OK || inflated != expected) {
    *error = "image data does not inflate to " + std::to_string(expected) + " bytes (zlib " +
             std::to_string(result) + ")";
    return false;
  }
  // The filters work on whole bytes, so even 1-bit pixels use a distance of 1.
  size_t pixelBytes = image->format == PngFormat::kRGB ? 3 : 1;
  if (!Unfilter(rows.data(), image->height, rowBytes, pixelBytes, error)) return false;
  int32_t perRow = image->width * SamplesPerPixel(image->format);
  image->samples.resize(size_t(image->height) * perRow);
  for (int32_t y = 0; y < image->height; ++y) {
    const uint8_t* row = rows.data() + size_t(y) * (rowBytes + 1) + 1;
    uint8_t* samples = image->samples.data() + size_t(y) * perRow;
    if (image->format == PngFormat::kBlackWhite) {
      // Bits become 0 or 255, the values PortImage produces for this format, so encoding and
      // decoding such an image gives an equal one.
      for (int32_t x = 0; x < image->width; ++x)
        samples[x] = (row[x / 8] & (0x80 >> (x & 7))) ? 255 : 0;
    } else {
      std::memcpy(samples, row, size_t(perRow));
    }
  }
  return true;
}

bool ReadPNGFile(const std::string& path, PngImage* image, std::string* error) {
  std::vector<uint8_t> file;
  if (!ReadFileBytes(path, &file)) {
    *error = "cannot read " + path;
    return false;
  }
  return DecodePNG(file, image, error);
}

// Leaves the new world as the current port, erased and with a normal pen; the caller disposes of
// it. Null means that it could not be made, and the current port is then not set here.
GWorldPtr NewWhiteTestWorld(int16_t width, int16_t height) {
  GWorldPtr world = NewGWorldAtScaleOne(width, height, 24);
  if (!world) return nullptr;
  SetPort(world);
  Rect all = world->portRect;
  EraseRect(&all);
  PenNormal();
  return world;
}

#include "toolbox/graphics/recording_hooks.h"

// The hook is called without an object, so Capture finds its instance through this pointer; only
// one capture can be in use at a time.
RecordingCapture* RecordingCapture::active_ = nullptr;

RecordingCapture::RecordingCapture(GrafPtr port) : port_(port) {
  savedPicture_ = port->picSave;
  dummyPicture_ = NewHandleGuarded(0);
  // A picture handle in picSave makes the port count as recording. The empty handle serves only
  // for that, since the opcodes go to Capture.
  port->picSave = dummyPicture_;
  savedHook_ = gGraphicsServices.PutPicOpcode;
  gGraphicsServices.PutPicOpcode = Capture;
  active_ = this;
}

RecordingCapture::~RecordingCapture() {
  // Hook and picture are put back before the dummy handle is disposed of, so the port never refers
  // to a freed one.
  gGraphicsServices.PutPicOpcode = savedHook_;
  port_->picSave = savedPicture_;
  DisposeHandleGuarded(dummyPicture_);
  active_ = nullptr;
}

void RecordingCapture::Capture(uint16_t opcode, const void* data, int32_t length) {
  if (!active_ || opcode == 0x0AFE) return;
  RecordedOp op{opcode, {}};
  // The bytes are copied, so they outlast the caller's buffer; an opcode without data keeps an
  // empty vector.
  if (data && length > 0) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    op.data.assign(bytes, bytes + length);
  }
  active_->ops_.push_back(op);
}

std::vector<uint16_t> RecordingCapture::opcodes() const {
  std::vector<uint16_t> codes;
  for (const RecordedOp& op : ops_) codes.push_back(op.opcode);
  return codes;
}
