/*
 * Builds the settings screen's device lists as JSON text and answers its two "set" commands. Audio
 * entries come from one pass per direction over the audio system's devices, inputs first. Each
 * entry gets a zero-based id within its direction, a label passed through safe_string, and
 * default, channel and rate details when the device has them. Camera entries are numbered from 1,
 * in the order the system gave the names. The "set" commands log the id to stdout, open the
 * settings through the callback they are given, and echo the id back.
 */
#include "services/devices.hpp"

#include <iostream>

#include "platform/system_facts.hpp"
#include "services/safe_string.hpp"

namespace kestrix::services {

using nlohmann::ordered_json;

// Optional fields are written only when present, so a device without a config has no "channels" or
// "sampleRates" keys.
ordered_json to_json(const AudioDeviceInfo& device) {
  ordered_json json;
  json["deviceId"] = device.device_id;
  json["label"] = device.label;
  json["kind"] = device.kind;
  if (device.is_default) json["isDefault"] = *device.is_default;
  if (device.channels) json["channels"] = *device.channels;
  if (device.sample_rates) json["sampleRates"] = *device.sample_rates;
  return json;
}

namespace {

// `supports` is a pointer to member that picks which of the device's two flags decides membership
// in this direction.
struct Direction {
  bool platform::AudioDevice::*supports;
  const char* fallback_name;
  const char* id_prefix;
  const char* kind;
};

constexpr Direction kInput{&platform::AudioDevice::supports_input, "麦克风 ", "input_",
                           "audioinput"};
constexpr Direction kOutput{&platform::AudioDevice::supports_output, "扬声器 ", "output_",
                            "audiooutput"};

// The output configuration is asked first, for microphones too.
std::optional<platform::StreamConfig> device_config(const platform::AudioDevice& device) {
  return device.default_output_config ? device.default_output_config : device.default_input_config;
}

// Numbering counts only the devices that pass the direction's filter, so ids stay contiguous.
void append_direction(platform::AudioSystem& audio, const Direction& direction,
                      const std::optional<std::string>& default_name,
                      std::vector<AudioDeviceInfo>& list) {
  // A direction whose enumeration fails contributes nothing; the other still does.
  auto devices = audio.devices();
  if (!devices) return;
  std::size_t number = 0;
  for (const auto& device : *devices) {
    if (!(device.*direction.supports)) continue;
    AudioDeviceInfo entry;
    // The fallback is one-based while the id is zero-based: for the third unnamed microphone, the
    // label ends in "3" and the id is "input_2".
    const std::string name =
        device.name.value_or(direction.fallback_name + std::to_string(number + 1));
    entry.label = safe_string(name);
    entry.device_id = direction.id_prefix + std::to_string(number);
    entry.kind = direction.kind;
    // By name: two devices named like the default are both marked.
    entry.is_default = default_name.has_value() && *default_name == entry.label;
    if (auto config = device_config(device)) {
      entry.channels = config->channels;
      // Only the default config's single rate is reported, as a one-element list.
      entry.sample_rates = std::vector<std::uint32_t>{config->sample_rate};
    }
    list.push_back(std::move(entry));
    ++number;
  }
}

std::string as_json_text(const std::vector<AudioDeviceInfo>& list) {
  ordered_json array = ordered_json::array();
  for (const auto& entry : list) array.push_back(to_json(entry));
  return array.dump();
}

// Success with the JSON as data and no message.
CommandResult list_result(std::string data) { return {true, std::move(data), std::nullopt}; }

CommandResult opened_settings(const char* log_prefix, const std::string& device_id,
                              const std::function<void()>& open_settings, const char* message) {
  std::cout << log_prefix << device_id << std::endl;
  // Opened unconditionally; the id is not checked against any listed device.
  open_settings();
  return {true, device_id, std::string(message)};
}

}  // namespace

std::vector<AudioDeviceInfo> list_audio_devices(platform::AudioSystem& audio) {
  std::vector<AudioDeviceInfo> list;
  append_direction(audio, kInput, audio.default_input_name(), list);
  append_direction(audio, kOutput, audio.default_output_name(), list);
  return list;
}

CommandResult get_audio_devices() {
  // A new audio system is opened on each call.
  auto audio = platform::open_audio_system();
  return list_result(as_json_text(list_audio_devices(*audio)));
}

std::string camera_list_json(const std::vector<std::string>& names) {
  ordered_json array = ordered_json::array();
  std::size_t count = 0;
  for (const auto& name : names) {
    ordered_json entry;
    // Key order here (deviceId, kind, label) differs from the audio entries, because ordered_json
    // keeps insertion order.
    entry["deviceId"] = "camera_" + std::to_string(++count);
    entry["kind"] = "videoinput";
    entry["label"] = safe_string(name);
    array.push_back(std::move(entry));
  }
  return array.dump();
}

CommandResult get_video_devices() {
  return list_result(camera_list_json(platform::camera_names()));
}

CommandResult set_audio_input_device(const std::string& device_id,
                                     const std::function<void()>& open_settings) {
  return opened_settings("切换音频输入设备: ", device_id, open_settings, kInputSettingsMessage);
}

CommandResult set_audio_output_device(const std::string& device_id,
                                      const std::function<void()>& open_settings) {
  return opened_settings("切换音频输出设备: ", device_id, open_settings, kOutputSettingsMessage);
}

}  // namespace kestrix::services
