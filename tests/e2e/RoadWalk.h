// The user's two roads to an image, walked on the running program through its seams: open the
// virtual CD of an access code (the dialog answered through RunModalDialog), then search the
// cloud account with the filter All (the sign-in answered the same way) and double-click the
// CT study's row. After each road the first view's image area at 100% zoom must equal DCMTK's
// rendering of the shown file with the view's window, and the CT's presentation state must be
// indexed for its image and listed as no series. The end-to-end test and the smoke run
// (./run.sh --smoke) walk the same road.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CStudyListGrid;
class DcmTagKey;

namespace e2e {

// What the walk knows of the sample studies (tools/make-sample-studies.sh).
struct SampleFacts {
    std::string ctStudyUid;
    std::string ctFirstSopUid; // the first CT slice, the image the presentation state is of
    std::string prSopUid;
    std::vector<std::string> studyUids; // CT, MR and RT dose
    std::string error;                  // why the facts are missing; empty when read
};

// The value of an element of a DICOM file as text; empty when the file or element is missing.
std::string FileValue(const std::string& path, const DcmTagKey& tag);

// Reads the facts from the script's folder; error set when a file is missing or unreadable.
SampleFacts ReadSampleFacts(const std::string& studiesFolder);

struct RoadPlan {
    std::string serverAddress; // the stand-in's address, as the profile names it
    std::string vcdName = "Smoke Walker";
    std::string accessCode; // a virtual CD of every sample study
    std::string user;       // the demo account
    std::string password;
    SampleFacts samples;
    int waitMs = 60000; // the longest wait for one step
};

struct WalkResult {
    bool walked = false;               // the walk ran to its end (problems or not)
    std::vector<std::string> problems; // empty: both roads reached the images as planned
    std::vector<std::string> steps;    // what was done and seen, in order
};

// Answers the program's dialogs and message boxes as the walk's user while it lives (through
// RunModalDialog's and platform::ShowMessageBox's seams): the virtual-CD dialog with the plan's
// name and access code, the sign-in with its account, both over the plan's server. A box, any
// other dialog or another server is added to *problems. UI thread only.
class ScriptedUser {
public:
    ScriptedUser(const RoadPlan& plan, std::vector<std::string>* problems,
                 std::vector<std::string>* steps = nullptr);
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

private:
    struct Seams;
    std::unique_ptr<Seams> m_seams;
};

// Double-clicks the exam grid's row of the study key as a user does (a click, a press, then the
// double click on its first visible cell), calling justBefore right before the double click.
// False when no row or cell shows the study.
bool DoubleClickStudyRow(CStudyListGrid& grid, const std::string& studyKey,
                         const std::function<void()>& justBefore = {});

// Walks both roads on the started program and leaves the main window open. UI thread only;
// runs nested event loops while it waits.
WalkResult WalkBothRoads(CMainFrame& frame, const RoadPlan& plan);

// Runs ZentroviaMain(argc, argv), the function main() runs, with step run on the main window
// once the application object has started; the main window is closed after step, which ends
// the program. Returns ZentroviaMain's status. One call per process: the step is handed to the
// Qt application object as it is constructed.
int RunProgramWith(int argc, char** argv, std::function<void(CMainFrame&)> step);

// RunProgramWith the walk of both roads; *result gets the walk's.
int RunProgramWithWalk(int argc, char** argv, const RoadPlan& plan, WalkResult* result);

} // namespace e2e
