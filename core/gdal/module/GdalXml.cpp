/*
 * Converts between XML text and XmlNode trees by way of CPL's linked nodes. Parsing copies each
 * top-level CPL node and its subtree into vectors, and serialising builds a temporary CPL tree for
 * CPL to print. The CPL memory is freed before either call returns, so results own their data.
 */
#include "core/gdal/module/GdalXml.h"

#include <memory>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_minixml.h>

namespace vantorel::gdalfiles {

namespace {

// Destroying the first node also frees its later siblings, so the head alone owns a parsed
// document.
struct XmlTreeDeleter {
  void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};
using XmlTree = std::unique_ptr<CPLXMLNode, XmlTreeDeleter>;

XmlNode::Kind kindOf(CPLXMLNodeType type) {
  switch (type) {
    case CXT_Element: return XmlNode::Kind::element;
    case CXT_Text: return XmlNode::Kind::text;
    case CXT_Attribute: return XmlNode::Kind::attribute;
    case CXT_Comment: return XmlNode::Kind::comment;
    case CXT_Literal: return XmlNode::Kind::literal;
  }
  return XmlNode::Kind::text;
}

CPLXMLNodeType typeOf(XmlNode::Kind kind) {
  switch (kind) {
    case XmlNode::Kind::element: return CXT_Element;
    case XmlNode::Kind::text: return CXT_Text;
    case XmlNode::Kind::attribute: return CXT_Attribute;
    case XmlNode::Kind::comment: return CXT_Comment;
    case XmlNode::Kind::literal: return CXT_Literal;
  }
  return CXT_Text;
}

// Recurses once per nesting level; a null value becomes an empty string.
XmlNode nodeOf(const CPLXMLNode& node) {
  XmlNode converted{kindOf(node.eType), node.pszValue == nullptr ? "" : node.pszValue, {}};
  for (const CPLXMLNode* child = node.psChild; child != nullptr; child = child->psNext) {
    converted.children.push_back(nodeOf(*child));
  }
  return converted;
}

// A CPL node of `node`'s own, its children in order, and no siblings.
CPLXMLNode* cplNodeOf(const XmlNode& node) {
  CPLXMLNode* made = CPLCreateXMLNode(nullptr, typeOf(node.kind), node.value.c_str());
  // The tail makes each append one step: for a, b, c, a becomes psChild, b a's psNext, c b's
  // psNext.
  CPLXMLNode* last = nullptr;
  for (const XmlNode& child : node.children) {
    CPLXMLNode* added = cplNodeOf(child);
    if (last == nullptr) {
      made->psChild = added;
    } else {
      last->psNext = added;
    }
    last = added;
  }
  return made;
}

}  // namespace

std::optional<std::vector<XmlNode>> parseXml(const std::string& text) {
  // Malformed text is reported as nullopt, not printed; the pop must match this push.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const XmlTree tree(CPLParseXMLString(text.c_str()));
  CPLPopErrorHandler();
  if (!tree) {
    return std::nullopt;
  }
  std::vector<XmlNode> nodes;
  // A declaration is a sibling of the root: <?xml?><a/> gives two nodes.
  for (const CPLXMLNode* node = tree.get(); node != nullptr; node = node->psNext) {
    nodes.push_back(nodeOf(*node));
  }
  return nodes;
}

std::string serializeXml(const XmlNode& node) {
  const XmlTree tree(cplNodeOf(node));
  char* text = CPLSerializeXMLTree(tree.get());
  // Copied before CPLFree releases the buffer.
  std::string copy(text == nullptr ? "" : text);
  CPLFree(text);
  return copy;
}

}  // namespace vantorel::gdalfiles
