#pragma once

#include "appcore/SettingsStore.h"

#include <stdexcept>

namespace quill::test {

// A settings store that reads normally and refuses every write.
class RefusingSettings final : public SettingsStore {
public:
    void SaveSetting(const QString&, const QString&, const QString&, const QString&) override
    {
        throw std::runtime_error("The settings file is read-only");
    }
};

} // namespace quill::test
