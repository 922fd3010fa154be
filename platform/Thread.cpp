/*
 * Starts a POSIX thread with a chosen stack size and gives it the ownership rules of std::thread.
 * The constructor moves the body to the heap and passes its pointer to RunBody, which takes
 * ownership and deletes it once the body returns. m_joinable is set only after a successful create
 * and cleared by join and by moving out of an object, so only one Thread object can join a started
 * thread.
 */
#include "platform/Thread.h"

#include <exception>
#include <memory>
#include <system_error>

namespace platform {

namespace {

void* RunBody(void* argument) {
    // An exception leaving the body ends the program, as with std::thread.
    const std::unique_ptr<std::function<void()>> body(
        static_cast<std::function<void()>*>(argument));
    // The noexcept lambda makes an exception escaping the body call std::terminate, instead of
    // unwinding through the C thread entry point.
    [&body]() noexcept { (*body)(); }();
    return nullptr;
}

} // namespace

Thread::Thread(std::size_t stackBytes, std::function<void()> body) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_attr_init");
    }
    int error = pthread_attr_setstacksize(&attributes, stackBytes);
    // The body moves to the heap so that it outlives this constructor; if setting the stack size
    // or creating the thread fails, owned still holds it and frees it as the exception leaves.
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    if (error == 0) {
        error = pthread_create(&m_thread, &attributes, &RunBody, owned.get());
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_create");
    }
    // Released only after pthread_create succeeded; from then on RunBody's unique_ptr deletes the
    // body, and keeping it here as well would free it twice.
    owned.release(); // the thread owns it now
    m_joinable = true;
}

Thread::Thread(Thread&& other) noexcept : m_thread(other.m_thread), m_joinable(other.m_joinable) {
    other.m_joinable = false;
}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // Overwriting a joinable thread would lose the only handle that can join it, so the
        // program ends here.
        if (m_joinable) {
            std::terminate();
        }
        m_thread = other.m_thread;
        m_joinable = other.m_joinable;
        other.m_joinable = false;
    }
    return *this;
}

Thread::~Thread() {
    if (m_joinable) {
        std::terminate();
    }
}

void Thread::join() {
    if (!m_joinable) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "join");
    }
    // A thread joining itself would never return, so this is refused with the error std::thread
    // gives.
    if (pthread_equal(m_thread, pthread_self())) {
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "join");
    }
    if (int error = pthread_join(m_thread, nullptr); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_join");
    }
    m_joinable = false;
}

} // namespace platform
