// Several views made by CreateDicomImageView in one shown host window, all held by one
// dispatching container in the order they were made, for tests of views that follow each
// other. Each test starts and ends with an empty item cache.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "DispatchingContainer.h"
#include "StackFixtures.h"
#include "view/IContainerData.h"
#include "view/IDicomImageView.h"
#include "view/IImageData.h"
#include "view/stack/DIVLoaderThreads.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"

class MultiViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        stackfix::ClearItemCache();
        host.resize(900, 300);
        host.show();
    }
    void TearDown() override {
        views.clear();
        DIVJoinStrayLoaderThreads();
        stackfix::ClearItemCache();
    }

    // A new view of 300 x 200 pixels, the container's last.
    IDicomImageView& AddView() {
        const long x = static_cast<long>(views.size()) * 300;
        views.push_back(CreateDicomImageView(RECT{x, 0, x + 300, 200}, &host));
        IDicomImageView& view = *views.back();
        view.SetContainer(&container);
        container.AddView(&view);
        return view;
    }
    static CDicomImageView& Window(IDicomImageView& view) {
        return dynamic_cast<DIVFrame&>(view).ImageView();
    }
    // Shows the images as a stack of view (one image: LoadImage) and waits for them.
    static bool Show(IDicomImageView& view, const std::vector<std::string>& paths) {
        const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
        if (paths.size() == 1) {
            const IImageData image(paths[0].c_str(), "", "");
            view.LoadImage(&item, &image, FALSE, "");
        } else {
            view.PrepareStack(&item, static_cast<int>(paths.size()), 0, "");
            for (const std::string& path : paths) {
                const IImageData image(path.c_str(), "", "");
                view.AddImage(&image);
            }
        }
        const int count = static_cast<int>(paths.size());
        return stackfix::WaitUntil([&] {
            return !view.IsLoading() && view.GetStackImageCount() == count && !view.IsEmpty();
        });
    }

    QWidget host;
    DispatchingContainer container;
    std::vector<std::unique_ptr<IDicomImageView>> views;
};
