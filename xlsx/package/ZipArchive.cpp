#include "xlsx/package/ZipArchive.h"

#include "xlsx/internal/AsciiText.h"
#include "xlsx/package/ByteBuffer.h"
#include "xlsx/package/ThreadPool.h"
#include "xlsx/package/WorkbookError.h"

#include <libdeflate.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace xlsx {

namespace {

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

} // namespace

ZipReader::ZipReader(const std::string& path, ZipLimits limits, const std::string& displayName)
    : m_path(path)
    , m_name(displayName.empty() ? path : displayName)
    , m_limits(limits)
{
    struct stat status { };
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        throw WorkbookError("Cannot open " + m_name + ": the file cannot be read");
    }
    m_fileSize = static_cast<std::uint64_t>(status.st_size);
    m_unz = unzOpen64(path.c_str());
    if (!m_unz) {
        ::close(m_fd);
        throw WorkbookError("Cannot open " + m_name
                            + ": the file is damaged (its zip directory is missing or unreadable)");
    }
    try {
        readDirectory();
    } catch (...) {
        unzClose(m_unz);
        ::close(m_fd);
        throw;
    }
}

void ZipReader::readDirectory()
{
    const std::string& path = m_name;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(m_unz, &global) != UNZ_OK)
        throw WorkbookError("Cannot open " + path + ": the file is damaged (unreadable zip directory)");
    int status = unzGoToFirstFile(m_unz);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        char name[4096];
        char comment[1024];
        if (unzGetCurrentFileInfo64(m_unz, &info, name, sizeof name, nullptr, 0, comment, sizeof comment) != UNZ_OK)
            throw WorkbookError("Cannot open " + path + ": the file is damaged (unreadable zip directory entry)");
        ZipEntry entry;
        entry.name.assign(name, std::min<std::size_t>(info.size_filename, sizeof name - 1));
        entry.offset = unzGetOffset64(m_unz);
        entry.compressedSize = info.compressed_size;
        entry.uncompressedSize = info.uncompressed_size;
        entry.crc = static_cast<std::uint32_t>(info.crc);
        entry.dosDate = static_cast<std::uint32_t>(info.dosDate);
        entry.method = static_cast<int>(info.compression_method);
        entry.flag = static_cast<unsigned>(info.flag);
        entry.versionMadeBy = static_cast<unsigned>(info.version);
        entry.internalAttributes = static_cast<std::uint32_t>(info.internal_fa);
        entry.externalAttributes = static_cast<std::uint32_t>(info.external_fa);
        entry.comment.assign(comment, std::min<std::size_t>(info.size_file_comment, sizeof comment - 1));
        checkEntry(entry);
        m_entries.push_back(std::move(entry));
        if (m_entries.size() > 100000)
            throw WorkbookError("Cannot open " + path + ": the package holds too many parts");
        status = unzGoToNextFile(m_unz);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
        throw WorkbookError("Cannot open " + path + ": the file is damaged (truncated zip directory)");
    refuseDuplicateNames();
}

// The directory's sizes are claims: a part cannot hold more stored bytes than the whole file.
void ZipReader::checkEntry(const ZipEntry& entry) const
{
    if (entry.compressedSize > m_fileSize)
        throw WorkbookError("Cannot open " + m_name + ": the file is damaged (its zip directory gives the part "
                            + entry.name + " more bytes than the file holds)");
}

// Parts are looked up without case, and the save writes every entry back under its name:
// two entries of one name (in any case) leave it unclear which one is the part.
void ZipReader::refuseDuplicateNames() const
{
    std::set<std::string> seen;
    for (const ZipEntry& entry : m_entries)
        if (!seen.insert(asciiLower(entry.name)).second)
            throw WorkbookError("Cannot open " + m_name + ": the package holds more than one part named " + entry.name
                                + " (a damaged or forged file)");
}

ZipReader::~ZipReader()
{
    unzClose(m_unz);
    ::close(m_fd);
}

