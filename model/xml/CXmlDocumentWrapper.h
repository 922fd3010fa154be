// A parsed XML document. Entities are not expanded beyond the predefined ones and character
// references; no external resource is ever read.
#pragma once

#include <memory>
#include <string>

#include "model/xml/CXmlNodeWrapper.h"

namespace pugi {
class xml_document;
} // namespace pugi

class CXmlDocumentWrapper {
public:
    CXmlDocumentWrapper();
    ~CXmlDocumentWrapper();
    CXmlDocumentWrapper(const CXmlDocumentWrapper&) = delete;
    CXmlDocumentWrapper& operator=(const CXmlDocumentWrapper&) = delete;

    // Parses the text (the document keeps it). False when it is not well-formed XML; the
    // document is then empty, without a document element. Any thread; one document is used by
    // one thread at a time.
    bool LoadXml(std::string text);
    // The root element; a null node for an empty document.
    CXmlNodeWrapper GetDocumentElement() const;

private:
    std::string m_text; // the parsed nodes point into it
    std::unique_ptr<pugi::xml_document> m_document;
};
