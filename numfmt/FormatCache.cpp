#include "numfmt/NumberFormat.h"

#include <string>
#include <unordered_map>

namespace numfmt {

namespace {

struct CodeHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

} // namespace

struct FormatCache::Impl {
    std::unordered_map<std::string, NumberFormat, CodeHash, std::equal_to<>> formats;
};

FormatCache::FormatCache()
    : m_impl(std::make_unique<Impl>())
{
}

FormatCache::~FormatCache() = default;

const NumberFormat& FormatCache::get(std::string_view code)
{
    auto it = m_impl->formats.find(code);
    if (it != m_impl->formats.end())
        return it->second;
    // a code that fails to parse is not cached: it throws again on the next use
    NumberFormat parsed = NumberFormat::parse(code);
    return m_impl->formats.emplace(std::string(code), std::move(parsed)).first->second;
}

} // namespace numfmt
