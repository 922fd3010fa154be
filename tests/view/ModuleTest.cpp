// The module's start and stop, its registered messages, cursors and temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <QCursor>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dccodec.h>

#include "RecordingContainer.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/DIVTempFiles.h"
#include "view/IDicomImageView.h"
#include "view/decode/DIVDecoders.h"

namespace fs = std::filesystem;

namespace {

// Opens a temporary stream that truncates or creates the file, writes the text and closes at the
// end of the statement; a failure to open is not reported.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Each id must equal what registering its name again returns, so repeated registration of a name
// must yield the same number.
TEST(ModuleMessages, AreRegisteredByTheirNamesAndDistinct) {
    const DIVMessageIds& ids = DIVMessages();
    const std::pair<UINT, const char*> table[] = {
        {ids.stackItemStarted, "_WM_DIV_STACK_ITEM_STARTED_"},
        {ids.stackFirstFrameCompleted, "_WM_DIV_STACK_FIRST_FRAME_COMPLETED_"},
        {ids.stackMultiframeProgress, "_WM_DIV_STACK_MULTIFRAME_PROGRESS_"},
        {ids.stackItemCompleted, "_WM_DIV_STACK_ITEM_COMPLETED_"},
        {ids.stackUpdated, "_WM_DIV_STACK_UPDATED_"},
        {ids.onPreloadFrames, "_WM_DIV_ONPRELOAD_FRAMES_"},
        {ids.stackMultiframeStarted, "_WM_DIV_STACK_MULTIFRAME_STARTED_"},
        {ids.stackMultiframeCompleted, "_WM_DIV_STACK_MULTIFRAME_COMPLETED_"},
        {ids.stackError, "_WM_DIV_STACK_ERROR_"},
    };
    std::set<UINT> numbers;
    for (const auto& [id, name] : table) {
        EXPECT_EQ(id, platform::RegisterMessage(name)) << name;
        // The test requires every id to lie at or above 0xC000.
        EXPECT_GE(id, 0xC000u) << name;
        numbers.insert(id);
    }
    // The set drops duplicates, so its size matches the nine table rows only if all ids differ.
    EXPECT_EQ(numbers.size(), std::size(table));
    // Both calls must hand back the same object, not a fresh copy.
    EXPECT_EQ(&DIVMessages(), &ids);
}

TEST(ModuleState, StartsWithTheDecodersAndThePrivateTemporaryFolder) {
    ASSERT_TRUE(g_DIVInitialized);
    EXPECT_TRUE(DIVDecodersRegistered());
    // Baseline JPEG, lossless JPEG and lossless-only JPEG 2000 must be decodable, while the three
    // syntaxes below must stay unsupported.
    EXPECT_TRUE(DcmCodecList::canChangeCoding(EXS_JPEGProcess1, EXS_LittleEndianExplicit));
    EXPECT_TRUE(DcmCodecList::canChangeCoding(EXS_JPEGProcess14SV1, EXS_LittleEndianExplicit));
    EXPECT_TRUE(DcmCodecList::canChangeCoding(EXS_JPEG2000LosslessOnly, EXS_LittleEndianExplicit));
    EXPECT_FALSE(DcmCodecList::canChangeCoding(EXS_JPEG2000, EXS_LittleEndianExplicit));
    EXPECT_FALSE(DcmCodecList::canChangeCoding(EXS_RLELossless, EXS_LittleEndianExplicit));
    EXPECT_FALSE(DcmCodecList::canChangeCoding(EXS_JPEGLSLossless, EXS_LittleEndianExplicit));

    EXPECT_EQ(DIVTempFolder(), platform::PrivateTempFolder() + "/DIVTempFiles");
    struct stat st {};
    // lstat does not follow links, so a symbolic link at the folder path fails the directory
    // check.
    ASSERT_EQ(::lstat(DIVTempFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The cache must already have at least kStackItemCacheLimit buckets.
    EXPECT_EQ(DIVGetStackItemCache().bucket_count() >= kStackItemCacheLimit, true);
}

// This test stops the module and starts it again at the end, so the tests after it still see an
// initialized module.
TEST(ModuleState, TerminateEmptiesEverythingOnceAndInitializeRestoresIt) {
    ASSERT_TRUE(g_DIVInitialized);
    const std::string folder = DIVTempFolder();
    // Files and a nested folder are added so the stop must remove a non-empty tree.
    WriteFile(fs::path(folder) / "converted.dcm", "x");
    fs::create_directory(fs::path(folder) / "sub");
    WriteFile(fs::path(folder) / "sub" / "inner.dcm", "y");

    DIVTerminate();
    EXPECT_FALSE(g_DIVInitialized);
    EXPECT_FALSE(DIVDecodersRegistered());
    EXPECT_FALSE(DcmCodecList::canChangeCoding(EXS_JPEG2000LosslessOnly, EXS_LittleEndianExplicit));
    EXPECT_FALSE(DcmCodecList::canChangeCoding(EXS_JPEGProcess1, EXS_LittleEndianExplicit));
    EXPECT_FALSE(fs::exists(folder));
    // Once stopped, index 1 falls back to the arrow instead of its diagonal resize shape.
    EXPECT_EQ(DIVGetCursor(1).shape(), Qt::ArrowCursor);

    // A second stop does nothing, and a new folder made meanwhile stays.
    fs::create_directory(folder);
    // The folder was recreated by hand; the second stop must leave it, so a stop runs its cleanup
    // only while the module is initialized.
    DIVTerminate();
    EXPECT_TRUE(fs::exists(folder));

    // Starting again must register the decoders anew and make the folder exist as a directory.
    DIVInitialize();
    EXPECT_TRUE(g_DIVInitialized);
    EXPECT_TRUE(DIVDecodersRegistered());
    EXPECT_TRUE(DcmCodecList::canChangeCoding(EXS_JPEG2000LosslessOnly, EXS_LittleEndianExplicit));
    EXPECT_TRUE(fs::is_directory(folder));
}

// Two registrations followed by one release must leave no decoder, so registering does not count
// calls.
TEST(ModuleState, RegisteringTwiceKeepsOneDecoderPerSyntax) {
    DIVRegisterDecoders();
    DIVRegisterDecoders();
    DIVUnregisterDecoders();
    // One release undoes the one registration: nothing is left behind.
    EXPECT_FALSE(DcmCodecList::canChangeCoding(EXS_JPEG2000LosslessOnly, EXS_LittleEndianExplicit));
    // Registers again so later tests find the decoders in place.
    DIVRegisterDecoders();
    EXPECT_TRUE(DcmCodecList::canChangeCoding(EXS_JPEG2000LosslessOnly, EXS_LittleEndianExplicit));
}

TEST(ModuleCursors, FollowTheToolTableOrder) {
    // Indices backed by a system cursor report resource id 0 and map to the listed Qt shape.
    const std::pair<int, Qt::CursorShape> systemCursors[] = {
        {0, Qt::ArrowCursor},    {1, Qt::SizeFDiagCursor}, {2, Qt::SizeBDiagCursor},
        {7, Qt::SizeAllCursor},  {8, Qt::CrossCursor},     {9, Qt::SizeVerCursor},
        {10, Qt::SizeHorCursor},
    };
    for (const auto& [index, shape] : systemCursors) {
        EXPECT_EQ(DIVCursorResourceId(index), 0) << index;
        EXPECT_EQ(DIVGetCursor(index).shape(), shape) << index;
    }
    // Indices backed by a cursor resource map to these fixed ids.
    const std::pair<int, int> resources[] = {
        {3, 60557},  {6, 60556},  {11, 60551}, {13, 60711}, {20, 60718},
        {21, 60552}, {27, 60726}, {31, 60730}, {32, 60560}, {37, 60577},
        {55, 60611}, {59, 60615}, {60, 60617}, {61, 60575}, {62, 60618},
    };
    for (const auto& [index, id] : resources) {
        EXPECT_EQ(DIVCursorResourceId(index), id) << index;
    }
    // An index equal to the count is past the table and reports 0.
    EXPECT_EQ(DIVCursorResourceId(kDIVCursorCount), 0);
    // A negative index yields the arrow cursor.
    EXPECT_EQ(DIVGetCursor(-1).shape(), Qt::ArrowCursor);
}

TEST(TempFiles, EmptyTheFolderWithOrWithoutTrailingSlash) {
    // Runs once without and once with a trailing slash, each on a fresh folder.
    for (const char* suffix : {"", "/"}) {
        const fs::path folder = testenv::MakeTempDir("temp");
        WriteFile(folder / "a.dcm", "a");
        fs::create_directories(folder / "b" / "c");
        WriteFile(folder / "b" / "c" / "d.dcm", "d");

        EXPECT_TRUE(DIVDeleteTempFiles((folder.string() + suffix).c_str())) << suffix;
        // Only the contents are removed; the folder itself must remain.
        EXPECT_TRUE(fs::is_directory(folder)) << suffix;
        EXPECT_TRUE(fs::is_empty(folder)) << suffix;
    }
}

TEST(TempFiles, NeverFollowSymbolicLinks) {
    const fs::path outside = testenv::MakeTempDir("outside");
    WriteFile(outside / "keep.dcm", "keep");
    const fs::path folder = testenv::MakeTempDir("temp");
    // One link points at a folder and one at a file, both outside the folder being emptied.
    fs::create_directory_symlink(outside, folder / "linked-folder");
    fs::create_symlink(outside / "keep.dcm", folder / "linked-file");

    EXPECT_TRUE(DIVDeleteTempFiles(folder.string().c_str()));
    EXPECT_TRUE(fs::is_empty(folder));
    // The links themselves are removed, but the file they point to must survive.
    EXPECT_TRUE(fs::exists(outside / "keep.dcm"));

    // A folder path that is itself a link is refused, and the target keeps its files.
    const fs::path link = testenv::MakeTempDir("links") + "/to-outside";
    fs::create_directory_symlink(outside, link);
    EXPECT_FALSE(DIVDeleteTempFiles(link.string().c_str()));
    // A trailing slash makes path lookup resolve the final link, so this call checks that the
    // refusal holds for that form as well.
    EXPECT_FALSE(DIVDeleteTempFiles((link.string() + "/").c_str()));
    EXPECT_TRUE(fs::exists(outside / "keep.dcm"));
}

// The recording double stores each callback's name and arguments in call order, so both the
// sequence and the values can be checked.
TEST(ContainerDouble, RecordsTheCallbacksInOrder) {
    RecordingContainer container;
    IDicomImageViewerContainer& host = container;
    // The pointer only serves as an identity to compare against; it is never dereferenced.
    auto* view = reinterpret_cast<IDicomImageView*>(&container); // only compared, never used
    const IImageData image("/x.dcm", "1.2", "");

    host.ReservedA(view);
    host.LogText("Load time = 0.000 sec [File /x.dcm]");
    host.SynchronizeViews(nullptr, TRUE);
    host.SaveAnnotations(&image, "/tmp/div1.pr");
    host.OnActiveViewChanged(view);
    host.UpdateFrameCaption(view);

    EXPECT_EQ(
        container.Operations(),
        (std::vector<std::string>{"ReservedA", "LogText", "SynchronizeViews", "SaveAnnotations",
                                  "OnActiveViewChanged", "UpdateFrameCaption"}));
    // Entry 0 must hold the view passed to ReservedA, and entry 2 must hold the force flag passed
    // to SynchronizeViews.
    EXPECT_EQ(container.Calls()[0].view, view);
    EXPECT_EQ(container.Calls()[1].text, "Load time = 0.000 sec [File /x.dcm]");
    EXPECT_EQ(container.Calls()[2].force, TRUE);
    // SaveAnnotations records the image path and places the annotation file path in the text
    // field.
    EXPECT_EQ(container.Calls()[3].imagePath, "/x.dcm");
    EXPECT_EQ(container.Calls()[3].text, "/tmp/div1.pr");
}

} // namespace
