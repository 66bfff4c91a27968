// Reading and writing the ready form of a filter file, field by field in
// one fixed order; the reader trusts nothing in it and gives up on the
// first field that does not fit, leaving the text to be read instead.
#include "pdfcapture/identification/filter_ready_form.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "toolbox/core/byte_reader.h"
#include "toolbox/core/file_beside.h"
#include "toolbox/core/files.h"

namespace {

// Turns a filter into one flat run of bytes and back, with the text file's size and modification
// time deciding whether the two still belong together. WriteOCRFilterReadyForm stamps the text,
// serialises the filter into one buffer, then puts the magic, stamp and head length in front.
// ReadOCRFilterReadyForm stamps the open text and lets ReadForm compare before a filter is
// allocated; the head is then parsed from one piece in memory, while reference pixels are streamed
// to their final place. ReadHead and WriteFilterFields are two halves of one layout and have to
// change together, along with the magic, or older forms with a matching stamp would be misread.
constexpr char kMagic[8] = {'K', 'R', 'V', 'F', 'L', 'T', 'R', '1'};

// What ties a ready form to the text it was made from.
struct TextStamp {
  uint64_t size = 0;
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
};

// Works on the open stream, not a path, and does not move its position, so the caller can still
// read the text afterwards. A null `text` is simply a failure, which lets the writer pass an open
// that did not succeed. Empty files and anything but regular files get no stamp.
bool StampOf(FILE* text, TextStamp* stamp) {
  struct stat facts {};
  if (!text || fstat(fileno(text), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size <= 0) return false;
  stamp->size = static_cast<uint64_t>(facts.st_size);
  stamp->seconds = static_cast<int64_t>(facts.st_mtim.tv_sec);
  stamp->nanoseconds = static_cast<uint32_t>(facts.st_mtim.tv_nsec);
  return true;
}

// ---- Reading ----

// The form read through a block-sized stdio buffer, a piece at a time, so
// that no more than a block of it is in memory beside the filter it makes.
class FormFile {
 public:
  // The stream stays the caller's to close. setvbuf has to come before any read on it, so the
  // object is made straight after the open. `size` becomes the ceiling for every length the form
  // claims.
  FormFile(FILE* file, uint64_t size) : file_(file), left_(size) {
    std::setvbuf(file, nullptr, _IOFBF, size_t{1} << 16);
  }

  // The next `count` bytes; a failed, empty reader when the form ends first.
  ByteReader Piece(uint64_t count) {
    ByteReader piece;
    // Tested before the resize: the head's length comes from the file and could claim nearly 4
    // GiB, but no piece is ever larger than what the file has left.
    if (count > left_) {
      piece.Fail();
      return piece;
    }
    // Each call reuses this storage, so ReadForm takes all it needs from one piece before it asks
    // for the next.
    piece_.resize(static_cast<size_t>(count));
    if (!Read(piece_.data(), count)) {
      piece.Fail();
      return piece;
    }
    return ByteReader(piece_.data(), piece_.size());
  }
  // The next `count` bytes into `out`; false when the form ends first.
  bool Read(uint8_t* out, uint64_t count) {
    // fread can still fall short when the file shrank after its size was taken. Setting `left_` to
    // 0 then makes each later request for one byte or more fail too.
    if (count > left_ || std::fread(out, 1, static_cast<size_t>(count), file_) != count) {
      left_ = 0;
      return false;
    }
    left_ -= count;
    return true;
  }
  uint64_t left() const { return left_; }

 private:
  FILE* file_;
  uint64_t left_;
  std::vector<uint8_t> piece_;
};

uint64_t U64LE(ByteReader* in) {
  // A statement of its own, because the order of two reads within one expression is not fixed.
  // Bytes 01 00 00 00 02 00 00 00 give low 1 and high 2, so 0x200000001.
  const uint64_t low = in->U32LE();
  return low | uint64_t{in->U32LE()} << 32;
}

bool ReadText(ByteReader* in, std::string* text) {
  const uint16_t length = in->U16LE();
  if (length > kFilterStringMax) {
    // Marks the reader itself as failed, so callers that ignore the result still see it in ok().
    in->Fail();
    return false;
  }
  const uint8_t* bytes = in->Take(length);
  if (!bytes) return false;
  text->assign(reinterpret_cast<const char*>(bytes), length);
  return true;
}

bool ReadOutputRows(ByteReader* in, OCRFilter* filter) {
  const uint32_t count = in->U32LE();
  // A row takes at least its name's length, code, flags, kind and group.
  if (!in->Fits(count, 2 + 2 + 4 + 2)) return false;
  // Reached only once the remaining bytes can hold `count` rows of at least 10 bytes each, so a
  // damaged count cannot ask for a huge table.
  filter->outputs.resize(count);
  for (FilterOutputRow& row : filter->outputs) {
    ReadText(in, &row.name);
    row.code = in->I16LE();
    for (uint8_t& flag : row.flags) flag = in->U8();
    row.kind = in->U8();
    row.group = in->U8();
    // One test for the whole row, the ignored result of ReadText included; it relies on a failed
    // reader staying failed.
    if (!in->ok()) return false;
  }
  return true;
}

// The head: everything but the mean-square references, whose count it
// gives in *references.
bool ReadHead(ByteReader* in, OCRFilter* filter, uint32_t* references) {
  *references = 0;
  for (std::string* text : {&filter->FilterName, &filter->FilterVersion, &filter->FilterBuild, &filter->FilterDate,
                            &filter->FilterTime}) {
    if (!ReadText(in, text)) return false;
  }
  filter->FilterType = in->I32LE();
  filter->ScalingType = in->I32LE();
  filter->NeuralFeed = in->I32LE();
  filter->windowWidth = in->I16LE();
  filter->windowHeight = in->I16LE();
  if (!in->ok() || !ReadOutputRows(in, filter)) return false;
  // The flag ends the head when it is 0. Returning ok() and not true keeps a form cut off just
  // before the flag from passing as one without a decision filter.
  if (in->U8() == 0) return in->ok();
  filter->dfilter.reset(new DFilter);
  DFilter* dfilter = filter->dfilter.get();
  dfilter->type = in->I16LE();
  ReadText(in, &dfilter->name);
  dfilter->inputCount = in->I32LE();
  dfilter->outputCount = in->I32LE();
  if (!in->ok()) return false;
  if (in->U8() == 0) return in->ok();
  dfilter->meanSquare.reset(new MeanSquareFilter);
  MeanSquareFilter* meanSquare = dfilter->meanSquare.get();
  ReadText(in, &meanSquare->name);
  meanSquare->refSize = in->I32LE();
  *references = in->U32LE();
  // A negative size must stop here, since ReadReferences widens it to unsigned: with -1, 4 + size
  // would wrap to 3.
  return in->ok() && meanSquare->refSize >= 0;
}

// The references fill the rest of the form exactly. Their pixels go
// straight into the filter's block.
bool ReadReferences(FormFile* form, MeanSquareFilter* filter, uint32_t count) {
  const uint64_t size = uint64_t(filter->refSize);
  // Checked before the pixel block is made. With a refSize of 400 and 3 references, exactly 3 ×
  // 404 = 1212 bytes must be left. A 32-bit count and a non-negative 32-bit size cannot overflow
  // the 64-bit product.
  if (form->left() != count * (4 + size)) return false;
  // The loop treats this as one contiguous run of count × size bytes, filled in file order.
  uint8_t* pixels = MakeMeanSquareReferences(filter, count);
  for (MeanSquareReference& reference : filter->references) {
    ByteReader in = form->Piece(4);
    reference.output = in.I32LE();
    if (!in.ok() || !form->Read(pixels, size)) return false;
    pixels += size;
  }
  return true;
}

// The magic, the text's stamp and the head's length, then the head and the
// references; null for a form of another text or a damaged one.
OCRFilter* ReadForm(FormFile* form, const TextStamp& stamp) {
  ByteReader start = form->Piece(sizeof kMagic + 8 + 8 + 4 + 4);
  const uint8_t* magic = start.Take(sizeof kMagic);
  if (!magic || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return nullptr;
  const uint64_t size = U64LE(&start);
  const int64_t seconds = static_cast<int64_t>(U64LE(&start));
  const uint32_t nanoseconds = start.U32LE();
  const uint32_t headLength = start.U32LE();
  if (!start.ok() || size != stamp.size || seconds != stamp.seconds || nanoseconds != stamp.nanoseconds) {
    return nullptr;
  }
  std::unique_ptr<OCRFilter> filter(new OCRFilter);
  ByteReader head = form->Piece(headLength);
  uint32_t references = 0;
  // The head must be used up to its last byte; leftovers mean that its length and its fields
  // disagree. Early returns free the half-filled filter through the unique_ptr.
  if (!ReadHead(&head, filter.get(), &references) || head.remaining() != 0) return nullptr;
  const DFilter* dfilter = filter->dfilter.get();
  if (dfilter && dfilter->meanSquare) {
    if (!ReadReferences(form, dfilter->meanSquare.get(), references)) return nullptr;
  } else if (form->left() != 0) {
    return nullptr;
  }
  return filter.release();
}

// ---- Writing ----

class FormBytes {
 public:
  void Bytes(const void* data, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
  }
  void U8(uint32_t value) { bytes_.push_back(static_cast<uint8_t>(value)); }
  void U16(uint32_t value) { Little(value, 2); }
  void U32(uint32_t value) { Little(value, 4); }
  void U64(uint64_t value) {
    Little(static_cast<uint32_t>(value), 4);
    Little(static_cast<uint32_t>(value >> 32), 4);
  }
  // A refused string adds nothing, not even its length, so the buffer is then out of step with the
  // layout and has to be thrown away.
  bool Text(const std::string& text) {
    if (text.size() > kFilterStringMax) return false;
    U16(static_cast<uint32_t>(text.size()));
    Bytes(text.data(), text.size());
    return true;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void Little(uint32_t value, int width) {
    // Shifting makes the order independent of the machine: 0x1234 with width 2 gives 34, then 12.
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

// The head as ReadHead reads it, then the references.
bool WriteFilterFields(const OCRFilter& filter, FormBytes* out, size_t* headEnd) {
  bool fits = true;
  for (const std::string* text : {&filter.FilterName, &filter.FilterVersion, &filter.FilterBuild, &filter.FilterDate,
                                  &filter.FilterTime}) {
    // Text is called before `fits` is consulted, so one refusal does not skip the later fields and
    // is still remembered to the end.
    fits = out->Text(*text) && fits;
  }
  // The casts keep the bit pattern: -1 is written as FF FF FF FF and I32LE gives -1 back.
  out->U32(static_cast<uint32_t>(filter.FilterType));
  out->U32(static_cast<uint32_t>(filter.ScalingType));
  out->U32(static_cast<uint32_t>(filter.NeuralFeed));
  out->U16(static_cast<uint16_t>(filter.windowWidth));
  out->U16(static_cast<uint16_t>(filter.windowHeight));
  out->U32(static_cast<uint32_t>(filter.outputs.size()));
  for (const FilterOutputRow& row : filter.outputs) {
    fits = out->Text(row.name) && fits;
    out->U16(static_cast<uint16_t>(row.code));
    for (uint8_t flag : row.flags) out->U8(flag);
    out->U8(row.kind);
    out->U8(row.group);
  }
  // The head may end after either presence flag or after the reference count, so `headEnd` is set
  // anew at each of these points.
  out->U8(filter.dfilter ? 1 : 0);
  *headEnd = out->bytes().size();
  if (!filter.dfilter) return fits;
  const DFilter& d = *filter.dfilter;
  out->U16(static_cast<uint16_t>(d.type));
  fits = out->Text(d.name) && fits;
  out->U32(static_cast<uint32_t>(d.inputCount));
  out->U32(static_cast<uint32_t>(d.outputCount));
  out->U8(d.meanSquare ? 1 : 0);
  *headEnd = out->bytes().size();
  if (!d.meanSquare) return fits;
  const MeanSquareFilter& ms = *d.meanSquare;
  fits = out->Text(ms.name) && fits;
  out->U32(static_cast<uint32_t>(ms.refSize));
  out->U32(static_cast<uint32_t>(ms.references.size()));
  *headEnd = out->bytes().size();
  for (const MeanSquareReference& reference : ms.references) {
    if (!reference.pixels) return false;
    out->U32(static_cast<uint32_t>(reference.output));
    // Each reference must own at least refSize bytes of pixels, as no length is stored with it.
    out->Bytes(reference.pixels, static_cast<size_t>(ms.refSize));
  }
  return fits;
}

bool WriteBytes(const char* path, void* data) {
  const std::vector<uint8_t>& bytes = static_cast<const FormBytes*>(data)->bytes();
  FILE* file = OpenFileUtf8(path, "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only then.
  return std::fclose(file) == 0 && written;
}

}  // namespace

OCRFilter* ReadOCRFilterReadyForm(FILE* text, const char* textPath) {
  TextStamp stamp;
  if (!StampOf(text, &stamp)) return nullptr;
  const std::string formPath = std::string(textPath) + kFilterReadyFormSuffix;
  FILE* file = OpenFileUtf8(formPath.c_str(), "rb");
  if (!file) return nullptr;
  struct stat facts {};
  std::unique_ptr<OCRFilter> filter;
  if (fstat(fileno(file), &facts) == 0 && S_ISREG(facts.st_mode)) {
    FormFile form(file, static_cast<uint64_t>(facts.st_size));
    filter.reset(ReadForm(&form, stamp));
  }
  std::fclose(file);
  return filter.release();
}

bool WriteOCRFilterReadyForm(const OCRFilter& filter, const char* textPath, std::string* error) {
  const DFilter* d = filter.dfilter.get();
  // These kinds have no field in the layout, so writing such a filter would silently drop them. A
  // filter with no decision filter at all is accepted.
  if (d && (d->bayesian || d->neural || d->meanPond || d->movement || d->mixte)) {
    *error = "the ready form holds mean-square filters only";
    return false;
  }
  TextStamp stamp;
  FILE* text = OpenFileUtf8(textPath, "rb");
  // The stamp is taken now, not when `filter` was read, so the text must not have changed in
  // between.
  const bool stamped = StampOf(text, &stamp);
  if (text) std::fclose(text);
  if (!stamped) {
    *error = std::string(textPath) + ": not a filter file that can be read";
    return false;
  }
  // A buffer of its own, because the head's length stands before the head but is known only once
  // the fields are written.
  FormBytes body;
  size_t headLength = 0;
  if (!WriteFilterFields(filter, &body, &headLength)) {
    *error = "a string longer than a filter file holds, or a reference without pixels";
    return false;
  }
  FormBytes out;
  out.Bytes(kMagic, sizeof kMagic);
  out.U64(stamp.size);
  out.U64(static_cast<uint64_t>(stamp.seconds));
  out.U32(stamp.nanoseconds);
  out.U32(static_cast<uint32_t>(headLength));
  out.Bytes(body.bytes().data(), body.bytes().size());
  const std::string formPath = LayerFilePath(std::string(textPath) + kFilterReadyFormSuffix);
  if (formPath.empty() || !WriteFileBeside(formPath, WriteBytes, &out)) {
    *error = std::string(textPath) + kFilterReadyFormSuffix + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
