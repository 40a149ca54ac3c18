#pragma once

#include "app/Form1.h"
#include "appcore/SettingsStore.h"
#include "tests/common/MemoryHost.h"
#include "tests/common/RefusingSettings.h"
#include "tests/common/ScriptedDialogs.h"
#include "tests/common/TestTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quill::apptest {

// A store that reads normally and refuses every write.
using quill::test::RefusingSettings;

// The stored value of a key of ours, or a null text when none is stored.
QString storedSetting(const QString& key);
void storeSetting(const QString& key, const QString& value);
void clearSettings();

// A Windows cursor file (32 x 32) with the given hot spot.
void writeCursorFile(const QString& path, int hotX, int hotY);
// A PNG picture of the given size in pixels.
void writePicture(const QString& path, int width, int height);

class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    std::unique_ptr<Form1> makeForm(SettingsStore& store);
    std::unique_ptr<Form1> makeForm() { return makeForm(settings); }
    std::unique_ptr<Form1> loadedForm();
    QString programPath(const QString& relative) const;

    test::TestTree programFolder;
    SettingsStore settings;
    test::ScriptedDialogs dialogs;
    test::MemoryHost host; // made to fail, as on a machine without the spreadsheet application
    int homePageDraw = 50;
    std::vector<int> endedWith;
};

} // namespace quill::apptest
