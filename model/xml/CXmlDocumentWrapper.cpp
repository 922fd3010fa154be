/*
 * Wraps a pugixml document that is parsed in place from m_text, so the stored text must outlive
 * every node taken from it. LoadXml replaces both, and GetXml writes the tree back as compact
 * UTF-8.
 */
#include "model/xml/CXmlDocumentWrapper.h"

#include <pugixml.hpp>
#include <sstream>

CXmlDocumentWrapper::CXmlDocumentWrapper() : m_document(std::make_unique<pugi::xml_document>()) {}

CXmlDocumentWrapper::~CXmlDocumentWrapper() = default;

bool CXmlDocumentWrapper::LoadXml(std::string text, bool keepBlankText) {
    // The old tree is dropped before m_text is replaced, because its nodes point into the old
    // buffer and would dangle once it is freed.
    m_document->reset();
    m_text = std::move(text);
    // Parsed in place: names and values point into m_text instead of being copied.
    const pugi::xml_parse_result result = m_document->load_buffer_inplace(
        m_text.data(), m_text.size(),
        keepBlankText ? pugi::parse_default | pugi::parse_ws_pcdata_single : pugi::parse_default,
        pugi::encoding_auto);
    if (!result) {
        // A failed parse can leave a partial tree. Resetting it and clearing the text leaves an
        // empty document with a null document element.
        m_document->reset();
        m_text.clear();
        return false;
    }
    return true;
}

CXmlNodeWrapper CXmlDocumentWrapper::GetDocumentElement() const {
    return CXmlNodeWrapper(m_document->document_element().internal_object());
}

std::string CXmlDocumentWrapper::GetXml() const {
    std::ostringstream out;
    m_document->save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(out).str();
}
