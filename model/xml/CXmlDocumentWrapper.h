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
    // With keepBlankText a text of blanks only that is an element's single child is kept
    // (so a value of blanks survives writing and reading back); otherwise it is dropped.
    bool LoadXml(std::string text, bool keepBlankText = false);
    // The root element; a null node for an empty document.
    CXmlNodeWrapper GetDocumentElement() const;
    // The document as XML text without declaration and without white space between elements,
    // markup characters escaped; empty for an empty document.
    std::string GetXml() const;

private:
    std::string m_text; // the parsed nodes point into it
    std::unique_ptr<pugi::xml_document> m_document;
};
