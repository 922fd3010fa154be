#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/NamedMutex.h"

using platform::NamedMutex;

namespace {

TEST(NamedMutex, OneObjectPerLiveName) {
    bool created = false;
    auto a = NamedMutex::Open("nm-share", &created, nullptr);
    ASSERT_TRUE(a);
    EXPECT_TRUE(created);
    auto b = NamedMutex::Open("nm-share", &created, nullptr);
    EXPECT_FALSE(created);
    EXPECT_EQ(a, b);
    a.reset();
    b.reset();
    auto c = NamedMutex::Open("nm-share", &created, nullptr);
    EXPECT_TRUE(created); // the name died with its last holder
}

TEST(NamedMutex, UnnamedMutexesAreDistinct) {
    bool created = false;
    auto a = NamedMutex::Open(nullptr, &created, nullptr);
    auto b = NamedMutex::Open("", &created, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    ASSERT_TRUE(a->Lock(0));
    std::thread t([&] {
        EXPECT_TRUE(b->Lock(0));
        b->Unlock();
    });
    t.join();
    a->Unlock();
}

TEST(NamedMutex, NamesThatCannotBeMadeFail) {
    std::string error;
    EXPECT_FALSE(NamedMutex::Open(std::string(300, 'x').c_str(), nullptr, &error));
    EXPECT_FALSE(error.empty());
    // A folder where the lock file belongs: the name is taken by another kind of object.
    const std::string path = NamedMutex::LockFilePath("nm-taken");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    error.clear();
    EXPECT_FALSE(NamedMutex::Open("nm-taken", nullptr, &error));
    EXPECT_FALSE(error.empty());
    rmdir(path.c_str());
}

TEST(NamedMutex, NamesWithOddCharactersGetTheirOwnLockFiles) {
    EXPECT_NE(NamedMutex::LockFilePath("a/b"), NamedMutex::LockFilePath("a_b"));
    EXPECT_NE(NamedMutex::LockFilePath("a/b"), NamedMutex::LockFilePath("a%2Fb"));
    auto m = NamedMutex::Open("..\\odd/name", nullptr, nullptr);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->Lock(0));
    m->Unlock();
}

TEST(NamedMutex, ReentryAndOwnership) {
    auto m = NamedMutex::Open("nm-reentry", nullptr, nullptr);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->Unlock()); // not held
    ASSERT_TRUE(m->Lock(0));
    ASSERT_TRUE(m->Lock(0));
    EXPECT_TRUE(m->IsHeldByCurrentThread());
    std::thread other([&] {
        EXPECT_FALSE(m->IsHeldByCurrentThread());
        EXPECT_FALSE(m->Unlock()); // a foreign unlock changes nothing
        EXPECT_FALSE(m->Lock(20));
    });
    other.join();
    EXPECT_TRUE(m->Unlock());
    EXPECT_TRUE(m->IsHeldByCurrentThread()); // one level still held
    EXPECT_TRUE(m->Unlock());
    EXPECT_FALSE(m->IsHeldByCurrentThread());
    std::thread after([&] {
        EXPECT_TRUE(m->Lock(0));
        m->Unlock();
    });
    after.join();
}

