// A node of a parsed XML document (see CXmlDocumentWrapper). A light handle: copying it is
// cheap and it is valid while its document lives. A null node answers every question with
// an empty result.
#pragma once

#include <cstddef>
#include <span>

#include "platform/CString.h"

namespace pugi {
struct xml_node_struct;
} // namespace pugi

// An attribute's name and value, owned by the document and valid while it lives.
struct CXmlAttributeText {
    const char* name = "";
    const char* value = "";
};

class CXmlNodeWrapper {
public:
    CXmlNodeWrapper() = default;
    explicit CXmlNodeWrapper(pugi::xml_node_struct* node) : m_node(node) {}

    bool IsValid() const { return m_node != nullptr; }
    bool IsElement() const;

    // True when the node is an element whose name without a namespace prefix is exactly name.
    bool HasLocalName(const char* name) const;
    // The text of the attribute with exactly that name; empty when there is none.
    CString GetAttribute(const char* name) const;
    // The same text, owned by the document (valid while it lives).
    const char* GetAttributeText(const char* name) const;
    // Fills out with the first attributes in document order, as many as fit, and returns how
    // many the node has in all.
    size_t GetAttributes(std::span<CXmlAttributeText> out) const;

    // Children in document order, of any kind or elements only; null after the last.
    CXmlNodeWrapper GetFirstChild() const;
    CXmlNodeWrapper GetNextSibling() const;
    CXmlNodeWrapper GetFirstChildElement() const;
    CXmlNodeWrapper GetNextSiblingElement() const;
    // The first child element named exactly name; null when there is none.
    CXmlNodeWrapper GetChildElement(const char* name) const;
    // The text of the node's first text or CDATA child, as parsed; empty when it has none.
    CString GetText() const;

    // Building a document. Each returns a null node or false when this node is null or
    // cannot take the change (a child or text on a non-element node).
    CXmlNodeWrapper AppendChildElement(const char* name) const;   // last child
    bool SetText(const char* text) const;                         // replaces the text content
    bool SetAttribute(const char* name, const char* value) const; // adds or replaces

    // Removes child, one of this node's children, with everything below it and gives their
    // memory back to the document's allocator; handles to them are invalid afterwards. Does
    // nothing when child is not a child of this node.
    void RemoveChild(const CXmlNodeWrapper& child) const;

private:
    pugi::xml_node_struct* m_node = nullptr;
};
