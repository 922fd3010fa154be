// Points the current profile ($XDG_CONFIG_HOME) at a virtual-CD server: the settings record's
// address and the program key's value "VirtualCDAccess", which the virtual-CD command and the
// sign-in read. The demo writes the stand-in cloud service's address into its own profile with
// the program's own readers and writers, so the viewer finds the service on whatever port it got.
#include <cstdio>
#include <cstring>

#include <QCoreApplication>

#include "support/CBXRegistry.h"
#include "support/PathUtils.h"
#include "viewers/CAppSettings.h"
#include "viewers/main/CChildView.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--vcd-access") != 0 || argv[2][0] == '\0') {
        std::fprintf(stderr, "Usage: demo-profile --vcd-access ADDRESS\n");
        return 2;
    }
    const QCoreApplication app(argc, argv);
    CAppSettings settings;
    settings.Load(); // an empty or new profile gives the defaults
    settings.m_VirtualCDAccess = argv[2];
    // The default image folder is named after the running program: left out, so that the
    // viewer makes its own.
    if (settings.m_IsoPath == MakeProgramDataPath("cd_image", "")) {
        settings.m_IsoPath = "";
    }
    settings.Save();
    CBXRegistry key(HKEY_CURRENT_USER, g_strRegistryRoot, true, false);
    key.SetString("VirtualCDAccess", argv[2]);
    CAppSettings written;
    written.Load();
    if (written.m_VirtualCDAccess != settings.m_VirtualCDAccess ||
        key.GetString("VirtualCDAccess", "") != argv[2]) {
        std::fprintf(stderr, "demo-profile: the profile could not be written\n");
        return 1;
    }
    return 0;
}
