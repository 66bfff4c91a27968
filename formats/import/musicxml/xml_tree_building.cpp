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

// An element not yet closed, with where its children and its text so far
// start in the builder's lists: only the innermost open element takes new
// children and text, so each one's are the lists' ends from those places.
struct OpenElement {
  MusicXMLNode* node;
  int32_t firstChild;
  int32_t textStart;
};

// A list the builder grows while it reads and releases when the tree is
// built; it keeps its room as elements close.
template <typename T>
struct BuilderList {
  T* items;
  int32_t count;
  int32_t room;
};

// The state both parsers share: the tree, its arena, the open elements
// (the bottom one is the root), their children and texts so far, and every
// element in document order. A closed element's children and text are
// copied into the arena at their exact size.
struct TreeBuilder {
  MusicXMLRoot* root;
  XMLTreeArena* arena;
  BuilderList<OpenElement> open;
  BuilderList<MusicXMLNode*> children;
  BuilderList<char> text;
  BuilderList<MusicXMLNode*> nodes;
  bool outOfMemory;
  bool tooDeep;
  // A private instruction that did not parse left elements open: the
  // document's end tags may then close elements of other names.
  bool strayOpen;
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

// Appends `count` items, doubling the room when they do not fit.
template <typename T>
bool Append(BuilderList<T>* list, const T* items, int32_t count) {
  const int64_t needed = int64_t(list->count) + count;
  if (needed > list->room) {
    int64_t room = list->room > 0 ? int64_t(list->room) * 2 : 16;
    if (room < needed) room = needed;
    if (room * int64_t(sizeof(T)) > INT32_MAX) return false;
    auto* grown = reinterpret_cast<T*>(NewPtrGuarded(Size(room * int64_t(sizeof(T)))));
    if (!grown) return false;
    if (list->count > 0) std::memcpy(grown, list->items, size_t(list->count) * sizeof(T));
    Release(list->items);
    list->items = grown;
    list->room = int32_t(room);
  }
  std::memcpy(list->items + list->count, items, size_t(count) * sizeof(T));
  list->count = int32_t(needed);
  return true;
}

template <typename T>
bool Push(BuilderList<T>* list, const T& item) {
  if (list->count < list->room) {
    list->items[list->count++] = item;
    return true;
  }
  return Append(list, &item, 1);
}

// The document cannot be built whole: the parse stops and fails.
void Fail(ParserContext* context) {
  context->builder->outOfMemory = true;
  XML_StopParser(context->parser, XML_FALSE);
}

bool CopyAttributes(XMLTreeArena* arena, MusicXMLNode* node, const XML_Char** attributes) {
  int32_t count = 0;
  while (attributes[2 * count]) ++count;
  if (count == 0) return true;
  if (count > INT32_MAX / int32_t(sizeof(XMLAttrPair))) return false;
  node->attrs = static_cast<XMLAttrPair*>(
      TakeFromXMLArena(arena, size_t(count) * sizeof(XMLAttrPair), alignof(XMLAttrPair)));
  if (!node->attrs) return false;
  node->attrCount = count;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = attributes[2 * i];
    const char* value = attributes[2 * i + 1];
    node->attrs[i].name = CopyXMLString(arena, name, std::strlen(name));
    node->attrs[i].value = CopyXMLString(arena, value, std::strlen(value));
    if (!node->attrs[i].name || !node->attrs[i].value) return false;
  }
  return true;
}

void XMLCALL XMLStartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* context = static_cast<ParserContext*>(data);
  TreeBuilder* builder = context->builder;
  if (builder->outOfMemory) return;
  if (context->fragment && context->fragmentDepth++ == 0) return;
  if (builder->open.count > kMaxElementDepth) {
    builder->tooDeep = true;
    return Fail(context);
  }

  // The name lives right after the node.
  const size_t nameLength = std::strlen(name);
  if (nameLength >= size_t(INT32_MAX) - sizeof(MusicXMLNode)) return Fail(context);
  auto* node = static_cast<MusicXMLNode*>(
      TakeFromXMLArena(builder->arena, sizeof(MusicXMLNode) + nameLength + 1, alignof(MusicXMLNode)));
  if (!node) return Fail(context);
  std::memset(node, 0, sizeof(MusicXMLNode));
  node->name = reinterpret_cast<char*>(node + 1);
  std::memcpy(node->name, name, nameLength + 1);
  node->seq = builder->nodes.count;
  if (!Push(&builder->nodes, node)) return Fail(context);
  if (!CopyAttributes(builder->arena, node, attributes)) return Fail(context);

  const OpenElement parent = builder->open.items[builder->open.count - 1];
  node->parent = parent.node;
  if (!Push(&builder->children, node)) return Fail(context);
  // The blank run before a first child was layout, not text.
  BuilderList<char>& text = builder->text;
  if (text.count > parent.textStart &&
      IsBlank(text.items + parent.textStart, size_t(text.count - parent.textStart)))
    text.count = parent.textStart;
  const OpenElement open = {node, builder->children.count, text.count};
  if (!Push(&builder->open, open)) return Fail(context);
}

