/*
 * Tests the probes for the desktop spreadsheet: CheckExcelInstalled starts an instance and shows a
 * message only when none starts, IsExcelRunning matches the running program's name, and
 * ConfirmExcelClosed asks whether to go on while it runs. MemoryHost logs each instance it creates
 * and quits in its journal, and can be set to fail creation or to report a running name.
 * ScriptedDialogs keeps the messages shown and hands out prepared Yes/No answers.
 */
#include "tests/common/MemoryHost.h"
#include "tests/common/ScriptedDialogs.h"

#include "host/PresenceChecks.h"
#include "host/embedded/EmbeddedHost.h"

#include <gtest/gtest.h>

namespace quill {

using test::ScriptedDialogs;

namespace {

TEST(PresenceChecks, NotInstalledMessageOnlyWhenNoInstanceStarts)
{
    test::MemoryHost host;
    ScriptedDialogs dialogs;
    CheckExcelInstalled(host, dialogs);
    EXPECT_TRUE(dialogs.messages.empty());
    // The probe instance is released at once.
    EXPECT_EQ(host.journal, (std::vector<std::string>{"create#1", "quit#1"}));

    // The same dialogs object is reused, so the single message expected below also shows that the
    // first call added none.
    host.createFails = true;
    CheckExcelInstalled(host, dialogs);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(
        dialogs.messages[0].text,
        QStringLiteral("Excel is not installed on this computer. You need to have it installed to use this software."));
    EXPECT_TRUE(dialogs.messages[0].title.isEmpty());
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::None);
}

TEST(PresenceChecks, EmbeddedEngineAlwaysStarts)
{
    host::EmbeddedHost host;
    ScriptedDialogs dialogs;
    CheckExcelInstalled(host, dialogs);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(PresenceChecks, RunningOnlyForTheDesktopApplicationsExactName)
{
    test::MemoryHost host;
    EXPECT_FALSE(IsExcelRunning(host));
    host.runningName = "microsoft excel";
    EXPECT_FALSE(IsExcelRunning(host));
    // Only the exact constant counts; the other spelling above was refused.
    host.runningName = kDesktopSpreadsheetName;
    EXPECT_TRUE(IsExcelRunning(host));
}

TEST(PresenceChecks, ConfirmAsksOnlyWhenRunningAndStopsOnNo)
{
    test::MemoryHost host;
    ScriptedDialogs dialogs;
    EXPECT_FALSE(ConfirmExcelClosed(host, dialogs));
    EXPECT_TRUE(dialogs.questions().isEmpty());

    host.runningName = kDesktopSpreadsheetName;
    dialogs.yesNoAnswers = {true, false};
    // The answers are used in turn. Yes gives false, meaning go on, and No gives true. With
    // nothing running the result is false and no question is asked.
    EXPECT_FALSE(ConfirmExcelClosed(host, dialogs));
    EXPECT_TRUE(ConfirmExcelClosed(host, dialogs));
    ASSERT_EQ(dialogs.questions().size(), 2);
    EXPECT_EQ(dialogs.questions()[0],
              QStringLiteral("Excel may be open. It is recommended that you close Excel first.\r"
                             "Use Ctrl+Alt+Del > Task Manager > EXCEL.EXE if necessary.\r\n\r\n"
                             "Would you like to proceed anyway?"));
}

} // namespace
} // namespace quill
