// A view made by CreateDicomImageView in a shown host window, with a recording container, for
// the tests of the view window and its frame. Each test starts with an empty item cache.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "RecordingContainer.h"
#include "StackFixtures.h"
#include "view/IDicomImageView.h"
#include "view/stack/DIVLoaderThreads.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"

class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        stackfix::ClearItemCache();
        host.resize(500, 400);
        host.show();
        view = CreateDicomImageView(frameRect, &host);
        ASSERT_TRUE(view);
        frame = dynamic_cast<DIVFrame*>(view.get());
        ASSERT_NE(frame, nullptr);
        view->SetContainer(&container);
    }
    void TearDown() override {
        view.reset();
        DIVJoinStrayLoaderThreads();
        stackfix::ClearItemCache();
    }

    CDicomImageView& Window() { return frame->ImageView(); }
    // Waits until the view has stopped loading with `count` items listed.
    bool WaitLoaded(int count) {
        return stackfix::WaitUntil(
            [&] { return !view->IsLoading() && view->GetStackImageCount() == count; });
    }
    // LoadImage of one file, waited for until it is the view's one item.
    void LoadOne(const std::string& path) {
        const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
        const IImageData image(path.c_str(), "1.2.3.4.5", "");
        view->LoadImage(&item, &image, FALSE, "Wait");
        ASSERT_TRUE(WaitLoaded(1)) << path;
    }
    // PrepareStack for the paths, then AddImage for each.
    void PrepareAndAdd(const std::vector<std::string>& paths) {
        const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
        view->PrepareStack(&item, static_cast<int>(paths.size()), 0, "");
        for (const std::string& path : paths) {
            const IImageData image(path.c_str(), "", "");
            view->AddImage(&image);
        }
    }
    void LoadStack(const std::vector<std::string>& paths) {
        PrepareAndAdd(paths);
        ASSERT_TRUE(WaitLoaded(static_cast<int>(paths.size())));
    }

    RECT frameRect{0, 0, 300, 200};
    QWidget host;
    RecordingContainer container;
    std::unique_ptr<IDicomImageView> view;
    DIVFrame* frame = nullptr;
};
