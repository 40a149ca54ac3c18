/*
 * Converts between UTF-8 std::string and UNO's OUString, builds absolute file URLs and property
 * sequences for UNO calls, and bootstraps the single local component context from an office
 * installation. LocalContext guards its cached context with a function-local mutex, so concurrent
 * first callers bootstrap only once. Every failure is reported as HostError.
 */
#include "host/libreoffice/UnoSupport.h"

#include "host/SpreadsheetHost.h"

#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>

#include <filesystem>
#include <mutex>

namespace quill::host::uno {

rtl::OUString ToUno(std::string_view utf8)
{
    // The length is passed explicitly because a string_view need not be NUL-terminated, and
    // embedded NUL bytes are kept.
    return rtl::OUString(utf8.data(), static_cast<sal_Int32>(utf8.size()), RTL_TEXTENCODING_UTF8);
}

std::string ToUtf8(const rtl::OUString& text)
{
    const rtl::OString bytes = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

rtl::OUString FileUrl(const std::string& path)
{
    std::error_code error;
    // This overload of absolute reports failure through error instead of throwing, so both failure
    // paths end in the same HostError.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    rtl::OUString url;
    // lexically_normal drops "." and resolves ".." textually, so "a/./b/../c" becomes "a/c" before
    // conversion.
    if (error
        || osl::FileBase::getFileURLFromSystemPath(ToUno(absolute.lexically_normal().string()), url)
            != osl::FileBase::E_None)
        throw HostError("Cannot make a file address of " + path + ".");
    return url;
}

css::beans::PropertyValue Property(const char* name, const css::uno::Any& value)
{
    css::beans::PropertyValue property;
    property.Name = rtl::OUString::createFromAscii(name);
    property.Value = value;
    return property;
}

css::uno::Sequence<css::beans::PropertyValue> Properties(const std::vector<css::beans::PropertyValue>& list)
{
    return css::uno::Sequence<css::beans::PropertyValue>(list.data(), static_cast<sal_Int32>(list.size()));
}

css::uno::Reference<css::uno::XComponentContext> LocalContext(const std::string& programFolder)
{
    // The lock also covers the is() check, so two threads cannot both bootstrap.
    static std::mutex mutex;
    // Never released: see OfficePool::instance.
    static auto* const context = new css::uno::Reference<css::uno::XComponentContext>;
    const std::lock_guard lock(mutex);
    // Once a bootstrap has succeeded, later calls return it and ignore their programFolder. If
    // bootstrapping throws, the context stays empty and the next call tries again.
    if (context->is())
        return *context;
    try {
        // The office's unorc names its base types and services; the office API types come from offapi.rdb.
        const rtl::OUString folder = FileUrl(programFolder);
        // These bootstrap variables are set before the bootstrap call so that the call sees them
        // when it reads the unorc.
        rtl::Bootstrap::set("URE_MORE_TYPES", folder + "/types/offapi.rdb");
        rtl::Bootstrap::set("URE_MORE_SERVICES", "");
        *context = cppu::defaultBootstrap_InitialComponentContext(folder + "/unorc");
    } catch (const css::uno::Exception& error) {
        // The UNO exception message is converted to UTF-8 and appended to the error text.
        throw HostError("Cannot start the UNO runtime of LibreOffice from " + programFolder + ": "
                        + ToUtf8(error.Message));
    }
    return *context;
}

} // namespace quill::host::uno