void XMLCALL XMLCharacterData(void* data, const XML_Char* s, int length) {
  auto* context = static_cast<ParserContext*>(data);
  TreeBuilder* builder = context->builder;
  if (builder->outOfMemory || length <= 0) return;
  const OpenElement& open = builder->open.items[builder->open.count - 1];
  // Text of a fragment read outside the document element has no element.
  if (open.node == &builder->root->node) return;
  if (builder->children.count > open.firstChild && IsBlank(s, size_t(length))) return;
  if (!Append(&builder->text, s, length)) return Fail(context);
}

// The text copied with CR LF, LF CR and a lone LF each made one CR, and a
// terminating null; none when the arena cannot grow. Folding only
// shortens a text: the copy's room is the text's length.
char* CopyFoldingLineEnds(XMLTreeArena* arena, const char* text, int32_t length) {
  auto* copy = static_cast<char*>(TakeFromXMLArena(arena, size_t(length) + 1, 1));
  if (!copy) return nullptr;
  int32_t out = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      copy[out++] = '\r';
      const char other = c == '\r' ? '\n' : '\r';
      if (i + 1 < length && text[i + 1] == other) ++i;
    } else {
      copy[out++] = c;
    }
  }
  copy[out] = 0;
  return copy;
}

// The arena's copy of a text with the entities still in it and "<br>"
// decoded and its line ends folded; none when it cannot be made.
char* FinishText(XMLTreeArena* arena, const char* source, int32_t length) {
  // Most texts are a few plain characters: one look decides whether they
  // are copied as they are.
  bool lineEnds = false, markup = false;
  for (int32_t i = 0; i < length; ++i) {
    const char c = source[i];
    lineEnds |= c == '\r' || c == '\n';
    markup |= c == '&' || c == '<';
  }
  if (!lineEnds && !markup) return CopyXMLString(arena, source, size_t(length));
  // Without '&' or '<' the conversion would give back the same UTF-8.
  if (!markup) return CopyFoldingLineEnds(arena, source, length);
  EntityTextHighByte = 4;
  int32_t count = length;
  Ptr converted = ConvertTextEncoding(source, length, kTextEntities, kTextUtf8, &count);
  if (!converted) return nullptr;
  char* copy = CopyFoldingLineEnds(arena, converted, count);
  DisposeTempPtr(converted);
  return copy;
}

// Gives the element its children and its text (finished, or as read for an
// element the document never closed) and takes them off the lists.
bool CloseElement(TreeBuilder* builder, const OpenElement& open, bool finishText) {
  MusicXMLNode* element = open.node;
  const int32_t childCount = builder->children.count - open.firstChild;
  if (childCount > 0) {
    const size_t bytes = size_t(childCount) * sizeof(MusicXMLNode*);
    element->children =
        static_cast<MusicXMLNode**>(TakeFromXMLArena(builder->arena, bytes, alignof(MusicXMLNode*)));
    if (!element->children) return false;
    std::memcpy(element->children, builder->children.items + open.firstChild, bytes);
    element->childCount = childCount;
    builder->children.count = open.firstChild;
  }
  const int32_t textLength = builder->text.count - open.textStart;
  if (textLength > 0) {
    char* text = builder->text.items + open.textStart;
    element->text = finishText ? FinishText(builder->arena, text, textLength)
                               : CopyXMLString(builder->arena, text, size_t(textLength));
    if (!element->text) return false;
    builder->text.count = open.textStart;
  }
  return true;
}

void XMLCALL XMLEndElement(void* data, const XML_Char* name) {
  auto* context = static_cast<ParserContext*>(data);
  TreeBuilder* builder = context->builder;
  if (builder->outOfMemory) return;
  if (context->fragment && --context->fragmentDepth == 0) return;
  if (builder->open.count <= 1) return;  // the root is never closed

  const OpenElement open = builder->open.items[--builder->open.count];
  // Otherwise the parser has matched the end tag with its start tag.
  if (builder->strayOpen && std::strcmp(name, open.node->name) != 0) open.node->name[0] = '*';
  if (!CloseElement(builder, open, true)) return Fail(context);
}

