// Building the element tree with Expat: four handlers over one builder,
// a second parser for the data of a "Talvex" instruction, and the release
// of a tree.
#include <expat.h>

#include <cstdio>
#include <cstring>

#include "formats/import/musicxml/xml_tree.h"
#include "formats/import/musicxml/xml_tree_storage.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"

namespace {

// An element not yet closed, with the length of its text so far, so that
// a text arriving in many runs is never measured again.
struct OpenElement {
  MusicXMLNode* node;
  int32_t textLength;
};

// The state both parsers share: the tree and the open-element stack, whose
// bottom entry is the root. The stack keeps its room as elements close, so
// that a document going up and down a level does not take a block each time.
struct TreeBuilder {
  MusicXMLRoot* root;
  OpenElement* stack;
  int32_t depth;
  int32_t room;
  bool outOfMemory;
  bool tooDeep;
};

// A score nests a dozen elements. The tree is built and walked without
// recursion to any depth, but a million levels cost a minute and hundreds
// of megabytes before anything could be done with them.
constexpr int32_t kMaxElementDepth = 100000;

struct ParserContext {
  TreeBuilder* builder;
  XML_Parser parser;
  bool fragment;
  int32_t fragmentDepth;  // open elements of the fragment, its wrapper included
};

// An instruction's data may hold several top-level elements: it is parsed
// inside a wrapper element that the handlers leave out of the tree.
constexpr char kFragmentOpen[] = "<talvex-fragment>";
constexpr char kFragmentClose[] = "</talvex-fragment>";
constexpr char kPrivateTarget[] = "Talvex";

void Release(void* p) {
  if (p) DisposePtr(p);
}

bool IsBlank(const char* s, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(s[i]) > 32) return false;
  return true;
}

template <typename T>
bool Append(T** array, int32_t* count, T item) {
  if (*count == INT32_MAX) return false;
  void* block = *array;
  if (!GrowPtr(&block, int32_t(sizeof(T)), *count, *count + 1)) return false;
  *array = static_cast<T*>(block);
  (*array)[(*count)++] = item;
  return true;
}

bool PushOpenElement(TreeBuilder* builder, OpenElement open) {
  if (builder->depth == builder->room) {
    const int32_t grown = builder->room > 0 ? builder->room * 2 : 16;
    void* block = builder->stack;
    if (!GrowPtr(&block, int32_t(sizeof(OpenElement)), builder->room, grown)) return false;
    builder->stack = static_cast<OpenElement*>(block);
    builder->room = grown;
  }
  builder->stack[builder->depth++] = open;
  return true;
}

// The document cannot be built whole: the parse stops and fails.
void Fail(ParserContext* context) {
  context->builder->outOfMemory = true;
  XML_StopParser(context->parser, XML_FALSE);
}

bool CopyAttributes(MusicXMLNode* node, const XML_Char** attributes) {
  int32_t count = 0;
  while (attributes[2 * count]) ++count;
  if (count == 0) return true;
  if (count > INT32_MAX / int32_t(sizeof(XMLAttrPair))) return false;
  node->attrs = reinterpret_cast<XMLAttrPair*>(NewPtrClear(Size(count * sizeof(XMLAttrPair))));
  if (!node->attrs) return false;
  node->attrCount = count;
  for (int32_t i = 0; i < count; ++i) {
    node->attrs[i].name = CopyXMLString(attributes[2 * i]);
    node->attrs[i].value = CopyXMLString(attributes[2 * i + 1]);
    if (!node->attrs[i].name || !node->attrs[i].value) return false;
  }
  return true;
}

void XMLCALL XMLStartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* context = static_cast<ParserContext*>(data);
  TreeBuilder* builder = context->builder;
  if (builder->outOfMemory) return;
  if (context->fragment && context->fragmentDepth++ == 0) return;
  if (builder->depth > kMaxElementDepth) {
    builder->tooDeep = true;
    return Fail(context);
  }
  MusicXMLRoot* root = builder->root;

  // The name lives in the node's own block, right after the node.
  const size_t nameLength = std::strlen(name);
  if (nameLength >= size_t(INT32_MAX) - sizeof(MusicXMLNode)) return Fail(context);
  auto* node = reinterpret_cast<MusicXMLNode*>(NewPtrClear(Size(sizeof(MusicXMLNode) + nameLength + 1)));
  if (!node) return Fail(context);
  node->name = reinterpret_cast<char*>(node + 1);
  std::memcpy(node->name, name, nameLength + 1);
  node->seq = root->nodeCount;
  if (!Append(&root->nodes, &root->nodeCount, node)) {
    DisposePtr(node);
    return Fail(context);
  }
  // From here the node belongs to the tree, whatever fails.
  if (!CopyAttributes(node, attributes)) return Fail(context);

  OpenElement& open = builder->stack[builder->depth - 1];
  MusicXMLNode* parent = open.node;
  node->parent = parent;
  if (!Append(&parent->children, &parent->childCount, node)) return Fail(context);
  // The blank run before a first child was layout, not text.
  if (parent->text && IsBlank(parent->text, size_t(open.textLength))) {
    DisposePtr(parent->text);
    parent->text = nullptr;
    open.textLength = 0;
  }
  if (!PushOpenElement(builder, OpenElement{node, 0})) return Fail(context);
}