long ZipReader::find(std::string_view partName) const
{
    while (!partName.empty() && partName.front() == '/')
        partName.remove_prefix(1);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (equalIgnoringAsciiCase(m_entries[i].name, partName))
            return static_cast<long>(i);
    return -1;
}

void ZipReader::openEntryRaw(const ZipEntry& entry)
{
    if (unzSetOffset64(m_unz, entry.offset) != UNZ_OK)
        throw WorkbookError("Cannot open " + m_name + ": the file is damaged (part " + entry.name + " not found)");
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(m_unz, &method, &level, 1) != UNZ_OK)
        throw WorkbookError("Cannot open " + m_name + ": the file is damaged (part " + entry.name + " is unreadable)");
}

std::string ZipReader::readRaw(const ZipEntry& entry)
{
    std::string raw;
    // Checked against the file's size when the directory was read.
    raw.resize(static_cast<std::size_t>(entry.compressedSize));
    readStored(entry, raw.data());
    return raw;
}

void ZipReader::readStored(const ZipEntry& entry, char* into)
{
    // minizip finds where the stored bytes start (past the local header); they are read
    // from there in one go, not through minizip's small buffer and its checksum of the
    // compressed bytes, which nothing checks (about 8 ms less for a sheet of 9 MB).
    openEntryRaw(entry);
    const ZPOS64_T start = unzGetCurrentFileZStreamPos64(m_unz);
    unzCloseCurrentFile(m_unz);
    const auto size = static_cast<std::size_t>(entry.compressedSize);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(m_fd, into + done, size - done, static_cast<off_t>(start + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    if (done != size)
        throw WorkbookError("Cannot open " + m_name + ": the file is damaged (part " + entry.name + " is truncated)");
}

namespace {

// Faults in the pages of a large buffer on a thread of the pool while this one
// fills it: for a part of tens of megabytes, the system's zeroing of fresh pages
// costs about as much as inflating into them, and the other core is idle then.
// Only as far as `likely` (a part that claims far more than its compressed bytes
// may hold is not given the memory before it has been inflated into it). Stops
// when the system cannot do it (a kernel before 5.14). Never waits for a worker:
// when every worker is busy (files rounded at once take them all), the job is
// dropped at the end, unstarted; one under way is waited for, as it touches the buffer.
class FaultedAhead {
public:
    FaultedAhead(ByteBuffer& buffer, std::size_t likely)
    {
        constexpr std::size_t kWorthIt = std::size_t{8} << 20;
        const std::size_t size = std::min(buffer.size(), likely);
        if (size < kWorthIt)
            return;
        m_state = std::make_shared<State>();
        ThreadPool::shared().submit([state = m_state, data = buffer.data(), size] {
            if (!state->claim())
                return;
            constexpr std::size_t kStep = std::size_t{2} << 20;
            for (std::size_t offset = 0; offset < size && !state->stop.load(std::memory_order_relaxed); offset += kStep)
                if (madvise(data + offset, std::min(kStep, size - offset), MADV_POPULATE_WRITE) != 0)
                    break;
            const std::lock_guard lock(state->mutex);
            state->done = true;
            state->finished.notify_all();
        });
    }
    ~FaultedAhead()
    {
        if (!m_state)
            return;
        m_state->stop = true;
        if (m_state->claim())
            return; // never started: it will not touch the buffer
        std::unique_lock lock(m_state->mutex);
        m_state->finished.wait(lock, [this] { return m_state->done; });
    }
    FaultedAhead(const FaultedAhead&) = delete;
    FaultedAhead& operator=(const FaultedAhead&) = delete;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool claimed = false;
        bool done = false;
        std::atomic<bool> stop{false};
        // True for whichever side comes first: the job runs, or the owner drops it.
        bool claim()
        {
            const std::lock_guard lock(mutex);
            return !std::exchange(claimed, true);
        }
    };
    std::shared_ptr<State> m_state;
};

} // namespace

ByteBuffer ZipReader::readExpanded(const ZipEntry& entry)
{
    const std::string what = "Cannot open " + m_name + ": the part " + entry.name;
    if (entry.flag & 1u)
        throw WorkbookError(what + " is encrypted");
    if (entry.method != 0 && entry.method != Z_DEFLATED)
        throw WorkbookError(what + " uses a compression method this version cannot read");
    if (entry.uncompressedSize > m_limits.maxPartSize)
        throw WorkbookError(what + " expands to " + std::to_string(entry.uncompressedSize >> 20)
                            + " MiB, more than this version accepts (a zip bomb?)");
    if (entry.uncompressedSize > (std::uint64_t{1} << 20)
        && entry.uncompressedSize / std::max<std::uint64_t>(entry.compressedSize, 1) > m_limits.maxExpansionRatio)
        throw WorkbookError(what + " expands more than " + std::to_string(m_limits.maxExpansionRatio)
                            + " times (a zip bomb?)");
    ByteBuffer out(static_cast<std::size_t>(entry.uncompressedSize) + 1);
    out.resize(static_cast<std::size_t>(entry.uncompressedSize));
    {
        // Sheets compress four to ten times; sixteen leaves room without trusting the claim.
        const std::uint64_t likely = entry.method == 0 ? entry.uncompressedSize : entry.compressedSize * 16;
        const FaultedAhead faulted(out, static_cast<std::size_t>(std::min(likely, entry.uncompressedSize)));
        if (entry.method != 0 && entry.compressedSize > m_limits.streamAbove) {
            inflateStreamed(entry, out, what);
        } else {
            inflateWhole(entry, out, what);
        }
    }
    if (libdeflate_crc32(0, out.data(), out.size()) != entry.crc)
        throw WorkbookError(what + " is damaged (checksum mismatch)");
    return out;
}

// libdeflate needs the whole compressed part in memory.
void ZipReader::inflateWhole(const ZipEntry& entry, ByteBuffer& out, const std::string& what)
{
    // Read into memory that is not cleared first: the bytes of a large sheet are
    // read while the other core waits, and clearing them cost a tenth of that.
    const auto size = static_cast<std::size_t>(entry.compressedSize);
    const std::unique_ptr<char[]> stored(new char[std::max<std::size_t>(size, 1)]);
    readStored(entry, stored.get());
    const std::string_view raw(stored.get(), size);
    if (entry.method == 0) {
        if (raw.size() != out.size())
            throw WorkbookError(what + " is damaged (wrong size)");
        std::copy(raw.begin(), raw.end(), out.data());
    } else {
        std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
        if (!inflater)
            throw std::bad_alloc();
        // The declared size bounds the output: a part that expands further is refused.
        const auto result
            = libdeflate_deflate_decompress(inflater.get(), raw.data(), raw.size(), out.data(), out.size(), nullptr);
        if (result != LIBDEFLATE_SUCCESS)
            throw WorkbookError(what + " is damaged (its compressed data is corrupt or its size is wrong)");
    }
}

// zlib, through a bounded window of the compressed bytes: a large part never has its
// compressed and expanded bytes in memory at once.
void ZipReader::inflateStreamed(const ZipEntry& entry, ByteBuffer& out, const std::string& what)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, inflateEnd);
    openEntryRaw(entry);
    std::vector<unsigned char> window(std::size_t{1} << 20);
    stream.next_out = reinterpret_cast<unsigned char*>(out.data());
    int status = Z_OK;
    std::size_t produced = 0;
    while (status == Z_OK) {
        if (stream.avail_in == 0) {
            const int got = unzReadCurrentFile(m_unz, window.data(), static_cast<unsigned>(window.size()));
            if (got <= 0)
                break;
            stream.next_in = window.data();
            stream.avail_in = static_cast<unsigned>(got);
        }
        // zlib counts in unsigned int: hand it the output a piece at a time.
        const std::size_t room = std::min<std::size_t>(out.size() - produced, 1u << 30);
        stream.avail_out = static_cast<unsigned>(room);
        status = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (status == Z_BUF_ERROR && produced == out.size())
            break; // more output than declared
        if (status == Z_BUF_ERROR)
            status = Z_OK;
    }
    unzCloseCurrentFile(m_unz);
    if (status != Z_STREAM_END || produced != out.size())
        throw WorkbookError(what + " is damaged (its compressed data is corrupt or its size is wrong)");
}

