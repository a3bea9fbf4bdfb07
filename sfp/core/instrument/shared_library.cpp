#include "instrument/shared_library.h"

#include "visa_loader.h"

namespace {

class CSystemLibrary final : public CSharedLibrary {
public:
    CSystemLibrary(void* handle, std::string foundAs)
        : m_handle(handle), m_strFoundAs(std::move(foundAs))
    {
    }
    ~CSystemLibrary() override { visa_loader_os::Close(m_handle); }
    void* Symbol(const char* name) override { return visa_loader_os::Symbol(m_handle, name); }
    const std::string& FoundAs() const override { return m_strFoundAs; }

private:
    void* m_handle;
    std::string m_strFoundAs;
};

} // namespace

std::unique_ptr<CSharedLibrary> LoadSharedLibrary(const std::string& fileName, std::string* whyNot)
{
    std::string error;
    void* handle = visa_loader_os::Open(fileName, error);
    if (handle == nullptr && whyNot != nullptr) *whyNot = error;
    return AdoptSharedLibrary(handle, fileName);
}

std::unique_ptr<CSharedLibrary> AdoptSharedLibrary(void* handle, const std::string& foundAs)
{
    if (handle == nullptr) return nullptr;
    return std::make_unique<CSystemLibrary>(handle, foundAs);
}
