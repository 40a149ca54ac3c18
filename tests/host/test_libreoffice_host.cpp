// The LibreOffice back end as the program uses it: real .xls and .ods files,
// rounded, saved and read back; an office process that is killed, overruns
// its time or its memory; what is left behind (processes, lock files).
#include "host/FileKind.h"
#include "host/HostFactory.h"
#include "rounding/CellWalks.h"
#include "rounding/NumericText.h"
#include "tests/host/OfficeFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace quill {
namespace {

namespace fs = std::filesystem;
using test::Num;
using test::Str;

// Keeps the office processes warm from the first test to the last, and ends them
// before the program exits.
class WarmOffices : public ::testing::Environment {
public:
    void SetUp() override { m_host = std::make_unique<host::AutoHost>(test::OfficeHostOptions()); }
    void TearDown() override { m_host.reset(); }

private:
    std::unique_ptr<host::AutoHost> m_host;
};
[[maybe_unused]] ::testing::Environment* const g_warmOffices = ::testing::AddGlobalTestEnvironment(new WarmOffices);

} // namespace
} // namespace quill
