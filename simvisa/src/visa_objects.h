// The objects a VISA handle can name: resource-manager sessions, find lists and instrument
// sessions, with their attributes.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "attribute_table.h"
#include "device_link.h"
#include "resource_config.h"
#include "visa.h"

namespace simvisa {

enum class ObjectKind { ResourceManager, FindList, Instrument };

/// @brief A resource of the running simulated system: its description and, for in-process
/// devices, the one device every session to it shares.
struct Resource {
    ResourceEntry entry;
    std::shared_ptr<DeviceLink> sharedDevice; // null for sockets: one connection per session
    unsigned opens = 0;                       // viOpen calls so far (for open_status lists)
};

/// @brief Anything with a VISA handle: it has attributes and user data.
class VisaObject {
public:
    VisaObject(ObjectKind kind, ViObject handle, ViSession rm)
        : m_kind(kind), m_handle(handle), m_rm(rm)
    {
    }
    virtual ~VisaObject() = default;
    VisaObject(const VisaObject&) = delete;
    VisaObject& operator=(const VisaObject&) = delete;

    ObjectKind Kind() const { return m_kind; }
    ViObject Handle() const { return m_handle; }
    ViSession ResourceManager() const { return m_rm; } // the owning RM; its own for an RM

    // VI_SUCCESS (or a warning) and the value; VI_ERROR_NSUP_ATTR when not supported.
    virtual ViStatus GetAttribute(ViAttr attr, AttrValue& value);
    virtual ViStatus SetAttribute(ViAttr attr, ViAttrState value);

protected:
    std::mutex m_attrMutex;
    ViUInt64 m_userData = 0;
    ViUInt32 m_timeout = 2000; // ms

private:
    const ObjectKind m_kind;
    const ViObject m_handle;
    const ViSession m_rm;
};

/// @brief A session to the default resource manager.
class RmSession : public VisaObject {
public:
    RmSession(ViObject handle) : VisaObject(ObjectKind::ResourceManager, handle, handle) {}
    ViStatus GetAttribute(ViAttr attr, AttrValue& value) override;
    ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
};

/// @brief The names a viFindRsrc found, handed out one by one by viFindNext.
class FindList : public VisaObject {
public:
    FindList(ViObject handle, ViSession rm, std::vector<std::string> names)
        : VisaObject(ObjectKind::FindList, handle, rm), m_names(std::move(names))
    {
    }
    // The next name, or false when all are handed out.
    bool Next(std::string& name);

private:
    std::mutex m_mutex;
    std::vector<std::string> m_names;
    size_t m_next = 0;
};

/// @brief A session to one instrument resource: message-based I/O and its attributes.
class InstrSession : public VisaObject {
public:
    InstrSession(ViObject handle, ViSession rm, std::shared_ptr<Resource> resource,
                 std::shared_ptr<DeviceLink> link);

    ViStatus GetAttribute(ViAttr attr, AttrValue& value) override;
    ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;

    ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32& done);
    ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32& done);
    ViStatus Clear();
    ViStatus Flush(ViUInt16 mask);
    ViStatus ReadStb(ViUInt16& stb);
    ViStatus AssertTrigger(ViUInt16 protocol);
    ViStatus Lock(ViAccessMode lockType, ViUInt32 timeout, ViChar* accessKey);
    ViStatus Unlock();

private:
    /// One attribute of the session: its value where the resource has it (nullopt: not
    /// supported here), and how a write is checked and stored (null: read-only).
    struct OwnAttribute {
        ViAttr id;
        std::optional<AttrValue> (*get)(const InstrSession&, const ResourceEntry&);
        ViStatus (*set)(InstrSession&, ViAttrState);
    };
    static const OwnAttribute* FindOwnAttribute(ViAttr attr);
    ViStatus GetOwnAttribute(ViAttr attr, AttrValue& value);
    void DropPending(); // under m_ioMutex
    void TakeClear();   // under m_ioMutex: what a viClear left to drop
    ViUInt32 Timeout(); // VI_ATTR_TMO_VALUE

    const std::shared_ptr<Resource> m_resource;
    const std::shared_ptr<DeviceLink> m_link;

    std::mutex m_ioMutex;                // one transfer at a time; held while waiting for an answer
    std::string m_pending;               // the response message being read
    size_t m_pendingPos = 0;             // bytes of it already handed to the caller
    ViStatus m_readFault = VI_SUCCESS;   // injected for the read after the last write's header
    std::atomic<bool> m_cleared = false; // a viClear whose drop of the above is still due

    std::mutex m_lockMutex;                // held while the device is asked for or gives a lock
    std::atomic<unsigned> m_lockCount = 0; // viLock calls not yet undone; locked while > 0

    // attributes (under m_attrMutex)
    ViUInt8 m_termChar = '\n';
    bool m_termCharEnabled = false;
    bool m_sendEnd = true;
    bool m_suppressEnd = false;
    ViUInt16 m_ioProtocol = VI_PROT_NORMAL;
    bool m_dmaAllowed = false;
    bool m_fileAppend = false;
    bool m_gpibReaddress = true;
    bool m_gpibUnaddress = false;
    bool m_tcpNoDelay = true;
    bool m_tcpKeepAlive = false;
    ViUInt32 m_maxQueueLength = 50;
};

} // namespace simvisa
