// The patient loader's caller and window as the loader tests record them: every call and
// message becomes a line of one log.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/CQNStudy.h"
#include "platform/Messages.h"
#include "sources/loader/IPatientLoader.h"

namespace loadertest {

inline constexpr UINT kDone = 1537;
inline constexpr UINT kStudy = 1538;

using Log = std::vector<std::string>;

class Caller : public IPatientLoaderCaller {
public:
    explicit Caller(Log& log) : m_log(log) {}
    std::function<void()> onReset;

    void OnLoadFinished(bool succeeded) override {
        m_log.push_back(std::string("finished ") + (succeeded ? "1" : "0"));
    }
    void ShowProgress(const CString& text, bool flag) override {
        m_log.push_back("progress " + text.str() + (flag ? " 1" : " 0"));
    }
    void ResetForNewList() override {
        m_log.push_back("reset");
        if (onReset) {
            onReset();
        }
    }
    void OnListLoaded() override { m_log.push_back("listed"); }

private:
    Log& m_log;
};

// The caller's window: logs the study key of each study message and each done message.
class Window : public platform::MessageTarget {
public:
    explicit Window(Log& log) : m_log(log) {}
    ~Window() override { DetachTarget(); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    int dones = 0;
    std::function<void(const platform::Message&)> onStudy;
    std::function<void()> onDone;

protected:
    LRESULT OnMessage(const platform::Message& message) override {
        if (message.id == kDone) {
            ++dones;
            m_log.push_back("done");
            if (onDone) {
                onDone();
            }
        } else if (message.id == kStudy) {
            const auto* study = reinterpret_cast<const CQNStudy*>(message.lParam);
            m_log.push_back("study " + (study ? study->m_strKey.str() : std::string("-")));
            if (onStudy) {
                onStudy(message);
            }
        } else {
            m_log.push_back("message " + std::to_string(message.id));
        }
        return 0;
    }

private:
    Log& m_log;
};

} // namespace loadertest
