// A clean interpreter per test, and scripts run the way the run sequence runs
// them (comment removal, tokenizing, the top-level run, the exit value).
#pragma once

#include "executor.h"
#include "frontend_fixture.h"
#include "valuestack.h"

class Exec : public FrontEnd {
  protected:
    void SetUp() override {
        FrontEnd::SetUp();
        reset_executor();
        loop_round_limit = 0;
    }
    void TearDown() override { loop_round_limit = 0; }

    // Runs `text` as a whole script; true when the run and the pop succeed.
    bool run(const std::string& text, StackValue* exit_value = nullptr) {
        if (!tokenize(text)) {
            ADD_FAILURE() << "does not tokenize: " << text;
            return false;
        }
        StackValue v{};
        bool ok = run_block() && pop_value(&v);
        if (exit_value) *exit_value = v;
        return ok;
    }
};