std::string ZipReader::readExpandedString(const ZipEntry& entry)
{
    const ByteBuffer buffer = readExpanded(entry);
    return std::string(buffer.view());
}

ZipWriter::ZipWriter(const std::string& path, const std::string& displayName)
    : m_name(displayName)
{
    m_zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!m_zip)
        throw WorkbookError("Cannot save " + displayName + ": cannot create the temporary file " + path);
}

ZipWriter::~ZipWriter()
{
    if (m_zip)
        zipClose(m_zip, nullptr);
}

void ZipWriter::addRaw(const ZipEntry& entry, std::string_view raw)
{
    zip_fileinfo info{};
    info.dosDate = entry.dosDate;
    info.internal_fa = entry.internalAttributes;
    info.external_fa = entry.externalAttributes;
    const bool zip64 = entry.uncompressedSize >= 0xffffffffu || raw.size() >= 0xffffffffu;
    // Keep the UTF-8 name flag; minizip adds the level bits itself.
    const unsigned long flagBase = entry.flag & 0x800u;
    if (zipOpenNewFileInZip4_64(m_zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                entry.comment.empty() ? nullptr : entry.comment.c_str(), entry.method,
                                entry.method == 0 ? 0 : 6, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                entry.versionMadeBy, flagBase, zip64 ? 1 : 0)
        != ZIP_OK)
        throw WorkbookError("Cannot save " + m_name + ": cannot write the part " + entry.name);
    std::size_t done = 0;
    while (done < raw.size()) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(raw.size() - done, 1u << 30));
        if (zipWriteInFileInZip(m_zip, raw.data() + done, chunk) != ZIP_OK)
            throw WorkbookError("Cannot save " + m_name + ": cannot write the part " + entry.name + " (disk full?)");
        done += chunk;
    }
    if (zipCloseFileInZipRaw64(m_zip, entry.uncompressedSize, entry.crc) != ZIP_OK)
        throw WorkbookError("Cannot save " + m_name + ": cannot write the part " + entry.name + " (disk full?)");
}

