/*
 * Collects machine facts once, when the object is built: kernel release and distribution name,
 * processor count, name, vendor and frequency, memory sizes, effective user and host name. The
 * parsers in sysinfo_detail only turn given text into values, so Collect does all file reading and
 * system calls. g_SysInfo and g_AppVersionInfo each make one shared instance on first call, and
 * version numbers come from the build, given only for the program's own file.
 */
#include "CBXSysInfo.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include "PathUtils.h"
#include "TextUtils.h"

#ifndef ZR_VERSION_MAJOR
#error "ZR_VERSION_MAJOR..ZR_VERSION_TWEAK come from the build's project version"
#endif

namespace sysinfo_detail {
namespace {

const char* const kBlanks = "\r\n\t ";

// "key : value" lines of the first block (up to the first empty line), trimmed.
template <typename F> void ForEachFirstBlockPair(const std::string& text, F&& f) {
    std::vector<std::string> lines;
    SplitString(text, "\n", &lines, false, false);
    // Only the first block counts: blank lines before any pair are skipped and the first blank
    // line after one ends the walk, so when several processors are listed only the first one's
    // lines are seen.
    bool seenPair = false;
    for (const std::string& line : lines) {
        if (line.empty()) {
            if (seenPair) {
                return;
            }
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        seenPair = true;
        f(Trim(line.substr(0, colon), kBlanks), Trim(line.substr(colon + 1), kBlanks));
    }
}

} // namespace

std::string ParseOsReleasePrettyName(const std::string& text) {
    std::vector<std::string> lines;
    SplitString(text, "\n", &lines, true, false);
    for (const std::string& line : lines) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) {
            continue;
        }
        std::string value = line.substr(12);
        // One pair of matching quotes is stripped: "My OS 1.0" in double quotes gives My OS 1.0;
        // mismatched quotes are kept.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
            // A backslash is dropped and the next character kept as it stands, so \" gives "; a
            // backslash at the very end stays.
            if (value[i] == '\\' && i + 1 < value.size()) {
                ++i;
            }
            out += value[i];
        }
        return out;
    }
    return {};
}

CpuFacts ParseCpuInfo(const std::string& text) {
    CpuFacts facts;
    std::string family, model, stepping;
    ForEachFirstBlockPair(text, [&](const std::string& key, const std::string& value) {
        // A "model name" line sets the name whatever its order, while "Processor" or "cpu model"
        // only fills an empty one; likewise "vendor_id" wins over "CPU implementer".
        if (key == "model name" ||
            ((key == "Processor" || key == "cpu model") && facts.name.empty())) {
            facts.name = value;
        } else if (key == "vendor_id" || (key == "CPU implementer" && facts.vendor.empty())) {
            facts.vendor = value;
        } else if (key == "cpu family") {
            family = value;
        } else if (key == "model") {
            model = value;
        } else if (key == "stepping") {
            stepping = value;
        } else if (key == "cpu MHz") {
            const double mhz = std::strtod(value.c_str(), nullptr);
            // Range-checked before the cast, which would be undefined outside it: "2400.000" gives
            // 2400, while a non-number, zero, negative or huge value gives 0.
            facts.mhz = mhz > 0 && mhz < UINT32_MAX ? static_cast<std::uint32_t>(mhz) : 0;
        }
    });
    // Built only when a family was seen: family 6, model 158 and stepping 10 give "Family 6 Model
    // 158 Stepping 10", and a missing model or stepping leaves its place empty.
    if (!family.empty()) {
        facts.identifier = "Family " + family + " Model " + model + " Stepping " + stepping;
    }
    return facts;
}

void ParseKernelRelease(const std::string& release, std::uint32_t& major, std::uint32_t& minor,
                        std::uint32_t& build) {
    std::uint32_t* parts[] = {&major, &minor, &build};
    for (std::uint32_t* p : parts) {
        *p = 0;
    }
    size_t pos = 0;
    for (std::uint32_t* p : parts) {
        // Each part must start with a digit, and parsing stops at the first non-dot after it.
        // "6.5.0-14-generic" gives 6, 5, 0 and "5.15" gives 5, 15, 0. "v6" leaves all three at 0.
        if (pos >= release.size() || release[pos] < '0' || release[pos] > '9') {
            return;
        }
        std::uint64_t value = 0;
        while (pos < release.size() && release[pos] >= '0' && release[pos] <= '9') {
            // Capped at each step, so a long digit run saturates at UINT32_MAX and value*10+9
            // never overflows 64 bits.
            value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(release[pos] - '0'),
                                            UINT32_MAX);
            ++pos;
        }
        *p = static_cast<std::uint32_t>(value);
        if (pos >= release.size() || release[pos] != '.') {
            return;
        }
        ++pos;
    }
}

} // namespace sysinfo_detail

CBXSysInfo::CBXSysInfo() : m_construction(std::time(nullptr)) {
    Collect();
}

void CBXSysInfo::Collect() {
    ReadOsVersion();
    ReadProcessor();
    ReadMemory();
    ReadUser();
    m_strComputerName = GetLocalComputerName();
}

