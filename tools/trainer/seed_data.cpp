#include "tools/trainer/seed_data.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "pdfcapture/capture.h"
#include "toolbox/core/memory.h"

namespace trainer {

namespace {

// Handles made from the trainer's outline copies, disposed of together.
class OutlineHandles {
 public:
  ~OutlineHandles() {
    for (Handle handle : handles_) DisposeHandle(handle);
  }
  Handle Make(const std::vector<uint8_t>& bytes) {
    Handle handle = NewHandle(static_cast<Size>(bytes.size()));
    if (handle == nullptr) return nullptr;
    std::memcpy(*handle, bytes.data(), bytes.size());
    handles_.push_back(handle);
    return handle;
  }

 private:
  std::vector<Handle> handles_;
};

}  // namespace

bool WriteSeedGlyphBase(const FilterTrainer& trainer, const std::string& path, std::string* error) {
  if (trainer.options().textOutputs) {
    *error = path + ": a glyph base is made from music glyphs, not from a text filter's";
    return false;
  }
  OutlineHandles handles;
  std::vector<GlyphBaseEntry> entries;
  // Outlines that can match only have the same length; a look-up stops at
  // the first entry that matches, so a later near-copy would never answer.
  std::map<size_t, std::vector<size_t>> entriesOfLength;
  for (const LabelledOutline& sample : trainer.outlines()) {
    if (!sample.inked || sample.code <= 0) continue;
    std::vector<size_t>& sameLength = entriesOfLength[sample.outline.size()];
    bool answered = false;
    for (size_t index : sameLength) {
      const Handle earlier = entries[index].outline;
      if (CompareGlyphOutlines(reinterpret_cast<const uint8_t*>(*earlier), sample.outline.size(),
                               sample.outline.data(), sample.outline.size())) {
        answered = true;
        break;
      }
    }
    if (answered) continue;
    Handle outline = handles.Make(sample.outline);
    if (outline == nullptr) {
      *error = path + ": out of memory";
      return false;
    }
    // The record as identification leaves it and as the base reads it back.
    GlyphInfo info{};
    info.symbolCode = sample.code;
    info.fontIndex = MusicFontIndex();
    sameLength.push_back(entries.size());
    entries.push_back({outline, info});
  }
  if (entries.empty()) {
    *error = path + ": no music glyph to seed the glyph base with";
    return false;
  }
  if (!WriteGlyphBaseFile(path.c_str(), entries.data(), entries.size())) {
    *error = path + ": cannot be written";
    return false;
  }
  return true;
}

bool WriteTextFontDatabase(const FilterTrainer& trainer, const std::string& path, std::string* error) {
  if (!trainer.options().textOutputs) {
    *error = path + ": the text-font database is made from a text filter's glyphs";
    return false;
  }
  OutlineHandles handles;
  TextFontTable table;
  std::set<uint32_t> keys;
  for (const LabelledOutline& sample : trainer.outlines()) {
    if (!sample.inked || sample.code <= 0 || sample.code > 0xFFFF) continue;
    Handle outline = handles.Make(sample.outline);
    if (outline == nullptr) {
      *error = path + ": out of memory";
      return false;
    }
    const uint32_t key = TextGlyphKey(outline);
    // Key 0 is never read back; a key met again keeps its first character,
    // as a look-up would.
    if (key == 0 || !keys.insert(key).second) continue;
    table.push_back({key, static_cast<uint16_t>(sample.code)});
  }
  if (table.empty()) {
    *error = path + ": no text glyph to seed the text-font database with";
    return false;
  }
  if (!WriteTextFontDatabaseFile(path.c_str(), table)) {
    *error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace trainer
