// The study-list companion stand-in as a program: listens on the socket path given (by default
// the program's own socket in the runtime folder) and prints each message received on a line
// of its own until it is ended.
#include <QCoreApplication>

#include <cstdio>
#include <string>

#include "StudyListCompanion.h"
#include "platform/Folders.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string path = argc > 1 ? argv[1] : platform::RuntimeFolder() + "/KALVORO_Pipe_StudyList";
    companion::StudyListCompanion server;
    if (!server.Start(path)) {
        std::fprintf(stderr, "cannot listen on %s\n", path.c_str());
        return 1;
    }
    std::printf("listening on %s\n", path.c_str());
    std::fflush(stdout);
    for (std::size_t printed = 0;;) {
        const auto messages = server.WaitForMessages(printed + 1, 60000);
        for (; printed < messages.size(); ++printed) {
            std::printf("%s\n", messages[printed].c_str());
        }
        std::fflush(stdout);
    }
}
