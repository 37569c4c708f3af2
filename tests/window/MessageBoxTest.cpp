// Message boxes: the text always reaches standard error, and a dialog that
// cannot be shown says so there.
#include "system/MessageBox.h"
#include "window/MessageDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or removes one variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

TEST(MessageBoxTest, ADialogThatCannotBeShownSaysSoOnStandardError) {
    // Dialogs allowed, but no display answers and no helper program is found.
    const ScopedVariable noDialog("BROLVANE_NO_DIALOG", nullptr);
    const ScopedVariable ci("CI", nullptr);
    const ScopedVariable display("DISPLAY", ":9999");
    const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    const ScopedVariable path("PATH", "/nonexistent");
    enableMessageDialogs();
    testing::internal::CaptureStderr();
    showMessageBox("Music initialization failed");
    setMessageDialog({});
    const std::string written = testing::internal::GetCapturedStderr();
    const std::string first = "[Error] Music initialization failed\n";
    ASSERT_EQ(written.rfind(first, 0), 0u) << written;
    const std::string rest = written.substr(first.size());
    EXPECT_EQ(rest.rfind("[Error] the dialog could not be shown: ", 0), 0u) << written;
    EXPECT_EQ(rest.find('\n'), rest.size() - 1) << "one line: " << written;
}

TEST(MessageBoxTest, AutomatedRunsWriteTheTextOnly) {
    const ScopedVariable noDialog("BROLVANE_NO_DIALOG", "1");
    enableMessageDialogs();
    testing::internal::CaptureStderr();
    showMessageBox("Unable to open \"x\"", "Error", MessageIcon::Warning);
    setMessageDialog({});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] Unable to open \"x\"\n");
}

// Programs that never ask for dialogs (tools, tests) write the text only,
// whatever the display.
TEST(MessageBoxTest, WithoutDialogsAskedForTheTextOnly) {
    const ScopedVariable noDialog("BROLVANE_NO_DIALOG", nullptr);
    const ScopedVariable ci("CI", nullptr);
    const ScopedVariable display("DISPLAY", ":9999");
    testing::internal::CaptureStderr();
    showMessageBox("Unable to open \"x\"", "Error", MessageIcon::Warning);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] Unable to open \"x\"\n");
}

} // namespace
