/*
 * Keeps bytes in an anonymous private mapping whose capacity is always a whole number of pages.
 * reserve maps on the first growth and moves the mapping with mremap after that, while append
 * grows it by at least half plus 1 MiB. release hands back the pages before an offset and records
 * in m_released how far it has got, so each page is advised at most once. A move hands the mapping
 * over and leaves the source empty, so only one destructor unmaps it.
 */
#include "xlsx/package/ByteBuffer.h"

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace xlsx {

namespace {
std::size_t pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t roundUp(std::size_t n)
{
    const std::size_t page = pageSize();
    // Rounds up to the next page, for example 5000 with 4096-byte pages gives (5000 + 4095) / 4096
    // * 4096 = 8192.
    return (n + page - 1) / page * page;
}
} // namespace

ByteBuffer::ByteBuffer(std::size_t capacity) { reserve(capacity); }

ByteBuffer::~ByteBuffer()
{
    // A buffer that was never grown, or was moved from, has null data and nothing to unmap.
    if (m_data)
        munmap(m_data, m_capacity);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
    , m_released(std::exchange(other.m_released, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        // The old mapping goes before this buffer takes the other's, otherwise it would leak.
        if (m_data)
            munmap(m_data, m_capacity);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_released = std::exchange(other.m_released, 0);
    }
    return *this;
}

void ByteBuffer::reserve(std::size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    const std::size_t newCapacity = roundUp(capacity == 0 ? 1 : capacity);
    // Growing moves the pages, it does not copy them: no second copy of a large part.
    void* mapped = m_data ? mremap(m_data, m_capacity, newCapacity, MREMAP_MAYMOVE)
                          : mmap(nullptr, newCapacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<char*>(mapped);
    m_capacity = newCapacity;
}

void ByteBuffer::resize(std::size_t size)
{
    reserve(size);
    m_size = size;
}

void ByteBuffer::append(std::string_view bytes)
{
    if (m_size + bytes.size() > m_capacity)
        reserve(std::max(m_size + bytes.size(), m_capacity + m_capacity / 2 + (std::size_t{1} << 20)));
    if (!bytes.empty())
        std::memcpy(m_data + m_size, bytes.data(), bytes.size());
    m_size += bytes.size();
}

void ByteBuffer::release(std::size_t offset)
{
    const std::size_t page = pageSize();
    // Only whole pages before offset are released: offset 10000 with 4096-byte pages gives end
    // 8192, and bytes 8192 to 9999 stay.
    const std::size_t end = offset / page * page;
    // Offsets at or below what was already released change nothing, so calls may repeat or go
    // backwards.
    if (end <= m_released)
        return;
    madvise(m_data + m_released, end - m_released, MADV_DONTNEED);
    m_released = end;
}

} // namespace xlsx