// The elements a private instruction left open, innermost first, and the
// root, once the document is read.
bool CloseOpenElements(TreeBuilder* builder) {
  while (builder->open.count > 0)
    if (!CloseElement(builder, builder->open.items[--builder->open.count], false)) return false;
  return true;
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
  // Beyond the wrapper, elements the failed parse opened are still open.
  if (fragment.fragmentDepth > 1) builder->strayOpen = true;
  if (builder->outOfMemory) XML_StopParser(context->parser, XML_FALSE);
}

void WriteError(char* errorText, const char* message, long line) {
  if (errorText) std::snprintf(errorText, kXMLErrorTextSize, "%s at line %ld", message, line);
}

// The root, with its arena, and the root as the first open element.
MusicXMLRoot* StartTree(TreeBuilder* builder) {
  XMLTreeArena* arena = NewXMLTreeArena();
  if (!arena) return nullptr;
  auto* root =
      static_cast<MusicXMLRoot*>(TakeFromXMLArena(arena, sizeof(MusicXMLRoot), alignof(MusicXMLRoot)));
  if (root) {
    std::memset(root, 0, sizeof(MusicXMLRoot));
    root->arena = arena;
    const OpenElement open = {&root->node, 0, 0};
    if (Push(&builder->open, open)) return root;
  }
  DisposeXMLTreeArena(arena);
  return nullptr;
}

// The list of every element, into the arena at its exact size.
bool ListNodes(TreeBuilder* builder) {
  MusicXMLRoot* root = builder->root;
  root->nodeCount = builder->nodes.count;
  if (root->nodeCount == 0) return true;
  const size_t bytes = size_t(root->nodeCount) * sizeof(MusicXMLNode*);
  root->nodes = static_cast<MusicXMLNode**>(TakeFromXMLArena(builder->arena, bytes, alignof(MusicXMLNode*)));
  if (!root->nodes) return false;
  std::memcpy(root->nodes, builder->nodes.items, bytes);
  return true;
}

// One parse of the bytes; none on failure, with the parser's error code.
MusicXMLRoot* BuildTree(const char* bytes, int32_t length, const XML_Char* encoding,
                        char* errorText, XML_Error* error) {
  *error = XML_ERROR_NONE;
  TreeBuilder builder = {};
  builder.root = StartTree(&builder);
  XML_Parser parser = builder.root ? XML_ParserCreate(encoding) : nullptr;
  if (!parser) {
    *error = XML_ERROR_NO_MEMORY;
    WriteError(errorText, XML_ErrorString(XML_ERROR_NO_MEMORY), 1);
    Release(builder.open.items);
    if (builder.root) FreeXMLTree(builder.root);
    return nullptr;
  }
  builder.arena = builder.root->arena;

  ParserContext context = {&builder, parser, false, 0};
  XML_SetUserData(parser, &context);
  XML_SetElementHandler(parser, XMLStartElement, XMLEndElement);
  XML_SetCharacterDataHandler(parser, XMLCharacterData);
  XML_SetProcessingInstructionHandler(parser, XMLPrivateInstruction);
  const bool parsed = XML_Parse(parser, bytes, length, XML_TRUE) == XML_STATUS_OK;
  if (parsed && !builder.outOfMemory && !(CloseOpenElements(&builder) && ListNodes(&builder)))
    builder.outOfMemory = true;
  if (!parsed || builder.outOfMemory) {
    *error = builder.outOfMemory ? XML_ERROR_NO_MEMORY : XML_GetErrorCode(parser);
    char deeper[64];
    std::snprintf(deeper, sizeof deeper, "elements nested deeper than %d", kMaxElementDepth);
    WriteError(errorText, builder.tooDeep ? deeper : XML_ErrorString(*error),
               long(XML_GetCurrentLineNumber(parser)));
  }
  XML_ParserFree(parser);
  Release(builder.open.items);
  Release(builder.children.items);
  Release(builder.text.items);
  Release(builder.nodes.items);

  if (*error != XML_ERROR_NONE) {
    FreeXMLTree(builder.root);
    return nullptr;
  }
  return builder.root;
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
  // The root lives in its own arena.
  if (root) DisposeXMLTreeArena(root->arena);
}