// Runs util-linux flock on path in a process group of its own; returns once it holds the lock.
pid_t HoldLockInAnotherProcess(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        close(ready[0]);
        dup2(ready[1], STDOUT_FILENO);
        execlp("flock", "flock", "-x", "-o", path.c_str(), "sh", "-c", "echo locked; exec sleep 30",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    char buf[8] = {};
    const bool started = child > 0 && read(ready[0], buf, sizeof buf) > 0;
    close(ready[0]);
    return started ? child : -1;
}

void StopProcess(pid_t child) {
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(NamedMutex, LastUserRemovesTheLockFile) {
    const std::string path = NamedMutex::LockFilePath("nm-cleanup");
    auto m = NamedMutex::Open("nm-cleanup", nullptr, nullptr);
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->Lock(0));
    m->Unlock();
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    m.reset();
    // The thread that drops lingering file locks may hold the last reference for a moment, and
    // then it is that thread which removes the file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (access(path.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(NamedMutex, LockFileHeldElsewhereIsNotRemoved) {
    const std::string path = NamedMutex::LockFilePath("nm-busy");
    auto m = NamedMutex::Open("nm-busy", nullptr, nullptr);
    ASSERT_TRUE(m);
    const pid_t other = HoldLockInAnotherProcess(path);
    ASSERT_GT(other, 0);
    m.reset();
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    StopProcess(other);
}

TEST(NamedMutex, ARemovedLockFileIsReplacedByThePathsCurrentFile) {
    // Our object still has the old file open; another process removed it, made a new one at
    // the path and holds that. Locking must respect the new file.
    const std::string path = NamedMutex::LockFilePath("nm-replaced");
    auto m = NamedMutex::Open("nm-replaced", nullptr, nullptr);
    ASSERT_TRUE(m);
    ASSERT_EQ(unlink(path.c_str()), 0);
    const pid_t other = HoldLockInAnotherProcess(path);
    ASSERT_GT(other, 0);
    EXPECT_FALSE(m->Lock(100));
    StopProcess(other);
    ASSERT_TRUE(m->Lock(5000));
    m->Unlock();
}

TEST(NamedMutex, AnotherProcessHoldingTheLockBlocksUs) {
    auto m = NamedMutex::Open("nm-process", nullptr, nullptr);
    ASSERT_TRUE(m);
    const std::string path = NamedMutex::LockFilePath("nm-process");
    const pid_t child = HoldLockInAnotherProcess(path);
    ASSERT_GT(child, 0) << "flock did not start";
    EXPECT_FALSE(m->Lock(100));
    EXPECT_FALSE(m->IsHeldByCurrentThread());
    StopProcess(child);
    EXPECT_TRUE(m->Lock(5000));
    m->Unlock();
}

// Exit status of util-linux flock taking the lock file in another process, with its option
// ("-n" fails at once when the lock is held, "-w 10" waits up to ten seconds).
int LockOnceInAnotherProcess(const std::string& path, const char* option, const char* value) {
    const pid_t child = fork();
    if (child == 0) {
        if (value) {
            execlp("flock", "flock", "-x", option, value, path.c_str(), "true",
                   static_cast<char*>(nullptr));
        } else {
            execlp("flock", "flock", "-x", option, path.c_str(), "true",
                   static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(NamedMutex, TheFileLockIsHeldWhileOwnedAndLetGoSoonAfter) {
    // Taking the mutex again soon after a release keeps the file lock without asking for it
    // again; whichever way, the other process must be kept out while a thread owns the mutex
    // and get in once none does.
    auto m = NamedMutex::Open("nm-linger", nullptr, nullptr);
    ASSERT_TRUE(m);
    const std::string path = NamedMutex::LockFilePath("nm-linger");
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(m->Lock(0));
        ASSERT_TRUE(m->Unlock());
    }
    ASSERT_TRUE(m->Lock(0));
    EXPECT_EQ(LockOnceInAnotherProcess(path, "-n", nullptr), 1);
    std::thread other([&] { EXPECT_FALSE(m->Lock(0)); });
    other.join();
    ASSERT_TRUE(m->Unlock());
    EXPECT_EQ(LockOnceInAnotherProcess(path, "-w", "10"), 0);
    // Taken again after the file lock was let go.
    ASSERT_TRUE(m->Lock(0));
    EXPECT_EQ(LockOnceInAnotherProcess(path, "-n", nullptr), 1);
    ASSERT_TRUE(m->Unlock());
    EXPECT_EQ(LockOnceInAnotherProcess(path, "-w", "10"), 0);
}

TEST(NamedMutex, SerialisesThreads) {
    auto m = NamedMutex::Open("nm-count", nullptr, nullptr);
    ASSERT_TRUE(m);
    int counter = 0; // guarded by m only
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                ASSERT_TRUE(m->Lock(60000));
                ++counter;
                m->Unlock();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, 2000);
}

} // namespace
