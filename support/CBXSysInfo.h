// Facts about the machine, the operating system, the processor, the memory and the user,
// and the program's version record.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Facts gathered by the constructor (Collect). A fact that cannot be read stays empty or 0.
// On Linux: the OS name is PRETTY_NAME of /etc/os-release, a blank and the kernel release;
// major, minor and build are the kernel's first three numbers; the processor facts come from
// the first processor of /proc/cpuinfo; memory from sysinfo(); the user from the effective
// uid's password entry; the computer name from gethostname(); administrator means uid 0.
// Any thread may construct one; an object is read-only after construction.
class CBXSysInfo {
public:
    CBXSysInfo();
    virtual ~CBXSysInfo() = default;

    // Gathers every fact again.
    void Collect();

    std::string GetOsName() const { return m_strOsName; }
    std::string GetCpuName() const { return m_strCpuName; }
    std::string GetCpuIdentifier() const { return m_strCpuIdentifier; }
    std::string GetCpuVendor() const { return m_strCpuVendor; }
    std::string GetLoginName() const { return m_strLoginName; }
    std::string GetComputerName() const { return m_strComputerName; }

    std::uint32_t GetMajorVersion() const { return m_dwMajorVersion; }
    std::uint32_t GetMinorVersion() const { return m_dwMinorVersion; }
    std::uint32_t GetBuildNumber() const { return m_dwBuildNumber; }
    std::uint32_t GetNumberOfProcessors() const { return m_dwNumberOfProcessors; }
    std::uint32_t GetCpuSpeedMHz() const { return m_dwCpuSpeedMHz; }
    std::uint32_t GetMemoryLoad() const { return m_dwMemoryLoad; }              // percent in use
    std::uint64_t GetTotalPhysicalMemory() const { return m_ullTotalPhys; }     // bytes
    std::uint64_t GetAvailablePhysicalMemory() const { return m_ullAvailPhys; } // bytes
    std::uint64_t GetTotalSwap() const { return m_ullTotalSwap; }               // bytes
    std::uint64_t GetAvailableSwap() const { return m_ullAvailSwap; }           // bytes
    bool IsAdministrator() const { return m_bAdministrator; }
    std::time_t GetConstructionTime() const { return m_construction; }

private:
    void ReadOsVersion();
    void ReadProcessor();
    void ReadMemory();
    void ReadUser();

    std::time_t m_construction = 0;
    std::uint32_t m_dwMajorVersion = 0;
    std::uint32_t m_dwMinorVersion = 0;
    std::uint32_t m_dwBuildNumber = 0;
    std::string m_strOsName;
    std::uint32_t m_dwNumberOfProcessors = 0;
    std::string m_strCpuName;
    std::string m_strCpuIdentifier;
    std::string m_strCpuVendor;
    std::uint32_t m_dwCpuSpeedMHz = 0;
    std::uint32_t m_dwMemoryLoad = 0;
    std::uint64_t m_ullTotalPhys = 0;
    std::uint64_t m_ullAvailPhys = 0;
    std::uint64_t m_ullTotalSwap = 0;
    std::uint64_t m_ullAvailSwap = 0;
    bool m_bAdministrator = false;
    std::string m_strLoginName;
    std::string m_strComputerName;
};

// The program-wide facts, gathered once at first use. Any thread.
const CBXSysInfo& g_SysInfo();

// The program file's version record: its four version numbers and its size, read once at
// first use. bRead is false (numbers 0) when the program file could not be read.
struct CBXAppVersionInfo {
    int nMajor = 0;
    int nMinor = 0;
    int nBuild = 0;
    int nRevision = 0;
    int nFileSize = 0; // low 32 bits of the file size
    bool bRead = false;
    const CBXSysInfo* pSysInfo = nullptr;
};
// Any thread.
const CBXAppVersionInfo& g_AppVersionInfo();

// The version numbers and size of a program file. The version is compiled in from the build's
// project version, so only the running program's own file has one: any other path, an empty
// path or a missing file gives false with every output 0. Any thread.
bool GetFileVersionNumbers(const char* path, int& major, int& minor, int& build, int& revision,
                           int& size);

// The computer's host name; empty on failure. Any thread.
std::string GetLocalComputerName();

namespace sysinfo_detail {
// Parsers of the system files, kept apart so that tests can feed them fixtures.
// PRETTY_NAME of an os-release text (quotes and escapes removed); empty when missing.
std::string ParseOsReleasePrettyName(const std::string& text);
struct CpuFacts {
    std::string name;       // "model name" (or "Processor"/"cpu model"), trimmed
    std::string vendor;     // "vendor_id" (or "CPU implementer")
    std::string identifier; // "Family f Model m Stepping s" when given
    std::uint32_t mhz = 0;  // "cpu MHz", whole
};
// The first processor's block of a /proc/cpuinfo text.
CpuFacts ParseCpuInfo(const std::string& text);
// The first three numbers of a kernel release such as "6.1.0-18-amd64" (missing ones 0).
void ParseKernelRelease(const std::string& release, std::uint32_t& major, std::uint32_t& minor,
                        std::uint32_t& build);
} // namespace sysinfo_detail
