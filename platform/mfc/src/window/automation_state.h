// The running automation's bookkeeping: the scripts and expectations still to use, and what
// went wrong.
#pragma once

#include "mfc/automation.h"

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vl::ui {

struct Automation::State {
    struct Script {
        std::optional<int> templateId;
        std::string captionPattern;
        DialogScript script;
        std::string description;
    };

    void Fail(const std::string& what);

    std::deque<Script> scripts;
    std::deque<ExpectedMessageBox> boxes;
    std::deque<UINT> menus;
    std::vector<std::string> failures;
    std::vector<std::string> shown;
    // Modal loops of windows that are not shown yet.
    std::set<HWND> pending;
    // Started by VL_UI_SCRIPT: failures also go to stderr as they happen.
    bool fromEnvironment = false;
};

struct AutomationAccess {
    static Automation::State& Of(Automation& automation) { return *automation.m_state; }
};

}  // namespace vl::ui
