// The configuration file is YAML (keys in simvisa/README.md). Every problem ends the load
// with one line "<file>:<line>: <problem>", so that a typing error in a fault description is
// never silently ignored: unknown keys are errors too.
#include "resource_config.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <yaml-cpp/yaml.h>

#include "attribute_table.h"
#include "simdigitizer/config_yaml.h"
#include "simdigitizer/digitizer.h"
#include "status_table.h"

namespace simvisa {
namespace {

constexpr ViUInt16 kQ2718Manufacturer = 0x0F1E; // 3870
constexpr ViUInt16 kQ2718ModelCode = 0x02B1;    // 689
constexpr ViUInt16 kQ2718Slot = 3;

/// @brief Where a configuration comes from, for the messages.
struct Source {
    std::string name;

    [[noreturn]] void Fail(int line, const std::string& problem) const
    {
        std::string text = name;
        if (line > 0) text += ":" + std::to_string(line);
        throw ConfigFileError(text + ": " + problem);
    }
    [[noreturn]] void Fail(const YAML::Node& at, const std::string& problem) const
    {
        Fail(at.Mark().is_null() ? 0 : at.Mark().line + 1, problem);
    }
};

std::string Scalar(const Source& src, const YAML::Node& node, const std::string& what)
{
    if (!node.IsScalar()) src.Fail(node, what + " must be a single value");
    return node.Scalar();
}

// An integer written in decimal (with an optional sign) or as 0x hexadecimal.
long long Integer(const Source& src, const YAML::Node& node, const std::string& what, long long lo,
                  long long hi)
{
    const std::string text = Scalar(src, node, what);
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    long long value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        src.Fail(node, what + " must be a number, not '" + text + "'");
    if (negative) value = -value;
    if (value < lo || value > hi)
        src.Fail(node, what + " " + text + " is out of range (" + std::to_string(lo) + " to " +
                           std::to_string(hi) + ")");
    return value;
}

bool Boolean(const Source& src, const YAML::Node& node, const std::string& what)
{
    bool value = false;
    if (!node.IsScalar() || !YAML::convert<bool>::decode(node, value))
        src.Fail(node, what + " must be true or false");
    return value;
}

// A status: its standard name (VI_ERROR_TMO) or its number (0xBFFF0015, -1073807339).
ViStatus Status(const Source& src, const YAML::Node& node, const std::string& what)
{
    const std::string text = Scalar(src, node, what);
    if (!text.empty() && std::isalpha(static_cast<unsigned char>(text[0]))) {
        const auto status = StatusFromName(text);
        if (!status) src.Fail(node, what + ": unknown status name '" + text + "'");
        return *status;
    }
    const long long value = Integer(src, node, what, std::numeric_limits<ViInt32>::min(),
                                    std::numeric_limits<ViUInt32>::max());
    return static_cast<ViStatus>(static_cast<ViUInt32>(value));
}

ViAttr Attribute(const Source& src, const YAML::Node& node)
{
    const std::string text = Scalar(src, node, "an attribute");
    if (!text.empty() && std::isalpha(static_cast<unsigned char>(text[0]))) {
        const auto id = AttributeFromName(text);
        if (!id) src.Fail(node, "unknown attribute '" + text + "'");
        return *id;
    }
    return static_cast<ViAttr>(
        Integer(src, node, "an attribute id", 0, std::numeric_limits<ViUInt32>::max()));
}

void CheckKeys(const Source& src, const YAML::Node& map, const std::set<std::string>& known,
               const std::string& where)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string key = it->first.IsScalar() ? it->first.Scalar() : "";
        if (known.count(key) == 0) src.Fail(it->first, "unknown key '" + key + "' in " + where);
    }
}

// headers: {"FETC1?": {read_status: VI_ERROR_TMO}, "INIT": {write_status: VI_ERROR_IO}}
void ParseHeaderStatuses(const Source& src, const YAML::Node& node, ResourceFaults& faults)
{
    if (!node.IsMap()) src.Fail(node, "headers must map command headers to statuses");
    for (auto it = node.begin(); it != node.end(); ++it) {
        const std::string header = Scalar(src, it->first, "a header");
        const auto canonical = simdig::CanonicalHeader(header);
        if (!canonical) src.Fail(it->first, "'" + header + "' is not a command of the digitizer");
        if (faults.headerStatus.count(*canonical) != 0)
            src.Fail(it->first, "'" + header + "' is given twice (as " + *canonical + ")");
        const YAML::Node statuses = it->second;
        if (!statuses.IsMap())
            src.Fail(statuses, "the faults of '" + header + "' must be a mapping");
        CheckKeys(src, statuses, {"write_status", "read_status"}, "the faults of '" + header + "'");
        HeaderStatus h;
        if (const YAML::Node n = statuses["write_status"])
            h.writeStatus = Status(src, n, "write_status");
        if (const YAML::Node n = statuses["read_status"])
            h.readStatus = Status(src, n, "read_status");
        faults.headerStatus[*canonical] = h;
    }
}

