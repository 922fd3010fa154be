// The stand-in cloud service for the demo: serves a folder of DICOM files on loopback until
// it is interrupted, and prints its base address on one line once it accepts connections.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include "Accounts.h"
#include "CloudPages.h"
#include "RezedService.h"
#include "ServiceSetup.h"
#include "StudyCatalog.h"
#include "sources/CloudService.h"

namespace {

// The usage text is two adjacent raw literals, which the compiler joins into one string.
constexpr const char* kUsage = R"(Usage: rezed-service --folder DIR [options]
  --folder DIR              the DICOM files to serve (searched recursively)
  --port N                  the port; without it )"
                               R"(the default port is tried, then any free one
  --host ADDRESS            the address to listen on (default 127.0.0.1)
  --cert FILE --key FILE    serve over TLS with this certificate and private key
  --accounts FILE           accounts and access codes, one a line:
                              account USER:PASSWORD
                              account-code USER:CODE
                              code CODE:STUDY-UID[,STUDY-UID...]
  --account USER:PASSWORD   an account (visible to other users of this machine: prefer a file)
  --account-code USER:CODE  the account's access code, handed out at sign-in
  --code CODE:UIDS          a virtual CD's access code and the studies it opens
  --today YYYYMMDD          the day the search's date filters count from (default: today)
)";

// Decoders for the previews of compressed images, registered once for the process.
class Decoders {
public:
    // Registers the JPEG, JPEG-LS and RLE decoders, and the destructor cleans them up in reverse
    // order. main declares its instance before the service, so the decoders outlive the service's
    // threads.
    Decoders() {
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
    }
    ~Decoders() {
        DcmRLEDecoderRegistration::cleanup();
        DJLSDecoderRegistration::cleanup();
        DJDecoderRegistration::cleanup();
    }
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;
};

struct Options {
    std::string folder;
    std::string host = "127.0.0.1";
    // -1 means no --port was given: main tries kDefaultCloudPort and falls back to 0. An explicit
    // 0 asks for a free port at once, with no fallback.
    int port = -1; // -1: the default port, else a free one
    std::string certFile, keyFile, today;
};

// Writes to stderr and returns 2, the exit status of every usage or start-up failure.
int Fail(const std::string& message) {
    std::cerr << "rezed-service: " << message << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    auto accounts = std::make_shared<rezed::Accounts>();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // Every option except --help takes the next argument as its value, so any option left last
        // on the command line fails here.
        if (i + 1 >= argc) {
            return Fail("unknown option or missing value: " + arg + "\n" + kUsage);
        }
        const std::string value = argv[++i];
        std::string error;
        bool ok = true;
        if (arg == "--folder") {
            options.folder = value;
        } else if (arg == "--port") {
            char* end = nullptr;
            // The end check rejects empty text and trailing characters such as "80x", and the
            // range check rejects negative or too-large ports; "0" is accepted.
            const long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || port < 0 || port > 65535) {
                return Fail("not a port: " + value);
            }
            options.port = static_cast<int>(port);
        } else if (arg == "--host") {
            options.host = value;
        } else if (arg == "--cert") {
            options.certFile = value;
        } else if (arg == "--key") {
            options.keyFile = value;
        } else if (arg == "--today") {
            // Only the form is checked here: eight digits, with no month or day ranges.
            if (value.size() != 8 || value.find_first_not_of("0123456789") != std::string::npos) {
                return Fail("not a date YYYYMMDD: " + value);
            }
            options.today = value;
        } else if (arg == "--accounts") {
            // Account options add to the shared Accounts object in command-line order; the first
            // failure ends the program with its error text.
            ok = accounts->LoadFile(value, &error);
        } else if (arg == "--account") {
            ok = accounts->AddAccount(value, &error);
        } else if (arg == "--account-code") {
            ok = accounts->SetAccountCode(value, &error);
        } else if (arg == "--code") {
            ok = accounts->AddVirtualCD(value, &error);
        } else {
            return Fail("unknown option: " + arg + "\n" + kUsage);
        }
        if (!ok) {
            return Fail(error);
        }
    }
    if (options.folder.empty()) {
        return Fail(std::string("no folder given\n") + kUsage);
    }
    // Exactly one of the two fails; both empty means plain HTTP.
    if (options.certFile.empty() != options.keyFile.empty()) {
        return Fail("TLS needs both --cert and --key");
    }

    // The service's threads inherit the blocked signals, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This must come before Start creates the service's threads. The signals are then delivered
    // only through the sigwait at the end of main.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A folder of all kinds of files makes DCMTK warn about each odd one; errors still show.
    OFLog::configure(OFLogger::ERROR_LOG_LEVEL);
    const Decoders decoders;
    // The folder is read once, synchronously, before listening; the catalog is const and shared,
    // so the pages can hand it to the service's threads.
    auto catalog = std::make_shared<const rezed::StudyCatalog>(
        rezed::StudyCatalog::FromFolder(options.folder));
    size_t studies = 0;
    for (const rezed::CatalogPatient& patient : catalog->Patients()) {
        studies += patient.studies.size();
    }
    std::cerr << "rezed-service: " << catalog->Patients().size() << " patients, " << studies
              << " studies, " << catalog->CountDocuments() << " documents; "
              << accounts->CountAccounts() << " accounts\n";

    if (accounts->CountAccounts() == 0) {
        std::cerr << "rezed-service: no accounts given: only virtual CDs can be opened\n";
    }

    std::string startError;
    // Builds a service on the given port; on failure it keeps the error in startError and returns
    // null, so a second attempt replaces the first error.
    auto start = [&](int port) -> std::unique_ptr<rezed::RezedService> {
        rezed::ServiceOptions serviceOptions;
        serviceOptions.host = options.host;
        serviceOptions.port = port;
        serviceOptions.certFile = options.certFile;
        serviceOptions.keyFile = options.keyFile;
        auto service = std::make_unique<rezed::RezedService>(serviceOptions);
        if (service->Start()) {
            return service;
        }
        startError = service->ErrorText();
        return nullptr;
    };
    std::unique_ptr<rezed::RezedService> service =
        start(options.port >= 0 ? options.port : kDefaultCloudPort);
    // The fallback to a free port applies only when no port was given.
    if (!service && options.port < 0) {
        service = start(0);
    }
    if (!service) {
        return Fail("cannot serve on " + options.host + ": " + startError);
    }

    // The pages are made after Start because they take BaseAddress, which holds the actual port
    // when port 0 chose one.
    auto pages = std::make_shared<rezed::CloudPages>(catalog, accounts, service->BaseAddress());
    pages->SetToday(options.today);
    rezed::InstallCloudPages(*service, pages);
    // The address is printed only after the pages and documents are installed, and endl flushes
    // it, so a reader of stdout can use it at once.
    std::cout << service->BaseAddress() << std::endl;

    int signal = 0;
    // Blocks until SIGINT or SIGTERM arrives, then stops the service; its destructor joins the
    // threads when it leaves scope.
    sigwait(&stopSignals, &signal);
    service->Stop();
    return 0;
}
