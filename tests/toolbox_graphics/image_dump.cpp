#include "tests/toolbox_graphics/image_dump.h"

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

int32_t DevicePixel(GrafPtr port, int32_t x, int32_t y) {
  if (!port) return -1;
  // The whole bitmap, frame included, from its first byte.
  const uint8_t* base = port->dibBase ? port->dibBase : GetPortPixelBase(port);
  int32_t rowBytes = port->portBits.rowBytes & 0x7FFF;
  if (!base || !rowBytes || x < 0 || y < 0 || x >= port->dibWidth || y >= port->dibHeight) return -1;
  if (port->depth < 24) return base[intptr_t(y) * rowBytes + x];
  const uint8_t* p = base + intptr_t(y) * rowBytes + intptr_t(x) * 3;
  return (p[2] << 16) | (p[1] << 8) | p[0];
}

std::string DeviceRow(GrafPtr port, int32_t y, int32_t x0, int32_t x1) {
  std::string row;
  for (int32_t x = x0; x < x1; ++x) {
    int32_t p = DevicePixel(port, x, y);
    row += p == 0 ? '#' : (p == 0xFFFFFF ? '.' : 'o');
  }
  return row;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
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
      if (port->depth < 24) p = p * 0x010101;
      bytes.push_back(uint8_t(p >> 16));
      bytes.push_back(uint8_t(p >> 8));
      bytes.push_back(uint8_t(p));
    }
  return WriteFileBytes(path, bytes);
}

std::vector<uint8_t> PortToPBM(GrafPtr port) {
  std::vector<uint8_t> bytes;
  if (!port || port->dibWidth <= 0 || port->dibHeight <= 0) return bytes;
  std::string header = "P4\n" + std::to_string(port->dibWidth) + " " +
                       std::to_string(port->dibHeight) + "\n";
  bytes.assign(header.begin(), header.end());
  for (int32_t y = 0; y < port->dibHeight; ++y) {
    uint8_t byte = 0;
    for (int32_t x = 0; x < port->dibWidth; ++x) {
      if (DevicePixel(port, x, y) != 0xFFFFFF) byte |= uint8_t(0x80 >> (x & 7));
      if ((x & 7) == 7) {
        bytes.push_back(byte);
        byte = 0;
      }
    }
    if (port->dibWidth & 7) bytes.push_back(byte);
  }
  return bytes;
}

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

RecordingCapture* RecordingCapture::active_ = nullptr;

RecordingCapture::RecordingCapture(GrafPtr port) : port_(port) {
  savedPicture_ = port->picSave;
  dummyPicture_ = NewHandleGuarded(0);
  port->picSave = dummyPicture_;
  savedHook_ = gGraphicsServices.PutPicOpcode;
  gGraphicsServices.PutPicOpcode = Capture;
  active_ = this;
}

RecordingCapture::~RecordingCapture() {
  gGraphicsServices.PutPicOpcode = savedHook_;
  port_->picSave = savedPicture_;
  DisposeHandleGuarded(dummyPicture_);
  active_ = nullptr;
}

void RecordingCapture::Capture(uint16_t opcode, const void* data, int32_t length) {
  if (!active_ || opcode == 0x0AFE) return;
  RecordedOp op{opcode, {}};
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
