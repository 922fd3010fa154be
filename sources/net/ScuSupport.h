// What the DICOM network clients share: owners of the toolkit's network, association and
// parameter handles, the local host name, the default transfer syntaxes, and the log every
// client writes (the system log under "DCMLIB" and an optional file of its own).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/assoc.h>

#include "platform/CString.h"

class CBXLog;

namespace scu {

// The AE titles a client uses when none is set.
inline constexpr const char* kDefaultCallingAeTitle = "PACS_X";
inline constexpr const char* kDefaultCalledAeTitle = "ANY-SCP";

// Levels of the system log for the clients' lines.
inline constexpr int kFailure = 1;
inline constexpr int kNotice = 2;
inline constexpr int kProgress = 6;

// The network of one exchange: dropped when it ends, whatever happened.
struct NetworkDeleter {
    void operator()(T_ASC_Network* network) const { ASC_dropNetwork(&network); }
};
// The association of one exchange: destroyed when it ends. Release and abort happen before.
struct AssociationDeleter {
    void operator()(T_ASC_Association* association) const { ASC_destroyAssociation(&association); }
};
struct ParamsDeleter {
    void operator()(T_ASC_Parameters* params) const { ASC_destroyAssociationParameters(&params); }
};
using ParamsPtr = std::unique_ptr<T_ASC_Parameters, ParamsDeleter>;
using NetworkPtr = std::unique_ptr<T_ASC_Network, NetworkDeleter>;
using AssociationPtr = std::unique_ptr<T_ASC_Association, AssociationDeleter>;

inline std::string LocalHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

// Explicit VR in the local byte order first, then the other explicit one, then implicit VR.
inline void DefaultTransferSyntaxes(const char* (&syntaxes)[3]) {
    const bool little = gLocalByteOrder == EBO_LittleEndian;
    syntaxes[0] =
        little ? UID_LittleEndianExplicitTransferSyntax : UID_BigEndianExplicitTransferSyntax;
    syntaxes[1] =
        little ? UID_BigEndianExplicitTransferSyntax : UID_LittleEndianExplicitTransferSyntax;
    syntaxes[2] = UID_LittleEndianImplicitTransferSyntax;
}

// A client's texts: to the system log (level, "DCMLIB") when one is given, and as lines to a
// file of the client's own (truncated when opened, flushed after each line). One thread.
class ClientLog {
public:
    ClientLog(const CString& logFile, CBXLog* log);
    ~ClientLog();
    ClientLog(const ClientLog&) = delete;
    ClientLog& operator=(const ClientLog&) = delete;

    void Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // A line for the file only.
    void WriteFileLine(const char* text);

private:
    CBXLog* m_pLog;
    std::FILE* m_pFile = nullptr;
};

} // namespace scu
