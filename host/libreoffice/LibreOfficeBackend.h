#pragma once

// What the LibreOffice plugin offers the program. The plugin is a shared
// library opened at run time (host/LibreOfficeLoader.h), so that the program
// starts and rounds Office Open XML files on machines without LibreOffice.
// Plain C++ only: no UNO type crosses this line.

#include "host/BlockPicker.h"
#include "host/SpreadsheetHost.h"
#include "numfmt/NumberFormat.h"
#include "userfile/Replacement.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quill::host {

// How the office processes are run.
struct OfficeSettings {
    // Where soffice.bin, its Calc library and the UNO type libraries are.
    std::string programFolder = "/usr/lib/libreoffice/program";
    // Parent of the private user profiles; empty: $XDG_CACHE_HOME/Quillmere.
    std::string cacheFolder;
    // The longest one load, save or sheet export may take; then the office process is ended.
    std::chrono::milliseconds timeLimit{60000};
    // Resident memory past which the office process is ended.
    std::uint64_t memoryLimit = std::uint64_t{2} << 30;
    // Run by every save right before the saved copy replaces the user's file.
    userfile::KeepStep keep;
    // Files are opened for reading only: the office loads a private copy, and a save fails.
    bool readOnly = false;
};

// One object per program, shared by every thread.
class LibreOfficeBackend {
public:
    virtual ~LibreOfficeBackend() = default;

    // A new hidden instance with no workbook open. It takes a warm office
    // process from the pool at its first Open and hands it back at Quit.
    virtual std::shared_ptr<Application> createInstance(const OfficeSettings& settings,
                                                        const numfmt::NumberLocale& locale,
                                                        std::shared_ptr<BlockPicker> picker)
        = 0;
    // Stores `source` as `target` in the format its extension names (.xls,
    // .ods, .fods, .xlsx; .csv: the cell contents of every sheet, formulas as
    // formulas, texts quoted, one file per sheet named NAME-SHEET.csv). For
    // fixtures and checks of tests and benchmarks.
    virtual void convert(const OfficeSettings& settings, const std::string& source, const std::string& target) = 0;
    // LibreOffice's own TEXT(value; pattern) of each value, computed in one sheet at once.
    virtual std::vector<std::string> textOf(const OfficeSettings& settings, const std::vector<double>& values,
                                            const std::string& pattern)
        = 0;
    // The process ids of the office processes running now.
    virtual std::vector<int> officeProcesses() const = 0;
    // Ends every office process (done at program exit too).
    virtual void shutdown() = 0;
};

} // namespace quill::host

// The plugin's one entry point.
extern "C" quill::host::LibreOfficeBackend* quillmere_libreoffice_backend();
