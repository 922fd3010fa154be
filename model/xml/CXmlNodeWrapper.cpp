/*
 * Each method rebuilds a pugi::xml_node from the stored raw struct pointer and forwards to
 * pugixml. A null pointer yields pugixml's empty node, whose queries give empty strings and null
 * nodes. The element-only navigators step over text, comment and other non-element siblings. The
 * building methods first check that this node is an element and map null strings to "".
 */
#include "model/xml/CXmlNodeWrapper.h"

#include <cstring>

#include <pugixml.hpp>

namespace {

pugi::xml_node Node(pugi::xml_node_struct* node) {
    return pugi::xml_node(node);
}

// Takes the text after the last colon, so "xs:schema" gives "schema", while a name without a colon
// is returned whole.
const char* LocalNameOf(const pugi::xml_node& node) {
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

} // namespace

bool CXmlNodeWrapper::IsElement() const {
    return Node(m_node).type() == pugi::node_element;
}

bool CXmlNodeWrapper::HasLocalName(const char* name) const {
    return IsElement() && name && std::strcmp(LocalNameOf(Node(m_node)), name) == 0;
}

CString CXmlNodeWrapper::GetAttribute(const char* name) const {
    return CString(GetAttributeText(name));
}

const char* CXmlNodeWrapper::GetAttributeText(const char* name) const {
    return Node(m_node).attribute(name).value();
}

// Every attribute is counted, even past the span's capacity, so a caller can size a buffer and
// call again. For example, five attributes and a span of two fill two entries and return 5.
size_t CXmlNodeWrapper::GetAttributes(std::span<CXmlAttributeText> out) const {
    size_t count = 0;
    for (const pugi::xml_attribute attribute : Node(m_node).attributes()) {
        if (count < out.size()) {
            out[count] = {attribute.name(), attribute.value()};
        }
        ++count;
    }
    return count;
}

CXmlNodeWrapper CXmlNodeWrapper::GetFirstChild() const {
    return CXmlNodeWrapper(Node(m_node).first_child().internal_object());
}

CXmlNodeWrapper CXmlNodeWrapper::GetNextSibling() const {
    return CXmlNodeWrapper(Node(m_node).next_sibling().internal_object());
}

CXmlNodeWrapper CXmlNodeWrapper::GetFirstChildElement() const {
    CXmlNodeWrapper child = GetFirstChild();
    // Skips text, comment and processing-instruction children until an element or the end (a null
    // node) is reached.
    while (child.IsValid() && !child.IsElement()) {
        child = child.GetNextSibling();
    }
    return child;
}

CXmlNodeWrapper CXmlNodeWrapper::GetNextSiblingElement() const {
    CXmlNodeWrapper sibling = GetNextSibling();
    while (sibling.IsValid() && !sibling.IsElement()) {
        sibling = sibling.GetNextSibling();
    }
    return sibling;
}

CXmlNodeWrapper CXmlNodeWrapper::GetChildElement(const char* name) const {
    // A null name is passed to pugixml as "" rather than as a null pointer.
    return CXmlNodeWrapper(Node(m_node).child(name ? name : "").internal_object());
}

CString CXmlNodeWrapper::GetText() const {
    return CString(Node(m_node).text().get());
}

CXmlNodeWrapper CXmlNodeWrapper::AppendChildElement(const char* name) const {
    if (!IsElement() || !name) {
        return CXmlNodeWrapper();
    }
    return CXmlNodeWrapper(Node(m_node).append_child(name).internal_object());
}

bool CXmlNodeWrapper::SetText(const char* text) const {
    // A null text is written as "", so SetText(nullptr) empties the element's text.
    return IsElement() && Node(m_node).text().set(text ? text : "");
}

bool CXmlNodeWrapper::SetAttribute(const char* name, const char* value) const {
    if (!IsElement() || !name) {
        return false;
    }
    pugi::xml_node node = Node(m_node);
    pugi::xml_attribute attribute = node.attribute(name);
    // An existing attribute is reused, so a name never appears twice. A new one goes after the
    // node's current attributes.
    if (!attribute) {
        attribute = node.append_attribute(name);
    }
    return attribute.set_value(value ? value : "");
}

void CXmlNodeWrapper::RemoveChild(const CXmlNodeWrapper& child) const {
    Node(m_node).remove_child(Node(child.m_node));
}
