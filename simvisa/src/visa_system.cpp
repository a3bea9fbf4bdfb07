// Sessions and their lifetimes. The resources come to life with the first resource-manager
// session (that is when the configuration is read) and go with the last one: closing a
// resource manager closes every find list and instrument session opened through it. The
// devices behind in-process resources are shared by all sessions to them, as one instrument
// on a bus is; a network resource gets a connection per session. A TCPIP name that the
// configuration does not list is tried on the network all the same, as a VISA does with an
// instrument it has not been told of.
#include "visa_system.h"

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cctype>

#include "digitizer_link.h"
#include "hislip_link.h"
#include "search_expression.h"
#include "socket_link.h"
#include "trace.h"
#include "vxi11_link.h"

namespace simvisa {
namespace {

// The link a TCPIP name asks for: a raw socket, VXI-11 or HiSLIP.
std::unique_ptr<DeviceLink> ConnectNetwork(const ResourceName& name, std::chrono::milliseconds wait,
                                           ViStatus& status)
{
    if (name.rsrcClass == "SOCKET") return SocketLink::Connect(name.host, name.port, wait, status);
    if (name.hislip) return HislipLink::Connect(name.host, name.port, name.lanDevice, wait, status);
    return Vxi11Link::Connect(name.host, name.port, name.lanDevice, wait, status);
}

} // namespace

VisaSystem& VisaSystem::Instance()
{
    static VisaSystem instance;
    return instance;
}

ViObject VisaSystem::NewHandle()
{
    do {
        ++m_lastHandle;
    } while (m_lastHandle == VI_NULL || m_objects.count(m_lastHandle) != 0);
    return m_lastHandle;
}

bool VisaSystem::IsResourceManager(ViSession rm) const
{
    const auto it = m_objects.find(rm);
    return it != m_objects.end() && it->second->Kind() == ObjectKind::ResourceManager;
}

ViStatus VisaSystem::Load()
{
    SystemConfig config;
    const char* path = std::getenv("SIMVISA_CONFIG");
    if (path != nullptr && *path != '\0') {
        try {
            config = LoadSystemConfig(path);
        } catch (const ConfigFileError& e) {
            std::fprintf(stderr, "simvisa: %s\n", e.what());
            return VI_ERROR_SYSTEM_ERROR;
        }
    } else {
        config = DefaultSystemConfig();
    }
    auto loaded = std::make_unique<Loaded>();
    for (ResourceEntry& entry : config.resources) {
        auto resource = std::make_shared<Resource>();
        resource->entry = std::move(entry);
        if (resource->entry.device == DeviceKind::Digitizer)
            resource->sharedDevice = std::make_shared<DigitizerLink>(resource->entry.digitizer);
        else if (resource->entry.device == DeviceKind::Dialogue)
            resource->sharedDevice = std::make_shared<DialogueLink>(resource->entry.dialogues);
        loaded->resources.push_back(std::move(resource));
    }
    config.resources.clear();
    loaded->config = std::move(config);
    m_loaded = std::move(loaded);
    return VI_SUCCESS;
}

ViStatus VisaSystem::OpenDefaultRM(ViSession& rm)
{
    rm = VI_NULL;
    std::lock_guard lock(m_mutex);
    if (m_rmSessions == 0) {
        ConfigureTrace(); // SIMVISA_TRACE is read with the configuration
        const ViStatus loaded = Load();
        if (loaded < VI_SUCCESS) return loaded;
    }
    const ViStatus status = m_loaded->config.openRmStatus;
    if (status < VI_SUCCESS) {
        if (m_rmSessions == 0) m_loaded.reset();
        return status;
    }
    const ViObject handle = NewHandle();
    m_objects[handle] = std::make_shared<RmSession>(handle);
    ++m_rmSessions;
    rm = handle;
    return status;
}

ViStatus VisaSystem::FindRsrc(ViSession rm, const char* expr, ViFindList* list, ViUInt32* count,
                              std::string& first)
{
    if (list) *list = VI_NULL;
    if (count) *count = 0;
    first.clear();
    std::lock_guard lock(m_mutex);
    if (!IsResourceManager(rm)) return VI_ERROR_INV_OBJECT;
    if (expr == nullptr) return VI_ERROR_INV_EXPR;
    const auto search = SearchExpression::Compile(expr);
    if (!search) return VI_ERROR_INV_EXPR;
    const ViStatus injected = m_loaded->config.findStatus;
    if (injected < VI_SUCCESS) return injected;

    std::vector<std::string> names;
    for (const auto& resource : m_loaded->resources) {
        if (search->Matches(resource->entry.name.canonical))
            names.push_back(resource->entry.name.canonical);
    }
    if (names.empty()) return VI_ERROR_RSRC_NFOUND;
    first = names.front();
    if (count) *count = static_cast<ViUInt32>(names.size());
    if (list) {
        const ViObject handle = NewHandle();
        m_objects[handle] = std::make_shared<FindList>(
            handle, rm, std::vector<std::string>(names.begin() + 1, names.end()));
        *list = handle;
    }
    return injected;
}

ViStatus VisaSystem::FindNext(ViFindList list, std::string& name)
{
    name.clear();
    std::shared_ptr<VisaObject> object = Find(list);
    if (!object || object->Kind() != ObjectKind::FindList) return VI_ERROR_INV_OBJECT;
    return static_cast<FindList&>(*object).Next(name) ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND;
}

ViStatus VisaSystem::ParseRsrc(ViSession rm, const char* name, ResourceName& parsed)
{
    {
        std::lock_guard lock(m_mutex);
        if (!IsResourceManager(rm)) return VI_ERROR_INV_OBJECT;
    }
    if (name == nullptr) return VI_ERROR_INV_RSRC_NAME;
    const auto result = ParseResourceName(name);
    if (!result) return VI_ERROR_INV_RSRC_NAME;
    parsed = *result;
    return VI_SUCCESS;
}

ViStatus VisaSystem::Open(ViSession rm, const char* name, ViAccessMode mode, ViUInt32 timeout,
                          ViSession& session)
{
    session = VI_NULL;
    std::shared_ptr<Resource> resource;
    ViStatus injected = VI_SUCCESS;
    {
        std::lock_guard lock(m_mutex);
        if (!IsResourceManager(rm)) return VI_ERROR_INV_OBJECT;
        if (name == nullptr) return VI_ERROR_INV_RSRC_NAME;
        const auto parsed = ParseResourceName(name);
        if (!parsed) return VI_ERROR_INV_RSRC_NAME;
        // Locking is not simulated: only the modes without a lock are accepted.
        if ((mode & ~static_cast<ViAccessMode>(VI_LOAD_CONFIG)) != VI_NO_LOCK)
            return VI_ERROR_INV_ACC_MODE;
        const std::string wanted = UpperAscii(parsed->canonical);
        for (const auto& candidate : m_loaded->resources) {
            if (UpperAscii(candidate->entry.name.canonical) == wanted) resource = candidate;
        }
        if (!resource && parsed->gpibSecondary >= 0) {
            // A GPIB device without extended addressing ignores the secondary address and
            // answers on its primary one (PyVISA, for one, always adds "::0").
            for (const auto& candidate : m_loaded->resources) {
                const ResourceName& n = candidate->entry.name;
                if (n.intfType == VI_INTF_GPIB && n.intfNum == parsed->intfNum &&
                    n.gpibPrimary == parsed->gpibPrimary && n.gpibSecondary < 0)
                    resource = candidate;
            }
        }
        if (!resource && parsed->intfType == VI_INTF_TCPIP) {
            resource = std::make_shared<Resource>();
            resource->entry.name = *parsed;
            resource->entry.intfType = VI_INTF_TCPIP;
            resource->entry.device = DeviceKind::Socket;
        }
        if (!resource) return VI_ERROR_RSRC_NFOUND;
        const std::vector<ViStatus>& sequence = resource->entry.faults.openStatus;
        if (!sequence.empty())
            injected = sequence[std::min<size_t>(resource->opens, sequence.size() - 1)];
        ++resource->opens;
        if (injected < VI_SUCCESS) return injected;
    }

    std::shared_ptr<DeviceLink> link = resource->sharedDevice;
    if (!link) {
        // The network: connect outside the lock, within the open time-out (2 s at least, so
        // that an open time-out of 0 does not fail a loopback connection).
        ViStatus connected = VI_SUCCESS;
        const auto wait = std::chrono::milliseconds(std::max<ViUInt32>(timeout, 2000));
        link = ConnectNetwork(resource->entry.name, wait, connected);
        if (!link) return connected;
    }

    std::lock_guard lock(m_mutex);
    if (!IsResourceManager(rm)) return VI_ERROR_INV_OBJECT; // closed meanwhile
    const ViObject handle = NewHandle();
    m_objects[handle] = std::make_shared<InstrSession>(handle, rm, resource, std::move(link));
    session = handle;
    return injected;
}

ViStatus VisaSystem::Close(ViObject object)
{
    if (object == VI_NULL) return VI_WARN_NULL_OBJECT;
    std::vector<std::shared_ptr<VisaObject>> closing; // destroyed after the lock is released
    std::lock_guard lock(m_mutex);
    const auto it = m_objects.find(object);
    if (it == m_objects.end()) return VI_ERROR_INV_OBJECT;
    if (it->second->Kind() == ObjectKind::ResourceManager) {
        for (auto child = m_objects.begin(); child != m_objects.end();) {
            if (child->first != object && child->second->ResourceManager() == object) {
                closing.push_back(child->second);
                child = m_objects.erase(child);
            } else {
                ++child;
            }
        }
        closing.push_back(m_objects.at(object));
        m_objects.erase(object);
        if (--m_rmSessions == 0) m_loaded.reset();
    } else {
        closing.push_back(it->second);
        m_objects.erase(it);
    }
    return VI_SUCCESS;
}

std::shared_ptr<VisaObject> VisaSystem::Find(ViObject object)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_objects.find(object);
    return it == m_objects.end() ? nullptr : it->second;
}

std::shared_ptr<InstrSession> VisaSystem::FindInstrument(ViSession session)
{
    std::shared_ptr<VisaObject> object = Find(session);
    if (!object || object->Kind() != ObjectKind::Instrument) return nullptr;
    return std::static_pointer_cast<InstrSession>(object);
}

} // namespace simvisa
