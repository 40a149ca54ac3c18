#pragma once

#include <cstddef>
#include <string_view>

namespace xlsx {

// A large byte buffer in its own anonymous mapping, so that the part already
// consumed can be handed back to the system while a rewrite streams through
// it: a million-cell sheet then needs one copy of its XML at a time, not two.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity);
    ~ByteBuffer();
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    char* data() { return m_data; }
    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    std::string_view view() const { return {m_data, m_size}; }

    void resize(std::size_t size); // within capacity
    void append(std::string_view bytes); // grows the mapping when needed
    // Returns the pages wholly before `offset` to the system (their bytes are gone).
    void release(std::size_t offset);

private:
    void reserve(std::size_t capacity);
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::size_t m_released = 0;
};

} // namespace xlsx