void XMLCALL XMLCharacterData(void* data, const XML_Char* s, int length) {
  auto* context = static_cast<ParserContext*>(data);
  TreeBuilder* builder = context->builder;
  if (builder->outOfMemory || length <= 0) return;
  OpenElement& open = builder->stack[builder->depth - 1];
  MusicXMLNode* element = open.node;
  // Text of a fragment read outside the document element has no element.
  if (element == &builder->root->node) return;
  if (element->childCount > 0 && IsBlank(s, size_t(length))) return;

  const int32_t old = open.textLength;
  if (int64_t(old) + length + 1 > INT32_MAX) return Fail(context);
  void* block = element->text;
  if (!GrowPtr(&block, 1, element->text ? old + 1 : 0, old + length + 1)) return Fail(context);
  element->text = static_cast<char*>(block);
  std::memcpy(element->text + old, s, size_t(length));
  element->text[old + length] = 0;
  open.textLength = old + length;
}

// CR LF, LF CR and a lone LF each become one CR; returns the new length.
int32_t FoldLineEnds(char* text, int32_t length) {
  int32_t out = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      text[out++] = '\r';
      const char other = c == '\r' ? '\n' : '\r';
      if (i + 1 < length && text[i + 1] == other) ++i;
    } else {
      text[out++] = c;
    }
  }
  return out;
}

// Entities still in the text and "<br>" decoded, line ends folded. Folding
// only shortens the text, which then stays in its block; a decoded text
// takes a block of exactly its size.
bool FinishText(MusicXMLNode* element, int32_t length) {
  char* source = element->text;
  // Without '&' or '<' the conversion would give back the same UTF-8.
  if (!std::memchr(source, '&', size_t(length)) && !std::memchr(source, '<', size_t(length))) {
    source[FoldLineEnds(source, length)] = 0;
    return true;
  }
  EntityTextHighByte = 4;
  int32_t count = length;
  Ptr converted = ConvertTextEncoding(source, length, kTextEntities, kTextUtf8, &count);
  if (!converted) return false;
  count = FoldLineEnds(converted, count);
  Ptr exact = NewPtrGuarded(count + 1);
  if (exact) {
    std::memcpy(exact, converted, size_t(count));
    exact[count] = 0;
    DisposePtr(element->text);
    element->text = exact;
  }
  DisposeTempPtr(converted);
  return exact != nullptr;
}

void XMLCALL XMLEndElement(void* data, const XML_Char* name) {
  auto* context = static_cast<ParserContext*>(data);
  TreeBuilder* builder = context->builder;
  if (builder->outOfMemory) return;
  if (context->fragment && --context->fragmentDepth == 0) return;
  if (builder->depth <= 1) return;  // the root is never closed

  const OpenElement open = builder->stack[builder->depth - 1];
  MusicXMLNode* element = open.node;
  --builder->depth;

  if (std::strcmp(name, element->name) != 0) element->name[0] = '*';
  if (element->text && open.textLength > 0 && !FinishText(element, open.textLength)) return Fail(context);
}

void XMLCALL XMLPrivateInstruction(void* data, const XML_Char* target, const XML_Char* instruction) {
  auto* context = static_cast<ParserContext*>(data);
  TreeBuilder* builder = context->builder;
  if (builder->outOfMemory || std::strcmp(target, kPrivateTarget) != 0) return;

  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) return Fail(context);
  ParserContext fragment = {builder, parser, true, 0};
  XML_SetUserData(parser, &fragment);
  XML_SetElementHandler(parser, XMLStartElement, XMLEndElement);
  XML_SetCharacterDataHandler(parser, XMLCharacterData);
  const size_t length = std::strlen(instruction);
  const bool parsed =
      length < size_t(INT32_MAX) &&
      XML_Parse(parser, kFragmentOpen, int(sizeof kFragmentOpen - 1), XML_FALSE) == XML_STATUS_OK &&
      XML_Parse(parser, instruction, int(length), XML_FALSE) == XML_STATUS_OK &&
      XML_Parse(parser, kFragmentClose, int(sizeof kFragmentClose - 1), XML_TRUE) == XML_STATUS_OK;
  if (!parsed && !builder->outOfMemory)
    ReportAlert("%s at line %d in private tag", XML_ErrorString(XML_GetErrorCode(parser)),
                int(XML_GetCurrentLineNumber(parser)));
  XML_ParserFree(parser);
  if (builder->outOfMemory) XML_StopParser(context->parser, XML_FALSE);
}

void WriteError(char* errorText, const char* message, long line) {
  if (errorText) std::snprintf(errorText, kXMLErrorTextSize, "%s at line %ld", message, line);
}

