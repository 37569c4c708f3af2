// A fixture that records every message box as "caption|text" instead of
// showing it.
#pragma once

#include "system/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMessageBoxObserver([this](std::string_view text, std::string_view caption) {
            shown.push_back(std::string(caption) + "|" + std::string(text));
        });
    }
    void TearDown() override { setMessageBoxObserver({}); }

    std::vector<std::string> shown;
};