void ParseFaults(const Source& src, const YAML::Node& node, ResourceFaults& faults)
{
    if (node.IsNull()) return;
    if (!node.IsMap()) src.Fail(node, "faults must be a mapping");
    CheckKeys(src, node,
              {"open_status", "attributes", "no_answer", "write_status", "read_status", "headers"},
              "faults");
    if (const YAML::Node open = node["open_status"]) {
        if (open.IsSequence()) {
            if (open.size() == 0) src.Fail(open, "open_status needs at least one status");
            for (const YAML::Node& item : open)
                faults.openStatus.push_back(Status(src, item, "open_status"));
        } else {
            faults.openStatus.push_back(Status(src, open, "open_status"));
        }
    }
    if (const YAML::Node attrs = node["attributes"]) {
        if (!attrs.IsMap()) src.Fail(attrs, "attributes must map attribute names to statuses");
        for (auto it = attrs.begin(); it != attrs.end(); ++it)
            faults.attributeStatus[Attribute(src, it->first)] =
                Status(src, it->second, "the status of " + it->first.Scalar());
    }
    if (const YAML::Node n = node["no_answer"]) faults.noAnswer = Boolean(src, n, "no_answer");
    if (const YAML::Node n = node["write_status"])
        faults.writeStatus = Status(src, n, "write_status");
    if (const YAML::Node n = node["read_status"]) faults.readStatus = Status(src, n, "read_status");
    if (const YAML::Node headers = node["headers"]) ParseHeaderStatuses(src, headers, faults);
}

void ParseDialogues(const Source& src, const YAML::Node& node, std::vector<Dialogue>& out)
{
    if (!node.IsSequence() || node.size() == 0)
        src.Fail(node, "dialogue must be a list of {ask, answer} entries");
    for (const YAML::Node& item : node) {
        if (!item.IsMap()) src.Fail(item, "a dialogue entry must be a mapping with ask and answer");
        CheckKeys(src, item, {"ask", "answer"}, "a dialogue entry");
        if (!item["ask"] || !item["answer"])
            src.Fail(item, "a dialogue entry needs both ask and answer");
        out.push_back({Scalar(src, item["ask"], "ask"), Scalar(src, item["answer"], "answer")});
    }
}

ResourceEntry ParseResource(const Source& src, const YAML::Node& node)
{
    if (!node.IsMap()) src.Fail(node, "a resource must be a mapping");
    CheckKeys(src, node,
              {"name", "interface", "manufacturer_id", "model_code", "slot", "manufacturer_name",
               "model_name", "digitizer", "dialogue", "socket", "faults"},
              "a resource");
    ResourceEntry entry;
    if (!node["name"]) src.Fail(node, "a resource needs a name");
    const std::string text = Scalar(src, node["name"], "name");
    const auto name = ParseResourceName(text);
    if (!name) src.Fail(node["name"], "'" + text + "' is not a valid VISA resource name");
    entry.name = *name;
    entry.intfType = name->intfType;
    if (const YAML::Node n = node["interface"]) {
        const std::string word = Scalar(src, n, "interface");
        entry.intfType = InterfaceFromKeyword(word);
        if (entry.intfType == 0)
            entry.intfType = static_cast<ViUInt16>(Integer(src, n, "interface", 1, 0xFFFF));
    }
    const bool vxi = entry.intfType == VI_INTF_VXI || entry.intfType == VI_INTF_GPIB_VXI;
    if (vxi) {
        // A VXI resource is the Q2718 unless the file says otherwise.
        entry.manufacturerId = kQ2718Manufacturer;
        entry.modelCode = kQ2718ModelCode;
        entry.slot = kQ2718Slot;
        entry.manufacturerName = "MARVOLD-TESSIAN";
        entry.modelName = "Q2718";
    }
    if (const YAML::Node n = node["manufacturer_id"])
        entry.manufacturerId = static_cast<ViUInt16>(Integer(src, n, "manufacturer_id", 0, 0xFFFF));
    if (const YAML::Node n = node["model_code"])
        entry.modelCode = static_cast<ViUInt16>(Integer(src, n, "model_code", 0, 0xFFFF));
    if (const YAML::Node n = node["slot"])
        entry.slot = static_cast<ViUInt16>(Integer(src, n, "slot", -1, 0xFFFF));
    if (const YAML::Node n = node["manufacturer_name"])
        entry.manufacturerName = Scalar(src, n, "manufacturer_name");
    if (const YAML::Node n = node["model_name"]) entry.modelName = Scalar(src, n, "model_name");

    const int devices =
        (node["digitizer"] ? 1 : 0) + (node["dialogue"] ? 1 : 0) + (node["socket"] ? 1 : 0);
    if (devices > 1) src.Fail(node, "a resource has one of digitizer, dialogue or socket");
    // A TCPIP name with no device of its own is reached over the network, as its name says.
    if (node["socket"] || (devices == 0 && name->intfType == VI_INTF_TCPIP)) {
        if (node["socket"] && name->rsrcClass != "SOCKET")
            src.Fail(node["socket"],
                     "a socket device needs a TCPIP<n>::<host>::<port>::SOCKET name");
        const YAML::Node n = node["socket"];
        if (n && !n.IsNull() && !(n.IsMap() && n.size() == 0) &&
            !(n.IsScalar() && Boolean(src, n, "socket")))
            src.Fail(n, "socket takes no settings: the host and port are those of the name");
        entry.device = DeviceKind::Socket;
    } else if (const YAML::Node n = node["dialogue"]) {
        entry.device = DeviceKind::Dialogue;
        ParseDialogues(src, n, entry.dialogues);
    } else {
        entry.device = DeviceKind::Digitizer;
        entry.digitizer = simdig::DefaultConfig();
        const YAML::Node d = node["digitizer"];
        if (d && !d.IsNull()) {
            if (!d.IsMap()) src.Fail(d, "digitizer must be a mapping of digitizer settings");
            try {
                entry.digitizer = simdig::ConfigFromYaml(d);
            } catch (const simdig::ConfigError& e) {
                src.Fail(e.line > 0 ? e.line : d.Mark().line + 1, e.message);
            }
        }
    }
    if (const YAML::Node n = node["faults"]) ParseFaults(src, n, entry.faults);
    return entry;
}