// One parse of the bytes; none on failure, with the parser's error code.
MusicXMLRoot* BuildTree(const char* bytes, int32_t length, const XML_Char* encoding,
                        char* errorText, XML_Error* error) {
  *error = XML_ERROR_NONE;
  auto* root = reinterpret_cast<MusicXMLRoot*>(NewPtrClear(sizeof(MusicXMLRoot)));
  TreeBuilder builder = {root, nullptr, 0, 0, false, false};
  XML_Parser parser = root ? XML_ParserCreate(encoding) : nullptr;
  if (!parser || !PushOpenElement(&builder, OpenElement{&root->node, 0})) {
    *error = XML_ERROR_NO_MEMORY;
    WriteError(errorText, XML_ErrorString(XML_ERROR_NO_MEMORY), 1);
    if (parser) XML_ParserFree(parser);
    Release(builder.stack);
    Release(root);
    return nullptr;
  }

  ParserContext context = {&builder, parser, false, 0};
  XML_SetUserData(parser, &context);
  XML_SetElementHandler(parser, XMLStartElement, XMLEndElement);
  XML_SetCharacterDataHandler(parser, XMLCharacterData);
  XML_SetProcessingInstructionHandler(parser, XMLPrivateInstruction);
  const bool parsed = XML_Parse(parser, bytes, length, XML_TRUE) == XML_STATUS_OK;
  if (!parsed || builder.outOfMemory) {
    *error = builder.outOfMemory ? XML_ERROR_NO_MEMORY : XML_GetErrorCode(parser);
    char deeper[64];
    std::snprintf(deeper, sizeof deeper, "elements nested deeper than %d", kMaxElementDepth);
    WriteError(errorText, builder.tooDeep ? deeper : XML_ErrorString(*error),
               long(XML_GetCurrentLineNumber(parser)));
  }
  XML_ParserFree(parser);
  Release(builder.stack);

  if (*error != XML_ERROR_NONE) {
    FreeXMLTree(root);
    return nullptr;
  }
  if (root->nodes)
    root->nodes = static_cast<MusicXMLNode**>(
        CompactPtrArray(root->nodes, int32_t(root->nodeCount * sizeof(MusicXMLNode*))));
  return root;
}

bool StartsWithUtf8Mark(const char* bytes, int32_t length) {
  return length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0;
}

// The whole file from its start in a new block; false with the reason.
bool ReadWholeFile(FILE* file, Ptr* bytes, int32_t* length, char* errorText) {
  *bytes = nullptr;
  *length = 0;
  off_t size = -1;
  if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
  if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) {
    if (errorText) std::snprintf(errorText, kXMLErrorTextSize, "cannot read the file");
    return false;
  }
  if (size == 0) return true;
  if (size > INT32_MAX || !(*bytes = NewPtrGuarded(Size(size)))) {
    if (errorText) std::snprintf(errorText, kXMLErrorTextSize, "%s", XML_ErrorString(XML_ERROR_NO_MEMORY));
    return false;
  }
  if (std::fread(*bytes, 1, size_t(size), file) != size_t(size)) {
    DisposePtr(*bytes);
    *bytes = nullptr;
    if (errorText) std::snprintf(errorText, kXMLErrorTextSize, "cannot read the file");
    return false;
  }
  *length = int32_t(size);
  return true;
}

void FreeNode(MusicXMLNode* node) {
  Release(node->text);
  for (int32_t i = 0; i < node->attrCount; ++i) {
    Release(node->attrs[i].name);
    Release(node->attrs[i].value);
  }
  Release(node->attrs);
  for (int32_t i = 0; i < node->computedCount; ++i) {
    Release(node->computed[i].name);
    Release(node->computed[i].value);
  }
  Release(node->computed);
  Release(node->children);
  DisposePtr(node);
}

}  // namespace

MusicXMLRoot* ParseMusicXMLTree(Handle source, FILE* file, char* errorText) {
  if (errorText) errorText[0] = 0;
  const char* bytes = "";
  int32_t length = 0;
  Ptr fileBytes = nullptr;
  OSErr handleError = noErr;
  if (source) {
    // A handle that is not an allocated block reads as empty.
    length = GetHandleSize(source);
    handleError = MemError();
    if (length > 0) bytes = *source;
  } else if (file) {
    if (!ReadWholeFile(file, &fileBytes, &length, errorText)) return nullptr;
    if (fileBytes) bytes = fileBytes;
  }

  XML_Error error;
  MusicXMLRoot* root = BuildTree(bytes, length, nullptr, errorText, &error);
  // Files ship with a UTF-8 byte-order mark under a declaration naming
  // another encoding: the mark is what the bytes are.
  if (!root && error == XML_ERROR_INCORRECT_ENCODING && StartsWithUtf8Mark(bytes, length)) {
    LogLine("%s: read as UTF-8, as its byte-order mark says", XML_ErrorString(error));
    root = BuildTree(bytes, length, "UTF-8", errorText, &error);
  }
  Release(fileBytes);
  if (handleError != noErr) gMemErr = handleError;
  return root;
}

void FreeXMLTree(MusicXMLRoot* root) {
  if (!root) return;
  // Every element is listed once in `nodes`: the release needs no walk.
  for (int32_t i = 0; i < root->nodeCount; ++i) FreeNode(root->nodes[i]);
  Release(root->nodes);
  Release(root->node.children);
  DisposePtr(root);
}
