#pragma once
// Process start-up for DICOM networking, called once from main() before any thread starts
// (setenv and the toolkit's logger set-up are not safe beside other threads): turns Nagle's
// algorithm off for the associations the toolkit opens (it reads TCP_NODELAY at each one;
// noDelay false keeps it on, for measurements) and gives the toolkit's root log a destination
// that discards everything, so no client rewires that process-wide log later.
#include <cstdlib>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/oflog/logger.h>
#include <dcmtk/oflog/nullap.h>
#include <dcmtk/oflog/oflog.h>

inline void SetUpDicomNetworkProcess(bool noDelay = true) {
    ::setenv("TCP_NODELAY", noDelay ? "1" : "0", 1);
    dcmtk::log4cplus::Logger root = dcmtk::log4cplus::Logger::getRoot();
    root.removeAllAppenders();
    root.addAppender(dcmtk::log4cplus::SharedAppenderPtr(new dcmtk::log4cplus::NullAppender()));
    root.setLogLevel(dcmtk::log4cplus::OFF_LOG_LEVEL);
}
