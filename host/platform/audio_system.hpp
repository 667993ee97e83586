// The audio devices as the system's audio library reports them, before any wording: the device
// list of the default host with each device's directions, name and default stream
// configurations, and the names of the default input and output devices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::platform {

struct StreamConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
};

struct AudioDevice {
  std::optional<std::string> name;  // none when it cannot be read
  bool supports_input = false;
  bool supports_output = false;
  std::optional<StreamConfig> default_input_config;
  std::optional<StreamConfig> default_output_config;
};

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  // Every device of the default host in the library's order; none when enumerating fails.
  virtual std::optional<std::vector<AudioDevice>> devices() = 0;
  // The default devices' names; none when there is no default or its name cannot be read.
  virtual std::optional<std::string> default_input_name() = 0;
  virtual std::optional<std::string> default_output_name() = 0;
};

// The system's audio library, opened for as long as the object lives.
std::unique_ptr<AudioSystem> open_audio_system();

}  // namespace kestrix::platform
