// A self-signed certificate for 127.0.0.1 made by openssl in a test's folder, and the HTTP
// client's setting that trusts it for the life of the object.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sources/http/CHttpRetriever.h"
#include "support/CBXRegistry.h"

namespace testenv {

class TrustedSelfSignedCertificate {
public:
    // Writes cert.pem and key.pem into folder; Made() is false when openssl failed.
    explicit TrustedSelfSignedCertificate(const std::string& folder)
        : m_cert(folder + "/cert.pem"), m_key(folder + "/key.pem") {
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            m_key + "' -out '" + m_cert + "' >/dev/null 2>&1";
        m_bMade = std::system(command.c_str()) == 0;
        CBXRegistry(HKEY_CURRENT_USER, kHttpSettingsKey, true, false)
            .SetString(kHttpTrustedCaFileValue, m_cert.c_str());
    }
    ~TrustedSelfSignedCertificate() {
        CBXRegistry(HKEY_CURRENT_USER, kHttpSettingsKey, true, false)
            .SetString(kHttpTrustedCaFileValue, "");
    }
    TrustedSelfSignedCertificate(const TrustedSelfSignedCertificate&) = delete;
    TrustedSelfSignedCertificate& operator=(const TrustedSelfSignedCertificate&) = delete;

    bool Made() const { return m_bMade; }
    const std::string& CertFile() const { return m_cert; }
    const std::string& KeyFile() const { return m_key; }

private:
    std::string m_cert;
    std::string m_key;
    bool m_bMade = false;
};

} // namespace testenv
