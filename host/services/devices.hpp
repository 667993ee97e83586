// The device commands of the settings screen: microphones and speakers from the audio library,
// cameras from the system, and the two "set" commands, which open the system's sound settings
// for the learner instead of switching anything themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_system.hpp"
#include "services/command_result.hpp"

namespace kestrix::services {

struct AudioDeviceInfo {
  std::string device_id;
  std::string label;
  std::string kind;
  std::optional<bool> is_default;
  std::optional<std::uint16_t> channels;
  std::optional<std::vector<std::uint32_t>> sample_rates;
};

nlohmann::ordered_json to_json(const AudioDeviceInfo& device);

// Every input, then every output, of the audio system. Ids are positions in their direction.
std::vector<AudioDeviceInfo> list_audio_devices(platform::AudioSystem& audio);

// `data`: the list as JSON text.
CommandResult get_audio_devices();
CommandResult get_video_devices();

// The camera entries ("camera_1", ...) for the names the system gave, as JSON text.
std::string camera_list_json(const std::vector<std::string>& names);

inline constexpr const char* kInputSettingsMessage = "已打开系统声音设置，请选择麦克风设备";
inline constexpr const char* kOutputSettingsMessage = "已打开系统声音设置，请选择输出设备";

// `device_id` is echoed, not looked up; `open_settings` opens the sound settings (the system's
// own, platform::open_sound_settings, unless a test hands in another).
CommandResult set_audio_input_device(const std::string& device_id,
                                     const std::function<void()>& open_settings);
CommandResult set_audio_output_device(const std::string& device_id,
                                      const std::function<void()>& open_settings);

}  // namespace kestrix::services