void ZipWriter::close()
{
    void* zip = std::exchange(m_zip, nullptr);
    if (zipClose(zip, nullptr) != ZIP_OK)
        throw WorkbookError("Cannot save " + m_name + ": cannot finish the file (disk full?)");
}

ByteBuffer deflateRawBuffer(std::string_view data)
{
    // libdeflate's level 5 is the fastest that is still no larger than zlib's
    // level 6 on sheet XML, at a third of its time: for a million rounded cells
    // 4.59 against 4.62 MB (level 4 gives 4.77 MB); before rounding 8.0 against 8.7 MB.
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(5));
    if (!compressor)
        throw std::bad_alloc();
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), data.size());
    ByteBuffer out(bound); // pages past the compressed size are never touched
    const std::size_t size = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.data(), bound);
    if (size == 0)
        throw std::runtime_error("deflate failed");
    out.resize(size);
    return out;
}

ByteBuffer inflateRawBuffer(std::string_view raw, std::size_t size)
{
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
    if (!inflater)
        throw std::bad_alloc();
    ByteBuffer out(size);
    out.resize(size);
    const auto result
        = libdeflate_deflate_decompress(inflater.get(), raw.data(), raw.size(), out.data(), size, nullptr);
    if (result != LIBDEFLATE_SUCCESS)
        throw std::runtime_error("inflate failed");
    return out;
}

std::string deflateRaw(std::string_view data) { return std::string(deflateRawBuffer(data).view()); }

std::uint32_t crc32Of(std::string_view data)
{
    return static_cast<std::uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
}

} // namespace xlsx
