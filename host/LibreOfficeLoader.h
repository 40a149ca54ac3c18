#pragma once

#include "host/libreoffice/LibreOfficeBackend.h"

#include <string>
#include <vector>

namespace quill::host {

// The LibreOffice back end, opened from its plugin (quillmere_libreoffice.so
// beside the program, or in ../lib/quillmere/ from it) the first time a file
// needs it, and kept until the program ends. Throws HostError naming the
// package to install when LibreOffice Calc is missing: "LibreOffice Calc is
// needed to open .xls files; install the package libreoffice-calc-nogui"
// (with `extension`).
LibreOfficeBackend& LoadLibreOfficeBackend(const OfficeSettings& settings, const std::string& extension);

// The back end when it has been opened, or nullptr.
LibreOfficeBackend* LoadedLibreOfficeBackend();

} // namespace quill::host
