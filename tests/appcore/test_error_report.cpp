/*
 * Checks ErrorReport, which runs the numbered steps of a command. step(line, action) runs the
 * action and catches whatever it throws. On a throw it shows one message through the given
 * dialogs, naming the description, the command's procedure text and the line, and returns false.
 * Later steps still run. Scripted dialogs record the messages so their text, title and icon can be
 * compared.
 */
#include "tests/common/ScriptedDialogs.h"

#include "appcore/ErrorReport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quill {

using test::ScriptedDialogs;

namespace {

TEST(ErrorReport, ComposesDescriptionProcedureLineAndSupportRequest)
{
    ScriptedDialogs dialogs;
    ErrorReport report(dialogs, QStringLiteral("PushButton5_Click"));
    // The procedure text is a fixed prefix, then Form1., then the command name given at
    // construction, then a trailing space.
    EXPECT_EQ(report.procedureText(), QStringLiteral("in Quillmere11/7/2013.Form1.PushButton5_Click "));
    // step returns false when the action throws.
    EXPECT_FALSE(report.step(112, [] { throw std::runtime_error("Path not found"); }));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The layout is the exception text, CR LF, the procedure with "at line N", two CRs, and then
    // the support request.
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("Path not found\r\nin Quillmere11/7/2013.Form1.PushButton5_Click at line 112\r\r"
                             "Please email screenshot of this message to ")
                  + ErrorReport::kSupportAddress);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Application Error"));
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_TRUE(ErrorReport::kSupportAddress.endsWith(QStringLiteral(".example.com")));
}

TEST(ErrorReport, EachFailingStepGivesItsOwnReportAndTheCommandGoesOn)
{
    ScriptedDialogs dialogs;
    ErrorReport report(dialogs, QStringLiteral("PushButton2_Click"));
    std::vector<int> done;
    report.step(100, [&] { done.push_back(100); });
    report.step(102, [&] { throw std::runtime_error("first"); });
    report.step(104, [&] { done.push_back(104); });
    // An exception with empty text is still reported, not taken as success.
    report.step(106, [&] { throw std::runtime_error(""); });
    report.step(108, [&] { done.push_back(108); });
    // Steps after a failing one still run: 100, 104 and 108.
    EXPECT_EQ(done, (std::vector<int>{100, 104, 108}));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(
        QStringLiteral("first\r\nin Quillmere11/7/2013.Form1.PushButton2_Click at line 102\r\r")));
    // An empty description leaves the first line empty.
    EXPECT_TRUE(dialogs.messages[1].text.startsWith(
        QStringLiteral("\r\nin Quillmere11/7/2013.Form1.PushButton2_Click at line 106\r\r")));
}

TEST(ErrorReport, ReportsFailuresThatAreNoStandardException)
{
    ScriptedDialogs dialogs;
    ErrorReport report(dialogs, QStringLiteral("PushButton7_Click"));
    // A thrown int is caught as well and reported once, with the line and the support request.
    EXPECT_FALSE(report.step(100, [] { throw 42; }));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.endsWith(
        QStringLiteral("PushButton7_Click at line 100\r\rPlease email screenshot of this message to ")
        + ErrorReport::kSupportAddress));
}

TEST(ErrorReport, KeepsNonAsciiDescriptions)
{
    ScriptedDialogs dialogs;
    ErrorReport report(dialogs, QStringLiteral("PushButton1_Click"));
    report.step(120, [] { throw std::runtime_error("Cannot open /tmp/Übersicht.xlsx: not a zip package"); });
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The UTF-8 text from what() keeps its Ü in the message.
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Cannot open /tmp/\u00dcbersicht.xlsx")));
}

} // namespace
} // namespace quill