void CBXSysInfo::ReadOsVersion() {
    utsname u{};
    std::string release;
    if (uname(&u) == 0) {
        release = u.release;
    }
    sysinfo_detail::ParseKernelRelease(release, m_dwMajorVersion, m_dwMinorVersion,
                                       m_dwBuildNumber);
    std::string pretty =
        sysinfo_detail::ParseOsReleasePrettyName(ReadFileToString("/etc/os-release"));
    if (pretty.empty()) {
        pretty = sysinfo_detail::ParseOsReleasePrettyName(ReadFileToString("/usr/lib/os-release"));
    }
    if (pretty.empty()) {
        pretty = "Linux";
    }
    m_strOsName = release.empty() ? pretty : pretty + " " + release;
}

void CBXSysInfo::ReadProcessor() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    m_dwNumberOfProcessors = online > 0 ? static_cast<std::uint32_t>(online) : 0;
    const sysinfo_detail::CpuFacts cpu =
        sysinfo_detail::ParseCpuInfo(ReadFileToString("/proc/cpuinfo"));
    m_strCpuName = cpu.name;
    m_strCpuVendor = cpu.vendor;
    m_strCpuIdentifier = cpu.identifier;
    utsname u{};
    if (!m_strCpuIdentifier.empty() && uname(&u) == 0) {
        m_strCpuIdentifier = std::string(u.machine) + " " + m_strCpuIdentifier;
    }
    m_dwCpuSpeedMHz = cpu.mhz;
    if (m_dwCpuSpeedMHz == 0) {
        // No "cpu MHz" line (not x86): the highest frequency the kernel knows, in kHz.
        const int khz =
            StringToInt(ReadFileToString("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
        // 3600000 kHz gives 3600 MHz; a value of 0 or below gives 0.
        m_dwCpuSpeedMHz = khz > 0 ? static_cast<std::uint32_t>(khz / 1000) : 0;
    }
}

void CBXSysInfo::ReadMemory() {
    struct sysinfo si {};
    if (sysinfo(&si) != 0) {
        return;
    }
    // Counts are in units of mem_unit bytes; a unit of 0 is taken as 1.
    const std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    m_ullTotalPhys = static_cast<std::uint64_t>(si.totalram) * unit;
    m_ullAvailPhys = static_cast<std::uint64_t>(si.freeram) * unit;
    m_ullTotalSwap = static_cast<std::uint64_t>(si.totalswap) * unit;
    m_ullAvailSwap = static_cast<std::uint64_t>(si.freeswap) * unit;
    // Used share in percent, with the free share rounded down: 8 GiB total with 2 GiB free gives
    // 100 - 25 = 75.
    m_dwMemoryLoad = m_ullTotalPhys
                         ? static_cast<std::uint32_t>(100 - m_ullAvailPhys * 100 / m_ullTotalPhys)
                         : 0;
}

void CBXSysInfo::ReadUser() {
    const uid_t uid = geteuid();
    m_bAdministrator = uid == 0;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd pw{};
    passwd* found = nullptr;
    // A call that succeeds but finds no entry leaves found null, and the login name is then left
    // unchanged.
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && pw.pw_name) {
        m_strLoginName = pw.pw_name;
    }
}

const CBXSysInfo& g_SysInfo() {
    static const CBXSysInfo info;
    return info;
}

const CBXAppVersionInfo& g_AppVersionInfo() {
    // Runs once on first call; setting pSysInfo first builds the shared CBXSysInfo if it does not
    // exist yet.
    static const CBXAppVersionInfo record = [] {
        CBXAppVersionInfo r;
        r.pSysInfo = &g_SysInfo();
        r.bRead = GetFileVersionNumbers(GetModulePath().c_str(), r.nMajor, r.nMinor, r.nBuild,
                                        r.nRevision, r.nFileSize);
        return r;
    }();
    return record;
}

bool GetFileVersionNumbers(const char* path, int& major, int& minor, int& build, int& revision,
                           int& size) {
    major = minor = build = revision = size = 0;
    if (!path || !*path) {
        return false;
    }
    struct stat asked {};
    struct stat program {};
    const std::string programPath = GetModulePath();
    // Files are compared by device and inode, so another path to the program, through a link or a
    // relative name, still counts as the program.
    if (programPath.empty() || stat(path, &asked) != 0 ||
        stat(programPath.c_str(), &program) != 0) {
        return false;
    }
    if (asked.st_dev != program.st_dev || asked.st_ino != program.st_ino) {
        return false; // no version information in any other file
    }
    major = ZR_VERSION_MAJOR;
    minor = ZR_VERSION_MINOR;
    build = ZR_VERSION_PATCH;
    revision = ZR_VERSION_TWEAK;
    size = static_cast<int>(static_cast<std::uint32_t>(asked.st_size));
    return true;
}

std::string GetLocalComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte less than the zero-filled buffer is passed, so the name stays terminated even if
    // gethostname cuts it.
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}
