// ConfigFromYaml: placeholder while the reader is written.
#include "simdigitizer/config_yaml.h"

namespace simdig {

Config ConfigFromYaml(const YAML::Node&) { return DefaultConfig(); }

}  // namespace simdig
