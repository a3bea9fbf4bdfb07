// The state of the simulated VISA: its resources and every open handle.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "visa_objects.h"

namespace simvisa {

/// @brief The simulated VISA system behind the C API; thread-safe.
class VisaSystem {
public:
    static VisaSystem& Instance();

    ViStatus OpenDefaultRM(ViSession& rm);
    ViStatus FindRsrc(ViSession rm, const char* expr, ViFindList* list, ViUInt32* count,
                      std::string& first);
    ViStatus FindNext(ViFindList list, std::string& name);
    ViStatus ParseRsrc(ViSession rm, const char* name, ResourceName& parsed);
    ViStatus Open(ViSession rm, const char* name, ViAccessMode mode, ViUInt32 timeout,
                  ViSession& session);
    ViStatus Close(ViObject object);

    // The object of a handle, or null.
    std::shared_ptr<VisaObject> Find(ViObject object);
    std::shared_ptr<InstrSession> FindInstrument(ViSession session);

private:
    /// @brief The resources while at least one resource-manager session is open.
    struct Loaded {
        SystemConfig config;
        std::vector<std::shared_ptr<Resource>> resources;
    };

    ViStatus Load(); // m_mutex held
    ViObject NewHandle();
    bool IsResourceManager(ViSession rm) const;

    std::mutex m_mutex;
    std::map<ViObject, std::shared_ptr<VisaObject>> m_objects;
    std::unique_ptr<Loaded> m_loaded;
    size_t m_rmSessions = 0;
    ViObject m_lastHandle = 0;
};

} // namespace simvisa
