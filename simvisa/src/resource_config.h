// The simulated VISA's resources: what the YAML file (or the built-in default) describes.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue_link.h"
#include "resource_name.h"
#include "simdigitizer/digitizer.h"
#include "visa.h"

namespace simvisa {

/// @brief What stands behind a resource.
/// Socket: the network, as the name says (a raw socket, VXI-11 or HiSLIP).
enum class DeviceKind { Digitizer, Dialogue, Socket };

/// @brief Statuses injected into the exchange of one command header: a viWrite of a program
/// message with that header, and the viRead that follows it.
struct HeaderStatus {
    ViStatus writeStatus = VI_SUCCESS; // negative: nothing is written
    ViStatus readStatus = VI_SUCCESS;  // negative: at once, and the answer is lost
};

/// @brief Faults injected into one resource.
struct ResourceFaults {
    std::vector<ViStatus> openStatus;           // viOpen's status, one per open in turn; the
                                                // last repeats; empty means VI_SUCCESS
    std::map<ViAttr, ViStatus> attributeStatus; // viGetAttribute's status per attribute
    bool noAnswer = false;                      // reads never get an answer
    ViStatus writeStatus = VI_SUCCESS;          // viWrite's status when not VI_SUCCESS
    ViStatus readStatus = VI_SUCCESS;           // viRead's status when not VI_SUCCESS
    // Per command header of the digitizer, by its short spelling (simdig::CanonicalHeader):
    // "SAMP:COUN", "SAMP:COUN?", "FETC1?".
    std::map<std::string, HeaderStatus> headerStatus;
};

/// @brief One resource of the simulated system.
struct ResourceEntry {
    ResourceName name;
    ViUInt16 intfType = 0; // VI_ATTR_INTF_TYPE; the name's interface unless the file says
    std::optional<ViUInt16> manufacturerId;      // VI_ATTR_MANF_ID
    std::optional<ViUInt16> modelCode;           // VI_ATTR_MODEL_CODE
    std::optional<ViUInt16> slot;                // VI_ATTR_SLOT, as its 16-bit pattern
    std::optional<std::string> manufacturerName; // VI_ATTR_MANF_NAME
    std::optional<std::string> modelName;        // VI_ATTR_MODEL_NAME
    DeviceKind device = DeviceKind::Digitizer;
    simdig::Config digitizer;
    std::vector<Dialogue> dialogues;
    ResourceFaults faults;
};

/// @brief The whole simulated system: resource-manager faults and the resources in the order
/// a search finds them.
struct SystemConfig {
    std::string source = "built-in default";
    ViStatus openRmStatus = VI_SUCCESS; // viOpenDefaultRM's status
    ViStatus findStatus = VI_SUCCESS;   // viFindRsrc's status
    std::vector<ResourceEntry> resources;
};

/// @brief A configuration that cannot be used; what() is one line naming file, line, problem.
struct ConfigFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One simulated digitizer at VXI0::24::INSTR: manufacturer 3870, model code 689, slot 3.
SystemConfig DefaultSystemConfig();
// Reads a configuration file; throws ConfigFileError.
SystemConfig LoadSystemConfig(const std::string& path);
// Reads a configuration from YAML text, `source` naming it in messages; throws ConfigFileError.
SystemConfig ParseSystemConfig(const std::string& yamlText, const std::string& source);

} // namespace simvisa
