// A node of a parsed XML document (see CXmlDocumentWrapper). A light handle: copying it is
// cheap and it is valid while its document lives. A null node answers every question with
// an empty result.
#pragma once

#include "platform/CString.h"

namespace pugi {
struct xml_node_struct;
} // namespace pugi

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

    // Children in document order, of any kind or elements only; null after the last.
    CXmlNodeWrapper GetFirstChild() const;
    CXmlNodeWrapper GetNextSibling() const;
    CXmlNodeWrapper GetFirstChildElement() const;
    CXmlNodeWrapper GetNextSiblingElement() const;

private:
    pugi::xml_node_struct* m_node = nullptr;
};