SystemConfig ParseRoot(const Source& src, const YAML::Node& root)
{
    SystemConfig config;
    config.source = src.name;
    if (root.IsNull()) return config; // an empty file: a system without resources
    if (!root.IsMap()) src.Fail(root, "the file must be a mapping with 'resources'");
    CheckKeys(src, root, {"resource_manager", "resources"}, "the file");
    if (const YAML::Node rm = root["resource_manager"]) {
        if (!rm.IsMap()) src.Fail(rm, "resource_manager must be a mapping");
        CheckKeys(src, rm, {"open_status", "find_status"}, "resource_manager");
        if (const YAML::Node n = rm["open_status"])
            config.openRmStatus = Status(src, n, "open_status");
        if (const YAML::Node n = rm["find_status"])
            config.findStatus = Status(src, n, "find_status");
    }
    if (const YAML::Node list = root["resources"]) {
        if (!list.IsSequence() && !list.IsNull()) src.Fail(list, "resources must be a list");
        std::set<std::string> seen;
        for (const YAML::Node& item : list) {
            ResourceEntry entry = ParseResource(src, item);
            if (!seen.insert(UpperAscii(entry.name.canonical)).second)
                src.Fail(item, "resource " + entry.name.canonical + " is listed twice");
            config.resources.push_back(std::move(entry));
        }
    }
    return config;
}

} // namespace

SystemConfig DefaultSystemConfig()
{
    SystemConfig config;
    ResourceEntry entry;
    entry.name = *ParseResourceName("VXI0::24::INSTR");
    entry.intfType = VI_INTF_VXI;
    entry.manufacturerId = kQ2718Manufacturer;
    entry.modelCode = kQ2718ModelCode;
    entry.slot = kQ2718Slot;
    entry.manufacturerName = "MARVOLD-TESSIAN";
    entry.modelName = "Q2718";
    entry.device = DeviceKind::Digitizer;
    entry.digitizer = simdig::DefaultConfig();
    config.resources.push_back(std::move(entry));
    return config;
}

SystemConfig ParseSystemConfig(const std::string& yamlText, const std::string& source)
{
    const Source src{source};
    YAML::Node root;
    try {
        root = YAML::Load(yamlText);
    } catch (const YAML::Exception& e) {
        src.Fail(e.mark.is_null() ? 0 : e.mark.line + 1, e.msg);
    }
    try {
        return ParseRoot(src, root);
    } catch (const ConfigFileError&) {
        throw;
    } catch (const YAML::Exception& e) {
        src.Fail(e.mark.is_null() ? 0 : e.mark.line + 1, e.msg);
    }
}

SystemConfig LoadSystemConfig(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw ConfigFileError(path + ": is a folder, not a configuration file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigFileError(path + ": cannot open the file: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw ConfigFileError(path + ": cannot read the file");
    return ParseSystemConfig(text.str(), path);
}

} // namespace simvisa
